"""Open3D's estimate_normals (KNN 20) on the normals benchmark's cloud, end
to end from a numpy array of doubles to the normals in a numpy array, as a
user does it.  One configuration per process (threads through
OMP_NUM_THREADS, set before Open3D loads).  Prints the same JSON line as
planefit_normals_bench.

    python3 normals_open3d.py BENCH scan|shuffled REPEATS WORKDIR
"""
import json
import os
import resource
import statistics
import subprocess
import sys
import time

import numpy as np


def resident_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096 / 1e6


def main():
    bench, order, repeats, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    cloud = os.path.join(work, f"normals_cloud_{order}.f64")
    if not os.path.exists(cloud):
        subprocess.run([bench, "dump", order, cloud], check=True)
    xyz = np.fromfile(cloud, dtype=np.float64).reshape(-1, 3)
    import open3d as o3d  # noqa: E402  (after the threads are set)

    out = np.zeros((len(xyz), 4))
    before = resident_mb()
    seconds = []
    for _ in range(repeats):
        start = time.perf_counter()
        pcd = o3d.geometry.PointCloud()
        pcd.points = o3d.utility.Vector3dVector(xyz)
        pcd.estimate_normals(o3d.geometry.KDTreeSearchParamKNN(knn=20))
        out[:, :3] = np.asarray(pcd.normals)
        seconds.append(time.perf_counter() - start)
        del pcd
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1e3 - before
    normals = os.path.join(work, f"normals_open3d_{order}.f64")
    out.tofile(normals)
    median, worst = subprocess.run([bench, "accuracy", order, normals], check=True, capture_output=True,
                                   text=True).stdout.split()
    print(json.dumps({"pipeline": "open3d", "order": order, "threads": int(os.environ.get("OMP_NUM_THREADS", "0")),
                      "points": len(xyz), "repeats": repeats, "median_s": round(statistics.median(seconds), 4),
                      "min_s": round(min(seconds), 4), "peak_mb_above_input": round(peak, 1),
                      "median_angle_rad": float(median), "max_angle_rad": float(worst),
                      "version": o3d.__version__}))


if __name__ == "__main__":
    main()
