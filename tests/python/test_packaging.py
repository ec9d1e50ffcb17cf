"""The Python package as a distribution: its version is the project's, and
`pip install` builds and installs it with the setuptools backend (offline,
from a scratch copy of the sources)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import planefit

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(planefit.__file__)))


class Version(unittest.TestCase):
    def test_same_as_the_project(self):
        expected = os.environ.get("PLANEFIT_PROJECT_VERSION")
        if not expected:
            self.skipTest("PLANEFIT_PROJECT_VERSION is not set")
        self.assertEqual(expected, planefit.__version__)

    def test_pyproject_takes_it_from_the_package(self):
        with open(os.path.join(SOURCE, "pyproject.toml")) as f:
            text = f.read()
        self.assertRegex(text, r'dynamic = \["version"\]')
        self.assertRegex(text, r'version = \{ attr = "planefit.__version__" \}')


class PipInstall(unittest.TestCase):
    def test_install_into_a_target_directory(self):
        # Probed in a fresh interpreter: importing setuptools here would
        # replace this one's distutils.
        if subprocess.run([sys.executable, "-c", "import setuptools, pip"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("pip or setuptools is not installed")
        with tempfile.TemporaryDirectory() as scratch:
            source = os.path.join(scratch, "src")
            shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
            target = os.path.join(scratch, "site")
            subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-build-isolation",
                            "--no-index", "--no-deps", "--no-cache-dir", "--disable-pip-version-check",
                            "--target", target, source], check=True,
                           env=dict(os.environ, PIP_ROOT_USER_ACTION="ignore"))
            self.assertTrue(os.path.isdir(os.path.join(target, "planefit-%s.dist-info" % planefit.__version__)),
                            os.listdir(target))
            installed = sorted(f for f in os.listdir(os.path.join(target, "planefit")) if f.endswith(".py"))
            shipped = sorted(f for f in os.listdir(os.path.join(SOURCE, "planefit")) if f.endswith(".py"))
            self.assertEqual(shipped, installed)
            env = dict(os.environ, PYTHONPATH=target)
            out = subprocess.run([sys.executable, "-c", "import planefit; print(planefit.__file__);"
                                  "print(planefit.fit_plane([(0,0,0),(1,0,0),(0,1,0)])[1])"],
                                 env=env, stdout=subprocess.PIPE, check=True, universal_newlines=True).stdout
            self.assertTrue(out.startswith(os.path.join(target, "planefit")), out)


if __name__ == "__main__":
    unittest.main()
