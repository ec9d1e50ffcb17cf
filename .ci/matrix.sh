#!/usr/bin/env bash
# Build matrix: the same bits from every compiler, optimisation level and
# architecture.  Every configuration builds the library, the known-answer
# checker and the unit tests, runs them (under qemu-user for the foreign
# architectures), and scans the built library's disassembly for fused
# multiply-add instructions.  The batch library (libplanefit_batch) is built,
# checked against the same known answers and scanned beside it.  The x86 instruction-set rows build the library
# and the checkers with every compiler version Debian offers at every -march
# level that matters for fused instructions, scan them, and run the known
# answers and the floating-point-environment check wherever this processor can
# execute what the flags enable.  The tables are printed and written under
# build/matrix/ (determinism.md, isa-grid.md); docs/determinism.md quotes a
# named run.
#
#   bash .ci/matrix.sh            # every configuration
#   PLANEFIT_MATRIX_ONLY="gcc-O2 aarch64" bash .ci/matrix.sh   # a subset
#
# Build trees go to build/matrix/<configuration> (PLANEFIT_MATRIX_DIR).
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=${PLANEFIT_MATRIX_DIR:-$ROOT/build/matrix}
JOBS=$(nproc)
VECTORS=$ROOT/tests/vectors/known_answers.txt
GTEST_SOURCES=/usr/src/googletest
DOC=$OUT/determinism.md
GRID=$OUT/isa-grid.md

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends \
        cmake ninja-build g++ clang binutils libgtest-dev googletest liblapack-dev \
        g++-11 clang-13 clang-15 clang-16 \
        g++-i686-linux-gnu g++-aarch64-linux-gnu g++-powerpc64le-linux-gnu \
        g++-s390x-linux-gnu g++-riscv64-linux-gnu qemu-user >/dev/null ||
        { echo "matrix: package installation failed" >&2; exit 1; }
fi

CASES=$(grep -c '^case ' "$VECTORS")
START=$(date +%s)
FAILED=()
ROWS=()
mkdir -p "$OUT"

# Fused multiply-add mnemonics of each target, matched against the whole
# mnemonic field of objdump's output.
fma_regex() {
    case $1 in
        x86) echo '^(vfmadd|vfmsub|vfnmadd|vfnmsub|vfmaddsub|vfmsubadd)' ;;
        aarch64) echo '^(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)' ;;
        ppc64le) echo '^(fmadd|fmsub|fnmadd|fnmsub|xsmadd|xsmsub|xsnmadd|xsnmsub|xvmadd|xvmsub|xvnmadd|xvnmsub)' ;;
        s390x) echo '^(madbr|msdbr|madb|msdb|maebr|msebr|maeb|mseb|[vw]fn?m[as](db|sb|xb)?)$' ;;
        riscv64) echo '^f(n)?m(add|sub)\.[sdhq]$' ;;
    esac
}

# count_fma <objdump> <arch> <library>: prints the number of fused instructions.
count_fma() {
    "$1" -d --no-show-raw-insn "$3" | awk -F'\t' 'NF >= 2 { split($2, m, " "); print m[1] }' |
        grep -cE "$(fma_regex "$2")"
}

version_of() {
    case $1 in
        *clang*) echo "$1 $("$1" -dumpversion)" ;;
        *) echo "$1 $("$1" -dumpfullversion)" ;;
    esac
}

selected() {
    [ -z "${PLANEFIT_MATRIX_ONLY:-}" ] && return 0
    for n in $PLANEFIT_MATRIX_ONLY; do [ "$n" = "$1" ] && return 0; done
    return 1
}

# The helpers below set the calling row's own variables (tests, vectors,
# status), which bash's dynamic scoping lets them see.

