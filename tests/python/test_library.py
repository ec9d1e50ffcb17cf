"""Where the binding finds the shared library: PLANEFIT_LIBRARY, then a copy
next to the package, then the system's loader path -- each checked in a
fresh interpreter that really loads it."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

import planefit
from planefit import _library
from support import FOUR_POINTS, FOUR_POINTS_BITS, hex_bits

PACKAGE_DIR = os.path.dirname(os.path.abspath(planefit.__file__))

# Loads the library the binding picks, fits the known answer, prints what
# it loaded and the bits.
PROBE = textwrap.dedent("""
    import struct, planefit
    normal, offset = planefit.fit_plane(%r)
    print(planefit.library_name())
    print(" ".join("%%016x" %% struct.unpack("<Q", struct.pack("<d", v))[0] for v in normal + (offset,)))
""" % (FOUR_POINTS,))


def built_library():
    """The library file this test run is about, as a path."""
    name = os.environ.get("PLANEFIT_LIBRARY")
    if not name or not os.path.isabs(name):
        raise unittest.SkipTest("PLANEFIT_LIBRARY does not name the library by path")
    return os.path.realpath(name)


def probe(env, pythonpath):
    env = dict(env, PYTHONPATH=pythonpath, PYTHONDONTWRITEBYTECODE="1")
    run = subprocess.run([sys.executable, "-c", PROBE], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, universal_newlines=True)
    return run.returncode, run.stdout.splitlines(), run.stderr


def clean_environment():
    env = dict(os.environ)
    for name in ("PLANEFIT_LIBRARY", "LD_LIBRARY_PATH"):
        env.pop(name, None)
    return env


class Order(unittest.TestCase):
    def test_environment_variable_is_the_only_candidate(self):
        with tempfile.TemporaryDirectory() as package_dir:
            open(os.path.join(package_dir, _library.SONAME), "w").close()
            self.assertEqual(["/somewhere/libplanefit.so.1"],
                             _library.candidates({"PLANEFIT_LIBRARY": "/somewhere/libplanefit.so.1"}, package_dir))

    def test_bundled_copy_comes_before_the_system(self):
        with tempfile.TemporaryDirectory() as package_dir:
            bundled = os.path.join(package_dir, _library.SONAME)
            open(bundled, "w").close()
            names = _library.candidates({}, package_dir)
            self.assertEqual([bundled, "libplanefit.so.1"], names[:2])

    def test_system_soname_without_a_bundled_copy(self):
        with tempfile.TemporaryDirectory() as package_dir:
            self.assertEqual("libplanefit.so.1", _library.candidates({}, package_dir)[0])

    def test_the_batch_library_is_found_the_same_way(self):
        batch = _library.BATCH
        with tempfile.TemporaryDirectory() as package_dir:
            self.assertEqual([batch.soname], _library.candidates({}, package_dir, batch)[:1])
            self.assertEqual(["/x/libplanefit_batch.so.1"], _library.candidates(
                {"PLANEFIT_BATCH_LIBRARY": "/x/libplanefit_batch.so.1", "PLANEFIT_LIBRARY": "/y/libplanefit.so.1"},
                package_dir, batch))
            bundled = os.path.join(package_dir, "libplanefit_batch.so.1")
            open(bundled, "w").close()
            self.assertEqual([bundled, "libplanefit_batch.so.1"], _library.candidates({}, package_dir, batch)[:2])
            # Each library's own copy and variable: the other's are not taken.
            self.assertNotIn(bundled, _library.candidates({}, package_dir))
        with self.assertRaises(OSError) as caught:
            _library.load(["/nonexistent/libplanefit_batch.so.1"], batch)
        self.assertIn("PLANEFIT_BATCH_LIBRARY", str(caught.exception))

    def test_failure_names_every_attempt(self):
        with self.assertRaises(OSError) as caught:
            _library.load(["/nonexistent/libplanefit.so.1", "libplanefit-not-there.so"])
        message = str(caught.exception)
        for piece in ("/nonexistent/libplanefit.so.1", "libplanefit-not-there.so", "PLANEFIT_LIBRARY",
                      "libplanefit1"):
            self.assertIn(piece, message)


class Loading(unittest.TestCase):
    def test_environment_variable(self):
        library = built_library()
        code, out, err = probe(dict(clean_environment(), PLANEFIT_LIBRARY=library), os.path.dirname(PACKAGE_DIR))
        self.assertEqual(0, code, err)
        self.assertEqual([library, hex_bits(FOUR_POINTS_BITS)], out)

    def test_missing_environment_library_is_an_error_not_a_fallback(self):
        library = built_library()
        env = dict(clean_environment(), PLANEFIT_LIBRARY="/nonexistent/libplanefit.so.1",
                   LD_LIBRARY_PATH=os.path.dirname(library))
        code, out, err = probe(env, os.path.dirname(PACKAGE_DIR))
        self.assertNotEqual(0, code)
        self.assertIn("OSError", err)
        self.assertIn("/nonexistent/libplanefit.so.1", err)

    def test_copy_next_to_the_package(self):
        library = built_library()
        with tempfile.TemporaryDirectory() as site:
            shutil.copytree(PACKAGE_DIR, os.path.join(site, "planefit"),
                            ignore=shutil.ignore_patterns("__pycache__"))
            bundled = os.path.join(site, "planefit", _library.SONAME)
            shutil.copy(library, bundled)
            code, out, err = probe(clean_environment(), site)
        self.assertEqual(0, code, err)
        self.assertEqual([bundled, hex_bits(FOUR_POINTS_BITS)], out)

    def test_loader_path(self):
        library = built_library()
        soname = os.path.join(os.path.dirname(library), _library.SONAME)
        if not os.path.exists(soname):
            self.skipTest("no %s next to the built library" % _library.SONAME)
        env = dict(clean_environment(), LD_LIBRARY_PATH=os.path.dirname(library))
        code, out, err = probe(env, os.path.dirname(PACKAGE_DIR))
        self.assertEqual(0, code, err)
        self.assertEqual([_library.SONAME, hex_bits(FOUR_POINTS_BITS)], out)


if __name__ == "__main__":
    unittest.main()
