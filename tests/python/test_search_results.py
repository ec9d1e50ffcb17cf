"""fit_planes on what neighbour searches and segmentations give: rows padded
for missing neighbours (missing=), lists of neighbour lists, labels=; the
worker threads bounded by the processors; the annotations."""

import os
import shutil
import subprocess
import tempfile
import threading
import typing
import unittest

from support import FOUR_POINTS_BITS, hex_bits, needs_numpy, np
from test_fit_planes import N, assert_refused, block_indices, cloud, needs_batch, rows_of_bits, single_bits
import planefit
from planefit import _library

try:
    from scipy.spatial import cKDTree
except ImportError:
    cKDTree = None


def members_without(rows, missing):
    return [[i for i in row if i != missing] for row in rows]


@needs_numpy
@needs_batch
class MissingNeighbours(unittest.TestCase):
    def test_marked_entries_are_left_out(self):
        points, weights, rng = cloud()
        rows = rng.integers(0, N, size=(30, 6))
        rows[0, 4:] = N               # a tree's padding, at the end of a row
        rows[1] = N                   # no neighbour at all: an empty set
        rows[2, [0, 3]] = N           # anywhere in a row
        rows[3, :4] = [0, 1, 2, 3]
        rows[3, 4:] = N               # the known answer's points, then padding
        csr = rows.reshape(-1).copy()
        csr_firsts = np.arange(0, csr.size + 1, 6)
        faiss_like = np.where(rows == N, -1, rows)
        cases = [
            ("int64 rows padded with N", dict(neighbours=rows, missing=N), N),
            ("uint32 rows", dict(neighbours=rows.astype(np.uint32), missing=N), N),
            ("int8 rows padded with -1", dict(neighbours=faiss_like.astype(np.int8), missing=-1), -1),
            ("index list padded with N", dict(neighbours=csr, firsts=csr_firsts, missing=N), N),
            ("lists padded with -1", dict(neighbours=[list(r) for r in faiss_like], missing=-1), -1),
        ]
        for w in (None, weights):
            expected = [single_bits(points, w, m) for m in members_without(rows, N)]
            for name, arguments, mark in cases:
                for block, workers in ((1 << 16, 1), (5, 3)):
                    with self.subTest(name, weights=w is not None, block=block, workers=workers), \
                            block_indices(block):
                        planes = planefit.fit_planes(points, weights=w, workers=workers, **arguments)
                        self.assertEqual(expected, rows_of_bits(planes))
        # The known answer's points, then the padding: the known bits.
        self.assertEqual(hex_bits(FOUR_POINTS_BITS), hex_bits(rows_of_bits(planefit.fit_planes(points, rows, missing=N))[3]))

    @unittest.skipIf(cKDTree is None, "scipy is not installed")
    def test_tree_queries_beyond_the_points_and_the_distance_bound(self):
        points, _, _ = cloud()
        tree = cKDTree(points)
        for query in (dict(k=N + 5), dict(k=12, distance_upper_bound=0.6)):
            with self.subTest(**query):
                _, rows = tree.query(points, **query)
                self.assertTrue((rows == N).any(), "the query should leave neighbours missing")
                with self.assertRaises(ValueError) as caught:
                    planefit.fit_planes(points, rows)
                self.assertIn("is not below the point count %d; cKDTree marks a missing neighbour" % N,
                              str(caught.exception))
                self.assertIn("pass missing=%d" % N, str(caught.exception))
                expected = [single_bits(points, None, m) for m in members_without(rows, N)]
                self.assertEqual(expected, rows_of_bits(planefit.fit_planes(points, rows, missing=N)))

    def test_refused(self):
        points, _, _ = cloud()
        rows = np.zeros((4, 3), dtype=np.int64)
        rows[2, 1] = N + 1
        cases = [
            ("another index beyond", dict(neighbours=rows, missing=N), ValueError,
             "neighbours[2, 1] = %d is not below the point count %d" % (N + 1, N)),
            ("a negative index that is not the mark", dict(neighbours=rows - 2, missing=-1), ValueError,
             "neighbours[0, 0] = -2 is negative"),
            ("-1 without missing", dict(neighbours=rows - 1), ValueError, "pass missing=-1"),
            ("no neighbours", dict(firsts=[0, 3], missing=N), ValueError, "there are no neighbours"),
            ("a float mark", dict(neighbours=rows, missing=float(N)), TypeError, "missing must be an integer"),
            ("a mark beyond 64 bits", dict(neighbours=rows, missing=2**64), ValueError, "64-bit"),
        ]
        assert_refused(self, points, cases)


