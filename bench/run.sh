#!/bin/sh
# Runs every benchmark and the accuracy table, and writes the run's output --
# JSON, the machine's description, the commit, the tables and the plot --
# into OUT_DIR, which belongs under build/: no tracked file is written.
# Usage: run.sh BIN_DIR OUT_DIR [all|batch]
#   BIN_DIR     directory of planefit_bench, planefit_accuracy, planefit_bench_dump
#               and planefit_batch_bench
#   all         (default) everything; batch: only the batch benchmark
#               (planefit_batch_bench, a few minutes) and its table
#   PYTHON      Python with numpy (and matplotlib for the plot; default /usr/bin/python3)
#   BENCH_CPU   CPU to pin every timed process to (default 2; "" for no pinning)
set -eu
bin=$1
out=$2
what=${3:-all}
here=$(cd "$(dirname "$0")" && pwd)
py=${PYTHON:-/usr/bin/python3}
cpu=${BENCH_CPU-2}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT INT TERM
mkdir -p "$out"
out=$(cd "$out" && pwd)

pin=""
if [ -n "$cpu" ] && command -v taskset >/dev/null 2>&1; then pin="taskset -c $cpu"; fi

# The processor description; its security-mitigation lines say nothing about speed.
LC_ALL=C lscpu | grep -v "^Vulnerability" > "$out/machine.txt"
# The commit measured, marked when the tree had uncommitted changes.
commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
if ! git -C "$here" diff --quiet HEAD 2>/dev/null; then commit="$commit (with uncommitted changes)"; fi
echo "commit=$commit" > "$out/run.txt"
# Many small planes per call, per plane (batch.json, batch_tables.md).
run_batch() {
    (cd "$bin" && $pin ./planefit_batch_bench --benchmark_repetitions=7 --benchmark_min_time=0.2 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/batch.json" --benchmark_out_format=json)
    "$py" "$here/batch_report.py" "$out" > "$out/batch_tables.md"
    echo "batch table in $out/batch_tables.md"
}
case $what in
    batch) run_batch; exit 0 ;;
    all) ;;
    *) echo "run.sh: unknown selection '$what' (all or batch)" >&2; exit 2 ;;
esac

# Run from the binary's directory so that the JSON names it without a path.
(cd "$bin" && $pin ./planefit_bench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/bench.json" --benchmark_out_format=json)
"$bin/planefit_bench_dump" "$data"
OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 $pin "$py" "$here/numpy_bench.py" "$data" "$out/numpy.json"
$pin "$bin/planefit_accuracy" "$out/accuracy.json" "$data"
OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 "$py" "$here/numpy_accuracy.py" "$out/accuracy.json" "$data" \
    "$out/numpy_accuracy.json"
"$py" "$here/report.py" "$out" > "$out/tables.md"
if "$py" -c "import matplotlib" 2>/dev/null; then "$py" "$here/plot.py" "$out" "$out/ns_per_point.png"; fi
echo "tables in $out/tables.md"
if [ -x "$bin/planefit_batch_bench" ]; then run_batch; fi
