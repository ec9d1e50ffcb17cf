"""Normals for a cloud larger than one machine's memory, on a Dask cluster.

The cloud lives on disk as tiles: a regular grid of columns in x and y, one
.npy file of points per tile (as scans are usually delivered).  One task per
tile loads its tile and, from the tiles around it, the points within a halo
of width h, in the order of the whole cloud (tile by tile, then as stored),
and calls planefit.normals on those for its own points.  A task holds its
tile and the parts of the tiles around it that the halo reaches, so the
cloud may be any number of tiles.

The halo is checked, not guessed: a point's k neighbours are certainly all
inside tile + halo when the k-th of them is nearer than the halo's outer
edge (on the sides where the grid goes on), by a margin for rounding; where
that fails for any point, the task doubles h and starts again.  Every point
left out is then farther than the k-th neighbour, so it can neither be in
the set nor tie with its last member; and the points kept are in the whole
cloud's order, so ties among them are broken by index as in the whole
cloud.  Each neighbourhood is therefore exactly the set planefit.normals
finds in the whole cloud, in the same order, and the normals are bit for
bit those of one planefit.normals call on the whole cloud
(whole_cloud_normals below), ties included.

    python3 dask_normals.py <directory> [-k 20] [--workers 4]

with <directory> holding tiles.json and the tile files (write_tiles makes
them from an array); without a directory it writes a synthetic cloud of 16
tiles to a temporary one.  Normals go to normals_<i>_<j>.npy beside the
tiles.
"""

import argparse
import json
import os
import tempfile

import numpy as np
import planefit

INDEX = "tiles.json"


def tile_file(i, j):
    return "tile_%d_%d.npy" % (i, j)


def write_tiles(points, directory, origin, size, shape):
    """Writes points into the tiles of a grid of shape (nx, ny) whose tile
    (i, j) covers x in [x0 + i size, x0 + (i + 1) size) and likewise in y;
    points outside the grid are refused.  Within a tile the points keep
    their order."""
    origin = np.asarray(origin, dtype=np.float64)
    cell = np.floor((points[:, :2] - origin) / size).astype(np.int64)
    if (cell < 0).any() or (cell >= np.asarray(shape)).any():
        raise ValueError("points lie outside the grid of tiles")
    os.makedirs(directory, exist_ok=True)
    for i in range(shape[0]):
        for j in range(shape[1]):
            inside = (cell[:, 0] == i) & (cell[:, 1] == j)
            np.save(os.path.join(directory, tile_file(i, j)), np.ascontiguousarray(points[inside]))
    with open(os.path.join(directory, INDEX), "w") as f:
        json.dump({"origin": origin.tolist(), "size": size, "shape": list(shape)}, f)


def read_index(directory):
    with open(os.path.join(directory, INDEX)) as f:
        return json.load(f)


def tile_order(shape):
    """The tiles in the order the whole cloud lists them."""
    return [(i, j) for i in range(shape[0]) for j in range(shape[1])]


def _load(directory, i, j):
    return np.load(os.path.join(directory, tile_file(i, j)), mmap_mode="r")


def _tile_with_halo(directory, index, i, j, halo):
    """The points of tile (i, j) and those of the tiles around it that lie
    within halo of it, in whole-cloud order; where the tile's own rows
    start, and how many; and each own point's distance to the outer edge of
    the halo, on the sides where the grid goes on beyond it."""
    origin, size, shape = np.array(index["origin"]), index["size"], index["shape"]
    low = origin + np.array([i, j]) * size
    high = low + size
    rings = int(np.ceil(halo / size))
    pieces, start, count = [], 0, 0
    for a, b in tile_order(shape):
        if abs(a - i) > rings or abs(b - j) > rings:
            continue
        points = _load(directory, a, b)
        if (a, b) == (i, j):
            start, count = sum(len(p) for p in pieces), len(points)
            pieces.append(np.asarray(points))
            continue
        near = ((points[:, :2] >= low - halo) & (points[:, :2] < high + halo)).all(axis=1)
        pieces.append(np.asarray(points[near]))
    local = np.concatenate(pieces)
    xy = local[start:start + count, :2]
    grid_low, grid_high = origin, origin + np.array(shape) * size
    room = np.full(count, np.inf)
    for axis in (0, 1):
        if low[axis] - halo > grid_low[axis]:
            room = np.minimum(room, xy[:, axis] - (low[axis] - halo))
        if high[axis] + halo < grid_high[axis]:
            room = np.minimum(room, (high[axis] + halo) - xy[:, axis])
    return local, start, count, room


