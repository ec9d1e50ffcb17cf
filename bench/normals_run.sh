#!/bin/sh
# Every row of the normals benchmark, one process each, 3 repeats (median),
# at 1 thread and at $THREADS (default: every processor), scan order and
# shuffled, then ours on 10^7 points at $THREADS; JSON lines to
# RESULTS/normals.jsonl and the table to RESULTS/normals.md.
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
# 10^7 points (3163^2), ours only, on every processor.
for order in scan shuffled; do
    "$bench" planefit "$order" "$threads" "$repeats" 3163 >>"$out"
done
"$python" - "$out" >"$results/normals.md" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
print("| pipeline | points | order | threads | median s | min s | peak MB above input | median / max angle (rad) |")
print("|---|---|---|---|---|---|---|---|")
for r in rows:
    print(f"| {r['pipeline']} | {r['points']} | {r['order']} | {r['threads']} | {r['median_s']:.3f} | {r['min_s']:.3f} | "
          f"{r['peak_mb_above_input']:.0f} | {r['median_angle_rad']:.2g} / {r['max_angle_rad']:.2g} |")
PY
cat "$results/normals.md"
