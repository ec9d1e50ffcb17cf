# Shell helpers of the CI stages, sourced by each .ci/*.sh (not run).
#
# A stage that builds rows (matrix.sh, platforms.sh) opens each row with
# row_begin, configures, builds and tests it through CMake and CTest with the
# row_* helpers, and closes it with row_end, which writes the row's table line
# and failures under $CI_OUT/rows/.  Rows are queued with ci_queue; ci_rows
# runs them side by side, as many as $CI_SLOTS, each building with $ROW_JOBS
# jobs, and collects their table lines, in the order of queueing, and their
# failures.
#
#   CI_ROOT   the source tree            CI_OUT    the stage's build folder
#   CI_JOBS   jobs in all: PLANEFIT_CI_JOBS, else the number of processors
#   CI_ONLY   row names to run (empty: all); a stage sets it from its variable
# shellcheck shell=bash disable=SC2034  # the variables are the stages' to use

CI_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CI_JOBS=${PLANEFIT_CI_JOBS:-$(nproc)}
CI_ONLY=${CI_ONLY:-}
CI_VECTORS=$CI_ROOT/tests/vectors/known_answers.txt
CI_CASES=$(grep -c '^case ' "$CI_VECTORS")
CI_GTEST_SOURCES=/usr/src/googletest
CI_TABLE_HEAD="| configuration | compiler | flags | vectors matched | FMA scan | tests passed | time |
|---|---|---|---|---|---|---|"

# ci_install <package>...: Debian packages, when running as root on Debian.
ci_install() {
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
            --no-install-recommends "$@" >/dev/null || { echo "package installation failed: $*" >&2; exit 1; }
    fi
}

# ci_selected <name>...: whether CI_ONLY asks for any of these rows.
ci_selected() {
    [ -z "$CI_ONLY" ] && return 0
    local want name
    for want in $CI_ONLY; do
        for name in "$@"; do [ "$want" = "$name" ] && return 0; done
    done
    return 1
}

ci_version_of() {
    case $1 in
        *" "*) echo "$1" ;;
        emcc | em++) echo "$1 $("$1" -dumpversion 2>/dev/null)" ;;
        *clang*) echo "$1 $("$1" -dumpversion)" ;;
        *) echo "$1 $("$1" -dumpfullversion)" ;;
    esac
}

ci_toolchain() { echo "-DCMAKE_TOOLCHAIN_FILE=$CI_ROOT/cmake/toolchains/$1.cmake"; }

ci_machine() {
    local cpu
    cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
    echo "${cpu:-$(uname -m)}, $(nproc) cores, $(grep -o -w -E 'fma|fma4|avx2|avx512f|avx512vl' /proc/cpuinfo | sort -u | paste -sd' ')"
}

# Processor time, in seconds, of the main shell's finished children and theirs
# (cutime + cstime of /proc/<pid>/stat; $$ is the main shell in a subshell too).
ci_children_cpu_seconds() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%d\n", ($14 + $15) / hz }' "/proc/$$/stat"
}

