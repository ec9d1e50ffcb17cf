#!/usr/bin/python3
"""numpy plane fits timed on the benchmark's own clouds, written as numpy
users write them: eigh of the covariance, and SVD of the centred points.

    numpy_bench.py DATA_DIR OUT.json

DATA_DIR holds points_<N>.f64 and weights_<N>.f64 (planefit_bench_dump).
Output follows Google Benchmark's JSON (median and stddev aggregates of
real_time in ns) so that report.py reads both the same way.  Run it with
OPENBLAS_NUM_THREADS=1 (run.sh does) for a single-thread comparison."""
import json
import os
import statistics
import sys
import time

import numpy as np

COUNTS = [3, 10, 100, 1000, 10000, 100000, 1000000, 10000000]
REPETITIONS = 7


def eigh_fit(P, w):
    if w is None:
        c = P.mean(axis=0)
        Q = P - c
        C = Q.T @ Q / len(P)
    else:
        W = w.sum()
        c = w @ P / W
        Q = P - c
        C = (Q.T * w) @ Q / W
    _, vecs = np.linalg.eigh(C)
    return vecs[:, 0]


def svd_fit(P, w):
    if w is None:
        Q = P - P.mean(axis=0)
    else:
        Q = (P - w @ P / w.sum()) * np.sqrt(w)[:, None]
    _, _, vt = np.linalg.svd(Q, full_matrices=False)
    return vt[2]


def time_method(fn, P, w, min_time):
    first = fn(P, w)
    per_call = []
    for _ in range(REPETITIONS):
        iters = 0
        start = time.perf_counter_ns()
        while True:
            last = fn(P, w)
            iters += 1
            elapsed = time.perf_counter_ns() - start
            if elapsed >= min_time * 1e9:
                break
        per_call.append(elapsed / iters)
        if last.tobytes() != first.tobytes():
            raise SystemExit("numpy output changed while timing")
    return per_call


def main():
    data_dir, out_path = sys.argv[1], sys.argv[2]
    rows = []
    for n in COUNTS:
        P = np.fromfile(os.path.join(data_dir, f"points_{n}.f64"), dtype="<f8").reshape(n, 3)
        w = np.fromfile(os.path.join(data_dir, f"weights_{n}.f64"), dtype="<f8")
        for method, fn in (("numpy:eigh", eigh_fit), ("numpy:svd", svd_fit)):
            for weights in ("unweighted", "weighted"):
                times = time_method(fn, P, None if weights == "unweighted" else w,
                                    0.02 if n >= 1000000 else 0.05)
                name = f"fit/{method}/packed/{weights}/{n}"
                for agg, value in (("median", statistics.median(times)),
                                   ("stddev", statistics.stdev(times))):
                    rows.append({"name": f"{name}_{agg}", "run_name": name, "run_type": "aggregate",
                                 "aggregate_name": agg, "real_time": value, "time_unit": "ns", "N": n})
                print(f"{name}: {statistics.median(times):.0f} ns", file=sys.stderr)
    ctx = {"numpy": np.__version__, "python": sys.version.split()[0]}
    with open(out_path, "w") as f:
        json.dump({"context": ctx, "benchmarks": rows}, f, indent=1)


if __name__ == "__main__":
    main()
