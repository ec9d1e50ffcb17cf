"""fit_planes: every row the same bits as fit_plane on that set gathered into
an array of its own, for every way of giving the sets, points and weights,
for any number of workers and any block size; the checks that keep the
library inside the arrays; the GIL released during the call."""

import contextlib
import ctypes
import os
import subprocess
import sys
import threading
import time
import unittest

from support import FOUR_POINTS, FOUR_POINTS_BITS, address, hex_bits, needs_numpy, np
import planefit
from planefit import _library, _sets


def _batch_library_found():
    # Named by the build (then a failure to load it fails the tests), or
    # installed on the system.
    if os.environ.get("PLANEFIT_BATCH_LIBRARY"):
        return True
    try:
        _library.batch_entry()
    except OSError:
        return False
    return True


needs_batch = unittest.skipUnless(_batch_library_found(), "the batch library is neither named by "
                                  "PLANEFIT_BATCH_LIBRARY nor installed")

N = 61  # points


def cloud():
    rng = np.random.default_rng(7)
    # A noisy tilted patch off the origin, so that every bit of every
    # coordinate matters; the first four points are the known answer's.
    uv = rng.uniform(-2.0, 2.0, size=(N, 2))
    points = np.column_stack([uv[:, 0] + 3.0, uv[:, 1] - 1.0, 0.4 * uv[:, 0] - 0.1 * uv[:, 1] + 0.01 * rng.normal(size=N)])
    points[:4] = FOUR_POINTS
    weights = rng.uniform(0.5, 2.0, size=N)
    return points, weights, rng


def rows_of_bits(planes):
    return [tuple(int(b) for b in row) for row in np.ascontiguousarray(planes).view(np.uint64)]


def single_bits(points, weights, members):
    """Bits of fit_plane on the members gathered into arrays of their own."""
    members = np.asarray(members, dtype=np.int64)
    normal, offset = planefit.fit_plane(points[members], None if weights is None else weights[members])
    return tuple(int(b) for b in np.array(normal + (offset,)).view(np.uint64))


@contextlib.contextmanager
def block_indices(value):
    saved = _sets.BLOCK_INDICES
    _sets.BLOCK_INDICES = value
    try:
        yield
    finally:
        _sets.BLOCK_INDICES = saved


class BatchRecorder:
    """Takes the batch entry's place in a with block, records each call's
    set count and pointers, then forwards it."""

    def __enter__(self):
        self.calls = []
        self._real = _library.batch_entry()
        self._saved = _library.batch_entry
        _library.batch_entry = lambda: self
        return self

    def __exit__(self, *exc):
        _library.batch_entry = self._saved
        return False

    def __call__(self, set_count, firsts, indices, points, vstride, weights, wstride, planes, pstride):
        first_values = np.ctypeslib.as_array((ctypes.c_uint32 * (set_count + 1)).from_address(firsts)).copy()
        index_values = None
        if indices is not None:
            used = int(first_values[-1])
            index_values = np.ctypeslib.as_array((ctypes.c_uint32 * used).from_address(indices)).copy()
        self.calls.append(dict(set_count=set_count, firsts=first_values, indices=indices, index_values=index_values,
                               points=address(points), vstride=vstride, weights=address(weights), wstride=wstride,
                               planes=planes))
        return self._real(set_count, firsts, indices, points, vstride, weights, wstride, planes, pstride)


def assert_refused(test, points, cases):
    """Each case (name, fit_planes's keyword arguments, exception, message)
    raises that exception with that message before the batch entry is
    called at all."""
    for name, arguments, exception, message in cases:
        with test.subTest(name), BatchRecorder() as recorder:
            with test.assertRaises(exception) as caught:
                planefit.fit_planes(points, **arguments)
            test.assertIn(message, str(caught.exception))
            test.assertEqual([], recorder.calls)


