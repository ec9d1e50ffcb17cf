"""fit_planes: many planes through one array of points, by the batch library."""

import concurrent.futures
import ctypes
import numbers
import os
import threading
from typing import Optional, Tuple, Union, overload

import numpy as np

from . import _arrays, _library, _sequences, _sets
from ._fit import _as_array
from ._types import ArrayLike, Neighbours, Points, Weights

_PLANE_BYTES = 32  # four doubles


def _processors():
    """The processors this process may run on."""
    if hasattr(os, "sched_getaffinity"):
        return max(1, len(os.sched_getaffinity(0)))
    return os.cpu_count() or 1


def _worker_count(workers):
    if isinstance(workers, bool) or not isinstance(workers, numbers.Integral):
        raise TypeError("workers must be an integer; got %r" % (workers,))
    if workers == -1:
        return _processors()
    if workers < 1:
        raise ValueError("workers must be a positive number of threads, or -1 for one per processor; got %d"
                         % workers)
    # More threads than processors only share them, at the cost of starting
    # and switching between them.
    return min(int(workers), _processors())


def _missing_value(missing):
    if missing is None:
        return None
    if isinstance(missing, bool) or not isinstance(missing, numbers.Integral):
        raise TypeError("missing must be an integer (the index that marks no neighbour) or None; got %r"
                        % (missing,))
    missing = int(missing)
    if not -2**63 <= missing < 2**64:
        raise ValueError("missing must be a 64-bit integer; got %d" % missing)
    return missing


def _fit_range(sets, s0, s1, point_operand, weight_operand, planes, stop):
    """Fits sets [s0, s1) block by block, each block checked before its call."""
    entry = _library.batch_entry()
    weights = None if weight_operand is None else weight_operand.pointer
    wstride = 0 if weight_operand is None else weight_operand.stride
    base = planes.ctypes.data
    step = sets.rows_per_block
    for b0 in range(s0, s1, step):
        if stop.is_set():
            return
        block = sets.block(b0, min(s1, b0 + step))
        entry(block.s1 - block.s0, block.firsts.ctypes.data,
              None if block.indices is None else block.indices.ctypes.data,
              point_operand.pointer, point_operand.stride, weights, wstride,
              base + block.s0 * _PLANE_BYTES, _PLANE_BYTES)


@overload
def fit_planes(points: Points, neighbours: Optional[Neighbours] = None, firsts: Optional[ArrayLike] = None,
               weights: Optional[Weights] = None, workers: int = 1, *, missing: Optional[int] = None,
               labels: None = None) -> np.ndarray: ...


@overload
def fit_planes(points: Points, neighbours: None = None, firsts: None = None, weights: Optional[Weights] = None,
               workers: int = 1, *, missing: None = None,
               labels: ArrayLike) -> Tuple[np.ndarray, np.ndarray]: ...


