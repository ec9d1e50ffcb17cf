#!/usr/bin/env python3
"""Prints the table of one run of the batch benchmark (bench/run.sh ... batch)
as Markdown.

    batch_report.py RESULTS_DIR

RESULTS_DIR (under build/) holds batch.json (Google Benchmark, aggregates of
planefit_batch_bench), machine.txt and run.txt.  Times are the median over
the repetitions of ns per plane; a ratio is the other method's time over
getBestFitPlanes' time, so above 1 the batch call is faster.  Pasting the
output into bench/README.md, with the run it came from, is done by hand."""
import json
import os
import re
import sys

BATCH = "getBestFitPlanes"
LOOP = "getBestFitPlane-loop"
SOLVE = "solve-only"
SHAPES = {
    "random": "random: k indices from the whole cloud",
    "local": "local: the k nearest grid cells of each point, points in storage order",
    "shuffled": "shuffled: local's sets on the cloud stored in random order (the same planes)",
    "mixed": "mixed: local's sets cut to 50-100 points (uniform), k their mean",
    "bysize": "bysize: mixed's sets, each call's in order of size",
    "runs": "runs: consecutive runs of k points, no index list",
}
# The targets, per plane, single-threaded: 2x each PCL build at k = 10 to
# 100, 3x the loop at k = 10 to 50; mixed sizes against local sets of their
# mean size.
TARGET_KS = (10, 20, 50, 100)
TARGET_LOOP_KS = (10, 20, 50)
TARGET_PCL = 2.0
TARGET_LOOP = 3.0


def read_text(results, name):
    path = os.path.join(results, name)
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return f.read()


def load(results):
    """{(shape, k, method): {aggregate: ns per plane}}, the context, failed runs."""
    with open(os.path.join(results, "batch.json")) as f:
        gb = json.load(f)
    rows, errors = {}, []
    for b in gb["benchmarks"]:
        if b.get("error_occurred"):
            errors.append(b["name"])
            continue
        if b.get("run_type") != "aggregate":
            continue
        _, shape, k, method = b["run_name"].split("/", 3)
        rows.setdefault((shape, int(k), method), {})[b["aggregate_name"]] = b["ns_per_plane"]
        gb["context"]["repetitions"] = b["repetitions"]
    return rows, gb["context"], errors


def fmt_ns(v):
    return "-" if v is None else f"{v:.0f}" if v >= 100 else f"{v:.1f}"


def fmt_ratio(v):
    return "-" if v is None else f"{v:.2f}x"


def table(head, rows):
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print()