# read_ctest <log>: "passed/total" into tests; a failure or no summary into status.
read_ctest() {
    local summary nfail ntotal
    summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
    if [ -z "$summary" ]; then
        status="ctest failed"
        tail -20 "$1"
        return
    fi
    nfail=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    ntotal=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
    tests="$((ntotal - nfail))/$ntotal"
    [ "$nfail" = 0 ] || { status="tests failed"; grep -E '^\s*[0-9]+ - ' "$1"; }
}

# read_vectors <build dir>: the shared library's "matched N/M" into vectors.
read_vectors() {
    local matched
    matched=$(grep -ho 'vectors matched [0-9]*/[0-9]* (shared library)' "$1/Testing/Temporary/LastTest.log" \
        2>/dev/null | tail -1)
    if [ -z "$matched" ]; then
        status="vectors not run"
        return
    fi
    vectors=$(sed -E 's/vectors matched ([0-9]+\/[0-9]+).*/\1/' <<<"$matched")
    [ "$vectors" = "$CASES/$CASES" ] || status="vectors differ"
}

# read_batch_vectors <build dir>: the batch library's "matched N/M", the
# known answers regrouped into batches, appended to vectors.
read_batch_vectors() {
    local matched
    matched=$(grep -ho 'vectors matched [0-9]*/[0-9]* (batch library' "$1/Testing/Temporary/LastTest.log" \
        2>/dev/null | tail -1)
    if [ -z "$matched" ]; then
        status="batch vectors not run"
        vectors+=", batch not run"
        return
    fi
    matched=$(sed -E 's/vectors matched ([0-9]+\/[0-9]+).*/\1/' <<<"$matched")
    vectors+=", batch $matched"
    [ "$matched" = "$CASES/$CASES" ] || status="batch vectors differ"
}

# scan_libraries <objdump> <arch> <library>...: every library's fused
# instructions into fma (and status).
scan_libraries() {
    local objdump=$1 arch=$2 lib hits total=0
    shift 2
    for lib in "$@"; do
        if [ ! -f "$lib" ]; then
            status="no $(basename "$lib")"
            return
        fi
        hits=$(count_fma "$objdump" "$arch" "$lib")
        total=$((total + hits))
    done
    if [ "$total" = 0 ]; then fma="clean"; else fma="$total fused"; status="fused instructions"; fi
}

# add_row <name> <cxx> <flags> <start time>: the table row of the finished configuration.
add_row() {
    local secs=$(($(date +%s) - $4))
    [ "$status" = ok ] || FAILED+=("$1: $status")
    local row="| $1 | $(version_of "$2") | \`$3\` | $vectors | $fma | $tests | ${secs} s |"
    ROWS+=("$row")
    echo "$row"
}

# run_config <name> <arch> <cxx> <objdump> <flags> <source-dir> <library-subdir> [cmake args...]
run_config() {
    local name=$1 arch=$2 cxx=$3 objdump=$4 flags=$5 src=$6 libdir=$7
    shift 7
    selected "$name" || return 0
    local dir=$OUT/$name t0 status=ok vectors="not run" fma="not scanned" tests="not run"
    t0=$(date +%s)
    echo "=== $name: $(version_of "$cxx") [$flags]"
    rm -rf "$dir"
    if ! cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None \
            "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
            -DPLANEFIT_BUILD_EXAMPLES=OFF "$@" >"$OUT/$name.configure.log" 2>&1; then
        status="configure failed"
        tail -20 "$OUT/$name.configure.log"
    elif ! cmake --build "$dir" -j "$JOBS" >"$OUT/$name.build.log" 2>&1; then
        status="build failed"
        tail -30 "$OUT/$name.build.log"
    else
        ctest --test-dir "$dir" -j "$JOBS" --timeout 900 --output-on-failure >"$OUT/$name.test.log" 2>&1
        read_ctest "$OUT/$name.test.log"
        read_vectors "$dir"
        local libs=("$dir/$libdir/libplanefit.so")
        # The library's own tree builds the batch library and its checks; a
        # host project (consumer_flags) builds the single call's checker only.
        if [ "$src" = "$ROOT" ]; then
            read_batch_vectors "$dir"
            libs+=("$dir/$libdir/libplanefit_batch.so")
        fi
        scan_libraries "$objdump" "$arch" "${libs[@]}"
    fi
    add_row "$name" "$cxx" "$flags" "$t0"
}

