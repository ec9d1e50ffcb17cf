#!/usr/bin/env bash
# Builds the libFuzzer harness (preset fuzz: clang, ASan + UBSan) and runs a
# bounded session from the committed seeds.  Any crash, sanitizer report or
# failed property check stops libFuzzer with a non-zero status and fails the
# stage; the input is left in build/fuzz/findings/.
# By default the session is the same on every machine: one process, a fixed
# seed and a fixed number of inputs, so that CI cannot pass or fail by how
# fast its machine is.  Longer, exploring sessions are asked for by time:
#   FUZZ_RUNS     inputs of the fixed session (default 600000, about a minute)
#   FUZZ_SEED     its seed (default 1)
#   FUZZ_SECONDS  a session of this many seconds with a random seed instead
#   FUZZ_JOBS     parallel fuzzing processes for a timed session (default 1)
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/lib.sh"
cd "$CI_ROOT"

ci_install clang libclang-rt-14-dev

seconds="${FUZZ_SECONDS:-}"
jobs="${FUZZ_JOBS:-1}"

cmake --preset fuzz
cmake --build --preset fuzz --target planefit_fuzzer

root="$(pwd)"
out="$root/build/fuzz/session"
findings="$root/build/fuzz/findings"
rm -rf "$out" "$findings"
mkdir -p "$out" "$findings"
# The first directory collects what the session adds; the committed seeds
# are only read.  With several jobs libFuzzer writes fuzz-N.log into the
# working directory, hence the cd.
args=(-print_final_stats=1 -artifact_prefix="$findings/" "$out" "$root/fuzz/corpus")
if [ -n "$seconds" ]; then
    args=(-max_total_time="$seconds" "${args[@]}")
    if [ "$jobs" -gt 1 ]; then
        args=(-jobs="$jobs" -workers="$jobs" "${args[@]}")
    fi
    session="${seconds}s"
else
    args=(-seed="${FUZZ_SEED:-1}" -runs="${FUZZ_RUNS:-600000}" "${args[@]}")
    session="${FUZZ_RUNS:-600000} inputs from seed ${FUZZ_SEED:-1}"
fi
status=0
(cd build/fuzz && ./fuzz/planefit_fuzzer "${args[@]}") || status=$?
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "fuzzing found a problem (status $status); inputs in $findings:" >&2
    ls -l "$findings" >&2
    exit 1
fi
echo "fuzzing: no findings in $session, $(ls "$out" | wc -l) new corpus entries"
