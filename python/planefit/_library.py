"""Finding and loading the shared libraries, once each, on first use.

All are found the same way: the path (or loader name) in their environment
variable, else a copy next to this package, else the system's loader path.
"""

import ctypes
import ctypes.util
import os
import threading


class Library:
    """What is needed to find one of the libraries and declare its entry."""

    def __init__(self, stem, variable, symbol, argtypes, restype):
        self.stem = stem                      # "planefit": libplanefit.so.1
        self.soname = "lib%s.so.1" % stem
        self.variable = variable
        self.symbol = symbol
        self.argtypes = argtypes
        self.restype = restype
        # File names a copy placed next to the package may have, per platform.
        self.bundled_names = (self.soname, "lib%s.so" % stem, "lib%s.1.dylib" % stem, "lib%s.dylib" % stem,
                              "%s.dll" % stem)
        self.entry = None
        self.loaded_name = None


_PLANE = ctypes.POINTER(ctypes.c_double)
SINGLE = Library("planefit", "PLANEFIT_LIBRARY", "getBestFitPlane",
                 [ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32, _PLANE],
                 ctypes.c_bool)
BATCH = Library("planefit_batch", "PLANEFIT_BATCH_LIBRARY", "getBestFitPlanes",
                [ctypes.c_uint32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32,
                 ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32],
                None)


class NormalsOptions(ctypes.Structure):
    """struct PlanefitNormalsOptions of planefit_normals.h."""
    _fields_ = [("k", ctypes.c_uint32), ("radius", ctypes.c_double), ("viewpoint", ctypes.c_void_p),
                ("threads", ctypes.c_uint32), ("allocator", ctypes.c_void_p)]


NORMALS = Library("planefit_normals", "PLANEFIT_NORMALS_LIBRARY", "getPointNormals",
                  [ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_void_p,
                   ctypes.POINTER(NormalsOptions), ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p,
                   ctypes.c_void_p, ctypes.c_void_p],
                  ctypes.c_int)

# The single library's names, as the binding has always had them.
SONAME = SINGLE.soname
ENVIRONMENT_VARIABLE = SINGLE.variable
# Runtime package holding the libraries.
_PACKAGE = "libplanefit1"

_loading = threading.Lock()


def candidates(environ=None, package_dir=None, library=SINGLE):
    """The names to try, in order.  A setting of the library's variable is the
    only candidate: asking for one library and silently getting another would
    hide the mistake."""
    environ = os.environ if environ is None else environ
    package_dir = os.path.dirname(os.path.abspath(__file__)) if package_dir is None else package_dir
    chosen = environ.get(library.variable)
    if chosen:
        return [chosen]
    names = [os.path.join(package_dir, name) for name in library.bundled_names]
    names = [name for name in names if os.path.exists(name)]
    names.append(library.soname)
    found = ctypes.util.find_library(library.stem)
    if found and found not in names:
        names.append(found)
    return names


def load(names, library=SINGLE):
    """The first of names that loads, with the name it loaded by."""
    failures = []
    for name in names:
        try:
            return ctypes.CDLL(name), name
        except OSError as error:
            failures.append("  %s: %s" % (name, error))
    raise OSError("cannot load the %s library; tried\n%s\n"
                  "install %s, or set %s to the library's path"
                  % (library.stem, "\n".join(failures), _PACKAGE, library.variable))


def _declared(library):
    # ctypes.CDLL releases the GIL for the duration of every call.
    with _loading:
        if library.entry is None:
            loaded, name = load(candidates(library=library), library)
            function = getattr(loaded, library.symbol)
            function.argtypes = library.argtypes
            function.restype = library.restype
            library.entry, library.loaded_name = function, name
    return library.entry


def entry():
    """getBestFitPlane with its C signature declared, so that ctypes checks
    and converts every argument."""
    return SINGLE.entry or _declared(SINGLE)


def batch_entry():
    """getBestFitPlanes, declared likewise."""
    return BATCH.entry or _declared(BATCH)


def normals_entry():
    """getPointNormals, declared likewise."""
    return NORMALS.entry or _declared(NORMALS)


def library_name(batch: bool = False, normals: bool = False) -> str:
    """The path or name a library was loaded by (loading it if needed): the
    single fit's library, with batch=True the batch library, with
    normals=True the normals library."""
    if batch and normals:
        raise ValueError("library_name names one library: pass batch=True or normals=True, not both")
    library = BATCH if batch else NORMALS if normals else SINGLE
    _declared(library)
    return library.loaded_name
