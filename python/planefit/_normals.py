"""normals: every point's exact neighbourhood and its plane, by the normals library."""

import ctypes
import math
import numbers
from typing import NamedTuple, Optional, Sequence

import numpy as np

from . import _arrays, _library, _sequences
from ._batch import _worker_count
from ._fit import _as_array
from ._operands import UINT32_MAX
from ._types import ArrayLike, Points

_PLANE_BYTES = 32  # four doubles
_OK, _INVALID_ARGUMENT, _OUT_OF_MEMORY = 0, 1, 2


class PointNormals(NamedTuple):
    """What normals() returns, one row per query point."""
    planes: np.ndarray                  # (Q, 4) float64: n.x, n.y, n.z, d
    curvature: np.ndarray               # (Q,) float64: the surface variation
    counts: np.ndarray                  # (Q,) uint32: the neighbours in each set
    neighbours: Optional[np.ndarray]    # (Q, k) uint32, or None unless asked for


def _real(value, what):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a real number; got %r" % (what, value))
    return float(value)


def _k_value(k):
    if k is None:
        return 0
    if isinstance(k, bool) or not isinstance(k, numbers.Integral):
        raise TypeError("k must be a positive integer (the most neighbours per point) or None; got %r" % (k,))
    if not 1 <= k <= UINT32_MAX:
        raise ValueError("k must be at least 1 and at most %d; got %d" % (UINT32_MAX, k))
    return int(k)


def _radius_value(radius, k):
    if radius is None:
        radius = math.inf
    else:
        radius = _real(radius, "radius")
        if math.isnan(radius) or radius < 0:
            raise ValueError("radius must be a non-negative distance (or None for no limit); got %r" % radius)
    if k == 0 and math.isinf(radius):
        raise ValueError("give k, a finite radius, or both: without either every point is every point's "
                         "neighbour")
    return radius


def _viewpoint_value(viewpoint):
    if viewpoint is None:
        return None
    try:
        values = list(viewpoint)
    except TypeError:
        raise TypeError("viewpoint must be three numbers (x, y, z) or None; got %r" % (viewpoint,)) from None
    if len(values) != 3:
        raise ValueError("viewpoint must be three numbers (x, y, z); got %d" % len(values))
    values = [_real(v, "viewpoint[%d]" % i) for i, v in enumerate(values)]
    if not all(math.isfinite(v) for v in values):
        raise ValueError("viewpoint must be finite; got %r" % (tuple(values),))
    return (ctypes.c_double * 3)(*values)


def _query_values(queries, count):
    """A checked uint32 copy of the query indices (the library reads the copy)."""
    array = np.asarray(queries)
    if isinstance(queries, np.ma.MaskedArray):
        raise TypeError("queries must not be a masked array")
    if array.dtype.kind not in "iu":
        raise TypeError("queries must be integers (point indices); got dtype %s" % array.dtype)
    if array.ndim != 1:
        raise ValueError("queries must be 1-D, one point index per query; got shape %s" % (array.shape,))
    if array.shape[0] > UINT32_MAX:
        raise ValueError("at most %d queries fit the library's 32-bit count; got %d" % (UINT32_MAX, array.shape[0]))
    copy = array.copy()
    bad = np.flatnonzero((copy < 0) | (copy >= count)) if copy.dtype.kind == "i" else np.flatnonzero(copy >= count)
    if bad.size:
        at = int(bad[0])
        raise ValueError("queries[%d] = %d is not a point index (the points are 0 to %d)"
                         % (at, int(copy[at]), count - 1))
    return np.ascontiguousarray(copy, dtype=np.uint32)


def normals(points: Points, k: Optional[int] = None, radius: Optional[float] = None,
            viewpoint: Optional[Sequence[float]] = None, workers: int = 1, return_neighbours: bool = False,
            *, queries: Optional[ArrayLike] = None) -> PointNormals:
    """The plane of every point's neighbourhood: a PointNormals of arrays.

    A point's neighbourhood is the k nearest points of the cloud, or all
    within radius, or both (within radius, at most k), the point itself
    counting as its own nearest neighbour.  It is exact, the same set for
    any search: with d2 = (dx*dx + dy*dy) + dz*dz in doubles, candidates
    are ordered by (d2, index) and the set is the first k with d2 <=
    radius*radius, fitted in that order.  A point with a NaN or infinite
    coordinate is nobody's neighbour.

    Returns (planes, curvature, counts, neighbours), one row per query
    point (every point, in order, unless queries= lists some):
      planes      (Q, 4) float64 (n.x, n.y, n.z, d), bit for bit what
                  fit_planes gives for the set's points in the set's order,
                  unweighted (a structured array's field w is not used);
      curvature   (Q,) float64, the surface variation l0 / (l0 + l1 + l2)
                  computed in a fixed order from the plane (planefit_normals.h);
      counts      (Q,) uint32, the size of each set;
      neighbours  with return_neighbours=True, a (Q, k) uint32 array: each
                  set's point indices in order, then 2**32 - 1 up to k
                  (fit_planes(points, neighbours, missing=2**32 - 1) fits
                  them again); otherwise None.
    A set of fewer than three points, and a query point with a NaN or
    infinite coordinate (count 0), give a row of NaNs and a NaN curvature.

    viewpoint=(x, y, z) turns each normal toward that point (the plane's
    four values negated where the normal faces away); None leaves either
    sign the fit gives.  workers=n (or -1 for one per processor) computes on
    n threads; the results are the same bits for every n.  The call
    releases the GIL.

    points are taken as fit_planes takes them (a float64 (N, 3) array or
    x, y, z fields in place, other layouts copied once).  Arguments out of
    range raise ValueError, wrong types TypeError, a failed allocation
    (the tree takes about 42 bytes a point) MemoryError.
    """
    point_array = _as_array(points)
    if point_array is not None:
        count, point_operand, _ = _arrays.points(point_array)
    else:
        count, point_operand = _sequences.points(points)
    k = _k_value(k)
    radius = _radius_value(radius, k)
    view = _viewpoint_value(viewpoint)
    threads = _worker_count(workers)
    if not isinstance(return_neighbours, bool):
        raise TypeError("return_neighbours must be True or False; got %r" % (return_neighbours,))
    if return_neighbours and k == 0:
        raise ValueError("return_neighbours needs k: the lists are k entries wide")
    query_array = None if queries is None else _query_values(queries, count)
    query_count = count if query_array is None else query_array.shape[0]

    planes = np.empty((query_count, 4), dtype=np.float64)
    curvature = np.empty(query_count, dtype=np.float64)
    counts = np.empty(query_count, dtype=np.uint32)
    neighbours = np.empty((query_count, k), dtype=np.uint32) if return_neighbours else None
    options = _library.NormalsOptions(k, radius, None if view is None else ctypes.addressof(view), threads, None)
    status = _library.normals_entry()(
        count, point_operand.pointer, point_operand.stride, query_count,
        None if query_array is None else query_array.ctypes.data, ctypes.byref(options),
        planes.ctypes.data, _PLANE_BYTES, curvature.ctypes.data, counts.ctypes.data,
        None if neighbours is None else neighbours.ctypes.data)
    if status == _OUT_OF_MEMORY:
        raise MemoryError("getPointNormals could not allocate its tree and lists for %d points" % count)
    if status != _OK:
        raise ValueError("getPointNormals refused its arguments (status %d)" % status)
    return PointNormals(planes, curvature, counts, neighbours)
