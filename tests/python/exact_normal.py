"""The reference normal of a set of points, independent of the library: the
scatter about the centroid in exact rational arithmetic from the doubles as
given, its smallest eigenvector from a 40-digit symmetric eigen-solve
(tests/support/exact_scatter.py), and the angle a double computation of the
same plane may be off by.

The bound: rounding the centroid, the differences, their products and the
sums to doubles perturbs the scatter by at most E (entrywise, below); an
eigenvector then moves by at most about |E| / gap (first-order
perturbation), where gap is the distance from the smallest eigenvalue to the
next.  A factor of 4 is kept to spare, and the eigen-solve's own rounding
adds 16 u of the largest eigenvalue."""

import os
import sys
from fractions import Fraction

import mpmath

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from exact_scatter import exact_scatter, smallest_eigenvector, to_mpf  # noqa: E402

U = Fraction(1, 2**53)


def reference_normal(points):
    """(unit normal as three mpf, bound in radians as an mpf)."""
    mpmath.mp.dps = 40
    P, _, _, c, A = exact_scatter(points)
    n = len(P)
    normal, gap, largest, top = smallest_eigenvector(A)

    gamma = (n + 4) * U
    dc = max(gamma * sum(abs(p[k]) for p in P) / n for k in range(3)) * 2
    err = Fraction(0)
    for p in P:
        dlen = max(abs(p[k] - c[k]) for k in range(3)) * 2
        err += 2 * dlen * (dc + 2 * U * dlen) + gamma * dlen * dlen
    bound = 4 * (to_mpf(err / top) + 16 * mpmath.mpf(2)**-53 * largest) / gap
    return normal, bound


def angle(normal, reference):
    """Angle in radians between a double normal and the reference, either sign."""
    dot = abs(sum(mpmath.mpf(float(a)) * b for a, b in zip(normal, reference)))
    length = mpmath.sqrt(sum(mpmath.mpf(float(a))**2 for a in normal))
    return mpmath.acos(min(mpmath.mpf(1), dot / length))
