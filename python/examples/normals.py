"""A normal for every point of a cloud: its k nearest neighbours from scipy's
cKDTree, then one least-squares plane per neighbourhood, all in one
planefit.fit_planes call.

    python3 normals.py [cloud.xyz] [-k 20] [--workers 4] [--out normals.npy]

cloud.xyz is text read as fitplane reads it: x, y, z are the first three
fields of a line, separated by blanks or commas; further fields (normals
nx ny nz, colours, labels) are ignored, '#' starts a comment and blank lines
are skipped.  Without it the example makes a cloud of 100 000 points on a
gently curved, noisy surface.  Each normal is oriented
towards +z (a plane's normal has either sign) and the summary says how many
came out NaN (a neighbourhood with a NaN or infinite point).
"""

import argparse
import re
import time

import numpy as np
from scipy.spatial import cKDTree

from planefit import fit_planes


def estimate_normals(points, k=20, workers=1):
    """(normals, neighbours): an (N, 3) unit normal per point, from the
    plane through its k nearest neighbours (the point itself among them),
    and the (N, k) neighbour indices the tree found."""
    points = np.ascontiguousarray(points, dtype=np.float64)
    k = min(k, len(points))  # beyond it the tree pads rows with the index N
    tree = cKDTree(points)
    _, neighbours = tree.query(points, k=k, workers=workers)
    neighbours = neighbours.reshape(len(points), k)  # k = 1 gives a 1-D array
    planes = fit_planes(points, neighbours, workers=workers)
    return planes[:, :3], neighbours


_SEPARATOR = re.compile(r"[ \t]*,[ \t]*|[ \t]+")


def _coordinate(field, where):
    try:
        return float(field)
    except ValueError:
        pass
    try:
        return float.fromhex(field)  # fitplane reads C's hex floats too
    except ValueError:
        raise ValueError("%s: %r is not a number" % (where, field)) from None


def read_cloud(path):
    """The (N, 3) x, y, z of a text file: the first three fields of each
    line that is not blank or a comment."""
    rows = []
    with open(path, encoding="utf-8-sig") as text:  # a byte-order mark is skipped
        for number, line in enumerate(text, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = _SEPARATOR.split(line)
            where = "%s:%d" % (path, number)
            if len(fields) < 3:
                raise ValueError("%s: a point needs x, y and z; got %d field(s)" % (where, len(fields)))
            rows.append([_coordinate(field, where) for field in fields[:3]])
    return np.array(rows, dtype=np.float64).reshape(-1, 3)


def oriented(normals, towards=(0.0, 0.0, 1.0)):
    """normals flipped where they point away from the direction towards."""
    flip = normals @ np.asarray(towards, dtype=np.float64) < 0
    return np.where(flip[:, None], -normals, normals)


def synthetic_cloud(count, seed=1):
    rng = np.random.default_rng(seed)
    x, y = rng.uniform(-10.0, 10.0, size=(2, count))
    z = 0.3 * np.sin(0.4 * x) * np.cos(0.3 * y) + rng.normal(0.0, 0.002, size=count)
    return np.column_stack([x, y, z])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("cloud", nargs="?", help="text file of x y z [more columns] per line")
    parser.add_argument("-k", type=int, default=20, help="neighbours per point (default 20)")
    parser.add_argument("--workers", type=int, default=1, help="threads for the search and the fit (-1: all)")
    parser.add_argument("--out", help="write the normals here as a .npy file")
    args = parser.parse_args()
    if args.k < 3:
        parser.error("a plane needs at least 3 neighbours; got -k %d" % args.k)

    try:
        points = read_cloud(args.cloud) if args.cloud else synthetic_cloud(100000)
    except (OSError, ValueError) as error:
        parser.error(str(error))
    start = time.perf_counter()
    normals, _ = estimate_normals(points, args.k, args.workers)
    elapsed = time.perf_counter() - start
    normals = oriented(normals)
    bad = int(np.count_nonzero(~np.isfinite(normals).all(axis=1)))
    print("%d points, %d neighbours each: %d normals in %.3f s, %d NaN" % (len(points), args.k, len(normals),
                                                                          elapsed, bad))
    if len(normals) > bad:
        print("mean normal %s" % np.array2string(np.nanmean(normals, axis=0), precision=4))
    if args.out:
        np.save(args.out, normals)


if __name__ == "__main__":
    main()
