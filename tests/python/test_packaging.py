"""The Python package as a distribution: its version is the project's, and
`pip install` builds and installs it with the setuptools backend, offline,
from a scratch copy of the sources: with the library's sources around it,
the library is built and bundled; python/ alone installs the binding only."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import planefit
from support import FOUR_POINTS, FOUR_POINTS_BITS, hex_bits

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


FOUR_POINTS_SCRIPT = ("import planefit, struct;"
                      "n, d = planefit.fit_plane(%r);"
                      "print(planefit.__file__);"
                      "print(planefit.library_name());"
                      "print(' '.join('%%016x' %% struct.unpack('<Q', struct.pack('<d', v))[0] for v in n + (d,)))"
                      % (FOUR_POINTS,))
FOUR_POINTS_HEX = hex_bits(FOUR_POINTS_BITS)
# The same plane as a row of fit_planes, from the batch library.
BATCH_SCRIPT = ("import planefit;"
                "planes = planefit.fit_planes(%r);"
                "print(planefit.library_name(batch=True));"
                "print(' '.join('%%016x' %% v for v in planes.view('u8')[0]))" % (FOUR_POINTS,))


def _have(*modules, python=sys.executable):
    # Probed in a fresh interpreter: importing setuptools here would replace
    # this one's distutils.
    return subprocess.run([python, "-c", "import " + ", ".join(modules)], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def _copy_sources(scratch, with_library):
    """A scratch copy of python/, alone or inside the library's sources."""
    if not with_library:
        target = os.path.join(scratch, "python")
        shutil.copytree(SOURCE, target, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
        return target
    tree = os.path.join(scratch, "tree")
    top = os.path.dirname(SOURCE)
    for name in ("CMakeLists.txt", "LICENSE"):
        os.makedirs(tree, exist_ok=True)
        shutil.copy(os.path.join(top, name), tree)
    for name in ("cmake", "include", "src", "python"):
        shutil.copytree(os.path.join(top, name), os.path.join(tree, name),
                        ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
    return os.path.join(tree, "python")


def _clean_environment(**extra):
    """The environment of a user's shell: nothing that points at this build."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "PLANEFIT_LIBRARY", "PLANEFIT_BATCH_LIBRARY", "LD_LIBRARY_PATH",
                        "PYTHONHOME")}
    env.update(PIP_ROOT_USER_ACTION="ignore", PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INDEX="1")
    env.update(extra)
    return env


class PipInstall(unittest.TestCase):
    def install_into_target(self, scratch, with_library):
        if not _have("setuptools", "pip", "wheel"):
            self.skipTest("pip, setuptools or wheel is not installed")
        source = _copy_sources(scratch, with_library)
        target = os.path.join(scratch, "site")
        subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-build-isolation",
                        "--no-deps", "--no-cache-dir", "--target", target, source],
                       check=True, env=_clean_environment())
        self.assertTrue(os.path.isdir(os.path.join(target, "planefit-%s.dist-info" % planefit.__version__)),
                        os.listdir(target))
        # The modules, and py.typed, which tells type checkers to read their annotations.
        installed = sorted(f for f in os.listdir(os.path.join(target, "planefit")) if f.endswith((".py", ".typed")))
        shipped = sorted(f for f in os.listdir(os.path.join(SOURCE, "planefit")) if f.endswith((".py", ".typed")))
        self.assertIn("py.typed", shipped)
        self.assertEqual(shipped, installed)
        return target

    def test_python_folder_alone_installs_without_the_library(self):
        with tempfile.TemporaryDirectory() as scratch:
            target = self.install_into_target(scratch, with_library=False)
            self.assertFalse(os.path.exists(os.path.join(target, "planefit", "libplanefit.so.1")))
            env = dict(os.environ, PYTHONPATH=target)  # the library from PLANEFIT_LIBRARY
            out = subprocess.run([sys.executable, "-c", FOUR_POINTS_SCRIPT], env=env, stdout=subprocess.PIPE,
                                 check=True, universal_newlines=True).stdout.splitlines()
            self.assertTrue(out[0].startswith(os.path.join(target, "planefit")), out)
            self.assertEqual(FOUR_POINTS_HEX, out[2])

    def test_install_builds_and_bundles_the_library(self):
        with tempfile.TemporaryDirectory() as scratch:
            target = self.install_into_target(scratch, with_library=True)
            bundled = os.path.join(target, "planefit", "libplanefit.so.1")
            self.assertTrue(os.path.isfile(bundled), os.listdir(os.path.join(target, "planefit")))
            out = subprocess.run([sys.executable, "-c", FOUR_POINTS_SCRIPT], env=_clean_environment(PYTHONPATH=target),
                                 stdout=subprocess.PIPE, check=True, universal_newlines=True).stdout.splitlines()
            self.assertEqual(bundled, out[1])
            self.assertEqual(FOUR_POINTS_HEX, out[2])
            if _have("numpy"):
                out = subprocess.run([sys.executable, "-c", BATCH_SCRIPT], env=_clean_environment(PYTHONPATH=target),
                                     stdout=subprocess.PIPE, check=True, universal_newlines=True).stdout.splitlines()
                self.assertEqual([os.path.join(target, "planefit", "libplanefit_batch.so.1"), FOUR_POINTS_HEX], out)


class VirtualEnvironment(unittest.TestCase):
    """The documented flow on Debian, offline: a venv that sees the system's
    setuptools and wheel, one pip command, and the binding works with the
    library it built, from any directory, with nothing else installed."""

    def test_one_pip_command_in_a_venv(self):
        if not _have("venv", "ensurepip") or not _have("setuptools", "wheel"):
            self.skipTest("python3-venv, python3-setuptools or python3-wheel is not installed")
        with tempfile.TemporaryDirectory() as scratch:
            source = _copy_sources(scratch, with_library=True)
            venv = os.path.join(scratch, "venv")
            subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True,
                           env=_clean_environment())
            python = os.path.join(venv, "bin", "python")
            subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-build-isolation", source],
                           check=True, env=_clean_environment(), cwd=scratch)
            out = subprocess.run([python, "-c", FOUR_POINTS_SCRIPT], env=_clean_environment(), cwd=scratch,
                                 stdout=subprocess.PIPE, check=True, universal_newlines=True).stdout.splitlines()
            self.assertTrue(out[0].startswith(venv), out)
            self.assertTrue(out[1].startswith(venv) and out[1].endswith("/planefit/libplanefit.so.1"), out)
            self.assertEqual(FOUR_POINTS_HEX, out[2])


if __name__ == "__main__":
    unittest.main()
