"""What one pointer argument of the C call needs: the pointer, the byte stride
that goes with it, and the object that owns the memory, held for the call."""

import collections

UINT32_MAX = 2**32 - 1

Operand = collections.namedtuple("Operand", "pointer stride owner")


def check_count(count):
    if count > UINT32_MAX:
        raise ValueError("at most %d points fit the library's 32-bit count; got %d" % (UINT32_MAX, count))


def stride_fits(stride, count):
    """The library steps by an unsigned 32-bit byte stride.  With fewer than
    two items the stride is never used, whatever numpy reports."""
    return count < 2 or 0 <= stride <= UINT32_MAX


def usable_stride(stride, count):
    return stride if 0 <= stride <= UINT32_MAX else 0