def set_layouts(rng):
    """(name, keyword arguments, the members of each set)."""
    k = 5
    rows = rng.integers(0, N, size=(23, k))
    rows[0] = [0, 1, 2, 3, 3]          # a repeat
    rows[1] = [3, 2, 1, 0, 0]          # another order, another plane
    lengths = [4, 0, 7, 1, 3, 0, 12, 2, 9, 5, 0, 6]
    csr_firsts = np.concatenate([[0], np.cumsum(lengths)])
    csr = rng.integers(0, N, size=int(csr_firsts[-1]))
    csr[:4] = [0, 1, 2, 3]
    csr_members = [csr[a:b] for a, b in zip(csr_firsts[:-1], csr_firsts[1:])]
    offset_firsts = csr_firsts[3:] + 0       # firsts that do not start at 0
    runs = np.array([0, 4, 4, 10, 11, 30, 30, N])
    wide = np.zeros((rows.shape[0], 9), dtype=np.int64)
    wide[:, 2:2 + k] = rows
    return [
        ("rows, int64 (as a tree query gives them)", dict(neighbours=rows), list(rows)),
        ("rows, uint32 in place", dict(neighbours=rows.astype(np.uint32)), list(rows)),
        ("rows, int32 in place", dict(neighbours=rows.astype(np.int32)), list(rows)),
        ("rows, uint8", dict(neighbours=rows.astype(np.uint8)), list(rows)),
        ("rows, Fortran order", dict(neighbours=np.asfortranarray(rows)), list(rows)),
        ("rows, a column slice of a wider array", dict(neighbours=wide[:, 2:2 + k]), list(rows)),
        ("rows, big-endian int64", dict(neighbours=rows.astype(">i8")), list(rows)),
        ("rows, lists", dict(neighbours=rows.tolist()), list(rows)),
        ("one row of k = 1", dict(neighbours=rows[:, :1]), list(rows[:, :1])),
        ("rows of k = 0", dict(neighbours=np.zeros((3, 0), dtype=np.int64)), [[]] * 3),
        ("no rows", dict(neighbours=np.zeros((0, 4), dtype=np.int64)), []),
        ("index list, empty sets among them", dict(neighbours=csr, firsts=csr_firsts), csr_members),
        ("index list, uint32 in place", dict(neighbours=csr.astype(np.uint32), firsts=csr_firsts.astype(np.uint32)),
         csr_members),
        ("index list, int32 firsts not from 0", dict(neighbours=csr.astype(np.int32), firsts=offset_firsts.astype(np.int32)),
         csr_members[3:]),
        ("runs of points, empty runs among them", dict(firsts=runs), [np.arange(a, b) for a, b in zip(runs[:-1], runs[1:])]),
        ("runs, uint64 firsts", dict(firsts=runs.astype(np.uint64)), [np.arange(a, b) for a, b in zip(runs[:-1], runs[1:])]),
        ("runs, a list", dict(firsts=runs.tolist()), [np.arange(a, b) for a, b in zip(runs[:-1], runs[1:])]),
        ("neither: all the points", dict(), [np.arange(N)]),
    ]


