"""Plain sequences of triples, with and without numpy installed: the known
answer to the bit, and the same bits as the C call on random data."""

import os
import random
import subprocess
import sys
import textwrap
import unittest

from support import FOUR_POINTS, FOUR_POINTS_BITS, hex_bits, needs_numpy, np, plane_bits, reference_bits
from planefit import fit_plane


class KnownAnswer(unittest.TestCase):
    def test_four_points(self):
        spellings = [
            ("list of tuples", FOUR_POINTS, None),
            ("tuple of lists", tuple(list(p) for p in FOUR_POINTS), None),
            ("generator", (p for p in FOUR_POINTS), None),
            ("floats", [tuple(float(v) for v in p) for p in FOUR_POINTS], None),
            ("unit weights", FOUR_POINTS, [1, 1, 1, 1]),
        ]
        if np is not None:
            spellings += [
                ("list of numpy rows", list(np.array(FOUR_POINTS)), None),
                ("numpy scalars", [tuple(np.float64(v) for v in p) for p in FOUR_POINTS], None),
                ("numpy array", np.array(FOUR_POINTS), None),
                ("numpy unit weights", np.array(FOUR_POINTS), np.ones(4)),
            ]
        for name, points, weights in spellings:
            with self.subTest(name):
                self.assertEqual(hex_bits(FOUR_POINTS_BITS), hex_bits(plane_bits(fit_plane(points, weights))))

    def test_result_types(self):
        normal, offset = fit_plane(FOUR_POINTS)
        self.assertIsInstance(normal, tuple)
        self.assertEqual([float] * 3, [type(v) for v in normal])
        self.assertIs(float, type(offset))


class SameAsTheCCall(unittest.TestCase):
    def test_random_weighted_points(self):
        rng = random.Random(7)
        for count in (1, 2, 3, 10, 200):
            points = [(rng.uniform(-5, 5), rng.uniform(-5, 5), rng.gauss(0, 0.1)) for _ in range(count)]
            weights = [rng.uniform(0.1, 3) for _ in range(count)]
            for w in (None, weights):
                with self.subTest(count=count, weighted=w is not None):
                    self.assertEqual(hex_bits(reference_bits(points, w)), hex_bits(plane_bits(fit_plane(points, w))))


class WithoutNumpy(unittest.TestCase):
    """A fresh interpreter in which importing numpy fails."""

    def test_sequences_work(self):
        script = textwrap.dedent("""
            import struct, sys
            sys.modules["numpy"] = None  # import numpy now raises ImportError
            import planefit
            from planefit import _fit
            assert _fit._np is None, "numpy was imported"
            normal, offset = planefit.fit_plane(%r)
            print(" ".join("%%016x" %% struct.unpack("<Q", struct.pack("<d", v))[0] for v in normal + (offset,)))
            try:
                planefit.fit_plane([(0, 0)])
            except ValueError as error:
                print("ValueError:", error)
        """ % (FOUR_POINTS,))
        out = subprocess.run([sys.executable, "-c", script], stdout=subprocess.PIPE, check=True,
                             env=dict(os.environ), universal_newlines=True).stdout.splitlines()
        self.assertEqual(hex_bits(FOUR_POINTS_BITS), out[0])
        self.assertIn("3 coordinates", out[1])


if __name__ == "__main__":
    unittest.main()
