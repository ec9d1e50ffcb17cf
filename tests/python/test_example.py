"""The Python example of the usage document runs and finds the known bits."""

import os
import subprocess
import sys
import unittest

from support import needs_numpy

HERE = os.path.dirname(os.path.abspath(__file__))


@needs_numpy
class Example(unittest.TestCase):
    def test_runs(self):
        run = subprocess.run([sys.executable, os.path.join(HERE, "example.py")], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, universal_newlines=True)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("normal (-0.04999922188921898, -0.04999922188921899, 0.9974969451687284)"
                      " offset 0.025061798260000774", run.stdout)


if __name__ == "__main__":
    unittest.main()
