"""The weighted scatter of a point set in exact rational arithmetic, and the
direction of its smallest eigenvalue from a many-digit symmetric eigen-solve
(mpmath): the reference for the tests that check a normal against the
mathematics rather than against the library.  It shares no code with the
library and rounds nowhere before the eigen-solve.

For points p_i (the doubles as given) and weights w_i (all 1 when none are
given), with W = sum w_i:
    c = sum w_i p_i / W,    A = sum (w_i (p_i - c)) (w_i (p_i - c))^T.
A is the library's scatter times W; the two share their eigenvectors.  The
bound a double computation may be off by depends on how it rounds, so each
caller derives its own from these exact terms."""

from fractions import Fraction

import mpmath


def to_mpf(q):
    """A Fraction as an mpf at the working precision."""
    return mpmath.mpf(q.numerator) / q.denominator


def exact_scatter(points, weights=None):
    """(P, Wf, W, c, A): the points and weights as Fractions, their total, the
    weighted centroid and the scatter, every one exact."""
    P = [[Fraction(float(v)) for v in p] for p in points]
    Wf = [Fraction(1)] * len(P) if weights is None else [Fraction(float(v)) for v in weights]
    W = sum(Wf)
    c = [sum(wi * p[k] for wi, p in zip(Wf, P)) / W for k in range(3)]
    A = [[Fraction(0)] * 3 for _ in range(3)]
    for wi, p in zip(Wf, P):
        u = [wi * (p[k] - c[k]) for k in range(3)]
        for a in range(3):
            for b in range(3):
                A[a][b] += u[a] * u[b]
    return P, Wf, W, c, A


def smallest_eigenvector(A):
    """(unit normal as three mpf, gap, largest, top) of the scatter A at
    mpmath's working precision (mpmath.mp.dps, set by the caller): the
    eigenvector of the smallest eigenvalue, the distance from that eigenvalue
    to the next and the largest eigenvalue, all relative to top, A's largest
    element in magnitude, by which A is divided before the solve."""
    top = max(abs(v) for row in A for v in row)
    M = mpmath.matrix(3, 3)
    for a in range(3):
        for b in range(3):
            M[a, b] = to_mpf(A[a][b] / top)
    E, Q = mpmath.eigsy(M)
    order = sorted(range(3), key=lambda j: E[j])
    normal = [Q[k, order[0]] for k in range(3)]
    return normal, E[order[1]] - E[order[0]], E[order[2]], top
