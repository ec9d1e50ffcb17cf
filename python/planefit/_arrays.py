"""numpy arrays: passed in place when the library's byte-stride reading can
express their layout, copied once into a packed float64 array otherwise."""

import ctypes
import warnings

import numpy as np

from ._operands import Operand, check_count, stride_fits, usable_stride

_NUMERIC_KINDS = "iuf"  # bool, complex, object, text and dates are refused
_XYZ = ("x", "y", "z")


def _pointer(array):
    # data_as keeps a reference to the array on the pointer object itself.
    return array.ctypes.data_as(ctypes.c_void_p)


def _require_numeric(dtype, what):
    # Integers and narrower floats convert as numpy converts them; a wider
    # float (long double) would be rounded, so it is refused, not guessed at.
    if (dtype.kind not in _NUMERIC_KINDS or dtype.shape != ()
            or not np.can_cast(dtype, np.float64, casting="safe")):
        raise TypeError("%s must be real numbers that convert to float64 (float64 is passed without "
                        "copying); got dtype %s" % (what, dtype))


def _refuse_inexact_integers(array, what):
    # 64-bit integers beyond 2**53 are not all doubles: rounding them would
    # change the input silently, so they are refused as long double is.
    if array.dtype.kind not in "iu" or array.dtype.itemsize < 8 or array.size == 0:
        return
    big = array[(array > 2**53) | (array < -2**53)] if array.dtype.kind == "i" else array[array > 2**53]
    if big.size == 0:
        return
    with warnings.catch_warnings(), np.errstate(invalid="ignore"):
        warnings.simplefilter("ignore")
        rounded = big.astype(np.float64)
        inexact = big[rounded.astype(array.dtype) != big]
    if inexact.size:
        raise ValueError("%s hold integers that a double cannot hold exactly, e.g. %d (it would round to %r); "
                         "convert them to float64 first if that rounding is meant"
                         % (what, int(inexact.flat[0]), float(inexact.flat[0])))


def _refuse_masked(array, what):
    # The library would read the values under the mask as if they were data.
    if isinstance(array, np.ma.MaskedArray):
        raise TypeError("%s must not be a masked array (its masked values would be used); "
                        "drop or fill them first" % what)


def points(array):
    """(count, Operand, default weights or None) for an array of points."""
    _refuse_masked(array, "points")
    if array.dtype.names is not None:
        return _structured_points(array)
    _require_numeric(array.dtype, "points")
    if array.ndim != 2 or array.shape[1] != 3:
        raise ValueError("points must have shape (N, 3); got an array of shape %s" % (array.shape,))
    count = array.shape[0]
    check_count(count)
    _refuse_inexact_integers(array, "points")
    # In place: float64 in native byte order, x y z 8 bytes apart, rows a
    # representable stride apart (C order, column slices such as a[:, :3]).
    if not (array.dtype == np.float64 and array.strides[1] == 8
            and stride_fits(array.strides[0], count)):
        array = np.ascontiguousarray(array, dtype=np.float64)
    return count, Operand(_pointer(array), usable_stride(array.strides[0], count), array), None


def _structured_points(array):
    fields = array.dtype.fields
    if not all(name in fields for name in _XYZ):
        raise ValueError("a structured array of points needs fields x, y and z; got fields %s"
                         % (array.dtype.names,))
    if array.ndim != 1:
        raise ValueError("a structured array of points must be 1-D; got shape %s" % (array.shape,))
    for name in _XYZ:
        _require_numeric(fields[name][0], "field %r" % name)
    count = array.shape[0]
    check_count(count)
    for name in _XYZ:
        _refuse_inexact_integers(array[name], "field %r" % name)
    weights = array["w"] if "w" in fields else None
    if weights is not None:
        _require_numeric(fields["w"][0], "field 'w'")

    offset = fields["x"][1]
    in_place = (all(fields[name][0] == np.float64 for name in _XYZ)
                and fields["y"][1] == offset + 8 and fields["z"][1] == offset + 16
                and stride_fits(array.strides[0], count))
    if in_place:
        x = array["x"]  # a view whose data pointer is field x of record 0
        return count, Operand(_pointer(x), usable_stride(array.strides[0], count), x), weights
    packed = np.empty((count, 3), dtype=np.float64)
    for column, name in enumerate(_XYZ):
        packed[:, column] = array[name]
    return count, Operand(_pointer(packed), 24, packed), weights


def weights(array, count):
    """Operand for an array of count weights."""
    _refuse_masked(array, "weights")
    if array.dtype.names is not None:
        raise TypeError("weights must be real numbers; got a structured array with fields %s"
                        % (array.dtype.names,))
    _require_numeric(array.dtype, "weights")
    if array.ndim != 1:
        raise ValueError("weights must be 1-D, one per point; got an array of shape %s" % (array.shape,))
    if array.shape[0] != count:
        raise ValueError("weights must have one value per point: %d points, got %d weights"
                         % (count, array.shape[0]))
    _refuse_inexact_integers(array, "weights")
    if not (array.dtype == np.float64 and stride_fits(array.strides[0], count)):
        array = np.ascontiguousarray(array, dtype=np.float64)
    return Operand(_pointer(array), usable_stride(array.strides[0], count), array)
