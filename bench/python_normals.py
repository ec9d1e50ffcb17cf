#!/usr/bin/python3
"""A normal for every point of a 10^6-point cloud, end to end in Python:
scipy's cKDTree (build + k-nearest query) followed by planefit.fit_planes
(and the same fit with the points stored in the tree's order, so that each
neighbourhood lies close in memory), against Open3D's estimate_normals with
the same k; fit_planes's scaling
with workers=; and the angle of each method's normals to an exact reference
on the same cloud moved 10^6 from the origin.

    /usr/bin/python3 bench/python_normals.py [--points 1000000] [-k 20] [--cpu N]

Prints a small table and writes build/bench/python_normals.json.  The
libraries are this tree's build/default ones unless PLANEFIT_LIBRARY and
PLANEFIT_BATCH_LIBRARY say otherwise.  The one-core timings run pinned to
one CPU (default: the last one this process may use), interleaved, median of
--repeats (5); the scaling runs on the last 8 (or fewer) CPUs.  Needs
python3-scipy, python3-open3d (its rows are skipped without it), python3-mpmath.
The machine may be shared: compare ratios from one run only.
"""

import argparse
import json
import os
import platform
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
os.environ.setdefault("OMP_NUM_THREADS", "1")  # before any library starts its threads
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
for variable, name in (("PLANEFIT_LIBRARY", "libplanefit.so.1"), ("PLANEFIT_BATCH_LIBRARY", "libplanefit_batch.so.1")):
    built = os.path.join(ROOT, "build", "default", name)
    if variable not in os.environ and os.path.exists(built):
        os.environ[variable] = built
sys.path[:0] = [os.path.join(ROOT, "python"), os.path.join(ROOT, "tests", "python")]

import numpy as np  # noqa: E402
from scipy.spatial import cKDTree  # noqa: E402

import planefit  # noqa: E402

FAR = np.array([6e5, 0.0, 8e5])  # 10^6 from the origin


def cloud(count, seed=20261224):
    """A gently curved, slightly noisy surface patch, 100 x 100, points in
    random order (as a scan read from a file is not sorted by the tree)."""
    rng = np.random.default_rng(seed)
    x, y = rng.uniform(-50.0, 50.0, size=(2, count))
    z = 2.0 * np.sin(x / 15.0) * np.cos(y / 20.0) + rng.normal(0.0, 0.001, size=count)
    return np.column_stack([x, y, z])


def seconds(fn):
    start = time.perf_counter()
    value = fn()
    return time.perf_counter() - start, value


def pin(cpus):
    os.sched_setaffinity(0, cpus)


def one_core(points, k, repeats, o3d):
    """Median seconds of each step, the steps interleaved in every repeat."""
    names = ("tree build", "query", "fit_planes", "getBestFitPlanes alone", "fit_planes, points in tree order",
             "open3d estimate_normals")
    times = {name: [] for name in names}
    first = None
    entry = planefit._library.batch_entry()
    for _ in range(repeats):
        t, tree = seconds(lambda: cKDTree(points))
        times["tree build"].append(t)
        t, (_, rows) = seconds(lambda: tree.query(points, k=k, workers=1))
        times["query"].append(t)
        t, planes = seconds(lambda: planefit.fit_planes(points, rows, workers=1))
        times["fit_planes"].append(t)
        if first is None:
            first = planes
        elif first.tobytes() != planes.tobytes():
            raise SystemExit("fit_planes changed its output while timing")
        # The library call alone, on indices already in its uint32: what
        # fit_planes adds around it is the difference.
        indices = rows.astype(np.uint32)
        firsts = np.arange(len(rows) + 1, dtype=np.uint32) * np.uint32(k)
        alone = np.empty_like(planes)
        t, _ = seconds(lambda: entry(len(rows), firsts.ctypes.data, indices.ctypes.data, points.ctypes.data, 24,
                                     None, 0, alone.ctypes.data, 32))
        times["getBestFitPlanes alone"].append(t)
        if alone.tobytes() != planes.tobytes():
            raise SystemExit("the library call alone gave other bits")
        del indices
        # The same neighbourhoods with the points stored in the tree's leaf
        # order, so that a neighbourhood's points lie close in memory too:
        # the same planes, permuted.
        order = tree.indices
        place = np.empty_like(order)
        place[order] = np.arange(len(order))
        near_points, near_rows = points[order], place[rows[order]]
        t, near_planes = seconds(lambda: planefit.fit_planes(near_points, near_rows, workers=1))
        times["fit_planes, points in tree order"].append(t)
        if near_planes.tobytes() != planes[order].tobytes():
            raise SystemExit("the points in tree order gave other bits")
        del near_points, near_rows, near_planes
        if o3d is not None:
            pcd = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(points))
            param = o3d.geometry.KDTreeSearchParamKNN(knn=k)
            t, _ = seconds(lambda: pcd.estimate_normals(search_param=param))
            times["open3d estimate_normals"].append(t)
        del tree, rows
    return {name: sorted(v) for name, v in times.items() if v}, first


def scaling(points, rows, cpus, repeats, reference):
    counts = [w for w in (1, 2, 4, 8, 16) if w <= len(cpus)]
    pin(cpus)
    times = {w: [] for w in counts}
    for _ in range(repeats):
        for w in counts:
            t, planes = seconds(lambda: planefit.fit_planes(points, rows, workers=w))
            if planes.tobytes() != reference.tobytes():
                raise SystemExit("workers=%d gave other bits" % w)
            times[w].append(t)
    return {w: sorted(v) for w, v in times.items()}


