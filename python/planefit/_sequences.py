"""Plain Python sequences, copied into one array of doubles: no numpy needed."""

import array
import ctypes
import itertools
import numbers

from ._operands import Operand, check_count

# Every integer up to this magnitude is a double; beyond it some are not.
_EXACT_INTEGERS = 2**53


def _shown(value):
    """value for a message, cut short: 10**400 is not worth 401 digits."""
    text = repr(value)
    if len(text) <= 40:
        return text
    if isinstance(value, numbers.Integral):
        return "an integer of %d digits" % len(str(abs(int(value))))
    return text[:30] + "..."


def _number(value, what):
    # numbers.Real covers int, float, Fraction and numpy's scalars; strings,
    # which float() would parse, and complex numbers are refused.  An
    # integer must be a double exactly: rounding it would be a silent change
    # of the input, as for long double arrays.
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a real number; got %s of type %s" % (what, _shown(value), type(value).__name__))
    try:
        converted = float(value)
    except OverflowError:
        raise ValueError("%s must fit a double; got %s" % (what, _shown(value))) from None
    if isinstance(value, numbers.Integral) and int(converted) != int(value):
        raise ValueError("%s is an integer that a double cannot hold exactly (it would round to %r); got %s"
                         % (what, converted, _shown(value)))
    return converted


def _items(sequence, what, expected):
    if isinstance(sequence, (str, bytes, bytearray)):
        raise TypeError("%s must be %s; got %s" % (what, expected, type(sequence).__name__))
    try:
        return list(sequence)
    except TypeError:
        raise TypeError("%s must be %s; got %s" % (what, expected, type(sequence).__name__)) from None


def _plain_doubles(values):
    """values as an array of doubles when every one is a float, or an int
    that a double holds exactly: the common case, converted in C.  None
    otherwise, and the checking loop then finds and names the culprit."""
    kinds = set(map(type, values))
    if not kinds <= {float, int}:
        return None
    if int in kinds and any(type(v) is int and not -_EXACT_INTEGERS <= v <= _EXACT_INTEGERS for v in values):
        return None
    return array.array("d", values)


def _operand(doubles, stride):
    if not doubles:
        return Operand(None, 0, None)
    buffer = (ctypes.c_double * len(doubles)).from_buffer(doubles)
    return Operand(buffer, stride, (doubles, buffer))


def points(sequence):
    """(count, Operand) for a sequence of (x, y, z) triples."""
    rows = _items(sequence, "points", "an (N, 3) array or a sequence of (x, y, z) triples")
    check_count(len(rows))
    doubles = None
    if all(type(row) in (tuple, list) and len(row) == 3 for row in rows):
        doubles = _plain_doubles(list(itertools.chain.from_iterable(rows)))
    if doubles is None:
        flat = []
        for index, row in enumerate(rows):
            coordinates = _items(row, "point %d" % index, "an (x, y, z) triple")
            if len(coordinates) != 3:
                raise ValueError("point %d must have 3 coordinates (x, y, z); got %d" % (index, len(coordinates)))
            flat.extend(_number(value, "coordinate %d of point %d" % (axis, index))
                        for axis, value in enumerate(coordinates))
        doubles = array.array("d", flat)
    return len(rows), _operand(doubles, 24)


def weights(sequence, count):
    """Operand for a sequence of count weights."""
    values = _items(sequence, "weights", "a sequence of %d numbers, one per point" % count)
    if len(values) != count:
        raise ValueError("weights must have one value per point: %d points, got %d weights"
                         % (count, len(values)))
    doubles = _plain_doubles(values)
    if doubles is None:
        doubles = array.array("d", [_number(value, "weight %d" % index) for index, value in enumerate(values)])
    return _operand(doubles, 8)