@needs_numpy
@needs_batch
class ListsOfNeighbours(unittest.TestCase):
    def test_each_list_is_a_set(self):
        points, weights, rng = cloud()
        lengths = [5, 0, 9, 1, 4, 0, 13, 3]
        lists = [rng.integers(0, N, size=n).tolist() for n in lengths]
        lists[0] = [0, 1, 2, 3]
        as_object = np.empty(len(lists), dtype=object)
        as_object[:] = lists
        cases = [
            ("lists of ints", lists),
            ("a tuple of int32 arrays", tuple(np.array(x, dtype=np.int32) for x in lists)),
            ("an object array of lists", as_object),
            ("lists of numpy ints", [[np.int16(i) for i in x] for x in lists]),
        ]
        if cKDTree is not None:
            balls = cKDTree(points).query_ball_point(points[:9], r=0.8)
            cases.append(("cKDTree.query_ball_point", balls))
        for name, neighbours in cases:
            expected = [single_bits(points, weights, list(m)) for m in neighbours]
            for block, workers in ((1 << 16, 1), (4, 2)):
                with self.subTest(name, block=block, workers=workers), block_indices(block):
                    planes = planefit.fit_planes(points, neighbours, weights=weights, workers=workers)
                    self.assertEqual(expected, rows_of_bits(planes))
        self.assertEqual((0, 4), planefit.fit_planes(points, np.empty(0, dtype=object)).shape)

    def test_refused(self):
        points, _, _ = cloud()
        nested = np.empty(2, dtype=object)
        nested[0], nested[1] = [1, 2], [[3]]
        cases = [
            ("an index beyond", [[0, 1], [], [2, N + 3, 4]], ValueError,
             "neighbours[2][1] = %d is not below the point count %d" % (N + 3, N)),
            ("a negative index", [[0, 1, 2], [3, -4]], ValueError, "neighbours[1][1] = -4 is negative"),
            ("a float list", [[0, 1], [0.5, 2.0, 3.0]], TypeError, "neighbours[1] must be integers; got dtype float64"),
            ("a number for a list", [[0, 1], 3], ValueError, "neighbours[1] must be a list of point indices"),
            ("a list of lists for a list", nested, ValueError, "neighbours[1] must be a list of point indices"),
            ("a 2-D object array", np.empty((2, 2), dtype=object), ValueError, "must be 1-D, one list per set"),
            ("lists with firsts", dict(neighbours=[[0], [1, 2]], firsts=[0, 1, 3]), ValueError, "one set per list"),
        ]
        assert_refused(self, points, [
            (name, neighbours if isinstance(neighbours, dict) else dict(neighbours=neighbours), exception, message)
            for name, neighbours, exception, message in cases])


