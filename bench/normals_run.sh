#!/bin/sh
# Every row of the normals benchmark, one process each, 3 repeats (median),
# at 1 thread and at $THREADS (default: every processor), scan order and
# shuffled, then ours at 2, 4, 8, ... threads up to $THREADS (the scaling),
# then ours on 10^7 points at $THREADS; JSON lines to RESULTS/normals.jsonl
# and the tables to RESULTS/normals.md.
#   normals_run.sh BENCH OPEN3D_SCRIPT RESULTS
set -eu
bench=$1 open3d=$2 results=$3
python=${PYTHON:-python3}
threads=${THREADS:-$(nproc)}
repeats=${REPEATS:-3}
mkdir -p "$results"
out=$results/normals.jsonl
: >"$out"
for order in scan shuffled; do
    for t in 1 "$threads"; do
        "$bench" planefit "$order" "$t" "$repeats" >>"$out"
        for pipeline in pcl pcl_omp; do
            [ "$pipeline" = pcl ] && [ "$t" != 1 ] && continue
            "$bench" "$pipeline" "$order" "$t" "$repeats" >>"$out" 2>/dev/null || true
        done
        if "$python" -c 'import open3d' 2>/dev/null; then
            OMP_NUM_THREADS=$t "$python" "$open3d" "$bench" "$order" "$repeats" "$results" >>"$out"
        fi
    done
done
# The scaling: ours at the powers of two between 1 and $THREADS (1 and
# $THREADS ran above).
for order in scan shuffled; do
    t=2
    while [ "$t" -lt "$threads" ]; do
        "$bench" planefit "$order" "$t" "$repeats" >>"$out"
        t=$((t * 2))
    done
done
# 10^7 points (3163^2), ours only, on every processor.
for order in scan shuffled; do
    "$bench" planefit "$order" "$threads" "$repeats" 3163 >>"$out"
done
"$python" - "$out" >"$results/normals.md" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
print("| pipeline | points | order | threads | median s | min s | CPU s | peak MB above input | median / max angle (rad) |")
print("|---|---|---|---|---|---|---|---|---|")
for r in rows:
    print(f"| {r['pipeline']} | {r['points']} | {r['order']} | {r['threads']} | {r['median_s']:.3f} | {r['min_s']:.3f} | "
          f"{r.get('cpu_s', float('nan')):.2f} | {r['peak_mb_above_input']:.0f} | "
          f"{r['median_angle_rad']:.2g} / {r['max_angle_rad']:.2g} |")
# The scaling of ours on 10^6 points: speed-up over one thread, and the
# efficiency (speed-up / threads).
print()
print("| order | threads | median s | speed-up | efficiency | CPU s |")
print("|---|---|---|---|---|---|")
for order in ("scan", "shuffled"):
    ours = sorted((r for r in rows if r["pipeline"] == "planefit" and r["order"] == order and r["points"] == 10**6),
                  key=lambda r: r["threads"])
    one = next((r["median_s"] for r in ours if r["threads"] == 1), None)
    for r in ours:
        if one is None:
            continue
        s = one / r["median_s"]
        print(f"| {order} | {r['threads']} | {r['median_s']:.3f} | {s:.2f} | {s / r['threads']:.2f} | "
              f"{r.get('cpu_s', float('nan')):.2f} |")
PY
cat "$results/normals.md"
