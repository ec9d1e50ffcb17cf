"""The Python example of the usage document runs and finds the known bits."""

import os
import subprocess
import sys
import unittest

from support import FOUR_POINTS_PLANE, needs_numpy

HERE = os.path.dirname(os.path.abspath(__file__))


@needs_numpy
class Example(unittest.TestCase):
    def test_runs(self):
        run = subprocess.run([sys.executable, os.path.join(HERE, "example.py")], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, universal_newlines=True)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("normal (%r, %r, %r) offset %r" % FOUR_POINTS_PLANE, run.stdout)


if __name__ == "__main__":
    unittest.main()