ci_commit() { git -C "$CI_ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown; }

# --- Rows side by side ---------------------------------------------------------

# Slots for rows side by side: one for every four processors, at least one.
CI_SLOTS=$(((CI_JOBS + 3) / 4))
ROW_JOBS=$(((CI_JOBS + CI_SLOTS - 1) / CI_SLOTS))
CI_ORDER=()

# ci_queue [--long] <name> <command...>: a job of one or more rows, each
# run in the background with its output in $CI_OUT/<name>.out, shown when it
# ends.  ci_rows starts the --long ones first, then the others in order.
CI_QUEUE_LONG=() CI_QUEUE=()
ci_queue() {
    local long=no
    [ "$1" = --long ] && { long=yes; shift; }
    CI_ORDER+=("$1")
    if [ $long = yes ]; then CI_QUEUE_LONG+=("$(printf '%q ' "$@")"); else CI_QUEUE+=("$(printf '%q ' "$@")"); fi
}

ci_spawn() {  # <name> <command...>
    local name=$1
    shift
    while [ "$(jobs -rp | wc -l)" -ge "$CI_SLOTS" ]; do wait -n || true; done
    ( "$@" >"$CI_OUT/$name.out" 2>&1; echo "--- $name done"; cat "$CI_OUT/$name.out" ) &
}

# ci_rows: runs the queue and waits for it; FAILED and ROWS then hold the
# failures and the table lines, in the order of queueing.
ci_rows() {
    local job name f
    mkdir -p "$CI_OUT/rows"
    for job in "${CI_QUEUE_LONG[@]}" "${CI_QUEUE[@]}"; do
        eval "ci_spawn $job"
    done
    wait
    FAILED=() ROWS=()
    for name in "${CI_ORDER[@]}"; do
        local results=0
        for f in "$CI_OUT/rows/$name".*.row; do
            [ -f "$f" ] && { ROWS+=("$(cat "$f")"); results=1; }
        done
        for f in "$CI_OUT/rows/$name".*.fail; do
            [ -f "$f" ] && { mapfile -t -O "${#FAILED[@]}" FAILED <"$f"; results=1; }
        done
        # A job that stopped before its first row_end still fails the stage.
        [ $results = 1 ] || FAILED+=("$name: ended without a row (see $CI_OUT/$name.out)")
    done
}

# ci_report <title> <start time>: prints the table and the wall time (also
# in CI_WALL); ci_failures <title> then lists the failures and fails if any.
ci_report() {
    local title=$1 wall=$(($(date +%s) - $2))
    echo
    echo "$CI_TABLE_HEAD"
    printf '%s\n' "${ROWS[@]}"
    echo "$title wall time: ${wall} s, $CI_SLOTS rows at a time with $ROW_JOBS jobs each"
    CI_WALL=$wall
}

ci_failures() {
    if [ ${#FAILED[@]} -gt 0 ]; then
        echo "$1 FAILED:"
        printf '  %s\n' "${FAILED[@]}"
        return 1
    fi
}

# --- One row -------------------------------------------------------------------

# row_begin <name> <compiler> <flags> [<group>]: rows of one spawned group
# keep the group's name for their files, numbered in order.
ROW_SEQ=0
row_begin() {
    ROW=$1 ROW_CXX=$2 ROW_FLAGS=$3 ROW_GROUP=${4:-$1} ROW_T0=$(date +%s)
    ROW_SEQ=$((ROW_SEQ + 1))
    ROW_STATUS=ok ROW_CHECKS=0 ROW_PASSED=0 ROW_SKIPPED=0 ROW_VECTORS="not run" ROW_FMA="not scanned"
    ROW_LOG=$CI_OUT/$ROW.log
    : >"$ROW_LOG"
    mkdir -p "$CI_OUT/rows"
    rm -f "$CI_OUT/rows/$ROW_GROUP.$(printf %03d $ROW_SEQ)".*
    echo "=== $ROW: $ROW_CXX [$ROW_FLAGS]"
}

row_fail() {  # <what>
    [ "$ROW_STATUS" = ok ] && ROW_STATUS=$1
    echo "$ROW: $1" >>"$CI_OUT/rows/$ROW_GROUP.$(printf %03d $ROW_SEQ).fail"
    echo "  FAILED: $1"
}

# row_check <description> <command...>: one check of the row, logged.
row_check() {
    local what=$1
    shift
    ROW_CHECKS=$((ROW_CHECKS + 1))
    echo "--- $what: $*" >>"$ROW_LOG"
    if "$@" >>"$ROW_LOG" 2>&1; then
        ROW_PASSED=$((ROW_PASSED + 1))
        echo "  ok: $what"
        return 0
    fi
    row_fail "$what"
    tail -15 "$ROW_LOG"
    return 1
}

# row_cmake <dir> <source dir> <cmake args...>: a fresh configure (or, with
# ROW_KEEP_TREE=1, one over the tree's cache) and a build of everything, or
# of the targets after --target.
row_cmake() {
    local dir=$1 src=$2 targets=()
    shift 2
    local args=()
    while [ $# -gt 0 ]; do
        if [ "$1" = --target ]; then shift; targets=("$@"); break; fi
        args+=("$1")
        shift
    done
    [ "${ROW_KEEP_TREE:-0}" = 1 ] || rm -rf "$dir"
    row_check "configure" cmake -S "$src" -B "$dir" -G Ninja "${args[@]}" &&
        row_check "build${targets[*]:+ ${targets[*]}}" cmake --build "$dir" -j "$ROW_JOBS" ${targets[@]:+--target "${targets[@]}"}
}

# row_ctest <dir> [<ctest args>...]: runs the tree's tests (all, or those the
# arguments select); each test counts as a check of the row.  The results
# are read from CTest's JUnit report, never from what the tests print:
#   ROW_VECTORS  <cases>/<cases> when every known-answer test passed
#   ROW_FMA      clean when the fused-instruction scan and its probe passed
row_ctest() {
    local dir=$1 report=$1/ctest-junit.xml results passed skipped total failed known=0 known_ok=0
    shift
    rm -f "$report"
    ctest --test-dir "$dir" -j "$ROW_JOBS" --timeout 900 --no-tests=error --output-on-failure \
        --output-junit "$report" "$@" >>"$ROW_LOG" 2>&1
    if [ ! -f "$report" ]; then
        row_fail "ctest ran nothing"
        tail -20 "$ROW_LOG"
        return 1
    fi
    # One line a test: its status (run, fail, notrun, disabled) and name.
    results=$(python3 -c '
import sys, xml.etree.ElementTree as T
for case in T.parse(sys.argv[1]).getroot().iter("testcase"):
    print(case.get("status"), case.get("name"))' "$report")
    # A skipped test (notrun: it found what it needs missing, and said so)
    # counts as passed, as CTest counts it; a disabled one never is.
    total=$(grep -c . <<<"$results")
    passed=$(grep -cE '^(run|notrun) ' <<<"$results")
    skipped=$(grep -c '^notrun ' <<<"$results")
    ROW_CHECKS=$((ROW_CHECKS + total)) ROW_PASSED=$((ROW_PASSED + passed)) ROW_SKIPPED=$((ROW_SKIPPED + skipped))
    failed=$(grep -vE '^(run|notrun) ' <<<"$results" | cut -d' ' -f2 | paste -sd' ')
    [ -z "$failed" ] || { row_fail "tests failed: $failed"; tail -40 "$ROW_LOG"; }
    local status name
    while read -r status name; do
        case $name in
            *known_answers*)
                known=$((known + 1))
                [ "$status" = run ] && known_ok=$((known_ok + 1)) ;;
        esac
    done <<<"$results"
    if [ "$known" -gt 0 ]; then
        if [ "$known" = "$known_ok" ]; then
            ROW_VECTORS="$CI_CASES/$CI_CASES ($known run$([ "$known" = 1 ] || echo s))"
        else
            ROW_VECTORS="$((known - known_ok)) of $known runs differ"
        fi
    fi
    if grep -q ' [a-z]*[.]no_fused_instructions$' <<<"$results"; then
        if ! grep -v '^run ' <<<"$results" | grep -qE '[.](no_fused_instructions|scan_sees_fused)$'; then
            ROW_FMA="clean, probe seen"
        else
            ROW_FMA="**failed**"
        fi
    fi
}

# row_host_checks <dir> <c compiler> <c++ compiler> <flags> [<archive>] -- <library>...:
# the libraries of a build that has no tests of its own scanned through
# tests/checks/host, and the archive, when given, linked into its checker.
row_host_checks() {
    local dir=$1 cc=$2 cxx=$3 flags=$4 archive="" libs
    shift 4
    [ "$1" != -- ] && { archive=$1; shift; }
    shift
    libs=$(IFS=';'; echo "$*")
    [ -n "$libs" ] || { row_fail "no library found to scan"; return 1; }
    row_cmake "$dir" "$CI_ROOT/tests/checks/host" -DCMAKE_BUILD_TYPE=None "-DCMAKE_C_COMPILER=$cc" \
        "-DCMAKE_CXX_COMPILER=$cxx" "-DCMAKE_CXX_FLAGS=$flags" "-DPLANEFIT_ARCHIVE=$archive" \
        "-DPLANEFIT_SCAN=$libs" && row_ctest "$dir"
}

# row_subproject <name> <c> <c++> <flags>: a row of tests/vectors/consumer_flags,
# a host project that embeds the library and compiles everything, the
# library included, with its flags.  The host's tree has no tests of the
# library, so tests/checks/host scans the libraries found in it.
row_subproject() {
    local name=$1 cc=$2 cxx=$3 flags=$4 dir=$CI_OUT/$1 libs
    row_begin "$name" "$cxx" "$flags"
    if row_cmake "$dir" "$CI_ROOT/tests/vectors/consumer_flags" -DCMAKE_BUILD_TYPE=None \
            "-DCMAKE_C_COMPILER=$cc" "-DCMAKE_CXX_COMPILER=$cxx" "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" &&
        row_ctest "$dir"; then
        mapfile -t libs < <(ci_built_libraries "$dir/planefit")
        row_host_checks "$dir/host-checks" "$cc" "$cxx" "$flags" -- "${libs[@]}"
    fi
    row_end
}

# ci_built_libraries <dir>: the libraries a build left in its tree, by name.
ci_built_libraries() {
    find "$1" -type f \( -name 'libplanefit*.so*' -o -name 'libplanefit*.dll' -o -name 'libplanefit*.a' \
        -o -name 'planefit*.wasm' \) ! -name '*.dll.a' | sort
}

# row_end: the row's table line.
row_end() {
    local line
    line="| $ROW | $(ci_version_of "$ROW_CXX") | \`$ROW_FLAGS\` | $ROW_VECTORS | $ROW_FMA | $ROW_PASSED/$ROW_CHECKS$([ "$ROW_SKIPPED" = 0 ] || echo " ($ROW_SKIPPED skipped)") | $(($(date +%s) - ROW_T0)) s |"
    echo "$line" >"$CI_OUT/rows/$ROW_GROUP.$(printf %03d $ROW_SEQ).row"
    echo "$line"
}
