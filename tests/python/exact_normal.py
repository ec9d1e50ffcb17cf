"""The reference normal of a set of points, independent of the library: the
scatter about the centroid in exact rational arithmetic from the doubles as
given, its smallest eigenvector from a 40-digit symmetric eigen-solve
(mpmath), and the angle a double computation of the same plane may be off by.

The bound: rounding the centroid, the differences, their products and the
sums to doubles perturbs the scatter by at most E (entrywise, below); an
eigenvector then moves by at most about |E| / gap (first-order
perturbation), where gap is the distance from the smallest eigenvalue to the
next.  A factor of 4 is kept to spare, and the eigen-solve's own rounding
adds 16 u of the largest eigenvalue."""

from fractions import Fraction

import mpmath

U = Fraction(1, 2**53)


def _mpf(q):
    return mpmath.mpf(q.numerator) / q.denominator


def reference_normal(points):
    """(unit normal as three mpf, bound in radians as an mpf)."""
    mpmath.mp.dps = 40
    P = [[Fraction(float(v)) for v in p] for p in points]
    n = len(P)
    c = [sum(p[k] for p in P) / n for k in range(3)]
    A = [[sum((p[a] - c[a]) * (p[b] - c[b]) for p in P) for b in range(3)] for a in range(3)]
    top = max(abs(v) for row in A for v in row)
    M = mpmath.matrix(3, 3)
    for a in range(3):
        for b in range(3):
            M[a, b] = _mpf(A[a][b] / top)
    E, Q = mpmath.eigsy(M)
    order = sorted(range(3), key=lambda j: E[j])
    normal = [Q[k, order[0]] for k in range(3)]
    gap = E[order[1]] - E[order[0]]
    largest = E[order[2]]

    gamma = (n + 4) * U
    dc = max(gamma * sum(abs(p[k]) for p in P) / n for k in range(3)) * 2
    err = Fraction(0)
    for p in P:
        dlen = max(abs(p[k] - c[k]) for k in range(3)) * 2
        err += 2 * dlen * (dc + 2 * U * dlen) + gamma * dlen * dlen
    bound = 4 * (_mpf(err / top) + 16 * mpmath.mpf(2)**-53 * largest) / gap
    return normal, bound


def angle(normal, reference):
    """Angle in radians between a double normal and the reference, either sign."""
    dot = abs(sum(mpmath.mpf(float(a)) * b for a, b in zip(normal, reference)))
    length = mpmath.sqrt(sum(mpmath.mpf(float(a))**2 for a in normal))
    return mpmath.acos(min(mpmath.mpf(1), dot / length))