@needs_numpy
@needs_batch
class Labels(unittest.TestCase):
    def test_one_plane_per_distinct_label_in_ascending_order(self):
        points, weights, rng = cloud()
        scattered = rng.integers(-3, 5, size=N) * 1000
        scattered[:4] = 77                 # the known answer's points alone under 77
        grouped = np.sort(scattered, kind="stable")
        cases = [
            ("int64 in any order", scattered),
            ("ascending already (runs in place)", grouped),
            ("uint8", (scattered // 1000 + 3).astype(np.uint8)),
            ("big-endian int32", scattered.astype(">i4")),
            ("a list", scattered.tolist()),
            ("one label", np.full(N, -9)),
            ("every point its own label", np.arange(N)[::-1].copy()),
        ]
        for name, labels in cases:
            values = np.asarray(labels)
            distinct = np.unique(values)
            for w in (None, weights):
                # Each label's points in their order in points, as fitplane --by fits them.
                expected = [single_bits(points, w, np.flatnonzero(values == label)) for label in distinct]
                for block, workers in ((1 << 16, 1), (3, 4)):
                    with self.subTest(name, weights=w is not None, block=block, workers=workers), \
                            block_indices(block):
                        found, planes = planefit.fit_planes(points, weights=w, workers=workers, labels=labels)
                        self.assertEqual(distinct.tolist(), found.tolist())
                        self.assertEqual(values.dtype, found.dtype)
                        self.assertEqual(expected, rows_of_bits(planes))
        found, planes = planefit.fit_planes(points, labels=scattered)
        self.assertEqual(rows_of_bits(planefit.fit_planes(points[:4]))[0],
                         rows_of_bits(planes)[found.tolist().index(77)])
        found, planes = planefit.fit_planes(np.zeros((0, 3)), labels=np.zeros(0, dtype=np.int64))
        self.assertEqual(((0,), (0, 4)), (found.shape, planes.shape))

    def test_the_rows_fitplane_by_prints(self):
        program = os.environ.get("PLANEFIT_FITPLANE")
        if not program:
            self.skipTest("PLANEFIT_FITPLANE (the fitplane program) is not set")
        points, weights, rng = cloud()
        labels = rng.integers(-2, 6, size=N)
        with tempfile.TemporaryDirectory() as scratch:
            text = os.path.join(scratch, "segments.xyz")
            with open(text, "w") as out:
                for (x, y, z), w, label in zip(points, weights, labels):
                    out.write("%r %r %r %r %d\n" % (x, y, z, w, label))
            for w, options in ((None, []), (weights, ["--weights", "4"])):
                with self.subTest(weights=w is not None):
                    run = subprocess.run([program, "--by", "5"] + options + [text], stdout=subprocess.PIPE,
                                         universal_newlines=True, check=True)
                    table = [line.split() for line in run.stdout.splitlines()[1:]]
                    found, planes = planefit.fit_planes(points, weights=w, labels=labels)
                    self.assertEqual([int(row[0]) for row in table], found.tolist())
                    # %.17g gives every double back exactly.
                    printed = np.array([[float(v) for v in row[2:6]] for row in table])
                    self.assertEqual(rows_of_bits(printed), rows_of_bits(planes))

    def test_refused(self):
        points, _, _ = cloud()
        labels = np.zeros(N, dtype=np.int64)
        cases = [
            ("float labels", dict(labels=labels.astype(float)), TypeError, "labels must be integers"),
            ("too few", dict(labels=labels[:-1]), ValueError, "%d points, got shape (%d,)" % (N, N - 1)),
            ("2-D", dict(labels=labels.reshape(1, N)), ValueError, "must be 1-D"),
            ("with neighbours", dict(labels=labels, neighbours=np.zeros((2, 2), dtype=np.int64)), ValueError,
             "labels gives the sets on its own"),
            ("with firsts", dict(labels=labels, firsts=[0, N]), ValueError, "labels gives the sets on its own"),
        ]
        assert_refused(self, points, cases)


@needs_numpy
@needs_batch
class Workers(unittest.TestCase):
    def test_no_more_threads_than_processors(self):
        # A thread per set would start thousands of threads for nothing.
        processors = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
        points, _, rng = cloud()
        rows = rng.integers(0, N, size=(4000, 3))
        threads = set()
        real = _library.batch_entry()

        def recording(*arguments):
            threads.add(threading.get_ident())
            return real(*arguments)

        saved = _library.batch_entry
        _library.batch_entry = lambda: recording
        try:
            with block_indices(3):  # one set per call: every thread has calls to make
                planes = planefit.fit_planes(points, rows, workers=100000)
        finally:
            _library.batch_entry = saved
        self.assertLessEqual(len(threads), processors)
        self.assertEqual(rows_of_bits(planefit.fit_planes(points, rows)), rows_of_bits(planes))


class Annotations(unittest.TestCase):
    def test_the_public_functions_are_annotated_and_marked_typed(self):
        for function in (planefit.fit_plane, planefit.library_name) + ((planefit.fit_planes, planefit.normals) if np else ()):
            with self.subTest(function.__name__):
                hints = typing.get_type_hints(function)
                self.assertIn("return", hints)
        package = os.path.dirname(planefit.__file__)
        self.assertTrue(os.path.isfile(os.path.join(package, "py.typed")))

    @needs_numpy
    def test_a_type_checker_tells_the_two_forms_of_fit_planes_apart(self):
        checker = shutil.which("mypy")
        if not checker:
            self.skipTest("mypy is not installed")
        use = (
            "import numpy as np\n"
            "import planefit\n"
            "points = np.zeros((10, 3))\n"
            "planes: np.ndarray = planefit.fit_planes(points, [[0, 1, 2], [3, 4]], missing=10)\n"
            "labels, by_label = planefit.fit_planes(points, labels=np.zeros(10, dtype=np.int64))\n"
            "normal, offset = planefit.fit_plane([(0.0, 0.0, 0.0)])\n"
            "name: str = planefit.library_name(batch=True)\n"
            "wrong = planefit.fit_planes(points, labels=np.zeros(10, dtype=np.int64), missing=3)\n"
            "curvature: np.ndarray = planefit.normals(points, k=5, viewpoint=(0.0, 0.0, 1.0)).curvature\n")
        with tempfile.TemporaryDirectory() as scratch:
            script = os.path.join(scratch, "use.py")
            with open(script, "w") as out:
                out.write(use)
            run = subprocess.run([checker, "--no-error-summary", "--cache-dir", "cache", "use.py"], cwd=scratch,
                                 env=dict(os.environ, MYPYPATH=os.path.dirname(os.path.dirname(planefit.__file__))),
                                 stdout=subprocess.PIPE, universal_newlines=True)
        self.assertEqual(["use.py:8"], sorted({":".join(line.split(":")[:2]) for line in run.stdout.splitlines()
                                                if ": error:" in line}), run.stdout)


if __name__ == "__main__":
    unittest.main()
