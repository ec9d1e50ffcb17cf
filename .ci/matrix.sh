#!/usr/bin/env bash
# Build matrix: the same bits from every compiler, optimisation level and
# architecture.  Every configuration is configured and built by CMake and
# tested by CTest (under qemu-user for the foreign architectures): the unit
# tests, the known answers of both libraries, and tests/checks, which scans
# every library of the build for fused multiply-add instructions with the
# target's own mnemonics after proving on a probe object that the scan finds
# them.  The x86 instruction-set rows build the libraries and the checkers
# with every compiler version Debian offers at every -march level that
# matters for fused instructions, scan them, and run the known answers and
# the floating-point-environment check wherever this processor can execute
# what the flags enable.  The tables are printed and written under
# build/matrix/ (determinism.md, isa-grid.md); docs/determinism.md quotes a
# named run.
#
#   bash .ci/matrix.sh            # every configuration
#   PLANEFIT_MATRIX_ONLY="gcc-O2 aarch64" bash .ci/matrix.sh   # a subset ("isa": the grid)
#
# Build trees go to build/matrix/<configuration> (PLANEFIT_MATRIX_DIR).
set -uo pipefail
CI_ONLY=${PLANEFIT_MATRIX_ONLY:-}
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/lib.sh"
cd "$CI_ROOT" || exit 1
CI_OUT=${PLANEFIT_MATRIX_DIR:-$CI_ROOT/build/matrix}
DOC=$CI_OUT/determinism.md
GRID=$CI_OUT/isa-grid.md

ci_install cmake ninja-build g++ clang binutils libgtest-dev googletest liblapack-dev python3 \
    g++-11 clang-13 clang-15 clang-16 \
    g++-i686-linux-gnu g++-aarch64-linux-gnu g++-powerpc64le-linux-gnu \
    g++-s390x-linux-gnu g++-riscv64-linux-gnu qemu-user

START=$(date +%s)
mkdir -p "$CI_OUT"
rm -rf "$CI_OUT/rows"
CROSS=("-DPLANEFIT_GTEST_SOURCE_DIR=$CI_GTEST_SOURCES")

# full_row <name> <c> <c++> <flags> [cmake args...]: the whole tree, every test.
full_row() {
    local name=$1 cc=$2 cxx=$3 flags=$4
    shift 4
    row_begin "$name" "$cxx" "$flags"
    row_cmake "$CI_OUT/$name" "$CI_ROOT" -DCMAKE_BUILD_TYPE=None "-DCMAKE_C_COMPILER=$cc" "-DCMAKE_CXX_COMPILER=$cxx" \
        "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" -DPLANEFIT_BUILD_EXAMPLES=OFF "$@" &&
        row_ctest "$CI_OUT/$name"
    row_end
}

# The library as a subproject of a host that compiles everything with
# aggressive flags of its own: its private options must win (row_subproject).
for cc in gcc clang; do
    if [ $cc = gcc ]; then cxx=g++; else cxx=clang++; fi
    for opt in "-O0" "-O2" "-O3" "-O3 -march=native"; do
        name="$cc$(tr -d ' ' <<<"$opt" | sed 's/-march=/-/')"
        ci_selected "$name" && ci_queue "$name" full_row "$name" "$cc" "$cxx" "$opt"
    done
    ci_selected "consumer-$cc" && ci_queue "consumer-$cc" row_subproject "consumer-$cc" "$cc" "$cxx" \
        "-O3 -march=native -ffp-contract=fast"
done

# 32-bit x86 runs natively.  The unit tests that include the solver's headers
# meet the library's FLT_EVAL_METHOD guard, so the whole build uses SSE2.
ci_selected i686 && ci_queue --long i686 full_row i686 i686-linux-gnu-gcc i686-linux-gnu-g++ "-O2 -msse2 -mfpmath=sse" \
    "$(ci_toolchain i686-linux-gnu)" "${CROSS[@]}"