@needs_numpy
@needs_batch
class SameBitsAsOneByOne(unittest.TestCase):
    def test_every_set_layout_block_size_and_worker_count(self):
        points, weights, rng = cloud()
        for name, arguments, members in set_layouts(rng):
            for w in (None, weights):
                expected = [single_bits(points, w, m) for m in members]
                for block, workers in ((1 << 16, 1), (1, 1), (7, 2), (11, 3), (3, 8), (1 << 16, -1)):
                    with self.subTest(name, weights=w is not None, block=block, workers=workers), \
                            block_indices(block):
                        planes = planefit.fit_planes(points, weights=w, workers=workers, **arguments)
                        self.assertEqual((len(members), 4), planes.shape)
                        self.assertEqual(np.float64, planes.dtype)
                        self.assertEqual(expected, rows_of_bits(planes))

    def test_the_known_answer_is_a_row(self):
        # Bits fixed on every machine, not taken from either library here.
        points, _, _ = cloud()
        planes = planefit.fit_planes(points, np.array([[5, 6, 7, 8], [0, 1, 2, 3]]))
        self.assertEqual(hex_bits(FOUR_POINTS_BITS), hex_bits(rows_of_bits(planes)[1]))
        self.assertEqual(hex_bits(FOUR_POINTS_BITS), hex_bits(rows_of_bits(planefit.fit_planes(FOUR_POINTS))[0]))

    def test_point_and_weight_layouts(self):
        points, weights, rng = cloud()
        rows = rng.integers(0, N, size=(17, 6))
        expected = [single_bits(points, weights, m) for m in rows]
        wide = np.zeros((N, 5))
        wide[:, 1:4] = points
        spread = np.zeros(3 * N)
        spread[::3] = weights
        records = np.zeros(N, dtype=[("id", "i4"), ("x", "f8"), ("y", "f8"), ("z", "f8"), ("w", "f8")])
        for column, field in enumerate("xyz"):
            records[field] = points[:, column]
        records["w"] = weights
        cases = [
            ("packed", points, weights),
            ("column slice", wide[:, 1:4], spread[::3]),
            ("Fortran order, copied", np.asfortranarray(points), list(weights)),
            ("plain sequences", [tuple(p) for p in points], list(weights)),
            ("records whose w are the weights", records, None),
        ]
        for name, p, w in cases:
            with self.subTest(name):
                self.assertEqual(expected, rows_of_bits(planefit.fit_planes(p, rows, weights=w)))

    def test_trouble_stays_in_its_row(self):
        points, _, rng = cloud()
        points = points.copy()
        points[9, 1] = np.nan
        weights = np.ones(N)
        weights[[20, 21]] = 0.0
        rows = np.array([[0, 1, 2, 3], [8, 9, 10, 11], [20, 21, 20, 21], [4, 5, 6, 7]])
        planes = planefit.fit_planes(points, rows, weights=weights)
        self.assertEqual([(0x7FF8000000000000,) * 4] * 2, rows_of_bits(planes[1:3]))  # the one NaN
        self.assertEqual([single_bits(points, weights, rows[m]) for m in (0, 3)], rows_of_bits(planes[[0, 3]]))


@needs_numpy
@needs_batch
class PassedInPlace(unittest.TestCase):
    def test_points_and_weights_in_place_indices_from_a_checked_copy(self):
        # The library reads the points, the weights and the result where
        # they are; the indices it reads are the block's checked copy, never
        # the caller's array, which another thread could rewrite meanwhile.
        points, weights, rng = cloud()
        wide = np.zeros((N, 4))
        wide[:, :3] = points
        rows = rng.integers(0, N, size=(40, 8)).astype(np.uint32)
        with block_indices(64), BatchRecorder() as recorder:
            planes = planefit.fit_planes(wide[:, :3], rows, weights=weights)
        self.assertEqual([8] * 5, [call["set_count"] for call in recorder.calls])
        for b, call in enumerate(recorder.calls):
            self.assertEqual((wide.ctypes.data, 32), (call["points"], call["vstride"]))
            self.assertEqual((weights.ctypes.data, 8), (call["weights"], call["wstride"]))
            self.assertFalse(rows.ctypes.data <= call["indices"] < rows.ctypes.data + rows.nbytes)
            self.assertEqual(rows[8 * b:8 * b + 8].reshape(-1).tolist(), call["index_values"].tolist())
            self.assertEqual(planes.ctypes.data + b * 8 * 32, call["planes"])


