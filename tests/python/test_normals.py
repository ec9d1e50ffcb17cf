"""planefit.normals: every set, count and neighbour list against a brute-force
search under the (squared distance, index) rule, every plane against
fit_planes on those sets and every curvature against the header's formula,
bit for bit, on clouds made for ties; the same bits for any worker count;
the points passed in place; refused arguments; the GIL released."""

import ctypes
import math
import os
import sys
import threading
import unittest

from support import needs_numpy, np
import planefit
from planefit import _library

NAN_BITS = 0x7FF8000000000000
NO_NEIGHBOUR = 2**32 - 1


def _normals_library_found():
    if os.environ.get("PLANEFIT_NORMALS_LIBRARY"):
        return True
    try:
        _library.normals_entry()
    except OSError:
        return False
    return True


needs_normals = unittest.skipUnless(np is not None and _normals_library_found(),
                                    "numpy, or the normals library (PLANEFIT_NORMALS_LIBRARY or installed), is missing")


def brute_force_sets(points, k, radius, queries):
    """Each query's set: the finite points with d2 <= radius**2, ordered by
    (d2, index), the first k of them (all when k is None)."""
    finite = np.isfinite(points).all(axis=1)
    index = np.flatnonzero(finite)
    r2 = math.inf if radius is None else radius * radius
    sets = []
    for q in queries:
        if not finite[q]:
            sets.append(np.zeros(0, dtype=np.int64))
            continue
        d = points[q] - points[index]  # elementwise doubles, each rounded on its own
        d2 = (d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1]) + d[:, 2] * d[:, 2]
        near = d2 <= r2
        members, member_d2 = index[near], d2[near]
        order = np.lexsort((members, member_d2))
        sets.append(members[order][:k])
    return sets


def curvature_of(points, members, plane):
    """A / B of planefit_normals.h, term by term in its order."""
    if len(members) < 3 or math.isnan(plane[0]):
        return math.nan
    p = [tuple(float(v) for v in points[m]) for m in members]
    sx = sy = sz = 0.0
    for x, y, z in p:
        sx, sy, sz = sx + x, sy + y, sz + z
    r = 1.0 / len(p)
    cx, cy, cz = r * sx, r * sy, r * sz
    nx, ny, nz = (float(v) for v in plane[:3])
    a = b = 0.0
    for x, y, z in p:
        ux, uy, uz = x - cx, y - cy, z - cz
        e = (nx * ux + ny * uy) + nz * uz
        a = a + e * e
        b = b + ((ux * ux + uy * uy) + uz * uz)
    with np.errstate(all="ignore"):
        return float(np.float64(a) / np.float64(b))


def expected(points, k, radius, viewpoint, queries):
    """(planes, curvatures, counts, neighbour rows) the library must write."""
    sets = brute_force_sets(points, k, radius, queries)
    width = max([len(s) for s in sets] + [1])
    rows = np.full((len(sets), width), -1, dtype=np.int64)
    for j, s in enumerate(sets):
        rows[j, :len(s)] = s
    planes = planefit.fit_planes(points, rows, missing=-1) if sets else np.zeros((0, 4))
    curvatures = np.empty(len(sets))
    for j, s in enumerate(sets):
        if len(s) < 3 or np.isnan(planes[j]).any():
            planes[j] = math.nan
        curvatures[j] = curvature_of(points, s, planes[j])
        if viewpoint is not None:
            q, n = points[queries[j]], planes[j]
            t = (n[0] * (viewpoint[0] - q[0]) + n[1] * (viewpoint[1] - q[1])) + n[2] * (viewpoint[2] - q[2])
            if t < 0:
                planes[j] = -planes[j]  # every sign bit flipped, zeros included
    planes_bits = planes.view(np.uint64).copy()
    planes_bits[np.isnan(planes)] = NAN_BITS
    curvature_bits = curvatures.view(np.uint64).copy()
    curvature_bits[np.isnan(curvatures)] = NAN_BITS
    return planes_bits, curvature_bits, np.array([len(s) for s in sets], dtype=np.uint32), sets


