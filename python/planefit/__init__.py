"""Least-squares plane through weighted 3-D points, exact to the bit.

fit_plane(points, weights=None) -> (normal, offset) calls the planefit shared
library through ctypes; see its docstring for the accepted layouts.  The
library is located by, in order: the environment variable PLANEFIT_LIBRARY
(a path or a file name for the loader), a copy next to this package, and the
system's loader path (libplanefit.so.1).
"""

__version__ = "1.0.0"

from ._fit import fit_plane
from ._library import library_name

__all__ = ["fit_plane", "library_name", "__version__"]
