"""Shared pieces of the Python binding's tests: bit patterns, the reference C
call, and a stand-in for the library entry that records its arguments."""

import ctypes
import os
import struct
import subprocess
import sys
import unittest

try:
    import numpy as np
except ImportError:
    np = None

import planefit
from planefit import _library

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import known_planes  # noqa: E402  (the known answers of tests/support/known_planes.h)

# The known answer for (0,0,0), (1,0,0), (0,1,0), (1,1,0.1) without weights.
FOUR_POINTS = known_planes.FIRST_EXAMPLE_POINTS
FOUR_POINTS_BITS = known_planes.FIRST_EXAMPLE_BITS
FOUR_POINTS_PLANE = known_planes.FIRST_EXAMPLE_PLANE

needs_numpy = unittest.skipIf(np is None, "numpy is not installed")


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def plane_bits(result):
    """The four bit patterns of fit_plane's (normal, offset)."""
    normal, offset = result
    assert isinstance(normal, tuple) and len(normal) == 3, normal
    return tuple(bits(v) for v in normal) + (bits(offset),)


def hex_bits(patterns):
    return " ".join("%016x" % p for p in patterns)


def reference_bits(packed_points, packed_weights=None):
    """Bit patterns of the C call on packed copies of the same values, made by
    the C reference program of the suite (PLANEFIT_REFERENCE)."""
    program = os.environ.get("PLANEFIT_REFERENCE")
    if not program:
        raise unittest.SkipTest("PLANEFIT_REFERENCE (the C reference program) is not set")
    rows = [tuple(float(v) for v in row) for row in packed_points]
    data = struct.pack("=II", len(rows), packed_weights is not None)
    data += b"".join(struct.pack("=3d", *row) for row in rows)
    if packed_weights is not None:
        data += b"".join(struct.pack("=d", float(w)) for w in packed_weights)
    out = subprocess.run([program], input=data, stdout=subprocess.PIPE, check=True).stdout
    return tuple(int(line, 16) for line in out.split())


def address(argument):
    """The address a pointer argument of the C call carries."""
    if argument is None:
        return None
    if isinstance(argument, ctypes.Array):
        return ctypes.addressof(argument)
    return ctypes.cast(argument, ctypes.c_void_p).value


class Recorder:
    """Takes the library entry's place for the duration of a with block,
    records every call's count, addresses and strides, then forwards it.

    Before forwarding it fills the heap with NaN blocks of the sizes the
    binding's own copies have: a binding that passed the address of a copy it
    no longer holds would then read NaNs, not the points."""

    def __enter__(self):
        self.calls = []
        self._real = _library.entry()
        self._saved = _library.entry
        _library.entry = lambda: self
        return self

    def __exit__(self, *exc):
        _library.entry = self._saved
        return False

    def __call__(self, count, points, vstride, weights, wstride, plane):
        self.calls.append(dict(count=count, points=address(points), vstride=vstride,
                               weights=address(weights), wstride=wstride))
        clutter = []
        if np is not None:
            for size in (3 * count, count):
                clutter.extend(np.full(size, np.nan) for _ in range(8))
        clutter.extend((ctypes.c_double * max(1, 3 * count))(*([float("nan")] * (3 * count)))
                       for _ in range(4))
        return self._real(count, points, vstride, weights, wstride, plane)

    @property
    def last(self):
        return self.calls[-1]
