"""Every numpy layout: the same bits as the C call on packed copies of the
same values, passed in place exactly when the byte-stride reading can
express the layout, copied once otherwise."""

import mmap
import sys
import unittest

from support import Recorder, hex_bits, needs_numpy, np, plane_bits, reference_bits
from planefit import fit_plane

N = 37
IN_PLACE, COPIED = "in place", "copied"


def base_data():
    rng = np.random.default_rng(20261224)
    # A tilted, noisy patch away from the origin, so that every coordinate
    # and the weights matter to the last bit.
    uv = rng.uniform(-3.0, 3.0, size=(N, 2))
    z = 0.3 * uv[:, 0] - 0.7 * uv[:, 1] + rng.normal(0.0, 0.05, size=N)
    points = np.column_stack([uv[:, 0] + 10.0, uv[:, 1] - 4.0, z + 2.5])
    weights = rng.uniform(0.25, 2.0, size=N)
    return points, weights


def structured(dtype, points, weights=None):
    records = np.zeros(N, dtype=dtype)
    for column, name in enumerate("xyz"):
        records[name] = points[:, column]
    if weights is not None:
        records["w"] = weights
    return records


def root(array):
    """The array that owns the memory a view looks into."""
    while isinstance(array.base, np.ndarray):
        array = array.base
    return array


def layouts(P, W):
    """Cases of (name, points argument, weights argument, the values the C
    call must see as packed points and weights, where the points go, where
    the weights go); where is (IN_PLACE, address, stride), (COPIED,), or None
    for "not checked here"."""
    cases = []

    def add(name, arg, warg=None, points=None, weights=None, where=None, wwhere=None):
        cases.append((name, arg, warg, P if points is None else points, weights, where, wwhere))

    a = P.copy()
    add("C-contiguous", a, where=(IN_PLACE, a.ctypes.data, 24))
    wide = np.zeros((N, 6))
    wide[:, :3] = P
    add("column slice a[:, :3] of (N, 6)", wide[:, :3], where=(IN_PLACE, wide.ctypes.data, 48))
    wide2 = np.zeros((N, 6))
    wide2[:, 2:5] = P
    add("column slice a[:, 2:5]", wide2[:, 2:5], where=(IN_PLACE, wide2.ctypes.data + 16, 48))
    tall = np.zeros((2 * N, 3))
    tall[::2] = P
    add("every other row a[::2]", tall[::2], where=(IN_PLACE, tall.ctypes.data, 48))
    raw = np.zeros(25 * N + 8, dtype=np.uint8)
    odd = np.ndarray((N, 3), dtype=np.float64, buffer=raw, offset=1, strides=(25, 8))
    odd[...] = P
    add("rows 25 bytes apart, unaligned", odd, where=(IN_PLACE, raw.ctypes.data + 1, 25))
    add("one point repeated (row stride 0)", np.broadcast_to(P[5], (N, 3)),
        points=np.repeat(P[5:6], N, axis=0), where=(IN_PLACE, P.ctypes.data + 5 * 24, 0))
    add("one point in a reversed view", P[3:4][::-1], points=P[3:4],
        where=(IN_PLACE, P.ctypes.data + 3 * 24, 0))

    add("Fortran order", np.asfortranarray(P), where=(COPIED,))
    add("transposed (3, N) array", P.T.copy().T, where=(COPIED,))
    add("reversed rows", P[::-1].copy()[::-1], where=(COPIED,))
    add("reversed columns", P[:, ::-1].copy()[:, ::-1], where=(COPIED,))
    stepped = np.zeros((N, 6))
    stepped[:, ::2] = P
    add("every other column a[:, ::2]", stepped[:, ::2], where=(COPIED,))
    add("big-endian float64", P.astype(">f8"), where=(COPIED,))
    P32 = P.astype(np.float32)
    add("float32", P32, points=P32.astype(np.float64), where=(COPIED,))
    Pint = np.round(P * 100).astype(np.int64)
    add("int64", Pint, points=Pint.astype(np.float64), where=(COPIED,))

    xyzw = structured([("x", "f8"), ("y", "f8"), ("z", "f8"), ("w", "f8")], P, W)
    add("structured x y z w, w as weights", xyzw, weights=W,
        where=(IN_PLACE, xyzw.ctypes.data, 32), wwhere=(IN_PLACE, xyzw.ctypes.data + 24, 32))
    ones = np.ones(N)
    add("structured x y z w, explicit weights win", xyzw, ones, weights=ones,
        where=(IN_PLACE, xyzw.ctypes.data, 32), wwhere=(IN_PLACE, ones.ctypes.data, 8))
    aligned = structured(np.dtype([("id", "i4"), ("x", "f8"), ("y", "f8"), ("z", "f8")], align=True), P)
    add("structured aligned, leading int32", aligned, where=(IN_PLACE, aligned.ctypes.data + 8, 32))
    packed = structured(np.dtype([("id", "i4"), ("x", "f8"), ("y", "f8"), ("z", "f8")]), P)
    add("structured packed, leading int32 (unaligned)", packed,
        where=(IN_PLACE, packed.ctypes.data + 4, 28))
    tagged = structured([("x", "f8"), ("y", "f8"), ("z", "f8"), ("tag", "u1")], P)
    add("structured packed, 25-byte records", tagged, where=(IN_PLACE, tagged.ctypes.data, 25))
    thrice = np.repeat(xyzw, 3)
    add("structured every third record", thrice[::3], weights=W,
        where=(IN_PLACE, thrice.ctypes.data, 96), wwhere=(IN_PLACE, thrice.ctypes.data + 24, 96))
    add("structured fields z y x", structured([("z", "f8"), ("y", "f8"), ("x", "f8")], P), where=(COPIED,))
    add("structured x, gap, y, z", structured([("x", "f8"), ("gap", "f8"), ("y", "f8"), ("z", "f8")], P),
        where=(COPIED,))
    add("structured float32 fields", structured([("x", "f4"), ("y", "f4"), ("z", "f4")], P32),
        points=P32.astype(np.float64), where=(COPIED,))
    add("structured reversed", xyzw[::-1].copy()[::-1], weights=W, where=(COPIED,), wwhere=(COPIED,))
    add("structured float32 w", structured([("x", "f8"), ("y", "f8"), ("z", "f8"), ("w", "f4")], P, W),
        weights=W.astype(np.float32).astype(np.float64), wwhere=(COPIED,))

    w = W.copy()
    add("weights contiguous", a, w, weights=W, wwhere=(IN_PLACE, w.ctypes.data, 8))
    wcol = np.zeros((N, 6))
    wcol[:, 3] = W
    add("weights a column of a wider array", a, wcol[:, 3], weights=W,
        wwhere=(IN_PLACE, wcol.ctypes.data + 24, 48))
    one = np.array([1.5])
    add("weights one value repeated (stride 0)", a, np.broadcast_to(one, (N,)), weights=np.full(N, 1.5),
        wwhere=(IN_PLACE, one.ctypes.data, 0))
    add("weights reversed", a, W[::-1].copy()[::-1], weights=W, wwhere=(COPIED,))
    add("weights float32", a, W.astype(np.float32), weights=W.astype(np.float32).astype(np.float64),
        wwhere=(COPIED,))
    add("weights int64", a, np.arange(1, N + 1), weights=np.arange(1, N + 1, dtype=np.float64),
        wwhere=(COPIED,))
    add("weights as a list", a, list(W), weights=W, wwhere=(COPIED,))
    return cases


