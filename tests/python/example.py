import struct

import numpy as np
from planefit import fit_plane

# Plain (x, y, z) triples; numpy is not needed for these.
normal, offset = fit_plane([(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0.1)])
print("normal", normal, "offset", offset)  # normal . p + offset == 0 on the plane

# The result is the same bits on every machine, so it can be checked exactly.
expected = (0xbfa9997f7dade5ab, 0xbfa9997f7dade5ac, 0x3fefeb7eb6ab81cb, 0x3f99a9cccf9f6382)
found = tuple(struct.unpack("<Q", struct.pack("<d", v))[0] for v in (*normal, offset))
assert found == expected, [hex(b) for b in found]

# numpy arrays are read in place: here the x, y, z columns of a wider array...
table = np.array([[0, 0, 0, 7], [1, 0, 0, 7], [0, 1, 0, 8], [1, 1, 0.1, 8]])  # x y z label
assert fit_plane(table[:, :3]) == (normal, offset)

# ...and records with fields x, y, z, whose field w gives the weights.
records = np.array([(0, 0, 0, 1), (1, 0, 0, 1), (0, 1, 0, 1), (1, 1, 0.1, 1)],
                   dtype=[("x", "f8"), ("y", "f8"), ("z", "f8"), ("w", "f8")])
assert fit_plane(records) == (normal, offset)
