"""fit_plane: the inputs turned into the C call's arguments, then the call."""

import ctypes
from typing import Optional

from . import _library, _sequences
from ._types import Plane, Points, Weights

try:
    import numpy as _np
    from . import _arrays
except ImportError:  # plain sequences still work
    _np = None  # type: ignore[assignment]
    _arrays = None  # type: ignore[assignment]


def _as_array(value):
    """value as a numpy array if it is one or offers one; else None."""
    if _np is None:
        return None
    if isinstance(value, _np.ndarray):
        return value
    if hasattr(value, "__array__") or hasattr(value, "__array_interface__"):
        return _np.asarray(value)
    return None


def fit_plane(points: Points, weights: Optional[Weights] = None) -> Plane:
    """Least-squares plane through points: returns (normal, offset).

    normal is a tuple of three floats, offset a float, such that a point p on
    the plane has  normal . p + offset == 0.  The values are exactly the bits
    the C function getBestFitPlane returns (see planefit.h): the normal is a
    unit vector of either orientation; NaNs mean a NaN or infinite input or a
    zero total weight.  Each point enters the scatter with the square of its
    weight; weights=None gives every point the weight 1.

    points is one of
      * a float64 numpy array of shape (N, 3) whose x, y, z are consecutive
        doubles and whose rows are a fixed non-negative byte stride below
        2**32 apart: C-contiguous arrays and column slices such as a[:, :3]
        of a wider array are passed to the library in place, without copying;
      * a 1-D structured numpy array with fields x, y, z (and optionally w);
        when x, y, z are float64 fields 8 bytes apart (packed or aligned
        records, other fields anywhere else) it is passed in place, and a
        float64 field w serves as the weights when weights is None;
      * any other numeric array of shape (N, 3) -- Fortran order, transposed,
        reversed or stepped views, integer, float32 or big-endian dtypes,
        strides of 2**32 or more -- which is copied once into a packed
        float64 array (long double, which would round, is refused);
      * a plain sequence of (x, y, z) triples of real numbers (numpy not
        needed), copied into a ctypes array.
    weights is None, a 1-D numpy array of N numbers (float64 with any
    non-negative stride below 2**32 is passed in place, anything else copied
    once), or a sequence of N real numbers.

    Values convert to doubles as float() converts them, except that an
    integer must be a double exactly: integers beyond 2**53 that would round
    (Python ints, or int64 and uint64 arrays) raise ValueError, as long
    double arrays raise TypeError.  Wrong shapes, a weight count that
    differs from the point count, more than 2**32 - 1 points, numbers too
    large for a double raise ValueError; non-numeric data (strings,
    complex, bool, object arrays) and masked arrays raise TypeError.  The
    arrays passed are referenced for the whole call.

    No points (an empty sequence or a (0, 3) array) is not an error: like
    the C call with vcount 0, it gives four NaNs, as do NaN or infinite
    input and weights that sum to zero.  Test the result with math.isfinite.
    """
    array = _as_array(points)
    if array is not None:
        count, point_operand, default_weights = _arrays.points(array)
    else:
        count, point_operand = _sequences.points(points)
        default_weights = None
    if weights is None:
        weights = default_weights

    if weights is None:
        weight_operand = None
    else:
        weight_array = _as_array(weights)
        if weight_array is not None:
            weight_operand = _arrays.weights(weight_array, count)
        else:
            weight_operand = _sequences.weights(weights, count)

    plane = (ctypes.c_double * 4)()
    _library.entry()(count, point_operand.pointer, point_operand.stride,
                     None if weight_operand is None else weight_operand.pointer,
                     0 if weight_operand is None else weight_operand.stride,
                     plane)
    return (plane[0], plane[1], plane[2]), plane[3]
