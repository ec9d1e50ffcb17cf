"""A normal for every point of a cloud: its k nearest neighbours from scipy's
cKDTree, then one least-squares plane per neighbourhood, all in one
planefit.fit_planes call.

    python3 normals.py [cloud.xyz] [-k 20] [--workers 4] [--out normals.npy]

cloud.xyz holds x y z per line; without it the example makes a cloud of
100 000 points on a gently curved, noisy surface.  Each normal is oriented
towards +z (a plane's normal has either sign) and the summary says how many
came out NaN (a neighbourhood with a NaN or infinite point).
"""

import argparse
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
    parser.add_argument("cloud", nargs="?", help="text file of x y z per line")
    parser.add_argument("-k", type=int, default=20, help="neighbours per point (default 20)")
    parser.add_argument("--workers", type=int, default=1, help="threads for the search and the fit (-1: all)")
    parser.add_argument("--out", help="write the normals here as a .npy file")
    args = parser.parse_args()
    if args.k < 3:
        parser.error("a plane needs at least 3 neighbours; got -k %d" % args.k)

    points = np.loadtxt(args.cloud, ndmin=2) if args.cloud else synthetic_cloud(100000)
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
