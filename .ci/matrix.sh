#!/usr/bin/env bash
# Build matrix: the same bits from every compiler, optimisation level and
# architecture.  Every configuration builds the library, the known-answer
# checker and the unit tests, runs them (under qemu-user for the foreign
# architectures), and scans the built library's disassembly for fused
# multiply-add instructions.  A table row per configuration is printed and
# written, with the surrounding explanation, to docs/determinism.md.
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
DOC=$ROOT/docs/determinism.md

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends \
        cmake ninja-build g++ clang binutils libgtest-dev googletest liblapack-dev \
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
        local summary
        summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$OUT/$name.test.log" | tail -1)
        if [ -n "$summary" ]; then
            local nfail ntotal
            nfail=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
            ntotal=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
            tests="$((ntotal - nfail))/$ntotal"
            [ "$nfail" = 0 ] || { status="tests failed"; grep -E '^\s*[0-9]+ - ' "$OUT/$name.test.log"; }
        else
            status="ctest failed"
            tail -20 "$OUT/$name.test.log"
        fi
        local matched
        matched=$(grep -ho 'vectors matched [0-9]*/[0-9]*' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null | tail -1)
        if [ -n "$matched" ]; then
            vectors=${matched#vectors matched }
            [ "$vectors" = "$CASES/$CASES" ] || status="vectors differ"
        else
            status="vectors not run"
        fi
        local lib=$dir/$libdir/libplanefit.so hits
        if [ -f "$lib" ]; then
            hits=$(count_fma "$objdump" "$arch" "$lib")
            if [ "$hits" = 0 ]; then fma="clean"; else fma="$hits fused"; status="fused instructions"; fi
        else
            status="no library"
        fi
    fi
    local secs=$(($(date +%s) - t0))
    [ "$status" = ok ] || FAILED+=("$name: $status")
    local row="| $name | $(version_of "$cxx") | \`$flags\` | $vectors | $fma | $tests | ${secs} s |"
    ROWS+=("$row")
    echo "$row"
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
# x86 has fused instructions only from FMA3 on, i.e. with -march=native here.
if grep -qw fma /proc/cpuinfo; then
    selftest x86-64 g++ objdump x86 "-O3 -march=native -ffp-contract=fast"
fi

WALL=$(($(date +%s) - START))
echo
echo "| configuration | compiler | flags | vectors matched | FMA scan | tests passed | time |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${ROWS[@]}"
echo "matrix wall time: ${WALL} s on $JOBS cores"

if [ -z "${PLANEFIT_MATRIX_ONLY:-}" ]; then
    mkdir -p "$(dirname "$DOC")"
    {
        cat <<'EOF'
## Determinism: the same bits everywhere

planefit promises the same four output doubles, bit for bit, from every
compiler, optimisation level and architecture it is built for.  The library
fixes the order of every double operation in its source, and its build pins
the floating-point mode privately on its own objects (`-ffp-contract=off`,
`-fno-fast-math`, `-fno-math-errno`, `-mno-fma` on x86, SSE2 on 32-bit x86),
so that no flag of a host project can change the result.  Compiling the
sources with `-ffast-math`, or with x87 arithmetic on 32-bit x86, stops with
an `#error`.

`tests/vectors/known_answers.txt` holds known-answer vectors: random
clouds, noisy planar patches, sets about 1e6 from the origin with millimetre
noise, near-collinear and near-coincident sets, exact and near ties between
eigenvalues, exact coordinate planes, positive, signed and power-of-two
weights, padded, zero, overlapping and unaligned strides, and the cases that
must give four NaNs, and sets far outside the range of the plain
computation (1e+-150, 1e+-300, 2^-528, coordinates near 1.7e308, subnormal
points, extreme weights), which take the rescaled path.  Inputs and outputs
are hex floats, generated from a
fixed-seed generator in the repository.  Every expected normal has been
checked against LAPACK's `dsyev`, within the bound that its eigenvalue gap
allows (`tests/vectors/verify_normals.cpp`).

`.ci/matrix.sh` builds the library, the vector checker and the unit tests in
each configuration below, runs them (foreign architectures under qemu-user),
and scans the built library's disassembly for the target's fused
multiply-add instructions.  The consumer rows build the library as a
subproject of a host that compiles with `-O3 -march=native
-ffp-contract=fast`.  The 32-bit x86 binaries run natively on the x86-64
kernel.  "tests passed" counts every CTest test of the build: the vector
check, the generator reproducing the file, the build guards and the unit
tests.  The table is generated by the script from its run.

EOF
        native=$(grep -o -w -E 'fma|avx2|avx512f' /proc/cpuinfo | sort -u | paste -sd' ')
        echo "With \`-march=native\` the compiler targets this run's CPU (${native:-no FMA/AVX})."
        echo
        echo "| configuration | compiler | flags | vectors matched | FMA scan | tests passed | time |"
        echo "|---|---|---|---|---|---|---|"
        printf '%s\n' "${ROWS[@]}"
        echo
        echo "The scan finds what it looks for (same sources, pinned options left out):"
        echo
        printf '%s\n' "${SELFTEST[@]}"
        echo
        echo "Whole matrix: ${WALL} s wall time on $JOBS cores ($(uname -m) host)."
    } >"$DOC"
    echo "wrote $DOC"
fi

if [ ${#FAILED[@]} -gt 0 ]; then
    echo "matrix FAILED:"
    printf '  %s\n' "${FAILED[@]}"
    exit 1
fi
echo "matrix passed: every configuration gives the same bits"