CROSS=(-DPLANEFIT_GTEST_SOURCE_DIR=$GTEST_SOURCES)
toolchain() { echo "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/$1.cmake"; }

for cc in gcc clang; do
    if [ $cc = gcc ]; then cxx=g++ c=gcc; else cxx=clang++ c=clang; fi
    for opt in "-O0" "-O2" "-O3" "-O3 -march=native"; do
        name="$cc$(tr -d ' ' <<<"$opt" | sed 's/-march=/-/')"
        run_config "$name" x86 "$cxx" objdump "$opt" "$ROOT" . \
            "-DCMAKE_C_COMPILER=$c" "-DCMAKE_CXX_COMPILER=$cxx"
    done
done

# The library as a subproject of a host that compiles everything with
# aggressive flags of its own: its private options must win.
for cxx in g++ clang++; do
    c=${cxx%++}; [ "$c" = g ] && c=gcc
    run_config "consumer-$c" x86 "$cxx" objdump "-O3 -march=native -ffp-contract=fast" \
        "$ROOT/tests/vectors/consumer_flags" planefit "-DCMAKE_C_COMPILER=$c" "-DCMAKE_CXX_COMPILER=$cxx"
done

# 32-bit x86 runs natively.  The unit tests that include the solver's headers
# meet the library's FLT_EVAL_METHOD guard, so the whole build uses SSE2.
run_config i686 x86 i686-linux-gnu-g++ i686-linux-gnu-objdump "-O2 -msse2 -mfpmath=sse" "$ROOT" . \
    "$(toolchain i686-linux-gnu)" "${CROSS[@]}"
for t in aarch64:aarch64 powerpc64le:ppc64le s390x:s390x riscv64:riscv64; do
    triple=${t%%:*}-linux-gnu arch=${t##*:}
    run_config "$arch" "$arch" "$triple-g++" "$triple-objdump" "-O2" "$ROOT" . \
        "$(toolchain "$triple")" "${CROSS[@]}"
done

# x86 instruction-set rows: every compiler version at every -march level that
# brings fused instructions (FMA3, FMA4, AVX-512), and some that do not.  Each
# builds the library and the checkers, scans the library, and runs the known
# answers and the environment check where this processor can execute what the
# flags enable (every ISA macro they define is also defined by -march=native);
# elsewhere the row is build and scan only.  The build and the scan decide the
# row's status, never the processor it ran on.
ISA_COMPILERS=(g++-11 g++-12 clang++-13 clang++-14 clang++-15 clang++-16)
ISA_FLAGS=("-O3 -march=x86-64-v2" "-O3 -march=x86-64-v3" "-O3 -march=x86-64-v4" "-O2 -march=x86-64-v4"
           "-O3 -mavx512vl" "-O3 -mfma4" "-O3 -march=bdver4" "-O3 -march=haswell"
           "-O3 -march=skylake-avx512" "-O3 -march=icelake-server" "-O3 -march=sapphirerapids"
           "-O3 -march=znver3" "-O3 -march=native")
ISA_TARGETS=(planefit planefit_check_vectors planefit_check_environment planefit_check_fast_math_host
             planefit_batch planefit_check_batch_vectors planefit_check_batch_environment
             planefit_check_batch_fast_math_host)
GRID_ROWS=()

isa_macros() {
    # shellcheck disable=SC2086
    "$1" $2 -dM -E -x c++ /dev/null | awk '$1 == "#define" && $2 ~ /^__[A-Z0-9_]+__$/ { print $2 }' | sort -u
}

# runnable_here <cxx> <flags>: what the flags enable, this processor has.
runnable_here() {
    ! comm -23 <(isa_macros "$1" "$2") <(isa_macros "$1" "-O2 -march=native") | grep -q .
}

c_compiler_of() {
    case $1 in
        g++-*) echo "gcc-${1#g++-}" ;;
        clang++-*) echo "clang-${1#clang++-}" ;;
    esac
}