# The k-th neighbour's distance must be below the room to the edge by a
# relative margin far above the rounding of either (the room is computed from
# the same rounded edge that decides which points are kept), so that every
# point left out has a squared distance strictly above the k-th one's in the
# library's rounding too.
MARGIN = 1e-9


def _complete(local, start, result, k, room):
    """Whether every own point's neighbourhood is certainly whole: its k-th
    neighbour nearer than the halo's edge, or no edge (the grid ends on
    every side).  A point with a NaN or infinite coordinate has none."""
    own = local[start:start + len(room)]
    counts = result.counts.astype(np.int64)
    last = result.neighbours[np.arange(len(room)), np.maximum(counts, 1) - 1].astype(np.int64)
    last[counts == 0] = start  # no list to look at: any row will do
    reach = np.sqrt(((local[last] - own) ** 2).sum(axis=1)) * (1.0 + MARGIN)
    reach[counts < k] = np.inf  # fewer than k within reach: whole only if nothing lies beyond
    return bool(((counts == 0) | np.isinf(room) | (reach < room)).all())


def tile_normals(directory, i, j, k, halo):
    """Computes the normals of tile (i, j), writes them beside the tiles and
    returns (i, j, point count, the halo it took)."""
    index = read_index(directory)
    while True:
        local, start, count, room = _tile_with_halo(directory, index, i, j, halo)
        if count == 0:
            planes = np.zeros((0, 4))
            break
        result = planefit.normals(local, k=k, queries=np.arange(start, start + count), return_neighbours=True)
        if _complete(local, start, result, k, room):
            planes = result.planes
            break
        halo *= 2.0
    np.save(os.path.join(directory, "normals_%d_%d.npy" % (i, j)), planes[:, :3])
    return i, j, count, halo


def cluster_normals(client, directory, k=20, halo=None):
    """Submits one task per tile to a distributed client and waits for them:
    returns the whole cloud's normals in whole-cloud order, and each task's
    (i, j, point count, halo taken)."""
    index = read_index(directory)
    if halo is None:
        halo = 0.05 * index["size"]
    order = tile_order(index["shape"])
    futures = [client.submit(tile_normals, directory, i, j, k, halo, pure=False) for i, j in order]
    reports = client.gather(futures)
    normals = np.concatenate([np.load(os.path.join(directory, "normals_%d_%d.npy" % tile)) for tile in order])
    return normals, reports


def whole_cloud_normals(directory, k=20, workers=1):
    """The same normals in one process, for a cloud that fits in memory: one
    planefit.normals call on the points in whole-cloud order."""
    index = read_index(directory)
    points = np.concatenate([np.load(os.path.join(directory, tile_file(i, j)))
                             for i, j in tile_order(index["shape"])])
    return planefit.normals(points, k=k, workers=workers).planes[:, :3]


def synthetic_tiles(directory, count=200000, shape=(4, 4), seed=1):
    rng = np.random.default_rng(seed)
    size = 25.0
    x = rng.uniform(0.0, shape[0] * size, count)
    y = rng.uniform(0.0, shape[1] * size, count)
    z = 0.5 * np.sin(0.1 * x) * np.cos(0.07 * y) + rng.normal(0.0, 0.002, count)
    write_tiles(np.column_stack([x, y, z]), directory, (0.0, 0.0), size, shape)


def main():
    from distributed import Client, LocalCluster

    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("directory", nargs="?", help="a directory of tiles (tiles.json and tile_<i>_<j>.npy)")
    parser.add_argument("-k", type=int, default=20, help="neighbours per point (default 20)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes (default 2)")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        directory = args.directory
        if directory is None:
            directory = scratch
            synthetic_tiles(directory)
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            normals, _ = cluster_normals(client, directory, args.k)
        bad = int(np.count_nonzero(~np.isfinite(normals).all(axis=1)))
        print("%d normals from %d tiles, %d NaN" % (len(normals), np.prod(read_index(directory)["shape"]), bad))


if __name__ == "__main__":
    main()