def clouds():
    """(name, points, k, radius, viewpoint, queries or None)."""
    rng = np.random.default_rng(2027)
    grid = np.array([(x, y, z) for x in range(6) for y in range(6) for z in range(2)], dtype=np.float64)
    shuffled = grid[rng.permutation(len(grid))]
    patch = np.column_stack([rng.uniform(-2, 2, 150), rng.uniform(-2, 2, 150), np.zeros(150)])
    patch[:, 2] = 0.2 * patch[:, 0] - 0.1 * patch[:, 1] ** 2 + rng.normal(0, 0.01, 150)
    duplicates = np.concatenate([patch[:40], patch[5:25], patch[5:10]])[rng.permutation(65)]
    hostile = shuffled.copy()
    hostile[[3, 17, 40]] = [(math.nan, 0, 0), (0, math.inf, 0), (1, 2, -math.inf)]
    few = np.array([(0, 0, 0), (1, 0, 0), (math.nan, 1, 1), (0, 1, 0), (1, 1, 0.5), (0, 0, math.inf),
                    (2, 0, 0.25), (2, 1, 0.125)], dtype=np.float64)
    huge = np.column_stack([rng.uniform(-1, 1, 40), rng.uniform(-1, 1, 40), rng.uniform(-1, 1, 40)]) * 1e200
    huge[::5] = patch[:8] * 1e-160  # squares that underflow to zero beside distances that overflow
    far = patch + np.array([6e5, -2e5, 8e5])
    return [
        ("shuffled integer grid, ties at the k-th place", shuffled, 7, None, None, None),
        ("shuffled grid toward a viewpoint inside it", shuffled, 9, None, (2.5, 2.5, 0.5), None),
        ("exact duplicates", duplicates, 6, None, (0.0, 0.0, 10.0), None),
        ("NaN and infinite points", hostile, 8, None, (0.0, 0.0, -3.0), None),
        ("k beyond the finite points", few, 50, None, None, None),
        ("k of 2: too few for a plane", few, 2, None, None, None),
        ("radius alone", patch, None, 0.5, None, None),
        ("radius and k", patch, 10, 0.4, (0.0, 0.0, 1.0), None),
        ("radius 0: each point and its duplicates", duplicates, None, 0.0, None, None),
        ("distances overflowing to infinity and underflowing to zero", huge, 6, None, None, None),
        ("10^6 from the origin", far, 12, None, (0.0, 0.0, 0.0), None),
        ("listed queries with repeats", hostile, 5, None, None, [0, 3, 71, 0, 17, 50]),
    ]


@needs_normals
class SameAsBruteForceAndFitPlanes(unittest.TestCase):
    def test_every_set_plane_and_curvature(self):
        for name, points, k, radius, viewpoint, queries in clouds():
            listed = list(range(len(points))) if queries is None else queries
            planes, curvatures, counts, sets = expected(points, k, radius, viewpoint, listed)
            for workers in (1, 3, -1):
                with self.subTest(name, workers=workers):
                    result = planefit.normals(points, k=k, radius=radius, viewpoint=viewpoint, workers=workers,
                                              return_neighbours=k is not None, queries=queries)
                    self.assertEqual(counts.tolist(), result.counts.tolist())
                    self.assertEqual(planes.tolist(), result.planes.view(np.uint64).tolist())
                    self.assertEqual(curvatures.tolist(), result.curvature.view(np.uint64).tolist())
                    if k is None:
                        self.assertIsNone(result.neighbours)
                        continue
                    self.assertEqual((len(listed), k), result.neighbours.shape)
                    for j, members in enumerate(sets):
                        row = result.neighbours[j].tolist()
                        self.assertEqual(members.tolist() + [NO_NEIGHBOUR] * (k - len(members)), row, j)

    def test_the_neighbour_lists_fit_again_with_fit_planes(self):
        rng = np.random.default_rng(5)
        points = rng.normal(size=(3000, 3)) * np.array([1.0, 1.0, 0.05]) + 1000.0
        result = planefit.normals(points, k=16, return_neighbours=True, workers=2)
        again = planefit.fit_planes(points, result.neighbours, missing=NO_NEIGHBOUR)
        self.assertTrue(np.array_equal(again.view(np.uint64), result.planes.view(np.uint64)))

    def test_no_points(self):
        result = planefit.normals(np.zeros((0, 3)), k=5, return_neighbours=True)
        self.assertEqual([(0, 4), (0,), (0,), (0, 5)],
                         [a.shape for a in (result.planes, result.curvature, result.counts, result.neighbours)])


class _Recorder:
    """Takes the normals entry's place, records the points pointer and
    stride, then forwards the call."""

    def __enter__(self):
        self.calls = []
        self._real = _library.normals_entry()
        self._saved = _library.normals_entry
        _library.normals_entry = lambda: self
        return self

    def __exit__(self, *exc):
        _library.normals_entry = self._saved
        return False

    def __call__(self, count, points, vstride, *rest):
        self.calls.append((ctypes.cast(points, ctypes.c_void_p).value, vstride))
        return self._real(count, points, vstride, *rest)