def refused_cases():
    """(name, keyword arguments, exception, the message)."""
    rows = np.zeros((6, 3), dtype=np.int64)
    bad_row = rows.copy()
    bad_row[4, 2] = N
    negative = rows.copy()
    negative[2, 1] = -1
    csr = np.zeros(10, dtype=np.int64)
    csr_bad = csr.copy()
    csr_bad[7] = N + 5
    return [
        ("an index at the point count", dict(neighbours=bad_row), ValueError,
         "neighbours[4, 2] = %d is not below the point count %d" % (N, N)),
        ("a negative index", dict(neighbours=negative), ValueError, "neighbours[2, 1] = -1 is negative"),
        ("a negative int32 index, which would pass in place", dict(neighbours=negative.astype(np.int32)), ValueError,
         "neighbours[2, 1] = -1 is negative"),
        ("a negative big-endian index", dict(neighbours=negative.astype(">i8")), ValueError,
         "neighbours[2, 1] = -1 is negative"),
        ("a negative int8 index", dict(neighbours=negative.astype(np.int8)), ValueError,
         "neighbours[2, 1] = -1 is negative"),
        ("a big-endian index beyond", dict(neighbours=bad_row.astype(">i4")), ValueError,
         "neighbours[4, 2] = %d is not below the point count %d" % (N, N)),
        ("an index beyond, uint64", dict(neighbours=np.full((2, 2), 2**64 - 1, dtype=np.uint64)), ValueError,
         "neighbours[0, 0] = 18446744073709551615 is not below the point count"),
        ("an index list entry beyond", dict(neighbours=csr_bad, firsts=[0, 5, 10]), ValueError,
         "neighbours[7] = %d is not below the point count %d" % (N + 5, N)),
        ("firsts decreasing", dict(neighbours=csr, firsts=[0, 5, 3, 10]), ValueError,
         "firsts[2] = 3 is below firsts[1] = 5; firsts must be non-decreasing"),
        ("firsts beyond the index list", dict(neighbours=csr, firsts=[0, 5, 11]), ValueError,
         "firsts[2] = 11 is beyond the 10 entries of neighbours"),
        ("a negative first", dict(neighbours=csr, firsts=[-1, 5]), ValueError, "firsts[0] = -1 is negative"),
        ("runs beyond the points", dict(firsts=[0, 30, N + 1]), ValueError,
         "firsts[2] = %d is beyond the point count %d" % (N + 1, N)),
        ("runs decreasing", dict(firsts=[0, 30, 20, N]), ValueError, "firsts[2] = 20 is below firsts[1] = 30"),
        ("float neighbours", dict(neighbours=rows.astype(float)), TypeError,
         "neighbours must be an array of integers; got dtype float64"),
        ("bool neighbours", dict(neighbours=rows.astype(bool)), TypeError, "got dtype bool"),
        ("float firsts", dict(firsts=[0.0, 3.0]), TypeError, "firsts must be an array of integers"),
        ("masked neighbours", dict(neighbours=np.ma.masked_array(rows)), TypeError, "masked"),
        ("3-D neighbours", dict(neighbours=np.zeros((2, 2, 2), dtype=np.int64)), ValueError, "(2, 2, 2)"),
        ("1-D neighbours without firsts", dict(neighbours=csr), ValueError, "neighbours[:, None]"),
        ("rows with firsts", dict(neighbours=rows, firsts=[0, 3]), ValueError, "has its sets in its rows"),
        ("empty firsts", dict(firsts=np.zeros(0, dtype=np.int64)), ValueError, "one position more than"),
        ("2-D firsts", dict(firsts=np.zeros((2, 2), dtype=np.int64)), ValueError, "1-D"),
        ("no workers", dict(neighbours=rows, workers=0), ValueError, "workers must be a positive number"),
        ("fractional workers", dict(neighbours=rows, workers=2.0), TypeError, "workers must be an integer"),
    ]