@needs_numpy
class Layouts(unittest.TestCase):
    def check(self, name, arg, warg, logical, logical_weights, where, wwhere):
        expected = reference_bits(logical, logical_weights)
        with Recorder() as recorder:
            actual = plane_bits(fit_plane(arg, warg))
        self.assertEqual(hex_bits(expected), hex_bits(actual), name)
        call = recorder.last
        self.assertEqual(call["count"], len(logical))
        if where is not None:
            self.check_where("points", call["points"], call["vstride"], where, arg, 24)
        if wwhere is not None:
            self.check_where("weights", call["weights"], call["wstride"], wwhere, warg, 8)
        if logical_weights is None:
            self.assertIsNone(call["weights"], name)

    def check_where(self, what, pointer, stride, where, original, packed_stride):
        if where[0] == IN_PLACE:
            self.assertEqual((where[1], where[2]), (pointer, stride), what + " not passed in place")
        else:
            self.assertEqual(packed_stride, stride, what + " copy is not packed")
            if isinstance(original, np.ndarray):
                owner = root(original)
                start = owner.__array_interface__["data"][0]
                self.assertFalse(start <= pointer < start + owner.nbytes, what + " should have been copied")

    def test_every_layout(self):
        points, weights = base_data()
        for case in layouts(points, weights):
            with self.subTest(case[0]):
                self.check(*case)

    def test_strides_beyond_32_bits_are_copied(self):
        if sys.maxsize < 2**33:
            self.skipTest("needs a 64-bit address space")
        points, weights = base_data()
        span = 2**32 + 64
        try:
            # Untouched pages cost nothing (and reserve nothing where Python offers MAP_NORESERVE).
            flags = mmap.MAP_PRIVATE | getattr(mmap, "MAP_ANONYMOUS", 0x20) | getattr(mmap, "MAP_NORESERVE", 0)
            area = mmap.mmap(-1, span, flags=flags)
        except (OSError, ValueError, OverflowError) as error:
            self.skipTest("cannot map 4 GiB of address space: %s" % error)
        try:
            memory = np.frombuffer(area, dtype=np.uint8)
            far = np.lib.stride_tricks.as_strided(memory.view(np.float64)[:3], shape=(2, 3),
                                                  strides=(2**32, 8), writeable=True)
            far[...] = points[:2]
            farw = np.lib.stride_tricks.as_strided(memory.view(np.float64)[3:4], shape=(2,),
                                                   strides=(2**32,), writeable=True)
            farw[...] = weights[:2]
            self.check("rows 2**32 bytes apart", far, farw, points[:2], weights[:2], (COPIED,), (COPIED,))
        finally:
            del memory, far, farw
            area.close()


if __name__ == "__main__":
    unittest.main()