@needs_normals
class PointsInPlace(unittest.TestCase):
    def test_layouts_the_stride_expresses_are_not_copied(self):
        rng = np.random.default_rng(9)
        points = rng.normal(size=(200, 3))
        wide = np.zeros((200, 5))
        wide[:, 1:4] = points
        records = np.zeros(200, dtype=[("id", np.int32), ("x", np.float64), ("y", np.float64), ("z", np.float64),
                                       ("w", np.float64)])
        for column, field in enumerate("xyz"):
            records[field] = points[:, column]
        reference = planefit.normals(points, k=8).planes.view(np.uint64)
        for name, argument, address, stride in [
                ("C-contiguous", points, points.ctypes.data, 24),
                ("column slice a[:, 1:4]", wide[:, 1:4], wide.ctypes.data + 8, 40),
                ("records with fields x, y, z", records, records.ctypes.data + 4, records.strides[0])]:
            with self.subTest(name), _Recorder() as recorder:
                result = planefit.normals(argument, k=8)
                self.assertEqual([(address, stride)], recorder.calls)
                self.assertTrue(np.array_equal(reference, result.planes.view(np.uint64)))


@needs_normals
class RefusedArguments(unittest.TestCase):
    def test_each_refusal_names_its_argument(self):
        points = np.random.default_rng(1).normal(size=(20, 3))
        cases = [
            (dict(k=0), ValueError, "k must be at least 1"),
            (dict(k=-3), ValueError, "k must be at least 1"),
            (dict(k=2**32), ValueError, "at most 4294967295"),
            (dict(k=2.5), TypeError, "k must be a positive integer"),
            (dict(k=True), TypeError, "k must be a positive integer"),
            (dict(), ValueError, "give k, a finite radius, or both"),
            (dict(radius=math.inf), ValueError, "give k, a finite radius, or both"),
            (dict(k=4, radius=-1.0), ValueError, "radius must be a non-negative distance"),
            (dict(k=4, radius=math.nan), ValueError, "radius must be a non-negative distance"),
            (dict(k=4, radius="1"), TypeError, "radius must be a real number"),
            (dict(k=4, viewpoint=(0, 0)), ValueError, "viewpoint must be three numbers"),
            (dict(k=4, viewpoint=(0, 0, math.inf)), ValueError, "viewpoint must be finite"),
            (dict(k=4, viewpoint=5), TypeError, "viewpoint must be three numbers"),
            (dict(k=4, viewpoint=(0, "a", 0)), TypeError, "viewpoint[1] must be a real number"),
            (dict(k=4, workers=0), ValueError, "workers must be a positive number"),
            (dict(radius=0.5, return_neighbours=True), ValueError, "return_neighbours needs k"),
            (dict(k=4, return_neighbours=1), TypeError, "return_neighbours must be True or False"),
            (dict(k=4, queries=[0, 20]), ValueError, "queries[1] = 20 is not a point index (the points are 0 to 19)"),
            (dict(k=4, queries=np.array([5, -1], dtype=np.int8)), ValueError, "queries[1] = -1"),
            (dict(k=4, queries=[0.5]), TypeError, "queries must be integers"),
            (dict(k=4, queries=[[0, 1]]), ValueError, "queries must be 1-D"),
        ]
        for kwargs, error, message in cases:
            with self.subTest(kwargs=kwargs), self.assertRaises(error) as caught:
                planefit.normals(points, **kwargs)
            self.assertIn(message, str(caught.exception))
        with self.assertRaises(ValueError) as caught:
            planefit.normals(points[:, :2], k=4)
        self.assertIn("points must have shape (N, 3)", str(caught.exception))

    def test_a_failed_allocation_is_a_memory_error(self):
        saved = _library.normals_entry
        _library.normals_entry = lambda: (lambda *arguments: 2)  # PLANEFIT_NORMALS_OUT_OF_MEMORY
        try:
            with self.assertRaises(MemoryError) as caught:
                planefit.normals(np.zeros((10, 3)), k=4)
        finally:
            _library.normals_entry = saved
        self.assertIn("could not allocate", str(caught.exception))


@needs_normals
class ReleasesTheGil(unittest.TestCase):
    def test_another_thread_runs_during_the_call(self):
        # With a switch interval far beyond the test, the ticker can tick
        # between the wrapper's two readings only if the call let go of the GIL.
        points = np.random.default_rng(3).normal(size=(200000, 3))
        ticks, during, stop = [0], [], threading.Event()

        def ticker():
            while not stop.is_set():
                ticks[0] += 1
                stop.wait(0.0005)

        real, saved_entry = _library.normals_entry(), _library.normals_entry

        def observed(*arguments):
            before = ticks[0]
            status = real(*arguments)
            during.append(ticks[0] - before)
            return status

        saved_interval = sys.getswitchinterval()
        thread = threading.Thread(target=ticker)
        _library.normals_entry = lambda: observed
        sys.setswitchinterval(1000.0)
        try:
            thread.start()
            for _ in range(5):
                planefit.normals(points, k=20)
                if during[-1] > 0:
                    break
        finally:
            sys.setswitchinterval(saved_interval)
            _library.normals_entry = saved_entry
            stop.set()
            thread.join()
        self.assertGreater(max(during), 0, during)


if __name__ == "__main__":
    unittest.main()
