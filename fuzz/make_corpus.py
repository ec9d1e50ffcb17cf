#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz harness from simple known-answer inputs.

Each seed is one call in the harness's input format (see fit_fuzzer.cpp):
vcount, flags, vstride, wstride, plane slot, then one token per coordinate
and per weight.  The seeds are the small cases the tests know the answers
to, in the layouts a caller may use, so the fuzzer starts from inputs that
reach every branch of the solver and mutates outward from there.

Usage: make_corpus.py [output directory]   (default: corpus/ next to this file)
"""
import os
import random
import struct
import sys

WEIGHTS = 1
PLANE_ON_POINTS = 1 << 1
PLANE_ON_WEIGHTS = 2 << 1


def token(v):
    """Small integers as one byte, everything else as its raw bits."""
    if isinstance(v, int) and -32 <= v <= 31:
        return bytes([v + 32])
    return b"\x40" + struct.pack("<d", float(v))


def stride(s):
    if s >= 0xFFFFFFF0:
        return struct.pack("<H", 0xFFFF - (0xFFFFFFFF - s))
    assert 0 <= s < 0xFFF0
    return struct.pack("<H", s)


def seed(points, weights=None, vstride=24, wstride=8, plane=PLANE_ON_POINTS, slot=0, vcount=None):
    n = len(points) if vcount is None else vcount
    flags = plane | (WEIGHTS if weights is not None else 0)
    out = bytes([n, flags]) + stride(vstride) + stride(wstride) + bytes([slot])
    for p in points:
        for v in p:
            out += token(v)
    for w in weights or []:
        out += token(w)
    return out


FOUR = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0.1)]
FIVE = [(1, 2, 3), (4, 5, 6.5), (7, 8.5, 9), (0.5, -1, 2), (3, 3, -1)]
SIX = [(-2, 1, 0), (1, 1, 2), (-1, -1, 0), (-1, -2, 0), (-2, -1, 2), (2, -1, 0)]
NAN = float("nan")
INF = float("inf")


def scaled(points, k):
    return [tuple(v * k for v in p) for p in points]


def seeds():
    rng = random.Random(20261224)
    yield "four-points", seed(FOUR)
    yield "four-points-unit-weights", seed(FOUR, [1.0] * 4)
    yield "four-points-one-weight-stride-0", seed(FOUR, [1.0] * 4, wstride=0)
    yield "four-points-weight-2", seed(FOUR, [2] * 4)
    yield "four-points-stride-40", seed(FOUR, vstride=40)
    yield "four-points-negative-total", seed(FOUR, [-1] * 4)
    yield "four-points-plane-on-weights", seed(FOUR, [1] * 4, plane=PLANE_ON_WEIGHTS, slot=1)
    yield "four-points-plane-on-points", seed(FOUR, plane=PLANE_ON_POINTS, slot=5)
    yield "four-points-unaligned-strides", seed(FOUR, [1] * 4, vstride=27, wstride=13)
    yield "four-points-overlapping-stride-8", seed(FOUR, vstride=8)
    yield "four-points-overlapping-stride-20", seed(FOUR, [0.5, 1, 1.5, 2], vstride=20, wstride=3)
    yield "vcount-0", seed([])
    yield "vcount-0-weights", seed([], [], wstride=8)
    yield "zero-weights", seed(FOUR, [0] * 4)
    yield "cancelling-weights", seed(FOUR, [1, -1, 1, -1])
    yield "negative-weights-positive-total", seed(FIVE, [2, -1, 3, -0.5, 1])
    yield "one-point", seed([(1, 2, 3)])
    yield "one-point-weight-3", seed([(1, 2, 3)], [3])
    yield "one-point-inexact-centroid", seed([(0.1, 0.7, 0.3)], [3])
    yield "one-point-negative-zero", seed([(1, 2, -0.0)])
    yield "one-point-huge-stride", seed([(1, 2, 3)], [1], vstride=0xFFFFFFFF, wstride=0xFFFFFFF0)
    yield "three-copies-inexact", seed([(0.1, 0.2, 0.3)] * 3)
    yield "four-copies-exact", seed([(1.5, -2.25, 3)] * 4)
    yield "point-stride-0", seed([(0.1, 0.2, 0.3)], vstride=0, vcount=3)
    yield "plane-z-5", seed([(0, 0, 5), (1, 0, 5), (0, 1, 5)])
    yield "plane-x-2", seed([(2, 0, 0), (2, 1, 0), (2, 0, 1)])
    yield "plane-y-minus-3", seed([(0, -3, 0), (1, -3, 0), (0, -3, 1)])
    yield "plane-y-0", seed([(1, 0, 2), (-3, 0, 0.5), (2.5, 0, -1), (0, 0, 4), (-1.5, 0, -2)])
    yield "two-points-x", seed([(0, 0, 0), (1, 0, 0)])
    yield "two-points-z", seed([(0, 0, 0), (0, 0, 1)])
    yield "collinear", seed([(1, 1, 1), (2, 2, 2), (3, 3, 3), (-1, -1, -1)])
    yield "tied-eigenvalues", seed([(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 2), (0, 0, -2)])
    yield "cube-corners", seed([(x, y, z) for x in (1, -1) for y in (1, -1) for z in (1, -1)])
    yield "five-points", seed(FIVE)
    yield "five-points-1e-150", seed(scaled(FIVE, 1e-150))
    yield "five-points-1e150", seed(scaled(FIVE, 1e150))
    yield "six-points", seed(SIX)
    yield "six-points-times-2p-528", seed(scaled(SIX, 2.0 ** -528))
    yield "six-points-times-2p-60", seed(scaled(SIX, 2.0 ** -60), [2.0 ** 60] * 6)
    yield "coordinates-near-largest", seed(scaled(FIVE, 1.7e308 / 9))
    yield "coordinates-subnormal-spread", seed(scaled(SIX, 2.0 ** -1060))
    yield "extreme-weights", seed(FOUR, [1e300, 1e-300, 1e300, 2.0 ** -1070])
    yield "huge-offset-tiny-spread", seed([(1e300 + 0, 1e300, 1e300), (1e300 * (1 + 2 ** -52), 1e300, 1e300),
                                           (1e300, 1e300 * (1 + 2 ** -51), 1e300)])
    yield "subnormal-coordinates", seed([(5e-324, 0, 0), (0, 5e-324, 0), (0, 0, 1e-310)])
    yield "nan-coordinate", seed(FOUR[:2] + [(NAN, 1, 0)] + FOUR[3:])
    yield "infinite-coordinate", seed(FOUR[:3] + [(1, 1, -INF)])
    yield "nan-weight", seed(FOUR, [1, 1, NAN, 1])
    yield "infinite-weight", seed(FOUR, [1, INF, 1, 1])
    moderate = [tuple(rng.uniform(-100, 100) for _ in range(3)) for _ in range(64)]
    yield "64-random-points", seed(moderate)
    yield "64-random-points-weighted", seed(moderate, [rng.uniform(0.1, 4) for _ in range(64)],
                                            vstride=33, wstride=17, plane=PLANE_ON_WEIGHTS, slot=9)
    flat = [(x, y, 1e-3 * rng.uniform(-1, 1)) for x, y, _ in moderate[:32]]
    yield "32-nearly-flat-points", seed(flat, vstride=4096, plane=PLANE_ON_POINTS, slot=200)
    yield "weights-total-overflows", seed([(5, 0, 0), (5, 1, 0), (5, 0, 1), (5, 1, 1)], [2.0 ** 1022] * 4)
    yield "weights-one-heavy-first", seed(FOUR, [1e300, 1, 1, 1])
    yield "weights-spread-2p2000", seed(SIX, [2.0 ** -1000, 2.0 ** 1000, 2.0 ** -400, 2.0 ** 400, 2.0 ** 999,
                                              2.0 ** -999])


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
