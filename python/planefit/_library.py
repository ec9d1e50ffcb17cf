"""Finding and loading the shared library, once, on first use."""

import ctypes
import ctypes.util
import os

SONAME = "libplanefit.so.1"
ENVIRONMENT_VARIABLE = "PLANEFIT_LIBRARY"
# File names a copy placed next to the package may have, per platform.
_BUNDLED_NAMES = (SONAME, "libplanefit.so", "libplanefit.1.dylib", "libplanefit.dylib", "planefit.dll")

_entry = None
_loaded_name = None


def candidates(environ=None, package_dir=None):
    """The names to try, in order.  A PLANEFIT_LIBRARY setting is the only
    candidate: asking for one library and silently getting another would hide
    the mistake."""
    environ = os.environ if environ is None else environ
    package_dir = os.path.dirname(os.path.abspath(__file__)) if package_dir is None else package_dir
    chosen = environ.get(ENVIRONMENT_VARIABLE)
    if chosen:
        return [chosen]
    names = [os.path.join(package_dir, name) for name in _BUNDLED_NAMES]
    names = [name for name in names if os.path.exists(name)]
    names.append(SONAME)
    found = ctypes.util.find_library("planefit")
    if found and found not in names:
        names.append(found)
    return names


def load(names):
    """The first of names that loads, with the name it loaded by."""
    failures = []
    for name in names:
        try:
            return ctypes.CDLL(name), name
        except OSError as error:
            failures.append("  %s: %s" % (name, error))
    raise OSError("cannot load the planefit library; tried\n%s\n"
                  "install libplanefit%s, or set %s to the library's path"
                  % ("\n".join(failures), SONAME.rsplit(".", 1)[-1], ENVIRONMENT_VARIABLE))


def entry():
    """getBestFitPlane with its C signature declared, so that ctypes checks
    and converts every argument."""
    global _entry, _loaded_name
    if _entry is None:
        library, name = load(candidates())
        function = library.getBestFitPlane
        function.argtypes = [ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32,
                             ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(ctypes.c_double)]
        function.restype = ctypes.c_bool
        _entry, _loaded_name = function, name
    return _entry


def library_name():
    """The path or name the library was loaded by (loading it if needed)."""
    entry()
    return _loaded_name
