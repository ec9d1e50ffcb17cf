#!/usr/bin/env python3
"""Prints the tables of one benchmark run (bench/run.sh) as Markdown.

    report.py RESULTS_DIR

RESULTS_DIR (under build/) holds bench.json (Google Benchmark), numpy.json,
accuracy.json, numpy_accuracy.json, machine.txt and run.txt.  The tables go
to standard output; pasting them into docs/perf.md, with the run they came
from, is done by hand."""
import json
import os
import re
import sys

COUNTS = [3, 10, 100, 1000, 10000, 100000, 1000000, 10000000]

LABELS = {
    "planefit": "planefit (shared library)",
    "path:scalar": "planefit, scalar path",
    "path:sse2": "planefit, SSE2 path",
    "path:avx2": "planefit, AVX2 path",
    "floor:latency": "floor: 2N dependent adds",
    "floor:stream": "floor: stream the points twice",
    "eigen:compute": "Eigen SelfAdjointEigenSolver::compute",
    "eigen:direct": "Eigen SelfAdjointEigenSolver::computeDirect",
    "pcl": "PCL computeMeanAndCovarianceMatrix + eigen33",
    "cgal": "CGAL linear_least_squares_fitting_3",
    "numpy:eigh": "numpy eigh of the covariance",
    "numpy:svd": "numpy SVD of the centred points",
}
SOLVER_LABELS = {
    "planefit": "planefit's solver (Householder + QL)",
    "eigen:compute": "Eigen SelfAdjointEigenSolver::compute",
    "eigen:direct": "Eigen computeDirect (closed form)",
    "pcl:eigen33": "PCL eigen33 (closed form)",
}
PEERS = ["eigen:compute", "eigen:direct", "pcl", "cgal", "numpy:eigh", "numpy:svd"]