isa_name() {
    local short word flags=()
    case $1 in
        g++-*) short=gcc${1#g++-} ;;
        clang++-*) short=clang${1#clang++-} ;;
    esac
    for word in $2; do
        word=${word#-}
        flags+=("${word#march=}")
    done
    (IFS=-; echo "$short-${flags[*]}")
}

# run_isa <cxx> <flags>: one row; prints its grid cell into ISA_CELL.
run_isa() {
    local cxx=$1 flags=$2 name dir t0 status=ok vectors="not run" fma="not scanned" tests="not run"
    name=$(isa_name "$cxx" "$flags")
    ISA_CELL="-"
    selected "$name" || selected isa || return 0
    command -v "$cxx" >/dev/null || { FAILED+=("$name: $cxx not installed"); ISA_CELL="missing"; return; }
    dir=$OUT/isa-$cxx
    t0=$(date +%s)
    echo "=== $name: $(version_of "$cxx") [$flags]"
    if ! cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None \
            "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
            "-DCMAKE_C_COMPILER=$(c_compiler_of "$cxx")" "-DCMAKE_CXX_COMPILER=$cxx" \
            -DPLANEFIT_BUILD_EXAMPLES=OFF >"$OUT/$name.configure.log" 2>&1; then
        status="configure failed"
        tail -20 "$OUT/$name.configure.log"
    elif ! cmake --build "$dir" -j "$JOBS" --target "${ISA_TARGETS[@]}" >"$OUT/$name.build.log" 2>&1; then
        status="build failed"
        tail -30 "$OUT/$name.build.log"
    else
        scan_libraries objdump x86 "$dir/libplanefit.so" "$dir/libplanefit_batch.so"
        if runnable_here "$cxx" "$flags"; then
            ctest --test-dir "$dir" -R '^(vectors[.]known_answers|batch[.]known_answers|environment[.].*)$' \
                --output-on-failure >"$OUT/$name.test.log" 2>&1
            read_ctest "$OUT/$name.test.log"
            read_vectors "$dir"
            read_batch_vectors "$dir"
        else
            tests="not run: CPU lacks it"
        fi
    fi
    add_row "$name" "$cxx" "$flags" "$t0"
    if [ "$status" != ok ]; then ISA_CELL="**$status**"
    elif [ "$vectors" = "not run" ]; then ISA_CELL="clean, built only"
    else ISA_CELL="clean, $vectors + env"
    fi
}

for cxx in "${ISA_COMPILERS[@]}"; do
    line="| $(version_of "$cxx") |"
    for flags in "${ISA_FLAGS[@]}"; do
        run_isa "$cxx" "$flags"
        line+=" $ISA_CELL |"
    done
    GRID_ROWS+=("$line")
done

# The scan must be able to fail: the same sources built without the pinned
# options, with contraction forced on, have to show fused instructions.
SELFTEST=()
selftest() {
    local label=$1 cxx=$2 objdump=$3 arch=$4 flags=$5 lib=$OUT/unpinned-$1/libplanefit.so hits
    selected "$label" || return 0
    mkdir -p "$(dirname "$lib")"
    # shellcheck disable=SC2086
    if ! "$cxx" -std=c++17 $flags -fPIC -shared -I"$ROOT/include" -I"$ROOT/src" "$ROOT"/src/*.cpp -o "$lib"; then
        FAILED+=("scan self-test $label: build failed")
        return
    fi
    hits=$(count_fma "$objdump" "$arch" "$lib")
    local line="$label, \`$cxx $flags\` without the pinned options: $hits fused instructions found"
    echo "scan self-test: $line"
    SELFTEST+=("- $line")
    [ "$hits" -gt 0 ] || FAILED+=("scan self-test $label: the scan found nothing in an unpinned build")
}
for t in aarch64:aarch64 powerpc64le:ppc64le s390x:s390x riscv64:riscv64; do
    triple=${t%%:*}-linux-gnu arch=${t##*:}
    selftest "$arch" "$triple-g++" "$triple-objdump" "$arch" "-O2 -ffp-contract=fast"
done
# On x86 the guard in pinned_arithmetic.h refuses such builds; -U takes its
# macros away so that the unpinned build compiles.  The second line is the
# pin as it was before -mno-fma4 -mno-avx512f: contraction off and -mno-fma,
# which g++ 12 at -O3 still lets form vfmaddsub with AVX-512VL.
X86_UNGUARD="-U__FMA__ -U__FMA4__ -U__AVX512F__"
selftest x86-64 g++ objdump x86 "-O3 -march=x86-64-v3 -ffp-contract=fast $X86_UNGUARD"
selftest x86-64-fma4 g++ objdump x86 "-O3 -mfma4 -ffp-contract=fast $X86_UNGUARD"
selftest x86-64-v4 g++ objdump x86 "-O3 -march=x86-64-v4 -ffp-contract=fast $X86_UNGUARD"
if selected x86-64-old-pin; then
    lib=$OUT/unpinned-old-pin/libplanefit.so
    mkdir -p "$(dirname "$lib")"
    # shellcheck disable=SC2086
    g++ -std=c++17 -O3 -march=x86-64-v4 -ffp-contract=off -fno-fast-math -fno-math-errno -mno-fma \
        $X86_UNGUARD -fPIC -shared -I"$ROOT/include" -I"$ROOT/src" "$ROOT"/src/*.cpp -o "$lib" &&
        SELFTEST+=("- x86-64, the former pin (\`g++ -O3 -march=x86-64-v4 -ffp-contract=off -mno-fma\`): $(count_fma objdump x86 "$lib") fused instructions (informational)")
fi

WALL=$(($(date +%s) - START))
echo
echo "| configuration | compiler | flags | vectors matched | FMA scan | tests passed | time |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${ROWS[@]}"
echo "matrix wall time: ${WALL} s on $JOBS cores"

# The run's tables, for docs/determinism.md and the README to quote.
machine() {
    local cpu
    cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
    echo "${cpu:-$(uname -m)}, $JOBS cores, $(grep -o -w -E 'fma|fma4|avx2|avx512f|avx512vl' /proc/cpuinfo | sort -u | paste -sd' ')"
}
commit=$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)
{
    echo "Run of $(date -u +%Y-%m-%d), commit $commit, on $(machine)."
    echo
    echo "| configuration | compiler | flags | vectors matched | FMA scan | tests passed | time |"
    echo "|---|---|---|---|---|---|---|"
    printf '%s\n' "${ROWS[@]}"
    echo
    echo "The scan finds what it looks for (same sources, pinned options left out):"
    echo
    printf '%s\n' "${SELFTEST[@]}"
    echo
    echo "Whole matrix: ${WALL} s wall time on $JOBS cores."
} >"$DOC"
if [ ${#GRID_ROWS[@]} -gt 0 ]; then
    {
        echo "x86 instruction-set rows, run of $(date -u +%Y-%m-%d), commit $commit, on $(machine)."
        echo
        printf '| compiler |'; printf ' `%s` |' "${ISA_FLAGS[@]}"; echo
        printf '|---|'; printf -- '---|%.0s' "${ISA_FLAGS[@]}"; echo
        printf '%s\n' "${GRID_ROWS[@]}"
    } >"$GRID"
fi
echo "wrote $DOC${GRID_ROWS[*]:+ and $GRID}"

if [ ${#FAILED[@]} -gt 0 ]; then
    echo "matrix FAILED:"
    printf '  %s\n' "${FAILED[@]}"
    exit 1
fi
echo "matrix passed: every configuration gives the same bits"
