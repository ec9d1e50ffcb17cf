"""The point sets of fit_planes, checked and turned into the batch call's
firsts and indices a block of sets at a time.

Each block is checked before it is passed: every position it uses lies inside
its array and every index below the point count, so no argument can make the
library read outside the arrays.  Indices are converted to uint32 a block at
a time, so the copy stays small whatever the size of the job; uint32 and
non-negative int32 index arrays are passed in place."""

import numpy as np

UINT32_MAX = 2**32 - 1

# About this many indices per block (1 MiB as uint32): small enough for the
# cache, large enough that the per-block Python work, which holds the GIL,
# is a small share of the fit even when several workers share the GIL
# (10^6 rows of 20: 8 workers ran 3.7x one with 2^16, 5.5x with 2^18).
BLOCK_INDICES = 1 << 18


class BadEntry(ValueError):
    """A value that would make the library read outside the arrays."""


class Block:
    """The batch call's arguments for sets [s0, s1): firsts (uint32 array of
    s1 - s0 + 1), indices (uint32 array, or None for runs of points)."""

    __slots__ = ("s0", "s1", "firsts", "indices")

    def __init__(self, s0, s1, firsts, indices):
        self.s0, self.s1, self.firsts, self.indices = s0, s1, firsts, indices


def _integers(value, what):
    if isinstance(value, np.ma.MaskedArray):
        raise TypeError("%s must not be a masked array" % what)
    array = np.asarray(value)
    if array.dtype.kind not in "iu":
        raise TypeError("%s must be an array of integers; got dtype %s" % (what, array.dtype))
    return array


def _passable(array):
    """array viewed as native uint32 if the library can read it in place
    (uint32, or int32 once its values are known to be non-negative)."""
    if array.dtype.itemsize == 4 and array.dtype.isnative and array.flags.c_contiguous:
        return array.view(np.uint32)
    return None


