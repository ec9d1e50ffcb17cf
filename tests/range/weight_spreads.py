#!/usr/bin/env python3
"""Writes weight_spreads.txt: point sets with weights spread over the whole
double range, each with the normal of its exact weighted scatter.

    python3 weight_spreads.py <out.txt>

The centroid and the scatter sum (w_i (p_i - c)) (w_i (p_i - c))^T are formed
in exact rational arithmetic from the doubles as written; the smallest
eigenvalue's eigenvector comes from a 60-digit symmetric eigen-solve
(mpmath), both by tests/support/exact_scatter.py.  Each case carries the angle a double computation may be off by:
the eigenvalue gap against the perturbation that rounding the centroid, the
differences, their weighted products and the sums to doubles can cause
(first-order perturbation of an eigenvector: |E| / gap), with a factor of 4
to spare.  A case whose bound is not small is a badly conditioned one, and is
refused rather than written.

The inputs come from splitmix64 and single rounded double operations, so the
file is the same on every machine; the test reads it and needs no mpmath.
"""
import os
import sys
from fractions import Fraction

import mpmath

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from exact_scatter import exact_scatter, smallest_eigenvector, to_mpf  # noqa: E402
from known_planes import FIRST_EXAMPLE_POINTS  # noqa: E402

U = Fraction(1, 2**53)
MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def unit(self):
        return float(self.next() >> 11) * 2.0**-53

    def symmetric(self):
        return 2.0 * self.unit() - 1.0

    def below(self, n):
        return self.next() % n


def patch(g, n):
    """A tilted plane z = 0.3 x - 0.2 y + 5 with noise 1e-2: a well-spread patch."""
    pts = []
    for _ in range(n):
        a = g.symmetric()
        b = g.symmetric()
        c = g.symmetric()
        x = 10.0 * a
        y = 10.0 * b
        pts.append((x, y, 0.3 * x - 0.2 * y + 1e-2 * c + 5.0))
    return pts


def mantissa(g):
    return 1.0 + g.unit()


FOUR = [tuple(float(v) for v in p) for p in FIRST_EXAMPLE_POINTS]


def cases():
    g = SplitMix64(0x7765696768747321)
    out = []
    # One heavy point among light ones.  The heavy point sits at the origin,
    # where the centroid's tiny offset from it is a double of full precision.
    for k in (60, 300, 516, 538, 700, 1000, 1023):
        out.append((f"heavy_first_2^{k}", "four points, the heavy one at the origin",
                    FOUR, [2.0**k, 1.0, 1.0, 1.0]))
    out.append(("heavy_first_1e300", "the README's four points, weights 1e300, 1, 1, 1",
                FOUR, [1e300, 1.0, 1.0, 1.0]))
    for k in (200, 800):
        pts = [(0.0, 0.0, 0.0)] + patch(g, 19)
        out.append((f"heavy_origin_in_patch_2^{k}", "a patch and the origin, weight 2^k on the origin",
                    pts, [2.0**k] + [mantissa(g) for _ in range(19)]))
    # Two magnitudes: half the points heavy, half light.
    for a, b in ((900, 0), (500, -500), (1000, -1000), (1010, 990), (-1000, -1022)):
        pts = patch(g, 12)
        w = [mantissa(g) * 2.0**(a if i % 2 == 0 else b) for i in range(12)]
        out.append((f"two_magnitudes_2^{a}_2^{b}", "alternate points of two weights", pts, w))
    # Random spreads: exponents uniform over the span, the five heaviest
    # within 2^8 of the largest so that they fix the plane.
    for span in (300, 500, 700, 1000, 1500, 2000):
        top = 1023 - g.below(2045 - span + 1)
        n = 24
        pts = patch(g, n)
        e = [top - g.below(span + 1) for _ in range(n)]
        for i in range(5):
            e[i] = top - g.below(9)
        w = [mantissa(g) * 2.0**x for x in e]
        out.append((f"random_span_2^{span}", "weights over the span, five near its top", pts, w))
    # Totals that overflow: every weight in [2^1022, 2^1023].
    for n in (4, 9, 30):
        pts = patch(g, n)
        w = [mantissa(g) * 2.0**1022 for _ in range(n)]
        out.append((f"total_overflows_{n}", "every weight above 2^1022: the total is not a double", pts, w))
    # Tiny and huge together: weights near the smallest normal and near the
    # largest double on interleaved points.
    pts = patch(g, 16)
    w = [mantissa(g) * (2.0**1022 if i % 2 else 2.0**-1022) for i in range(16)]
    out.append(("tiny_and_huge", "weights near 2^-1022 and near 2^1023 interleaved", pts, w))
    return out


def reference(pts, w):
    P, Wf, W, c, A = exact_scatter(pts, w)
    n = len(pts)
    normal, gap, largest, top = smallest_eigenvector(A)

    # What rounding to doubles can do to the scatter, relative to top.
    gamma = (n + 4) * U
    dc = [gamma * (sum(abs(wi * p[k]) for wi, p in zip(Wf, P)) + abs(c[k]) * sum(abs(x) for x in Wf)) / abs(W)
          for k in range(3)]
    dc_len = max(dc) * 2
    err = Fraction(0)
    for wi, p in zip(Wf, P):
        d = [p[k] - c[k] for k in range(3)]
        dlen = max(abs(x) for x in d) * 2
        ulen = abs(wi) * dlen
        dulen = abs(wi) * (dc_len + 2 * U * dlen)
        err += 2 * ulen * dulen + gamma * ulen * ulen
    bound = 4 * (to_mpf(err / top) + 16 * mpmath.mpf(2)**-53 * largest) / gap
    bound = max(bound, mpmath.mpf(2)**-40)
    return normal, bound


def hexf(v):
    return float(v).hex()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: weight_spreads.py <out.txt>")
    mpmath.mp.dps = 60
    lines = [
        "# Weighted point sets whose weights span the double range, with the unit",
        "# normal of each set's exact weighted scatter and the angle (radians) that",
        "# a double computation may be off by.  Generated by weight_spreads.py",
        "# (exact rationals, then a 60-digit eigen-solve); regenerate with",
        "#     cmake --build <build-dir> --target planefit_regenerate_weight_spreads",
        "# Every number is a hex float; the normal's sign is arbitrary.",
        "",
    ]
    for name, note, pts, w in cases():
        normal, bound = reference(pts, w)
        if not bound < 1e-6:
            sys.exit(f"{name}: bound {mpmath.nstr(bound, 5)} rad, the set is badly conditioned")
        lines.append(f"# {note}")
        lines.append(f"case {name}")
        lines.append(f"points {len(pts)}")
        for p in pts:
            lines.append("  " + " ".join(hexf(v) for v in p))
        lines.append(f"weights {len(w)}")
        for v in w:
            lines.append("  " + hexf(v))
        lines.append("normal " + " ".join(hexf(v) for v in normal))
        lines.append(f"bound {hexf(bound)}")
        lines.append(f"# bound = {mpmath.nstr(bound, 3)} rad")
        lines.append("end")
        lines.append("")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
