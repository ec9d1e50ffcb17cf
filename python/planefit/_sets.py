"""The point sets of fit_planes, checked and turned into the batch call's
firsts and indices a block of sets at a time.

Each block is first copied, then the copy is checked and passed: every
position it uses lies inside its array and every index below the point
count, so no argument can make the library read outside the arrays, not
even one that another thread rewrites while the call runs (the call releases
the GIL).  The copies are one block's worth, so they stay small whatever the
size of the job."""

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


def _snapshot(values):
    """A C-ordered copy of values of their own dtype: what is checked is then
    what the library reads, whatever is written into values meanwhile."""
    return np.array(values, order="C", copy=True)


def _as_uint32(checked):
    """The checked, non-negative values as a native uint32 array: a view of
    the copy when its items are 4-byte native integers, else converted."""
    if checked.dtype.itemsize == 4 and checked.dtype.isnative:
        return checked.view(np.uint32)
    return checked.astype(np.uint32)


class Names:
    """How an entry of the neighbours is named in a message."""

    def __init__(self, shape, firsts=None):
        self.shape = shape
        self.firsts = firsts  # the set starts of a list of lists, else None

    def __call__(self, position):
        if self.firsts is not None:
            m = int(np.searchsorted(self.firsts, position, side="right")) - 1
            return "neighbours[%d][%d]" % (m, position - int(self.firsts[m]))
        if len(self.shape) == 2 and self.shape[1] > 0:
            return "neighbours[%d, %d]" % (position // self.shape[1], position % self.shape[1])
        return "neighbours[%d]" % position


def _all_below(flat, count):
    """Every entry of flat lies in [0, count)."""
    if flat.dtype.kind == "i":
        if count <= 2**(8 * flat.dtype.itemsize - 1):
            # Seen as unsigned, a negative entry is at least 2^(bits - 1),
            # so at least count: one pass checks both ends.
            return flat.view(flat.dtype.str.replace("i", "u")).max() < count
        return flat.min() >= 0 and flat.max() < count
    return flat.max() < count


def check_indices(flat, start, count, name, skip=None):
    """Raises BadEntry for the first entry of flat, which holds the entries
    start, start + 1, ... of the neighbours (name(position) names one), that
    is negative or not below count, leaving out those where skip is True."""
    if flat.size == 0:
        return
    if skip is None:
        if _all_below(flat, count):
            return
        bad = (flat < 0) | (flat >= count)
    else:
        bad = ((flat < 0) | (flat >= count)) & ~skip
        if not bad.any():
            return
    first = int(np.flatnonzero(bad)[0])
    value = int(flat[first])
    if value < 0:
        hint = "; if -1 marks a missing neighbour, pass missing=-1 to leave such entries out" if value == -1 else ""
        raise BadEntry("%s = %d is negative%s" % (name(start + first), value, hint))
    hint = ""
    if value == count:
        hint = ("; cKDTree marks a missing neighbour (k beyond the points, or beyond distance_upper_bound) "
                "with the point count: pass missing=%d to fit the sets without them" % count)
    raise BadEntry("%s = %d is not below the point count %d%s" % (name(start + first), value, count, hint))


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


def _checked_indices(piece, start, count, name, missing, firsts):
    """piece (a private copy) checked, as uint32, with firsts (uint32,
    relative to piece) moved past the entries equal to missing."""
    skip = None
    if missing is not None:
        skip = piece == missing
        if not skip.any():
            skip = None
    check_indices(piece, start, count, name, skip)
    if skip is None:
        return firsts, _as_uint32(piece)
    kept = np.concatenate([np.zeros(1, dtype=np.int64), np.cumsum(~skip, dtype=np.int64)])
    return kept[firsts].astype(np.uint32), _as_uint32(piece[~skip])


class Rows:
    """Set m is row m of an (M, k) array of point indices."""

    def __init__(self, neighbours, count, missing=None):
        self.neighbours = neighbours
        self.count = count
        self.missing = missing
        self.set_count, self.k = neighbours.shape
        if self.k > UINT32_MAX:
            raise ValueError("neighbours has %d columns; a set holds at most %d points" % (self.k, UINT32_MAX))
        self.name = Names(neighbours.shape)
        self.rows_per_block = max(1, BLOCK_INDICES // max(1, self.k))
        steps = np.arange(self.rows_per_block + 1, dtype=np.uint64) * np.uint64(self.k)
        self.firsts = steps.astype(np.uint32)

    def block(self, s0, s1):
        # The block's indices start at row s0, so the same positions 0, k,
        # 2k, ... serve every block.
        rows = _snapshot(self.neighbours[s0:s1]).reshape(-1)
        firsts, indices = _checked_indices(rows, s0 * self.k, self.count, self.name, self.missing,
                                           self.firsts[:s1 - s0 + 1])
        return Block(s0, s1, firsts, indices)


class Runs:
    """Set s is the points firsts[s], ..., firsts[s+1] - 1."""

    def __init__(self, firsts, count):
        self.all_firsts = firsts
        self.count = count
        self.set_count = firsts.size - 1
        self.rows_per_block = _sets_per_block(firsts)

    def block(self, s0, s1):
        f = _snapshot(self.all_firsts[s0:s1 + 1])
        bad = bad_first(f, s0, self.count, "the point count %d" % self.count)
        if bad is not None:
            raise BadEntry(bad[1])
        return Block(s0, s1, f.astype(np.uint32), None)


class IndexList:
    """Set s is the points indices[firsts[s]], ..., indices[firsts[s+1] - 1]."""

    def __init__(self, indices, firsts, count, missing=None, name=None):
        self.indices = indices
        self.all_firsts = firsts
        self.count = count
        self.missing = missing
        self.set_count = firsts.size - 1
        self.name = name or Names(indices.shape)
        self.rows_per_block = _sets_per_block(firsts)

    def block(self, s0, s1):
        f = _snapshot(self.all_firsts[s0:s1 + 1])
        bad = bad_first(f, s0, self.indices.size, "the %d entries of neighbours" % self.indices.size)
        if bad is not None:
            # The sets before the bad position come first: an index of
            # theirs that is out of range is the first bad entry.
            i, message = bad
            if i >= 2:
                start = int(f[0])
                earlier = _snapshot(self.indices[start:int(f[i - 1])])
                skip = None if self.missing is None else earlier == self.missing
                check_indices(earlier, start, self.count, self.name, skip)
            raise BadEntry(message)
        base, end = int(f[0]), int(f[-1])
        if end - base > UINT32_MAX:
            raise BadEntry("sets %d to %d hold %d indices; a call takes at most %d" % (s0, s1 - 1, end - base, UINT32_MAX))
        # Positions relative to the block's own index array.
        firsts = (f - f.dtype.type(base)).astype(np.uint32)
        firsts, indices = _checked_indices(_snapshot(self.indices[base:end]), base, self.count, self.name,
                                           self.missing, firsts)
        return Block(s0, s1, firsts, indices)


def _sets_per_block(firsts):
    # From the mean set size; the values are checked block by block later.
    sets = firsts.size - 1
    if sets < 1:
        return 1
    span = max(0, int(firsts[-1]) - int(firsts[0]))
    return max(1, min(sets, BLOCK_INDICES * sets // max(1, span)))


def _lists(neighbours):
    """An index list and its firsts from a sequence of index lists (one per
    set, as cKDTree.query_ball_point returns them), or None when neighbours
    is an array of integers."""
    if isinstance(neighbours, np.ndarray):
        if neighbours.dtype != object:
            return None
        if neighbours.ndim != 1:
            raise ValueError("an object array of neighbour lists must be 1-D, one list per set; got shape %s"
                             % (neighbours.shape,))
        items = list(neighbours)
    elif isinstance(neighbours, (list, tuple)):
        try:
            as_array = np.asarray(neighbours)
        except ValueError:  # ragged: numpy refuses to guess
            as_array = None
        if as_array is not None and as_array.dtype != object:
            return None
        items = list(neighbours)
    else:
        return None
    parts = []
    for m, item in enumerate(items):
        if isinstance(item, np.ma.MaskedArray):
            raise TypeError("neighbours[%d] must not be a masked array" % m)
        part = np.asarray(item)
        if part.ndim != 1:
            raise ValueError("neighbours[%d] must be a list of point indices; got %s"
                             % (m, "a single value" if part.ndim == 0 else "shape %s" % (part.shape,)))
        if part.size and part.dtype.kind not in "iu":
            raise TypeError("neighbours[%d] must be integers; got dtype %s" % (m, part.dtype))
        parts.append(part if part.size else np.zeros(0, dtype=np.int64))
    lengths = np.array([part.size for part in parts], dtype=np.int64)
    firsts = np.concatenate([np.zeros(1, dtype=np.int64), np.cumsum(lengths)])
    indices = np.concatenate(parts) if parts else np.zeros(0, dtype=np.int64)
    if indices.dtype.kind not in "iu":
        raise TypeError("the neighbour lists mix int64 and uint64 indices; give them one integer dtype")
    return indices, firsts


def layout(neighbours, firsts, count, missing=None):
    """The sets fit_planes was asked for, as Rows, Runs or IndexList."""
    if missing is not None and neighbours is None:
        raise ValueError("missing marks entries of neighbours to leave out; there are no neighbours")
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
    if isinstance(neighbours, np.ma.MaskedArray):
        raise TypeError("neighbours must not be a masked array")
    lists = _lists(neighbours)
    if lists is not None:
        if firsts is not None:
            raise ValueError("firsts goes with a 1-D neighbours (an index list); a list of neighbour lists "
                             "has one set per list")
        indices, list_firsts = lists
        return IndexList(indices, list_firsts, count, missing, Names(indices.shape, list_firsts))
    neighbours = _integers(neighbours, "neighbours")
    if neighbours.ndim == 2:
        if firsts is not None:
            raise ValueError("firsts goes with a 1-D neighbours (an index list) or with no neighbours; "
                             "an (M, k) neighbours array has its sets in its rows")
        return Rows(neighbours, count, missing)
    if neighbours.ndim == 1:
        if firsts is None:
            raise ValueError("a 1-D neighbours is an index list and needs firsts (its set starts); "
                             "for one neighbour per set pass neighbours[:, None]")
        return IndexList(neighbours, firsts, count, missing)
    raise ValueError("neighbours must be an (M, k) array, a 1-D index list or a list of index lists; "
                     "got shape %s" % (neighbours.shape,))


def by_labels(labels, count):
    """(the distinct labels in ascending order, Runs or IndexList of their
    points): set m is the points whose label is the m-th, in their order."""
    if isinstance(labels, np.ma.MaskedArray):
        raise TypeError("labels must not be a masked array")
    labels = np.asarray(labels)
    if labels.dtype.kind not in "iu":
        raise TypeError("labels must be integers, one per point; got dtype %s" % labels.dtype)
    if labels.shape != (count,):
        raise ValueError("labels must be 1-D with one label per point: %d points, got shape %s"
                         % (count, labels.shape))
    labels = _snapshot(labels)
    if count < 2 or not (labels[1:] < labels[:-1]).any():
        # Already grouped in ascending order: each label's points are a run.
        starts = np.flatnonzero(labels[1:] != labels[:-1]) + 1
        firsts = np.concatenate([[0], starts, [count]]).astype(np.int64) if count else np.zeros(1, np.int64)
        return labels[firsts[:-1]], Runs(firsts, count)
    # A stable sort keeps each label's points in their order in points.
    order = np.argsort(labels, kind="stable")
    grouped = labels[order]
    starts = np.flatnonzero(grouped[1:] != grouped[:-1]) + 1
    firsts = np.concatenate([[0], starts, [count]]).astype(np.int64)
    return grouped[firsts[:-1]], IndexList(order.astype(np.uint32), firsts, count)
