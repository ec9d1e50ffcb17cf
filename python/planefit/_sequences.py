"""Plain Python sequences, copied into ctypes arrays: no numpy needed."""

import ctypes
import numbers

from ._operands import Operand, check_count


def _number(value, what):
    # numbers.Real covers int, float, Fraction and numpy's scalars; strings,
    # which float() would parse, and complex numbers are refused.
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a real number; got %r of type %s" % (what, value, type(value).__name__))
    try:
        return float(value)
    except OverflowError:
        raise ValueError("%s must fit a double; got %r" % (what, value)) from None


def _items(sequence, what, expected):
    if isinstance(sequence, (str, bytes, bytearray)):
        raise TypeError("%s must be %s; got %s" % (what, expected, type(sequence).__name__))
    try:
        return list(sequence)
    except TypeError:
        raise TypeError("%s must be %s; got %s" % (what, expected, type(sequence).__name__)) from None


def points(sequence):
    """(count, Operand) for a sequence of (x, y, z) triples."""
    rows = _items(sequence, "points", "an (N, 3) array or a sequence of (x, y, z) triples")
    check_count(len(rows))
    flat = []
    for index, row in enumerate(rows):
        coordinates = _items(row, "point %d" % index, "an (x, y, z) triple")
        if len(coordinates) != 3:
            raise ValueError("point %d must have 3 coordinates (x, y, z); got %d" % (index, len(coordinates)))
        flat.extend(_number(value, "coordinate %d of point %d" % (axis, index))
                    for axis, value in enumerate(coordinates))
    if not rows:
        return 0, Operand(None, 0, None)
    buffer = (ctypes.c_double * len(flat))(*flat)
    return len(rows), Operand(buffer, 24, buffer)


def weights(sequence, count):
    """Operand for a sequence of count weights."""
    values = _items(sequence, "weights", "a sequence of %d numbers, one per point" % count)
    if len(values) != count:
        raise ValueError("weights must have one value per point: %d points, got %d weights"
                         % (count, len(values)))
    flat = [_number(value, "weight %d" % index) for index, value in enumerate(values)]
    if not flat:
        return Operand(None, 0, None)
    buffer = (ctypes.c_double * count)(*flat)
    return Operand(buffer, 8, buffer)