def fit_planes(points: Points, neighbours: Optional[Neighbours] = None, firsts: Optional[ArrayLike] = None,
               weights: Optional[Weights] = None, workers: int = 1, *, missing: Optional[int] = None,
               labels: Optional[ArrayLike] = None) -> Union[np.ndarray, Tuple[np.ndarray, np.ndarray]]:
    """Least-squares planes through sets of the same points: an (M, 4) array.

    Row m is (n.x, n.y, n.z, d) of set m, bit for bit what fit_plane gives
    for that set's points gathered into an array of their own (and what the C
    function getBestFitPlanes of planefit_batch.h writes).  An empty set, a
    NaN or infinity among a set's points or weights, or a zero total weight
    gives that row four NaNs.

    points and weights are taken as fit_plane takes them (float64 arrays in
    place, other layouts copied once; a structured array's field w are the
    weights when weights is None).  Weights belong to points: a point in
    several sets has its one weight in each.

    The sets:
      neighbours (M, k) integers, e.g. cKDTree.query(...)[1]: set m is the
                 points neighbours[m, 0], ..., neighbours[m, k - 1].
      neighbours 1-D integers with firsts of M + 1 non-decreasing positions
                 (a CSR index list): set m is neighbours[firsts[m]:firsts[m+1]].
      neighbours a list (or 1-D object array) of M lists or arrays of
                 integers, e.g. cKDTree.query_ball_point(...): set m is the
                 points of neighbours[m]; the lists are joined into one
                 index list first.
      firsts     alone (M + 1 non-decreasing positions): set m is the run of
                 points firsts[m], ..., firsts[m+1] - 1 (segments, clusters).
      labels     alone, one integer per point: one set per distinct label,
                 the points that carry it in their order in points, as
                 fitplane --by fits them.  Returns (the distinct labels in
                 ascending order, their (M, 4) planes) in place of the planes.
      none       one set of all the points: a (1, 4) array.
    Indices may repeat, within a set or across sets.

    missing=v leaves out every entry of neighbours equal to v, so that the
    sets that hold one are shorter: cKDTree.query marks a missing neighbour
    (k beyond the point count, or none within distance_upper_bound) with the
    point count, so pass missing=len(points); other searches use -1.

    Every other index is checked to lie in [0, point count) and every
    position of firsts to lie in [0, size of what it indexes] and to be at
    least the one before it; the first bad entry, taking the sets in order,
    raises ValueError naming it ("neighbours[12, 3] = 1000005 is not below
    the point count 1000000").  Indices that are not integers, and masked
    arrays, raise TypeError.  Indices and firsts are copied, checked and
    converted to the library's uint32 a block of sets at a time, and the
    library reads the checked copy: the memory beyond the result stays small,
    and another thread that writes the arrays meanwhile cannot make the
    library read what was not checked.

    workers=n (or -1 for one per processor) fits n contiguous ranges of the
    sets on n threads, n at most the processors this process may use and the
    number of sets; the result is the same bits for every n.  The library
    call releases the GIL, so other Python threads run meanwhile.
    """
    point_array = _as_array(points)
    if point_array is not None:
        count, point_operand, default_weights = _arrays.points(point_array)
    else:
        count, point_operand = _sequences.points(points)
        default_weights = None
    if weights is None:
        weights = default_weights
    weight_operand = None
    if weights is not None:
        weight_array = _as_array(weights)
        if weight_array is not None:
            weight_operand = _arrays.weights(weight_array, count)
        else:
            weight_operand = _sequences.weights(weights, count)
    threads = _worker_count(workers)
    missing = _missing_value(missing)
    distinct = None
    if labels is not None:
        if neighbours is not None or firsts is not None or missing is not None:
            raise ValueError("labels gives the sets on its own: pass neither neighbours, firsts nor missing with it")
        distinct, sets = _sets.by_labels(labels, count)
    else:
        sets = _sets.layout(neighbours, firsts, count, missing)

    planes = np.empty((sets.set_count, 4), dtype=np.float64)
    if sets.set_count > 0:
        _fit_all(sets, point_operand, weight_operand, planes, min(threads, sets.set_count))
    return planes if distinct is None else (distinct, planes)


def _fit_all(sets, point_operand, weight_operand, planes, threads):
    bounds = [sets.set_count * t // threads for t in range(threads + 1)]
    stop = threading.Event()
    arguments = (point_operand, weight_operand, planes, stop)
    if threads == 1:
        _fit_range(sets, 0, sets.set_count, *arguments)
        return
    with concurrent.futures.ThreadPoolExecutor(threads, thread_name_prefix="planefit") as pool:
        futures = [pool.submit(_fit_range, sets, bounds[t], bounds[t + 1], *arguments) for t in range(threads)]
        # The first range with an error holds the first bad entry: the later
        # ones may stop, the earlier ones have none.
        for future in futures:
            error = future.exception()
            if error is not None:
                stop.set()
                for later in futures:
                    later.cancel()
                raise error
