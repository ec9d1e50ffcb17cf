"""python/examples/dask_normals.py: a cloud in tiles, one task per tile with
its halo on a local cluster of two worker processes, gives the bits of one
planefit.normals call on the whole cloud, exact duplicates included; the
halo grows where it is too thin."""

import os
import sys
import tempfile
import unittest

from support import np
from test_normals import needs_normals

try:
    import distributed
except ImportError:
    distributed = None

EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                        "python", "examples")


@unittest.skipIf(np is None or distributed is None, "numpy, dask or distributed is not installed")
@needs_normals
class TiledOnACluster(unittest.TestCase):
    def setUp(self):
        # The worker processes import the recipe and planefit by the path
        # they inherit.
        saved = os.environ.get("PYTHONPATH")
        os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [EXAMPLES, saved]))
        self.addCleanup(lambda: os.environ.__setitem__("PYTHONPATH", saved) if saved is not None
                        else os.environ.pop("PYTHONPATH", None))
        if EXAMPLES not in sys.path:
            sys.path.insert(0, EXAMPLES)
            self.addCleanup(sys.path.remove, EXAMPLES)

    def test_same_bits_as_one_call_on_the_whole_cloud(self):
        import dask_normals

        rng = np.random.default_rng(11)
        count = 24000
        x = rng.uniform(0.0, 30.0, count)
        y = rng.uniform(0.0, 40.0, count)
        keep = ~((x >= 20.0) & (y >= 30.0))  # tile (2, 3) left empty
        x, y = x[keep], y[keep]
        z = 0.4 * np.sin(0.3 * x) * np.cos(0.2 * y) + rng.normal(0.0, 0.003, x.size) + 500.0
        # Exact duplicates, so that sets tie at the k-th place and across tile edges.
        twins = rng.choice(x.size, 1500, replace=False)
        x, y, z = (np.concatenate([v, v[twins]]) for v in (x, y, z))
        with tempfile.TemporaryDirectory() as directory, tempfile.TemporaryDirectory() as worker_space:
            dask_normals.write_tiles(np.column_stack([x, y, z]), directory, (0.0, 0.0), 10.0, (3, 4))
            with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                          dashboard_address=None, host="127.0.0.1",
                                          local_directory=worker_space) as cluster, \
                    distributed.Client(cluster) as client:
                pids = set(client.run(os.getpid).values())
                # A halo far too thin to start with: every tile must grow it.
                normals, reports = dask_normals.cluster_normals(client, directory, k=16, halo=0.01)
            whole = dask_normals.whole_cloud_normals(directory, k=16)
        self.assertEqual(2, len(pids))
        self.assertNotIn(os.getpid(), pids)
        self.assertEqual((x.size, 3), normals.shape)
        self.assertTrue(np.isfinite(normals).all())
        self.assertEqual(12, len(reports))
        self.assertIn((2, 3, 0, 0.01), reports)
        self.assertTrue(all(halo > 0.01 for i, j, n, halo in reports if n > 0), reports)
        self.assertTrue(np.array_equal(whole.view(np.uint64), normals.view(np.uint64)))


if __name__ == "__main__":
    unittest.main()