@needs_numpy
@needs_batch
class Refused(unittest.TestCase):
    def test_bad_sets_never_reach_the_library(self):
        points, _, _ = cloud()
        assert_refused(self, points, refused_cases())

    def test_negative_small_integers_with_more_points_than_their_type_counts(self):
        # Seen as unsigned, -1 is 255 as int8 and 65535 as int16, below these
        # point counts: it must still be refused as negative.
        rng = np.random.default_rng(2)
        for count in (300, 70000):
            points = rng.random((count, 3))
            cases = [
                ("int8 rows", dict(neighbours=np.array([[0, 1, 2], [0, 1, -1]], np.int8)), "neighbours[1, 2] = -1"),
                ("int16 rows", dict(neighbours=np.array([[0, -2, 1]], np.int16)), "neighbours[0, 1] = -2"),
                ("big-endian int16 rows", dict(neighbours=np.array([[0, 1, -1]], ">i2")), "neighbours[0, 2] = -1"),
                ("int16 index list", dict(neighbours=np.array([0, 1, 2, 0, 1, -1], np.int16), firsts=[0, 3, 6]),
                 "neighbours[5] = -1"),
                ("int8 index list", dict(neighbours=np.array([-128, 1, 2], np.int8), firsts=[0, 3]),
                 "neighbours[0] = -128"),
                ("int16 firsts", dict(firsts=np.array([0, 3, -1], np.int16)), "firsts[2] = -1 is negative"),
            ]
            for name, arguments, message in cases:
                with self.subTest(name, count=count), BatchRecorder() as recorder:
                    with self.assertRaises(ValueError) as caught:
                        planefit.fit_planes(points, **arguments)
                    self.assertIn(message, str(caught.exception))
                    self.assertIn("negative", str(caught.exception))
                    self.assertEqual([], recorder.calls)

    def test_the_first_bad_entry_is_named_whatever_the_blocks_and_workers(self):
        # Bad entries in several blocks and several workers' ranges: the
        # first in the order of the sets is the one named, and no call gets a
        # block that holds a bad entry.
        points, _, rng = cloud()
        rows = rng.integers(0, N, size=(300, 4))
        rows[170, 1] = N + 1
        rows[171, 0] = -3
        rows[290, 3] = N + 9
        csr = rows.reshape(-1)
        firsts = np.arange(0, 1201, 4)
        firsts[250] = firsts[249] - 1
        for block, workers in ((1 << 16, 1), (4, 1), (8, 3), (40, 7)):
            with self.subTest(block=block, workers=workers), block_indices(block):
                for arguments, message in ((dict(neighbours=rows), "neighbours[170, 1] = %d is not below" % (N + 1)),
                                           (dict(neighbours=csr, firsts=firsts), "neighbours[681] = %d" % (N + 1))):
                    with BatchRecorder() as recorder, self.assertRaises(ValueError) as caught:
                        planefit.fit_planes(points, workers=workers, **arguments)
                    self.assertIn(message, str(caught.exception))
                    for call in recorder.calls:
                        self.assertTrue((np.diff(call["firsts"].astype(np.int64)) >= 0).all())
                        self.assertTrue((call["index_values"] < N).all(), call["index_values"])


class Rewriter:
    """A thread that, until stopped, sets the entries spots of flat to the
    out-of-range value bad and back to what they held, as fast as it can."""

    def __init__(self, flat, spots, bad):
        self.flat, self.spots, self.bad = flat, spots, bad
        self.good = flat[spots].copy()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        while not self.stop.is_set():
            self.flat[self.spots] = self.bad
            self.flat[self.spots] = self.good
            time.sleep(0)  # lets the other threads have the GIL, the entries good

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()
        return False


