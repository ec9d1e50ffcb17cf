"""fit_planes: many planes through one array of points, by the batch library."""

import concurrent.futures
import ctypes
import numbers
import os
import threading

import numpy as np

from . import _arrays, _library, _sequences, _sets
from ._fit import _as_array

_PLANE_BYTES = 32  # four doubles


def _worker_count(workers):
    if isinstance(workers, bool) or not isinstance(workers, numbers.Integral):
        raise TypeError("workers must be an integer; got %r" % (workers,))
    if workers == -1:
        return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    if workers < 1:
        raise ValueError("workers must be a positive number of threads, or -1 for one per processor; got %d"
                         % workers)
    return int(workers)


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


def fit_planes(points, neighbours=None, firsts=None, weights=None, workers=1):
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
      firsts     alone (M + 1 non-decreasing positions): set m is the run of
                 points firsts[m], ..., firsts[m+1] - 1 (segments, clusters).
      neither    one set of all the points: a (1, 4) array.
    Indices may repeat, within a set or across sets.

    Every index is checked to lie in [0, point count) and every position of
    firsts to lie in [0, size of what it indexes] and to be at least the one
    before it; the first bad entry, taking the sets in order, raises
    ValueError naming it ("neighbours[12, 3] = 1000005 is not below the point
    count 1000000").  Indices that are not integers, and masked arrays, raise
    TypeError.  Checking and converting to the library's uint32 are done a
    block of sets at a time (uint32 and int32 indices are read in place), so
    the memory beyond the result stays small.

    workers=n (or -1 for one per processor) fits n contiguous ranges of the
    sets on n threads; the result is the same bits for every n.  The library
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
    sets = _sets.layout(neighbours, firsts, count)

    planes = np.empty((sets.set_count, 4), dtype=np.float64)
    if sets.set_count == 0:
        return planes
    threads = min(threads, sets.set_count)
    bounds = [sets.set_count * t // threads for t in range(threads + 1)]
    stop = threading.Event()
    arguments = (point_operand, weight_operand, planes, stop)
    if threads == 1:
        _fit_range(sets, 0, sets.set_count, *arguments)
        return planes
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
    return planes