for t in aarch64:aarch64 powerpc64le:ppc64le s390x:s390x riscv64:riscv64; do
    triple=${t%%:*}-linux-gnu arch=${t##*:}
    ci_selected "$arch" && ci_queue --long "$arch" full_row "$arch" "$triple-gcc" "$triple-g++" "-O2" \
        "$(ci_toolchain "$triple")" "${CROSS[@]}"
done

# x86 instruction-set rows: every compiler version at every -march level that
# brings fused instructions (FMA3, FMA4, AVX-512), and some that do not.  Each
# builds the libraries and the checkers, scans the libraries, and runs the
# known answers and the environment checks where this processor can execute
# what the flags enable (every ISA macro they define is also defined by
# -march=native); elsewhere the row is build and scan only.  The build and
# the scan decide the row's status, never the processor it ran on.  The rows
# of one compiler share a tree, one after the other.
ISA_COMPILERS=(g++-11 g++-12 clang++-13 clang++-14 clang++-15 clang++-16)
ISA_FLAGS=("-O3 -march=x86-64-v2" "-O3 -march=x86-64-v3" "-O3 -march=x86-64-v4" "-O2 -march=x86-64-v4"
           "-O3 -mavx512vl" "-O3 -mfma4" "-O3 -march=bdver4" "-O3 -march=haswell"
           "-O3 -march=skylake-avx512" "-O3 -march=icelake-server" "-O3 -march=sapphirerapids"
           "-O3 -march=znver3" "-O3 -march=native")
ISA_TARGETS=(planefit_checks planefit_check_vectors planefit_check_environment planefit_check_fast_math_host
             planefit_check_batch_vectors planefit_check_batch_environment planefit_check_batch_fast_math_host)
ISA_RUN='^(vectors[.]known_answers|batch[.]known_answers|environment[.].*|checks[.].*)$'
ISA_SCAN='^checks[.](no_fused_instructions|scan_sees_fused|fused_mnemonics)$'

isa_macros() {
    # shellcheck disable=SC2086
    "$1" $2 -dM -E -x c++ /dev/null | awk '$1 == "#define" && $2 ~ /^__[A-Z0-9_]+__$/ { print $2 }' | sort -u
}

# runnable_here <cxx> <flags>: what the flags enable, this processor has.
runnable_here() {
    ! comm -23 <(isa_macros "$1" "$2") <(isa_macros "$1" "-O2 -march=native") | grep -q .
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

# isa_rows <c++>: every flag set of one compiler, and its line of the grid.
isa_rows() {
    local cxx=$1 cc flags name cell line
    case $cxx in
        g++-*) cc=gcc-${cxx#g++-} ;;
        clang++-*) cc=clang-${cxx#clang++-} ;;
    esac
    line="| $(ci_version_of "$cxx") |"
    for flags in "${ISA_FLAGS[@]}"; do
        name=$(isa_name "$cxx" "$flags")
        if ! ci_selected "$name" isa; then line+=" - |"; continue; fi
        row_begin "$name" "$cxx" "$flags" "isa-$cxx"
        if ROW_KEEP_TREE=1 row_cmake "$CI_OUT/isa-$cxx" "$CI_ROOT" -DCMAKE_BUILD_TYPE=None \
                "-DCMAKE_C_COMPILER=$cc" "-DCMAKE_CXX_COMPILER=$cxx" "-DCMAKE_CXX_FLAGS=$flags" \
                "-DCMAKE_C_FLAGS=$flags" -DPLANEFIT_BUILD_EXAMPLES=OFF --target "${ISA_TARGETS[@]}"; then
            if runnable_here "$cxx" "$flags"; then
                row_ctest "$CI_OUT/isa-$cxx" -R "$ISA_RUN"
            else
                row_ctest "$CI_OUT/isa-$cxx" -R "$ISA_SCAN"
                ROW_VECTORS="not run: CPU lacks it"
            fi
        fi
        row_end
        if [ "$ROW_STATUS" != ok ]; then cell="**$ROW_STATUS**"
        elif [ "$ROW_VECTORS" = "not run: CPU lacks it" ]; then cell="clean, built only"
        else cell="clean, $ROW_VECTORS + env"
        fi
        line+=" $cell |"
    done
    echo "$line" >"$CI_OUT/rows/isa-$cxx.grid"
}

for cxx in "${ISA_COMPILERS[@]}"; do
    names=()
    for f in "${ISA_FLAGS[@]}"; do names+=("$(isa_name "$cxx" "$f")"); done
    ci_selected isa "${names[@]}" || continue
    if command -v "$cxx" >/dev/null; then
        ci_queue --long "isa-$cxx" isa_rows "$cxx"
    else
        mkdir -p "$CI_OUT/rows"
        echo "isa-$cxx: $cxx not installed" >"$CI_OUT/rows/isa-$cxx.000.fail"
        CI_ORDER+=("isa-$cxx")
    fi
done

ci_rows
ci_report matrix "$START"

# The run's tables, for docs/determinism.md and the README to quote.
{
    echo "Run of $(date -u +%Y-%m-%d), commit $(ci_commit), on $(ci_machine)."
    echo
    echo "$CI_TABLE_HEAD"
    printf '%s\n' "${ROWS[@]}"
    echo
    echo "Every row's scan is first run on a probe object compiled with contraction on and the"
    echo "target's fused instructions enabled; \"probe seen\" means it found them there."
    echo
    echo "Whole matrix: ${CI_WALL} s wall time on $CI_JOBS processors, $CI_SLOTS rows at a time."
} >"$DOC"
grids=("$CI_OUT"/rows/isa-*.grid)
if [ -f "${grids[0]}" ]; then
    {
        echo "x86 instruction-set rows, run of $(date -u +%Y-%m-%d), commit $(ci_commit), on $(ci_machine)."
        echo
        printf '| compiler |'; printf " \`%s\` |" "${ISA_FLAGS[@]}"; echo
        printf '|---|'; printf -- '---|%.0s' "${ISA_FLAGS[@]}"; echo
        for cxx in "${ISA_COMPILERS[@]}"; do
            [ -f "$CI_OUT/rows/isa-$cxx.grid" ] && cat "$CI_OUT/rows/isa-$cxx.grid"
        done
    } >"$GRID"
fi
[ -f "${grids[0]}" ] && echo "wrote $GRID"
echo "wrote $DOC"

ci_failures matrix || exit 1
echo "matrix passed: every configuration gives the same bits"
