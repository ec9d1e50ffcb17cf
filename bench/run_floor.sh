#!/bin/sh
# Runs planefit_floor_bench pinned to one CPU and writes, into OUT_DIR (which
# belongs under build/), the processor's description, the commit measured
# and floor.md: the run's header and the benchmark's tables.
# Usage: run_floor.sh FLOOR_BENCH OUT_DIR [benchmark arguments...]
#   BENCH_CPU   CPU to pin to (default 2; "" for no pinning)
set -eu
exe=$1
out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
cpu=${BENCH_CPU-2}
mkdir -p "$out"
pin=""
if [ -n "$cpu" ] && command -v taskset >/dev/null 2>&1; then pin="taskset -c $cpu"; fi

LC_ALL=C lscpu | grep -v "^Vulnerability" > "$out/machine.txt"
commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
if ! git -C "$here" diff --quiet HEAD 2>/dev/null; then commit="$commit (with uncommitted changes)"; fi
echo "commit=$commit" > "$out/run.txt"
{
    echo "| run | |"
    echo "|---|---|"
    echo "| date | $(date -u '+%Y-%m-%d %H:%M UTC') |"
    echo "| commit | $commit |"
    echo "| machine | $(LC_ALL=C lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs; pinned to CPU ${cpu:-none} |"
    echo "| load average at the start | $(cut -d' ' -f1-3 /proc/loadavg) |"
    echo
    $pin "$exe" "$@"
} > "$out/floor.md.part"
mv "$out/floor.md.part" "$out/floor.md"
echo "floor tables in $out/floor.md"
