#!/usr/bin/env python3
"""How far one heavy point turns the normal: the angle between the library's
normal and the exact one, as the heavy point's weight grows against the rest.

    python3 heavy_point.py <libplanefit> [<out.txt>]     # the curve, as a table
    python3 heavy_point.py <libplanefit> --check         # the test: a few rows, against bounds

A set is 11 points of weight 1 on a tilted 20 x 20 patch (z = 0.3 x - 0.2 y + 5,
noise 1e-2, from weight_spreads.patch) and one more such point of weight
2^k.  The centroid c is a double: the exact one is about 11 (q - p) / 2^k
from the heavy point p, with q the light points' mean, and rounding it moves
it by up to half an ulp of |c|.  The heavy point enters the scatter as
2^k (p - c), so that rounding, magnified by 2^k, is an error of about
2^(k-53) |c| against a term of about 11 |q - p|: the angle grows as
2^k |c| / spread until c rounds onto p itself and the heavy point drops
out of the scatter.  The patch is placed twice: about the origin
(|c| ~ 5, the spread about 8) and moved by (1000, 1000, 1000)
(|c| ~ 1000), where the same weight costs about 200 times the angle.

The reference is tests/support/exact_scatter.py: exact rationals for the
centroid and the scatter from the doubles as given, then a 50-digit
eigen-solve.  The library is loaded with ctypes from the file given."""
import ctypes
import os
import statistics
import sys

import mpmath

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "support"))
sys.path.insert(0, HERE)
from exact_scatter import exact_scatter, smallest_eigenvector  # noqa: E402
from weight_spreads import SplitMix64, patch  # noqa: E402

LIGHT = 11
OFFSETS = (("origin", 0.0), ("moved", 1000.0))
CURVE_EXPONENTS = (0, 10, 20, 24, 26, 28, 30, 32, 36, 40, 44, 46, 48, 50, 52, 53, 54, 56, 60, 80)
SETS = 64


def load(path):
    lib = ctypes.CDLL(path)
    fit = lib.getBestFitPlane
    fit.restype = ctypes.c_bool
    fit.argtypes = [ctypes.c_uint32, ctypes.POINTER(ctypes.c_double), ctypes.c_uint32,
                    ctypes.POINTER(ctypes.c_double), ctypes.c_uint32, ctypes.POINTER(ctypes.c_double)]
    return fit


def library_normal(fit, pts, w):
    flat = (ctypes.c_double * (3 * len(pts)))(*[v for p in pts for v in p])
    weights = (ctypes.c_double * len(w))(*w)
    plane = (ctypes.c_double * 4)()
    fit(len(pts), flat, 24, weights, 8, plane)
    return [plane[0], plane[1], plane[2]]


def angle(n, m):
    """The angle between the lines of n and m (either orientation), in radians."""
    n = [mpmath.mpf(v) for v in n]
    m = [mpmath.mpf(v) for v in m]
    cross = [n[1] * m[2] - n[2] * m[1], n[2] * m[0] - n[0] * m[2], n[0] * m[1] - n[1] * m[0]]
    dot = abs(n[0] * m[0] + n[1] * m[1] + n[2] * m[2])
    return mpmath.atan2(mpmath.sqrt(sum(v * v for v in cross)), dot)


def sets(seed, count, offset):
    """count sets of LIGHT + 1 points, the heavy one last."""
    g = SplitMix64(seed)
    out = []
    for _ in range(count):
        out.append([(x + offset, y + offset, z + offset) for x, y, z in patch(g, LIGHT + 1)])
    return out


def placed_sets():
    """The SETS sets of each placement, by its name."""
    return {name: sets(0x6865617679000000 + i, SETS, offset) for i, (name, offset) in enumerate(OFFSETS)}


def angles(fit, k, point_sets):
    result = []
    for pts in point_sets:
        w = [1.0] * LIGHT + [2.0**k]
        _, _, _, _, A = exact_scatter(pts, w)
        exact, _, _, _ = smallest_eigenvector(A)
        result.append(float(angle(library_normal(fit, pts, w), exact)))
    return result


def curve(fit, out):
    rows = [
        "# One point of weight 2^k among 11 of weight 1 (tests/range/heavy_point.py):",
        f"# the angle in radians between the library's normal and the exact one, over {SETS} sets each.",
        "# origin: the patch about the origin (|c| ~ 5); moved: moved by (1000, 1000, 1000).",
        f"{'k':>4} {'origin median':>14} {'origin max':>11} {'moved median':>13} {'moved max':>11}",
    ]
    point_sets = placed_sets()
    for k in CURVE_EXPONENTS:
        cells = []
        for name, _ in OFFSETS:
            a = angles(fit, k, point_sets[name])
            cells += [statistics.median(a), max(a)]
        rows.append(f"{k:>4} {cells[0]:>14.2e} {cells[1]:>11.2e} {cells[2]:>13.2e} {cells[3]:>11.2e}")
    text = "\n".join(rows) + "\n"
    if out:
        with open(out, "w") as f:
            f.write(text)
    sys.stdout.write(text)


# The test's rows: (placement, k, bound).  Each bound is four times the
# largest angle measured over the curve's sets for that row (the inputs are
# fixed and the library's outputs are the same bits everywhere, so every
# machine measures the same angles): the header's curve holds as long as
# these pass.
CHECKS = (
    ("origin", 0, 3e-15),   # measured 5.1e-16
    ("origin", 26, 6e-9),   # 1.3e-9
    ("origin", 40, 8e-5),   # 1.8e-5
    ("origin", 50, 8e-2),   # 1.8e-2
    ("moved", 26, 7e-7),    # 1.6e-7
    ("moved", 40, 8e-3),    # 1.9e-3
    ("moved", 80, 1e-2),    # 2.5e-3: the heavy point has dropped out
)


def check(fit):
    point_sets = placed_sets()
    failures = 0
    for name, k, bound in CHECKS:
        worst = max(angles(fit, k, point_sets[name]))
        ok = worst <= bound
        failures += not ok
        print(f"{'ok  ' if ok else 'FAIL'} {name} 2^{k}: largest angle {worst:.2e} rad, bound {bound:.0e}")
    return 1 if failures else 0


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    mpmath.mp.dps = 50
    fit = load(sys.argv[1])
    if len(sys.argv) == 3 and sys.argv[2] == "--check":
        sys.exit(check(fit))
    curve(fit, sys.argv[2] if len(sys.argv) == 3 else None)


if __name__ == "__main__":
    main()