def _index_name(what, position, shape):
    if len(shape) == 2 and shape[1] > 0:
        return "%s[%d, %d]" % (what, position // shape[1], position % shape[1])
    return "%s[%d]" % (what, position)


def check_indices(flat, start, count, what, shape):
    """Raises BadEntry for the first entry of flat, which holds the entries
    start, start + 1, ... of what (row by row), that is negative or not below
    count."""
    if flat.size == 0:
        return
    # Seen as unsigned, a negative index is huge: one pass checks both ends.
    unsigned = flat if flat.dtype.kind == "u" else flat.view(flat.dtype.str.replace("i", "u"))
    if unsigned.max() < count:
        return
    bad = int(np.flatnonzero((flat < 0) | (flat >= count))[0])
    value = int(flat[bad])
    name = _index_name(what, start + bad, shape)
    if value < 0:
        raise BadEntry("%s = %d is negative" % (name, value))
    raise BadEntry("%s = %d is not below the point count %d" % (name, value, count))


def bad_first(f, s0, limit, limit_text):
    """(i, message) for the first of firsts[s0], firsts[s0 + 1], ... (the
    array f) that is negative, below the one before it, or beyond limit; None
    if there is none."""
    rising = f.size < 2 or not (f[1:] < f[:-1]).any()
    if rising and f[0] >= 0 and f[-1] <= limit:
        return None
    for i in range(f.size):  # only on the way to an error
        value = int(f[i])
        if value < 0:
            return i, "firsts[%d] = %d is negative" % (s0 + i, value)
        if i > 0 and value < int(f[i - 1]):
            return i, ("firsts[%d] = %d is below firsts[%d] = %d; firsts must be non-decreasing"
                       % (s0 + i, value, s0 + i - 1, int(f[i - 1])))
        if value > limit:
            return i, "firsts[%d] = %d is beyond %s" % (s0 + i, value, limit_text)
    raise AssertionError("no bad entry found")


class Rows:
    """Set m is row m of an (M, k) array of point indices."""

    def __init__(self, neighbours, count):
        self.neighbours = neighbours
        self.count = count
        self.set_count, self.k = neighbours.shape
        if self.k > UINT32_MAX:
            raise ValueError("neighbours has %d columns; a set holds at most %d points" % (self.k, UINT32_MAX))
        self.in_place = _passable(neighbours)
        self.rows_per_block = max(1, BLOCK_INDICES // max(1, self.k))
        steps = np.arange(self.rows_per_block + 1, dtype=np.uint64) * np.uint64(self.k)
        self.firsts = steps.astype(np.uint32)

    def block(self, s0, s1):
        # The block's indices start at row s0, so the same positions 0, k,
        # 2k, ... serve every block.
        rows = self.neighbours[s0:s1]
        check_indices(rows.reshape(-1), s0 * self.k, self.count, "neighbours", self.neighbours.shape)
        if self.in_place is not None:
            indices = self.in_place[s0:s1].reshape(-1)
        else:
            indices = np.ascontiguousarray(rows, dtype=np.uint32).reshape(-1)
        return Block(s0, s1, self.firsts[:s1 - s0 + 1], indices)


class Runs:
    """Set s is the points firsts[s], ..., firsts[s+1] - 1."""

    def __init__(self, firsts, count):
        self.all_firsts = firsts
        self.count = count
        self.set_count = firsts.size - 1
        self.rows_per_block = _sets_per_block(firsts)

    def block(self, s0, s1):
        f = self.all_firsts[s0:s1 + 1]
        bad = bad_first(f, s0, self.count, "the point count %d" % self.count)
        if bad is not None:
            raise BadEntry(bad[1])
        return Block(s0, s1, np.ascontiguousarray(f, dtype=np.uint32), None)


class IndexList:
    """Set s is the points indices[firsts[s]], ..., indices[firsts[s+1] - 1]."""

    def __init__(self, indices, firsts, count):
        self.indices = indices
        self.all_firsts = firsts
        self.count = count
        self.set_count = firsts.size - 1
        self.in_place = _passable(indices)
        self.rows_per_block = _sets_per_block(firsts)

    def block(self, s0, s1):
        f = self.all_firsts[s0:s1 + 1]
        bad = bad_first(f, s0, self.indices.size, "the %d entries of neighbours" % self.indices.size)
        if bad is not None:
            # The sets before the bad position come first: an index of
            # theirs that is out of range is the first bad entry.
            i, message = bad
            if i >= 2:
                start = int(f[0])
                check_indices(self.indices[start:int(f[i - 1])], start, self.count, "neighbours", self.indices.shape)
            raise BadEntry(message)
        base, end = int(f[0]), int(f[-1])
        if end - base > UINT32_MAX:
            raise BadEntry("sets %d to %d hold %d indices; a call takes at most %d" % (s0, s1 - 1, end - base, UINT32_MAX))
        piece = self.indices[base:end]
        check_indices(piece, base, self.count, "neighbours", self.indices.shape)
        indices = self.in_place[base:end] if self.in_place is not None else piece.astype(np.uint32)
        # Positions relative to the block's own index array.
        firsts = (f - f.dtype.type(base)).astype(np.uint32)
        return Block(s0, s1, firsts, indices)


def _sets_per_block(firsts):
    # From the mean set size; the values are checked block by block later.
    sets = firsts.size - 1
    if sets < 1:
        return 1
    span = max(0, int(firsts[-1]) - int(firsts[0]))
    return max(1, min(sets, BLOCK_INDICES * sets // max(1, span)))


def layout(neighbours, firsts, count):
    """The sets fit_planes was asked for, as Rows, Runs or IndexList."""
    if neighbours is None and firsts is None:
        # One set of all the points, as fit_plane fits them.
        return Runs(np.array([0, count], dtype=np.uint32), count)
    if firsts is not None:
        firsts = _integers(firsts, "firsts")
        if firsts.ndim != 1 or firsts.size == 0:
            raise ValueError("firsts must be 1-D with one position more than there are sets; got shape %s"
                             % (firsts.shape,))
    if neighbours is None:
        return Runs(firsts, count)
    neighbours = _integers(neighbours, "neighbours")
    if neighbours.ndim == 2:
        if firsts is not None:
            raise ValueError("firsts goes with a 1-D neighbours (an index list) or with no neighbours; "
                             "an (M, k) neighbours array has its sets in its rows")
        return Rows(neighbours, count)
    if neighbours.ndim == 1:
        if firsts is None:
            raise ValueError("a 1-D neighbours is an index list and needs firsts (its set starts); "
                             "for one neighbour per set pass neighbours[:, None]")
        return IndexList(neighbours, firsts, count)
    raise ValueError("neighbours must be an (M, k) array or a 1-D index list; got shape %s" % (neighbours.shape,))