@needs_numpy
@needs_batch
class RewrittenDuringTheCall(unittest.TestCase):
    def test_what_the_library_reads_is_what_was_checked(self):
        # The library runs without the GIL while another thread writes bad
        # values into the indices or firsts and restores them.  Whatever it
        # reads must be what was checked: each call either refuses a bad
        # entry it saw or gives the planes of the untouched arrays.  Read in
        # place after the check, the library read the bad values (a crash
        # within a second or two).
        rng = np.random.default_rng(4)
        points = rng.normal(size=(400000, 3))
        rows = rng.integers(0, 1000, size=(200000, 16))
        runs = np.arange(0, len(points) + 1, 4)
        cases = [
            ("int32 rows", dict(neighbours=rows.astype(np.int32)), "neighbours", -1),
            ("uint32 index list", dict(neighbours=rows.reshape(-1).astype(np.uint32),
                                       firsts=np.arange(0, rows.size + 1, 16)), "neighbours", 2**32 - 1),
            ("uint32 firsts of runs", dict(firsts=runs.astype(np.uint32)), "firsts", 2**32 - 1),
        ]
        for name, arguments, rewritten, bad in cases:
            with self.subTest(name):
                expected = planefit.fit_planes(points, workers=2, **arguments).view(np.uint64)
                flat = arguments[rewritten].reshape(-1)
                spots = np.sort(rng.choice(np.arange(1, flat.size), 64, replace=False))
                fitted = refused = 0
                with Rewriter(flat, spots, bad):
                    end = time.monotonic() + 1.0
                    while time.monotonic() < end or fitted == 0 and time.monotonic() < end + 10.0:
                        try:
                            planes = planefit.fit_planes(points, workers=2, **arguments)
                        except ValueError as error:
                            self.assertRegex(str(error), r"^(neighbours\[[0-9, ]+\] = %d is|firsts\[[0-9]+\] = )"
                                             % bad)
                            refused += 1
                            continue
                        fitted += 1
                        self.assertTrue(np.array_equal(expected, planes.view(np.uint64)))
                self.assertGreater(fitted, 0, "no call saw the arrays untouched (%d refused)" % refused)


# Peak memory of fit_planes on int64 rows, in a fresh interpreter: the rows
# are made and touched first, then the peak is read before and after.
MEMORY_PROBE = """
import resource, numpy as np, planefit
rng = np.random.default_rng(1)
points = rng.normal(size=(100000, 3))
rows = rng.integers(0, len(points), size=(500000, 40))
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
planes = planefit.fit_planes(points, rows)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print((after - before) * 1024, rows.nbytes, planes.nbytes)
"""


@needs_numpy
@needs_batch
class BoundedMemory(unittest.TestCase):
    def test_int64_rows_are_not_copied_whole(self):
        if not sys.platform.startswith("linux"):
            self.skipTest("ru_maxrss is in KiB on Linux only")
        out = subprocess.run([sys.executable, "-c", MEMORY_PROBE], stdout=subprocess.PIPE, check=True,
                             universal_newlines=True).stdout.split()
        grown, rows_bytes, planes_bytes = map(int, out)
        # A whole uint32 copy would be half the rows (80 MB); the blocks
        # are well under a megabyte.  16 MB to spare for the interpreter.
        self.assertLess(grown, planes_bytes + (16 << 20), (grown, rows_bytes, planes_bytes))
        self.assertLess(planes_bytes + (16 << 20), rows_bytes // 2)


@needs_numpy
@needs_batch
class ReleasesTheGil(unittest.TestCase):
    def test_another_thread_runs_during_the_call(self):
        # With a switch interval far beyond the test, a thread that holds the
        # GIL keeps it until it blocks: the ticker can tick between the
        # wrapper's two readings only if the library call let go of it.
        rng = np.random.default_rng(3)
        points = rng.normal(size=(20000, 3))
        rows = rng.integers(0, points.shape[0], size=(200000, 20)).astype(np.uint32)
        ticks = [0]
        during = []
        stop = threading.Event()

        def ticker():
            while not stop.is_set():
                ticks[0] += 1
                stop.wait(0.0005)

        real = _library.batch_entry()

        def observed(*arguments):
            before = ticks[0]
            real(*arguments)
            during.append(ticks[0] - before)

        saved_interval, saved_entry = sys.getswitchinterval(), _library.batch_entry
        thread = threading.Thread(target=ticker)
        _library.batch_entry = lambda: observed
        sys.setswitchinterval(1000.0)
        try:
            thread.start()
            with block_indices(1 << 30):  # one call for all the rows
                for _ in range(5):
                    planefit.fit_planes(points, rows)
                    if during[-1] > 0:
                        break
        finally:
            sys.setswitchinterval(saved_interval)
            _library.batch_entry = saved_entry
            stop.set()
            thread.join()
        self.assertGreater(max(during), 0, during)


if __name__ == "__main__":
    unittest.main()
