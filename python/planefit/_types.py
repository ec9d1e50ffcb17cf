"""The types in the binding's annotations.  numpy is optional: without it,
array-likes are plain sequences and annotated as Any."""

from typing import Any, Sequence, Tuple, Union

try:
    from numpy.typing import ArrayLike
except ImportError:
    ArrayLike = Any  # type: ignore[misc]

# (N, 3) numbers: an array, records with fields x, y, z, or (x, y, z) triples.
Points = Union[ArrayLike, Sequence[Sequence[float]]]
# N numbers.
Weights = Union[ArrayLike, Sequence[float]]
# (M, k) integers, a 1-D index list, or a sequence of M index lists.
Neighbours = Union[ArrayLike, Sequence[Sequence[int]]]
# (normal, offset) of fit_plane.
Plane = Tuple[Tuple[float, float, float], float]