def accuracy(points, k, sample, o3d):
    """Angles (radians) of each method's normals to the exact normal of the
    same neighbourhood, on a sample of points of the cloud moved far out."""
    from exact_normal import angle, reference_normal

    far = points + FAR
    _, rows = cKDTree(far).query(far, k=k)
    ours = planefit.fit_planes(far, rows)[:, :3]
    methods = {"planefit": ours}
    o3d_trees = None
    if o3d is not None:
        for fast in (True, False):
            pcd = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(far))
            pcd.estimate_normals(search_param=o3d.geometry.KDTreeSearchParamKNN(knn=k),
                                 fast_normal_computation=fast)
            methods["open3d (fast_normal_computation=%s)" % fast] = np.asarray(pcd.normals)
        o3d_trees = o3d.geometry.KDTreeFlann(pcd)
    picks = np.random.default_rng(5).choice(len(far), size=sample, replace=False)
    angles = {name: [] for name in methods}
    worst_bound, other_sets = 0.0, 0
    for m in picks:
        reference, bound = reference_normal(far[rows[m]])
        worst_bound = max(worst_bound, float(bound))
        o3d_reference = reference
        if o3d_trees is not None:
            _, theirs, _ = o3d_trees.search_knn_vector_3d(far[m], k)
            if sorted(theirs) != sorted(rows[m].tolist()):
                other_sets += 1
                o3d_reference, _ = reference_normal(far[list(theirs)])
        for name, normals in methods.items():
            ref = reference if name == "planefit" else o3d_reference
            angles[name].append(float(angle(normals[m], ref)) if np.isfinite(normals[m]).all() else float("inf"))
    return angles, worst_bound, other_sets


def summary(values):
    values = sorted(values)
    return {"median": statistics.median(values), "min": values[0], "max": values[-1]}


def machine():
    model = platform.processor()
    try:
        with open("/proc/cpuinfo") as f:
            model = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return model


def commit():
    try:
        return subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, universal_newlines=True).stdout.strip()
    except OSError:
        return ""


def main():
    allowed = sorted(os.sched_getaffinity(0))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--points", type=int, default=1000000)
    parser.add_argument("-k", type=int, default=20)
    parser.add_argument("--cpu", type=int, default=allowed[-1], help="the CPU of the one-core runs")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--sample", type=int, default=300, help="points of the accuracy sample")
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "bench", "python_normals.json"))
    args = parser.parse_args()
    try:
        import open3d as o3d
    except ImportError:
        o3d = None
        print("open3d is not installed: its rows are skipped")

    points = cloud(args.points)
    pin({args.cpu})
    single, planes = one_core(points, args.k, args.repeats, o3d)
    _, rows = cKDTree(points).query(points, k=args.k, workers=-1)
    scale_cpus = set(allowed[-8:])
    scaled = scaling(points, rows, scale_cpus, args.repeats, planes)
    angles, worst_bound, other_sets = accuracy(points, args.k, args.sample, o3d)

    median = {name: statistics.median(v) for name, v in single.items()}
    search = median["tree build"] + median["query"]
    result = {
        "machine": machine(), "commit": commit(), "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
        "python": platform.python_version(), "numpy": np.__version__,
        "scipy": __import__("scipy").__version__, "open3d": None if o3d is None else o3d.__version__,
        "batch_library": planefit.library_name(batch=True),
        "points": args.points, "k": args.k, "cpu": args.cpu, "repeats": args.repeats,
        "one_core_seconds": {name: summary(v) for name, v in single.items()},
        "fit_over_search": median["fit_planes"] / search,
        "scaling_cpus": sorted(scale_cpus),
        "scaling_seconds": {str(w): summary(v) for w, v in scaled.items()},
        "accuracy": {"offset": FAR.tolist(), "sample": args.sample, "largest_reference_bound": worst_bound,
                     "open3d_other_neighbourhoods": other_sets,
                     "angles": {name: summary(v) for name, v in angles.items()}},
    }
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)

    print("%s, commit %s, %s; %d points, k = %d, CPU %d, median of %d"
          % (result["machine"], result["commit"], result["date"], args.points, args.k, args.cpu, args.repeats))
    print("\n| one core | median s | min–max s | / scipy search |\n|---|---|---|---|")
    for name, value in median.items():
        print("| %s | %.3f | %.3f–%.3f | %.3f |" % (name, value, single[name][0], single[name][-1], value / search))
    print("| scipy search (build + query) | %.3f | | 1 |" % search)
    print("| search + fit_planes | %.3f | | %.3f |" % (search + median["fit_planes"], 1 + result["fit_over_search"]))
    print("\n| fit_planes workers | seconds | speed-up |\n|---|---|---|")
    base = statistics.median(scaled[1])
    for w, v in scaled.items():
        print("| %d | %.4f | %.2f |" % (w, statistics.median(v), base / statistics.median(v)))
    print("\n| angle to the exact normal, cloud 1e6 from the origin (%d points) | median | max |\n|---|---|---|"
          % args.sample)
    for name, v in angles.items():
        s = summary(v)
        print("| %s | %.2e | %.2e |" % (name, s["median"], s["max"]))
    print("\n(reference bound at most %.1e rad; Open3D found other neighbourhoods for %d points)"
          % (worst_bound, other_sets))
    print("wrote", args.out)


if __name__ == "__main__":
    main()
