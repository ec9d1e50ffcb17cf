"""Builds the planefit shared libraries (the single fit, the batch and the normals one)
from the source tree this package sits in, with the library's own CMake
build (and so its pinned floating-point flags), and ships them inside the
package, where the binding looks first.  A copy of python/ on its own,
without the library's sources around it, builds a package without the
libraries, which then come from the system.

    python3 -m venv --system-site-packages venv   # Debian's setuptools and wheel
    venv/bin/pip install --no-build-isolation ./python
"""

import glob
import os
import shutil
import subprocess

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
# The single fit, the batch and the normals library, bundled as libplanefit.so.1,
# libplanefit_batch.so.1 and libplanefit_normals.so.1.
LIBRARIES = ("planefit", "planefit_batch", "planefit_normals")


class BuildPyWithLibrary(build_py):
    def run(self):
        super().run()
        if not os.path.exists(os.path.join(SOURCE, "src", "get_best_fit_plane.cpp")):
            self.announce("planefit: no library sources beside the package; the library comes from the system", 2)
            return
        if not shutil.which("cmake"):
            raise RuntimeError("building the planefit library needs CMake and a C++17 compiler "
                               "(Debian: apt-get install cmake g++ make)")
        build = os.path.join(os.path.abspath(self.build_lib), os.pardir, "planefit-library")
        configure = ["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DPLANEFIT_BUILD_TESTS=OFF", "-DPLANEFIT_BUILD_EXAMPLES=OFF", "-DPLANEFIT_INSTALL=OFF"]
        if shutil.which("ninja") and not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", build, "--target", *LIBRARIES, "--parallel"], check=True)
        for stem in LIBRARIES:
            built = sorted(glob.glob(os.path.join(build, "lib%s.so.*.*.*" % stem)))
            if not built:
                raise RuntimeError("the library build left no lib%s.so.X.Y.Z in %s" % (stem, build))
            # The real file under the SONAME, the name the binding looks for.
            shutil.copyfile(built[0], os.path.join(self.build_lib, "planefit", "lib%s.so.1" % stem))


class PackageWithLibrary(Distribution):
    # A shared library inside: the wheel is for this platform, not "any".
    def has_ext_modules(self):
        return True


commands = {"build_py": BuildPyWithLibrary}
try:
    from wheel.bdist_wheel import bdist_wheel

    class BdistWheelAnyPython(bdist_wheel):
        # ctypes, no extension module: any Python 3 on this platform.
        def get_tag(self):
            return ("py3", "none", super().get_tag()[2])

    commands["bdist_wheel"] = BdistWheelAnyPython
except ImportError:
    pass

setup(cmdclass=commands, distclass=PackageWithLibrary)