def read_json(results, name):
    path = os.path.join(results, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def read_text(results, name):
    path = os.path.join(results, name)
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return f.read()


def load(results):
    """(context, numpy context, fits, solves, failed benchmarks, accuracy sets, machine)."""
    gb = read_json(results, "bench.json")
    fits, solves = {}, {}
    for b in gb["benchmarks"]:
        if b.get("run_type") != "aggregate" or b.get("error_occurred"):
            continue
        parts = b["run_name"].split("/")
        if parts[0] == "fit":
            fits.setdefault((parts[1], parts[2], parts[3], int(parts[4])), {})[b["aggregate_name"]] = b["real_time"]
        elif parts[0] == "solve":
            solves.setdefault(parts[1], {})[b["aggregate_name"]] = b["real_time"]
    errors = [b["name"] for b in gb["benchmarks"] if b.get("error_occurred")]
    npj = read_json(results, "numpy.json") or {"context": {}, "benchmarks": []}
    for b in npj["benchmarks"]:
        parts = b["run_name"].split("/")
        fits.setdefault((parts[1], parts[2], parts[3], int(parts[4])), {})[b["aggregate_name"]] = b["real_time"]
    acc = read_json(results, "accuracy.json") or {"sets": []}
    nacc = read_json(results, "numpy_accuracy.json") or {}
    for s in acc["sets"]:
        s["fit"].update(nacc.get(s["name"], {}))
    return gb["context"], npj["context"], fits, solves, errors, acc["sets"], read_text(results, "machine.txt")


def fmt_n(n):
    return str(n) if n < 1000 else f"1e{len(str(n)) - 1}"


def fmt_ns(v):
    if v is None:
        return "-"
    if v >= 1e6:
        return f"{v / 1e6:.2f} ms"
    if v >= 1e3:
        return f"{v / 1e3:.3g} us"
    return f"{v:.0f} ns"


def fmt_angle(a):
    return "NaN" if a is None else f"{a:.1e}"


def ratio(a, b):
    return f"{a / b:.2f}" if a and b else "-"


def table(head, rows):
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print()


def main():
    results = sys.argv[1]
    ctx, npctx, fits, solves, errors, sets, machine = load(results)

    def med(method, n, layout="packed", weights="unweighted"):
        return fits.get((method, layout, weights, n), {}).get("median")

    def spread(method, n, layout, weights):
        r = fits.get((method, layout, weights, n), {})
        return r["stddev"] / r["median"] if r.get("median") and "stddev" in r else None

    field = lambda name: (re.search(rf"^{re.escape(name)}:\s*(.+)$", machine, re.M) or [None, "?"])[1].strip()
    cvs = sorted(b["real_time"] for b in read_json(results, "bench.json")["benchmarks"]
                 if b.get("aggregate_name") == "cv")
    run = dict(line.split("=", 1) for line in read_text(results, "run.txt").split("\n") if "=" in line)
    table(["run", ""], [
        ["date", ctx.get("date", "?")],
        ["commit", run.get("commit", "?")],
        ["CPU", f"{field('Model name')}, {field('CPU(s)')} CPUs, L2 {field('L2 cache')}, L3 {field('L3 cache')}, "
                f"hypervisor {field('Hypervisor vendor')}"],
        ["compiler", ctx.get("compiler", "?")],
        ["library flags", f"`{ctx.get('library_flags', '?').strip()}`"],
        ["benchmark and peer flags", f"`{ctx.get('bench_flags', '?')}`"],
        ["point-sum path", ctx.get("planefit_selected_path", "?")],
        ["median spread of the repetitions", f"{100 * cvs[len(cvs) // 2]:.1f}%" if cvs else "?"],
        ["numpy", f"{npctx.get('numpy', '-')} on Python {npctx.get('python', '-')}"],
        ["output checks", "failed: " + ", ".join(errors) if errors else "all passed"],
    ])

    solve = solves.get("planefit", {}).get("median", 0.0)
    print("Against the floors (planefit time / floor time, packed):")
    print()
    rows = []
    for n in COUNTS:
        lat, st = med("floor:latency", n), med("floor:stream", n)
        if not (lat and st):
            continue
        binding = max(lat + solve, st)
        bound = lambda w, l: ratio(med("planefit", n, l, w), max((med("floor:latency", n, l, w) or 0) + solve,
                                                                 med("floor:stream", n, l, w) or 0))
        rows.append([fmt_n(n), fmt_ns(med("planefit", n)), ratio(med("planefit", n), lat),
                     ratio(med("planefit", n), lat + solve), ratio(med("planefit", n), st),
                     ratio(med("planefit", n), binding), bound("weighted", "packed"), bound("unweighted", "padded")])
    table(["N", "planefit", "/ 2N adds", "/ (2N adds + solve)", "/ stream", "/ max(2N adds + solve, stream)",
           "weighted / max", "padded / max"], rows)

    methods = [m for m in LABELS if any(k[0] == m for k in fits)]
    peers = [m for m in PEERS if m in methods]
    print("Peer time / planefit time (packed, unweighted; above 1 planefit is faster):")
    print()
    table(["N"] + [LABELS[m] for m in peers],
          [[fmt_n(n)] + [ratio(med(m, n), med("planefit", n)) for m in peers] for n in COUNTS])

    for layout, weights in (("packed", "unweighted"), ("packed", "weighted"),
                            ("padded", "unweighted"), ("padded", "weighted")):
        rows = []
        for m in methods:
            if med(m, 1000, layout, weights) is None:
                continue
            cells = []
            for n in COUNTS:
                v, c = med(m, n, layout, weights), spread(m, n, layout, weights)
                cells.append(fmt_ns(v) + (f" ±{100 * c:.0f}%" if v is not None and c is not None else ""))
            rows.append([LABELS[m]] + cells)
        print(f"Time per call, {layout} points, {weights} (median ± relative standard deviation):")
        print()
        table(["method"] + [fmt_n(n) for n in COUNTS], rows)

    print("The 3x3 solve alone, and its worst angle to a __float128 Jacobi solve over the accuracy sets:")
    print()
    rows = []
    for s, label in SOLVER_LABELS.items():
        if s in solves:
            angles = [st["solve"].get(s) for st in sets]
            worst = "NaN" if None in angles else fmt_angle(max(angles)) if angles else "-"
            rows.append([label, fmt_ns(solves[s]["median"]), worst])
    table(["solver", "time", "worst angle (rad)"], rows)

    print("Angle (rad) of each method's normal to the __float128 reference:")
    print()
    for s in sets:
        print(f"- **{s['name']}**: {s['what']}.")
    print()
    names = [m for m in LABELS if any(m in s["fit"] for s in sets)]
    rows = []
    for m in names:
        vals = [s["fit"].get(m) for s in sets]
        rows.append([LABELS[m]] + [fmt_angle(v) for v in vals] +
                    ["NaN" if None in vals else fmt_angle(max(vals))])
    table(["method"] + [s["name"] for s in sets] + ["worst"], rows)

    print("Solve only, on each set's scatter rounded to double:")
    print()
    rows = []
    for sname, label in SOLVER_LABELS.items():
        vals = [s["solve"].get(sname) for s in sets]
        if any(v is not None for v in vals):
            rows.append([label] + [fmt_angle(v) for v in vals] + [fmt_angle(max(v for v in vals if v is not None))])
    table(["solver"] + [s["name"] for s in sets] + ["worst"], rows)


if __name__ == "__main__":
    main()
