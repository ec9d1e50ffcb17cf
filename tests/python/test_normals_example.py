"""python/examples/normals.py: the normals it estimates with scipy's tree and
fit_planes lie within the angle each neighbourhood's conditioning allows of
an exact reference, on neighbourhoods checked against a brute-force search;
and the script runs on a cloud file."""

import os
import subprocess
import sys
import tempfile
import unittest

from support import np
from test_fit_planes import needs_batch

try:
    import scipy.spatial  # noqa: F401
    import mpmath  # noqa: F401
except ImportError:
    scipy = None

EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                        "python", "examples")
sys.path.insert(0, EXAMPLES)


def curved_cloud(count, seed, offset):
    rng = np.random.default_rng(seed)
    x, y = rng.uniform(-3.0, 3.0, size=(2, count))
    z = 0.2 * np.sin(x) * np.cos(0.5 * y) + rng.normal(0.0, 0.003, size=count)
    return np.column_stack([x, y, z]) + offset


@unittest.skipIf(np is None or scipy is None, "numpy, scipy or mpmath is not installed")
@needs_batch
class Normals(unittest.TestCase):
    def test_against_exact_normals_of_brute_force_neighbourhoods(self):
        import normals
        from exact_normal import angle, reference_normal

        k = 12
        for offset in ((0.0, 0.0, 0.0), (250.0, -40.0, 1000.0)):
            points = curved_cloud(3000, 5, np.array(offset))
            estimated, neighbours = normals.estimate_normals(points, k=k, workers=2)
            self.assertEqual((len(points), 3), estimated.shape)
            self.assertTrue(np.isfinite(estimated).all())
            for m in range(0, len(points), 97):
                with self.subTest(offset=offset, point=m):
                    distances = np.sum((points - points[m])**2, axis=1)
                    self.assertEqual(sorted(np.argsort(distances)[:k]), sorted(neighbours[m]))
                    reference, bound = reference_normal(points[neighbours[m]])
                    self.assertLess(bound, 1e-6, "a badly conditioned neighbourhood: pick another cloud")
                    self.assertLessEqual(angle(estimated[m], reference), bound)

    def test_script_on_a_cloud_file(self):
        with tempfile.TemporaryDirectory() as scratch:
            cloud = os.path.join(scratch, "cloud.xyz")
            np.savetxt(cloud, curved_cloud(500, 9, 0.0))
            out = os.path.join(scratch, "normals.npy")
            run = subprocess.run([sys.executable, os.path.join(EXAMPLES, "normals.py"), cloud, "-k", "10",
                                  "--workers", "2", "--out", out],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
            self.assertEqual(0, run.returncode, run.stderr)
            self.assertRegex(run.stdout, r"^500 points, 10 neighbours each: 500 normals in [0-9.]+ s, 0 NaN\n")
            saved = np.load(out)
            self.assertEqual((500, 3), saved.shape)
            self.assertTrue((saved[:, 2] >= 0).all(), "oriented towards +z")

    def test_script_reads_the_first_three_columns_as_fitplane_does(self):
        # Scans come as x y z nx ny nz (and colours, labels): the normals
        # must be those of the x y z alone, to the bit.
        points = curved_cloud(400, 13, 0.0)
        lines = ["# x y z nx ny nz label"]
        for i, (x, y, z) in enumerate(points):
            values = (repr(x), repr(y), repr(z), "0", "0", "1", "wall")
            if i % 3 == 0:
                lines.append(",".join(values))                       # commas
            elif i % 3 == 1:
                lines.append("\t".join(values) + "  # a comment")   # tabs, a trailing comment
            else:
                lines.append(" ".join(values[:3] + (float(x).hex(),)) + "\r")  # CRLF, fewer columns
            if i % 50 == 0:
                lines.append("")
        with tempfile.TemporaryDirectory() as scratch:
            results = []
            for name, text in (("plain.xyz", "\n".join(" ".join(repr(v) for v in p) for p in points)),
                               ("scan.xyz", "\ufeff" + "\n".join(lines) + "\n")):
                cloud = os.path.join(scratch, name)
                with open(cloud, "w", encoding="utf-8", newline="") as out:
                    out.write(text)
                saved = os.path.join(scratch, name + ".npy")
                run = subprocess.run([sys.executable, os.path.join(EXAMPLES, "normals.py"), cloud, "-k", "8",
                                      "--out", saved], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     universal_newlines=True)
                self.assertEqual(0, run.returncode, run.stderr)
                self.assertRegex(run.stdout, r"^400 points, 8 neighbours each")
                results.append(np.load(saved).view(np.uint64))
            self.assertTrue(np.array_equal(results[0], results[1]))

            cloud = os.path.join(scratch, "short.xyz")
            with open(cloud, "w") as out:
                out.write("1 2 3\n4 5\n")
            run = subprocess.run([sys.executable, os.path.join(EXAMPLES, "normals.py"), cloud],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
            self.assertEqual(2, run.returncode)
            self.assertIn("short.xyz:2: a point needs x, y and z; got 2 field(s)", run.stderr)


if __name__ == "__main__":
    unittest.main()
