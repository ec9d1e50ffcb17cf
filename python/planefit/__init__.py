"""Least-squares plane through weighted 3-D points, exact to the bit.

fit_plane(points, weights=None) -> (normal, offset) calls the planefit shared
library through ctypes; see its docstring for the accepted layouts.

fit_planes(points, neighbours=None, firsts=None, weights=None, workers=1,
*, missing=None, labels=None) -> an (M, 4) numpy array of planes, one per
point set (needs numpy), calls the batch library planefit_batch; with
labels= it returns (the distinct labels, their planes).

normals(points, k=None, radius=None, viewpoint=None, workers=1,
return_neighbours=False, *, queries=None) -> the plane, curvature and
neighbour count of every point's exact neighbourhood (needs numpy), calls
the normals library planefit_normals.

Each library is located by, in order: its environment variable
(PLANEFIT_LIBRARY, PLANEFIT_BATCH_LIBRARY, PLANEFIT_NORMALS_LIBRARY: a path
or a file name for the loader), a copy next to this package, and the
system's loader path (libplanefit.so.1, libplanefit_batch.so.1,
libplanefit_normals.so.1).
"""

__version__ = "1.0.0"

from ._fit import fit_plane
from ._library import library_name

__all__ = ["fit_plane", "library_name", "__version__"]

try:
    from ._batch import fit_planes
    from ._normals import normals
except ImportError as _missing:  # no numpy: fit_plane works, the others say why they do not
    _reason = str(_missing)

    def fit_planes(*args, **kwargs):  # type: ignore[no-redef]
        raise ImportError("planefit.fit_planes needs numpy (%s)" % _reason)

    def normals(*args, **kwargs):  # type: ignore[no-redef]
        raise ImportError("planefit.normals needs numpy (%s)" % _reason)

__all__[1:1] = ["fit_planes", "normals"]