def main():
    results = sys.argv[1]
    rows, ctx, errors = load(results)
    machine = read_text(results, "machine.txt")
    run = dict(line.split("=", 1) for line in read_text(results, "run.txt").split("\n") if "=" in line)
    field = lambda name: (re.search(rf"^{re.escape(name)}:\s*(.+)$", machine, re.M) or [None, "?"])[1].strip()
    flags = field("Flags")
    avx512 = "yes" if re.search(r"\bavx512f\b", flags) else "no" if flags != "?" else ctx.get("cpu_avx512f", "?")

    methods = sorted({m for (_, _, m) in rows})
    peers = [m for m in methods if m.startswith("pcl")]
    peers.sort(key=lambda m: (len(m), m))  # pcl-O2 before pcl-O3-march=native
    shapes = [s for s in SHAPES if any(k[0] == s for k in rows)]
    ks = sorted({k for (_, k, _) in rows})
    med = lambda s, k, m: rows.get((s, k, m), {}).get("median")
    cvs = sorted(r["cv"] for r in rows.values() if "cv" in r)

    table(["run", ""], [
        ["date", ctx.get("date", "?")],
        ["commit", run.get("commit", "?")],
        ["CPU", f"{field('Model name')}, {field('CPU(s)')} CPUs ({field('Thread(s) per core')} per core), "
                f"AVX-512 {avx512}, L2 {field('L2 cache')}, L3 {field('L3 cache')}, "
                f"hypervisor {field('Hypervisor vendor')}"],
        ["load average at the start", ", ".join(f"{v:.1f}" for v in ctx.get("load_avg", [])) or "?"],
        ["compiler", ctx.get("compiler", "?")],
        ["library flags", f"`{ctx.get('library_flags', '?').strip()}`"],
        ["PCL builds", "; ".join(f"{m}: `{ctx.get('flags:' + m, '?')}`" for m in peers) +
                       f" (after `{ctx.get('peer_common_flags', '?')}`)" if peers else "PCL not found"],
        ["cloud", f"{ctx.get('cloud', '?')}; {ctx.get('sets_per_call', '?')} sets per call"],
        ["repetitions", f"median of {ctx.get('repetitions', '?')}, interleaved at random; median spread "
                        f"(standard deviation / mean) {100 * cvs[len(cvs) // 2]:.1f}%" if cvs else "?"],
        ["checks", "failed: " + ", ".join(errors) if errors else
                   "all passed: the loop's planes have the batch call's bits; PCL's normals within 1e-2 rad"],
    ])

    print("ns per plane (median), and the other method's time / getBestFitPlanes' time "
          "(above 1 the batch call is faster):")
    print()
    head = (["sets", "k", BATCH, LOOP, SOLVE] + peers + [f"{LOOP} / batch"] + [f"{p} / batch" for p in peers] +
            [f"{SOLVE} / batch"])
    out = []
    for s in shapes:
        for k in ks:
            b = med(s, k, BATCH)
            if b is None:
                continue
            others = [med(s, k, m) for m in [LOOP] + peers]
            solve = med(s, k, SOLVE)
            out.append([s, str(k), fmt_ns(b), fmt_ns(others[0]), fmt_ns(solve)] + [fmt_ns(v) for v in others[1:]] +
                       [fmt_ratio(v / b if v and b else None) for v in others] +
                       [f"{100 * solve / b:.0f}%" if solve and b else "-"])
    table(head, out)
    for s in shapes:
        print(f"- {SHAPES[s]}")
    print(f"- {SOLVE}: the single fit's 3x3 solve alone (the library's solver object) on each set's matrix")
    print()

    print(f"Targets (the smallest ratio over the k named; >= {TARGET_PCL:g}x each PCL build at k = "
          f"{', '.join(map(str, TARGET_KS))}, >= {TARGET_LOOP:g}x the loop at k = "
          f"{', '.join(map(str, TARGET_LOOP_KS))}):")
    print()
    head = ["sets"] + [f"vs {LOOP} (>= {TARGET_LOOP:g}x)"] + [f"vs {p} (>= {TARGET_PCL:g}x)" for p in peers]
    out = []
    for s in shapes:
        cells = []
        for m, goal, kset in [(LOOP, TARGET_LOOP, TARGET_LOOP_KS)] + [(p, TARGET_PCL, TARGET_KS) for p in peers]:
            kset = ks if s in ("mixed", "bysize") else kset
            ratios = [med(s, k, m) / med(s, k, BATCH) for k in kset if med(s, k, m) and med(s, k, BATCH)]
            if not ratios:
                cells.append("-")
                continue
            worst = min(ratios)
            cells.append(f"{worst:.2f}x, " + ("met" if worst >= goal else f"not met (gap {goal / worst:.2f}x)"))
        out.append([s] + cells)
    table(head, out)

    for k in ks:
        equal = med("local", k, BATCH)
        for shape in ("mixed", "bysize"):
            mixed = med(shape, k, BATCH)
            if mixed and equal:
                print(f"{shape} sizes against equal sizes of the same mean (k = {k}): {BATCH} {fmt_ns(mixed)} "
                      f"against {fmt_ns(equal)} ns per plane, {mixed / equal:.2f}x; {LOOP} "
                      f"{fmt_ns(med(shape, k, LOOP))} against {fmt_ns(med('local', k, LOOP))}.")
                print()

    print("What the targets ask of one plane at each k, against the scalar solve alone (ns):")
    print()
    head = ["sets", "k", "needed: min(PCL builds) / 2", f"needed: {LOOP} / 3", SOLVE]
    out = []
    for s in shapes:
        for k in TARGET_KS:
            if med(s, k, BATCH) is None:
                continue
            pcl = [med(s, k, p) for p in peers if med(s, k, p)]
            loop = med(s, k, LOOP)
            out.append([s, str(k), fmt_ns(min(pcl) / TARGET_PCL) if pcl else "-",
                        fmt_ns(loop / TARGET_LOOP) if loop else "-", fmt_ns(med(s, k, SOLVE))])
    table(head, out)

    print("Normals of PCL against planefit's (angle, a sanity check of the peer setup, not a reference):")
    print()
    out = []
    for s in shapes:
        for k in ks:
            if med(s, k, BATCH) is None:
                continue
            note = ctx.get(f"check:{s}/{k}", "")
            cells = []
            for p in peers:
                m = re.search(rf"{re.escape(p)} angle to planefit: median (\S+), worst (\S+) rad", note)
                cells.append(f"{m[1]} / {m[2]}" if m else "-")
            out.append([s, str(k)] + cells)
    table(["sets", "k"] + [f"{p}: median / worst (rad)" for p in peers], out)


if __name__ == "__main__":
    main()
