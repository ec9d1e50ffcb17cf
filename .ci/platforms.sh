#!/usr/bin/env bash
# Platforms: the same bits where programs that use the library ship.  Each
# row builds the library for one platform, runs the known-answer vectors
# there (Windows under wine, WebAssembly under node, armhf under qemu-user,
# the static archive inside aggressive host programs) and scans what it built
# for fused multiply-add instructions.  Rows are printed in the format of
# .ci/matrix.sh and written to build/matrix/platforms.md.
#
#   bash .ci/platforms.sh                                  # every row
#   PLANEFIT_PLATFORMS_ONLY="mingw-x86_64 js-module" bash .ci/platforms.sh
#
# Build trees go to build/platforms/<row> (PLANEFIT_PLATFORMS_DIR).  Exits
# non-zero on any mismatch, failed check or fused instruction.
# shellcheck disable=SC2016  # bash -c scripts take their arguments as $1...
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
ROOT=$(pwd)
OUT=${PLANEFIT_PLATFORMS_DIR:-$ROOT/build/platforms}
TABLE=$ROOT/build/matrix/platforms.md
JOBS=$(nproc)
[ "$JOBS" -gt 8 ] && JOBS=8
VECTORS=$ROOT/tests/vectors/known_answers.txt
GTEST_SOURCES=/usr/src/googletest

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    # wine32 is an i386 package; .ci/run adds the architecture before its
    # apt-get update, so this second update happens only when run alone.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386 && apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
    fi
    apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends \
        cmake ninja-build g++ clang lld llvm binutils libgtest-dev googletest \
        g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 wine32:i386 \
        emscripten nodejs wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 \
        g++-arm-linux-gnueabihf qemu-user node-typescript esbuild >/dev/null ||
        { echo "platforms: package installation failed" >&2; exit 1; }
    # npm packs and installs the JavaScript package; a node from elsewhere
    # may bring its own, which Debian's npm package would conflict with.
    if ! command -v npm >/dev/null; then
        apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends npm >/dev/null ||
            { echo "platforms: npm installation failed" >&2; exit 1; }
    fi
fi

# Debian's emscripten finds its JavaScript parser (acorn) in Debian's node
# module folder, which a node from elsewhere does not search by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export WINEPREFIX=$OUT/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

CASES=$(grep -c '^case ' "$VECTORS")
START=$(date +%s)
FAILED=()
ROWS=()
mkdir -p "$OUT"

selected() {
    [ -z "${PLANEFIT_PLATFORMS_ONLY:-}" ] && return 0
    for n in $PLANEFIT_PLATFORMS_ONLY; do [ "$n" = "$1" ] && return 0; done
    return 1
}

version_of() {
    case $1 in
        *" "*) echo "$1" ;;
        emcc | em++) echo "$1 $("$1" -dumpversion 2>/dev/null)" ;;
        *clang*) echo "$1 $("$1" -dumpversion)" ;;
        *) echo "$1 $("$1" -dumpfullversion)" ;;
    esac
}

# Fused multiply-add mnemonics, matched against the whole mnemonic field.
fma_regex() {
    case $1 in
        x86) echo '^(vfmadd|vfmsub|vfnmadd|vfnmsub|vfmaddsub|vfmsubadd)' ;;
        arm) echo '^(vfma|vfms|vfnma|vfnms)' ;;
        wasm) echo '(relaxed_n?madd|\.fma$|\.fms$)' ;;
    esac
}

# count_fma <objdump> <arch> <file>: the number of fused instructions in it.
count_fma() {
    "$1" -d --no-show-raw-insn "$3" | awk -F'\t' 'NF >= 2 { split($2, m, " "); print m[1] }' |
        grep -cE "$(fma_regex "$2")"
}

# A row is opened by row_begin, collects checks, and is closed by row_end.
row_begin() {  # <name> <compiler> <flags>
    ROW=$1 ROW_CXX=$2 ROW_FLAGS=$3 ROW_T0=$(date +%s)
    ROW_STATUS=ok ROW_CHECKS=0 ROW_PASSED=0 ROW_VECTORS="not run" ROW_FMA="not scanned"
    ROW_LOG=$OUT/$ROW.log
    : >"$ROW_LOG"
    echo "=== $ROW: $ROW_CXX [$ROW_FLAGS]"
}

row_fail() {  # <what>
    [ "$ROW_STATUS" = ok ] && ROW_STATUS=$1
    FAILED+=("$ROW: $1")
    echo "  FAILED: $1"
}

# check <description> <command...>: one check of the row; output to the log.
check() {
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

# vectors <label> <command...>: runs a known-answer checker; every run of a
# row must match every case.
vectors() {
    local what=$1 out=$OUT/$ROW.vectors.txt matched
    shift
    ROW_CHECKS=$((ROW_CHECKS + 1))
    echo "--- vectors ($what): $*" >>"$ROW_LOG"
    "$@" >"$out" 2>&1
    local rc=$?
    cat "$out" >>"$ROW_LOG"
    matched=$(tr -d '\r' <"$out" | grep -o 'vectors matched [0-9]*/[0-9]*' | tail -1)
    matched=${matched#vectors matched }
    if [ "$rc" = 0 ] && [ "$matched" = "$CASES/$CASES" ]; then
        ROW_PASSED=$((ROW_PASSED + 1))
        [ "$ROW_VECTORS" = "not run" ] && ROW_VECTORS=$matched
        echo "  ok: vectors ($what) $matched"
    else
        ROW_VECTORS=${matched:-none}
        row_fail "vectors ($what): ${matched:-no summary} (exit $rc)"
        tail -15 "$out"
    fi
}

# fma_scan <objdump> <arch> <files...>: every file must be free of them.
fma_scan() {
    local objdump=$1 arch=$2 hits total=0
    shift 2
    for f in "$@"; do
        if ! hits=$(count_fma "$objdump" "$arch" "$f") && [ -z "$hits" ]; then
            row_fail "no disassembly of $(basename "$f")"
            return
        fi
        total=$((total + hits))
    done
    if [ "$total" = 0 ]; then
        [ "$ROW_FMA" = "not scanned" ] && ROW_FMA=clean
    else
        ROW_FMA="$total fused"
        row_fail "fused instructions"
    fi
}

row_end() {
    local row
    row="| $ROW | $(version_of "$ROW_CXX") | \`$ROW_FLAGS\` | $ROW_VECTORS | $ROW_FMA | $ROW_PASSED/$ROW_CHECKS | $(($(date +%s) - ROW_T0)) s |"
    ROWS+=("$row")
    echo "$row"
}

# build <dir> <cmake args...>: configure and build one tree, logged.
build() {
    local dir=$1
    shift
    rm -rf "$dir"
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" && cmake --build "$dir" -j "$JOBS"
}

toolchain() { echo "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/$1.cmake"; }

# nm output -> the defined global symbols, one a line.
defined_globals() { "$1" -g --defined-only "$2" | awk 'NF == 3 { print $3 }' | sort -u; }

# exactly_entry <nm> <archive> <symbol>: the archive's only global definition.
exactly_entry() {
    local globals
    globals=$(defined_globals "$1" "$2")
    echo "defined globals: $globals"
    [ "$globals" = "$3" ]
}

# The host's own build: the reference output of fitplane, and the static
# archive for the consumer rows.
NATIVE=$OUT/native
echo "=== native reference build"
if ! build "$NATIVE" -DCMAKE_BUILD_TYPE=Release -DPLANEFIT_BUILD_TESTS=OFF >"$OUT/native.log" 2>&1; then
    tail -30 "$OUT/native.log"
    echo "platforms: the native build failed" >&2
    exit 1
fi
PLY_FILES=("$ROOT/examples/data/patch.xyz" "$ROOT/examples/data/patch.ply")
for f in "${PLY_FILES[@]}"; do
    "$NATIVE/fitplane" "$f" >"$OUT/native.$(basename "$f").out" ||
        { echo "platforms: native fitplane failed on $f" >&2; exit 1; }
done
SEGMENTS=$ROOT/examples/data/segments.ply
"$NATIVE/fitplane" --by label "$SEGMENTS" >"$OUT/native.segments.out" ||
    { echo "platforms: native fitplane --by failed" >&2; exit 1; }

# --- Windows: DLLs from mingw-w64, run under wine ---------------------------

# Only the system's own DLLs may be imported: nothing a user would have to
# ship beside the DLL (libgcc_s_*, libstdc++-6, libwinpthread-1).
only_system_imports() {  # <objdump> <file>
    local dlls
    dlls=$("$1" -p "$2" | awk '/DLL Name:/ { print $3 }' | sort -u)
    echo "imports: $dlls"
    [ -n "$dlls" ] || return 1
    ! grep -viE '^(kernel32|msvcrt|ucrtbase|ntdll|advapi32|user32|api-ms-win-.*)\.dll$' <<<"$dlls"
}

exports_only_entry() {  # <objdump> <dll> [<name>, default getBestFitPlane]
    local table names entries
    table=$("$1" -p "$2")
    names=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^[ \t]*\[/ { print $NF } /^$/ { on = 0 }' <<<"$table")
    entries=$(grep -c 'Export RVA' <<<"$table")  # ordinal-only exports included
    echo "exports: $names ($entries entries)"
    [ "$names" = "${3:-getBestFitPlane}" ] && [ "$entries" = 1 ]
}

# fitplane.exe prints what the Linux build prints, byte for byte (it writes
# its standard output in binary mode, so no CR LF translation).
same_fitplane_output() {  # <dir>
    local f out
    for f in "${PLY_FILES[@]}"; do
        out=$OUT/$ROW.$(basename "$f").out
        (cd "$1" && wine fitplane.exe "$f") >"$out" || return 1
        cmp "$OUT/native.$(basename "$f").out" "$out" || return 1
        echo "$(basename "$f"): same bytes as the Linux build"
    done
    (cd "$1" && wine fitplane.exe --by label "$SEGMENTS") >"$OUT/$ROW.segments.out" || return 1
    cmp "$OUT/native.segments.out" "$OUT/$ROW.segments.out" || return 1
    echo "--by label segments.ply: same bytes as the Linux build"
}

windows_row() {  # <row> <triple> <extra flags>
    local triple=$2 flags=$3 dir=$OUT/$1
    selected "$1" || return 0
    row_begin "$1" "$triple-g++" "-O2${flags:+ $flags}"
    if check "build (DLL, archive, fitplane.exe)" build "$dir" "$(toolchain "$triple")" -DCMAKE_BUILD_TYPE=None \
            "-DCMAKE_CXX_FLAGS=$ROW_FLAGS" "-DCMAKE_C_FLAGS=$ROW_FLAGS" \
            -DPLANEFIT_BUILD_TESTS=OFF -DPLANEFIT_BUILD_EXAMPLES=ON; then
        local dll=$dir/libplanefit.dll symbol=getBestFitPlane
        [ "$triple" = i686-w64-mingw32 ] && symbol=_getBestFitPlane
        check "DLL exports exactly getBestFitPlane" exports_only_entry "$triple-objdump" "$dll"
        check "DLL imports only system DLLs" only_system_imports "$triple-objdump" "$dll"
        check "batch DLL exports exactly getBestFitPlanes" exports_only_entry "$triple-objdump" \
            "$dir/libplanefit_batch.dll" getBestFitPlanes
        check "batch DLL imports only system DLLs" only_system_imports "$triple-objdump" "$dir/libplanefit_batch.dll"
        check "fitplane.exe imports only system DLLs" only_system_imports "$triple-objdump" "$dir/fitplane.exe"
        check "archive defines only $symbol" exactly_entry "$triple-nm" "$dir/libplanefit.a" "$symbol"
        # shellcheck disable=SC2086
        if check "build checkers" "$triple-g++" -std=c++17 -O2 $flags -static -I"$ROOT/tests/support" \
                "$ROOT/tests/vectors/check_vectors.cpp" -o "$dir/check_vectors.exe" &&
            check "build static consumer" "$triple-g++" -std=c++17 -O3 -ffast-math -ffp-contract=fast $flags \
                -static -DPLANEFIT_STATIC -I"$ROOT/include" "$ROOT/tests/vectors/check_linked_vectors.cpp" \
                "$dir/libplanefit.a" -o "$dir/check_linked_vectors.exe"; then
            vectors "DLL opened at run time" bash -c 'cd "$1" && wine check_vectors.exe "$2"' _ "$dir" "$VECTORS"
            vectors "archive in an -O3 -ffast-math program" wine "$dir/check_linked_vectors.exe" "$VECTORS"
        fi
        # The header's Windows branches for real: dllimport through the import
        # library, and PLANEFIT_STATIC against the archive, in strict C99.
        # shellcheck disable=SC2086
        if check "build C99 hosts (import library, archive)" bash -c '
                set -e
                "$1-gcc" -std=c99 -Wall -Wextra -pedantic -Werror $2 -I"$3/include" "$3/tests/api/c99_consumer.c" \
                    "$4/libplanefit.dll.a" -o "$4/c99_import.exe"
                "$1-gcc" -std=c99 -Wall -Wextra -pedantic -Werror $2 -static -DPLANEFIT_STATIC -I"$3/include" \
                    "$3/tests/api/c99_consumer.c" "$4/libplanefit.a" -o "$4/c99_static.exe"
                "$1-g++" -std=c++17 -O2 $2 -static -I"$3/include" "$3/tests/vectors/check_linked_vectors.cpp" \
                    "$4/libplanefit.dll.a" -o "$4/check_imported_vectors.exe"' _ "$triple" "$flags" "$ROOT" "$dir"; then
            check "C99 host through the import library" bash -c 'cd "$1" && wine c99_import.exe' _ "$dir"
            check "C99 host with the archive" wine "$dir/c99_static.exe"
            vectors "DLL through its import library" bash -c 'cd "$1" && wine check_imported_vectors.exe "$2"' _ "$dir" "$VECTORS"
        fi
        # shellcheck disable=SC2086
        if check "build batch checker (import library)" "$triple-g++" -std=c++17 -O2 $flags -static \
                -I"$ROOT/include" -I"$ROOT/tests/support" -I"$ROOT/tests/vectors" \
                "$ROOT/tests/batch/check_batch_vectors.cpp" "$dir/libplanefit_batch.dll.a" \
                -o "$dir/check_batch_vectors.exe"; then
            vectors "batch DLL, known answers regrouped" bash -c 'cd "$1" && wine check_batch_vectors.exe "$2"' \
                _ "$dir" "$VECTORS"
        fi
        check "fitplane.exe prints the Linux output" same_fitplane_output "$dir"
        fma_scan "$triple-objdump" x86 "$dll" "$dir/libplanefit_batch.dll" "$dir/libplanefit.a"
    fi
    row_end
}

if selected mingw-x86_64 || selected mingw-i686; then
    wineboot -i >"$OUT/wineboot.log" 2>&1 || echo "wineboot: $(tail -3 "$OUT/wineboot.log")"
fi
windows_row mingw-x86_64 x86_64-w64-mingw32 ""
windows_row mingw-i686 i686-w64-mingw32 "-msse2 -mfpmath=sse"

# --- WebAssembly -------------------------------------------------------------

if selected emscripten; then
    dir=$OUT/emscripten
    row_begin emscripten em++ "-O2"
    if check "build (emcmake)" build "$dir" -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
            -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O2 -DCMAKE_C_FLAGS=-O2 \
            -DPLANEFIT_BUILD_TESTS=OFF -DPLANEFIT_BUILD_EXAMPLES=OFF &&
        check "build checker" em++ -std=c++17 -O2 -I"$ROOT/include" "$ROOT/tests/vectors/check_linked_vectors.cpp" \
            "$dir/libplanefit.a" -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -o "$dir/check_linked_vectors.js"; then
        # This emscripten's loader takes node's fetch for a browser's.
        vectors "under node" node --no-experimental-fetch "$dir/check_linked_vectors.js" "$VECTORS"
        fma_scan llvm-objdump wasm "$dir/libplanefit.a"
    fi
    row_end
fi

wasi_built=no
if selected wasm32-wasi || selected js-module; then
    dir=$OUT/wasm32-wasi
    row_begin wasm32-wasi clang++ "-O2 --target=wasm32-wasi"
    if check "build (library, planefit.wasm)" build "$dir" "$(toolchain wasm32-wasi)" -DCMAKE_BUILD_TYPE=None \
            "-DCMAKE_CXX_FLAGS=-O2 -fno-exceptions" -DCMAKE_C_FLAGS=-O2 \
            -DPLANEFIT_BUILD_TESTS=OFF -DPLANEFIT_BUILD_EXAMPLES=OFF; then
        wasi_built=yes
        if check "build checker" clang++ --target=wasm32-wasi -std=c++17 -O2 -fno-exceptions -I"$ROOT/include" \
                "$ROOT/tests/vectors/check_linked_vectors.cpp" "$dir/libplanefit.a" -o "$dir/check_linked_vectors.wasm"; then
            vectors "under node's WASI" node --no-warnings "$ROOT/cmake/toolchains/wasi-run.mjs" \
                "$dir/check_linked_vectors.wasm" "$VECTORS"
        fi
        fma_scan llvm-objdump wasm "$dir/libplanefit.a"
    fi
    selected wasm32-wasi && row_end
fi

module_imports_nothing() {  # <planefit.wasm>
    node -e '
        const m = new WebAssembly.Module(require("fs").readFileSync(process.argv[1]));
        const imports = WebAssembly.Module.imports(m), exports = WebAssembly.Module.exports(m).map((e) => e.name);
        console.log("imports:", JSON.stringify(imports), "exports:", exports.join(" "));
        const entries = ["getBestFitPlane", "getBestFitPlanes"].every((e) => exports.includes(e));
        process.exit(imports.length === 0 && entries ? 0 : 1);' "$1"
}

# The JavaScript package's tests are CTest tests of the wasm32-wasi build
# (js/CMakeLists.txt): the package's own in its folder, then its tarball
# installed offline into a fresh folder, tested there, and built against
# with tsc --strict and esbuild; each prints its known-answer summary.
if selected js-module; then
    js=$OUT/wasm32-wasi/js
    row_begin js-module "node $(node --version)" "planefit.mjs + planefit.wasm"
    if [ "$wasi_built" = yes ]; then
        check "planefit.wasm imports nothing, exports both entries" module_imports_nothing "$js/planefit.wasm"
        check "planefit-<version>.tgz packed" bash -c 'ls "$1"/planefit-*.tgz' _ "$js"
        vectors "package tests under ctest" ctest --test-dir "$OUT/wasm32-wasi" -V --timeout 900
        fma_scan llvm-objdump wasm "$js/planefit.wasm"
    else
        row_fail "no wasm32-wasi build"
    fi
    row_end
fi

# --- The static archive inside aggressive host programs -----------------------

for cxx in g++ clang++; do
    for lto in "" "-flto"; do
        name=static-${cxx%++}${lto}
        [ "$name" = static-g ] && name=static-gcc
        [ "$name" = static-g-flto ] && name=static-gcc-flto
        selected "$name" || continue
        flags="-O3 -march=native -ffp-contract=fast -ffast-math${lto:+ $lto}"
        row_begin "$name" "$cxx" "$flags"
        check "archive defines only getBestFitPlane" exactly_entry nm "$NATIVE/libplanefit.a" getBestFitPlane
        # shellcheck disable=SC2086
        if check "link the archive" "$cxx" -std=c++17 $flags -DPLANEFIT_STATIC -I"$ROOT/include" \
                "$ROOT/tests/vectors/check_linked_vectors.cpp" "$NATIVE/libplanefit.a" -o "$OUT/$name.check"; then
            vectors "linked entry" "$OUT/$name.check" "$VECTORS"
        fi
        # The program's own code is fused freely; the library's must not be.
        fma_scan objdump x86 "$NATIVE/libplanefit.a"
        row_end
    done
done

# --- The library built inside a host with link-time optimisation ------------

# ctest_checks <dir>: every CTest test of a tree counts as one check of the
# row, and every known-answer run in it must match every case.
ctest_checks() {
    local log=$OUT/$ROW.test.log summary nfail ntotal matched
    ctest --test-dir "$1" -j "$JOBS" --timeout 900 --output-on-failure >"$log" 2>&1
    summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
    if [ -n "$summary" ]; then
        nfail=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
        ntotal=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
        ROW_CHECKS=$((ROW_CHECKS + ntotal)) ROW_PASSED=$((ROW_PASSED + ntotal - nfail))
        [ "$nfail" = 0 ] || { row_fail "tests failed"; grep -E '^\s*[0-9]+ - .*Failed' "$log"; }
    else
        row_fail "ctest failed"
        tail -20 "$log"
    fi
    matched=$(grep -ho 'vectors matched [0-9]*/[0-9]*' "$1/Testing/Temporary/LastTest.log" 2>/dev/null |
        sed 's/vectors matched //' | sort -u | paste -sd' ')
    ROW_VECTORS=${matched:-not run}
    [ "$ROW_VECTORS" = "$CASES/$CASES" ] || row_fail "vectors: $ROW_VECTORS"
}

# The host compiles everything, the library included, with -flto: the
# library's objects must stay machine code built with its own flags, and the
# ifunc dispatch must survive the host's link.
for cc in gcc clang; do
    name=subproject-$cc-flto
    selected "$name" || continue
    if [ $cc = gcc ]; then cxx=g++; else cxx=clang++; fi
    flags="-O3 -march=native -ffp-contract=fast -flto"
    dir=$OUT/$name
    row_begin "$name" "$cxx" "$flags"
    if check "build" bash -c 'rm -rf "$1" && cmake -S "$2" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=None \
            "-DCMAKE_CXX_FLAGS=$3" "-DCMAKE_C_FLAGS=$3" "-DCMAKE_C_COMPILER=$4" "-DCMAKE_CXX_COMPILER=$5" &&
            cmake --build "$1" -j "$6"' _ "$dir" "$ROOT/tests/vectors/consumer_flags" "$flags" "$cc" "$cxx" "$JOBS"; then
        ctest_checks "$dir"
        fma_scan objdump x86 "$dir/planefit/libplanefit.so"
    fi
    row_end
done

# --- armhf under qemu-user -----------------------------------------------------

# The toolchain file's flags, stated in full since CMAKE_CXX_FLAGS replaces them.
ARM_FLAGS="-O2 -march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard -D_FILE_OFFSET_BITS=64"
if selected armhf; then
    dir=$OUT/armhf
    row_begin armhf arm-linux-gnueabihf-g++ "$ARM_FLAGS"
    if check "build (library and test suite)" build "$dir" "$(toolchain arm-linux-gnueabihf)" -DCMAKE_BUILD_TYPE=None \
            "-DCMAKE_CXX_FLAGS=$ARM_FLAGS" "-DCMAKE_C_FLAGS=$ARM_FLAGS" -DPLANEFIT_BUILD_EXAMPLES=OFF \
            "-DPLANEFIT_GTEST_SOURCE_DIR=$GTEST_SOURCES"; then
        ctest_checks "$dir"
        fma_scan arm-linux-gnueabihf-objdump arm "$dir/libplanefit.so"
    fi
    row_end
fi

# Most armhf boards have VFPv4, whose vfma gcc uses wherever it may contract;
# built for it, the library must still have none, and give the same bits.
V4_FLAGS="-O2 -march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard -D_FILE_OFFSET_BITS=64"
if selected armhf-vfpv4; then
    dir=$OUT/armhf-vfpv4
    row_begin armhf-vfpv4 arm-linux-gnueabihf-g++ "$V4_FLAGS"
    # shellcheck disable=SC2086
    if check "build (library)" build "$dir" "$(toolchain arm-linux-gnueabihf)" -DCMAKE_BUILD_TYPE=None \
            "-DCMAKE_CXX_FLAGS=$V4_FLAGS" "-DCMAKE_C_FLAGS=$V4_FLAGS" \
            -DPLANEFIT_BUILD_TESTS=OFF -DPLANEFIT_BUILD_EXAMPLES=OFF &&
        check "build checker" arm-linux-gnueabihf-g++ -std=c++17 $V4_FLAGS -I"$ROOT/tests/support" \
            "$ROOT/tests/vectors/check_vectors.cpp" -ldl -o "$dir/check_vectors"; then
        vectors "under qemu-arm" env QEMU_LD_PREFIX=/usr/arm-linux-gnueabihf LD_LIBRARY_PATH="$dir" \
            qemu-arm "$dir/check_vectors" "$VECTORS"
        fma_scan arm-linux-gnueabihf-objdump arm "$dir/libplanefit.so"
    fi
    row_end
fi

# The arm scan must be able to fail: VFPv4 has vfma, and the sources built
# without the pinned options, with contraction forced on, must show it.
SELFTEST=""
if selected armhf; then
    lib=$OUT/unpinned-armhf/libplanefit.so
    mkdir -p "$(dirname "$lib")"
    if arm-linux-gnueabihf-g++ -std=c++17 -O2 -march=armv7-a -mfpu=vfpv4-d16 -mfloat-abi=hard -ffp-contract=fast \
            -fPIC -shared -I"$ROOT/include" -I"$ROOT/src" "$ROOT"/src/*.cpp -o "$lib"; then
        hits=$(count_fma arm-linux-gnueabihf-objdump arm "$lib")
        SELFTEST="armhf with VFPv4, \`-O2 -mfpu=vfpv4-d16 -ffp-contract=fast\` without the pinned options: $hits fused instructions found"
        echo "scan self-test: $SELFTEST"
        [ "$hits" -gt 0 ] || FAILED+=("scan self-test armhf: the scan found nothing in an unpinned build")
    else
        FAILED+=("scan self-test armhf: build failed")
    fi
fi

WALL=$(($(date +%s) - START))
echo
echo "| configuration | compiler | flags | vectors matched | FMA scan | tests passed | time |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${ROWS[@]}"
echo "platforms wall time: ${WALL} s on $JOBS cores"

mkdir -p "$(dirname "$TABLE")"
{
    echo "| configuration | compiler | flags | vectors matched | FMA scan | tests passed | time |"
    echo "|---|---|---|---|---|---|---|"
    printf '%s\n' "${ROWS[@]}"
    echo
    [ -n "$SELFTEST" ] && echo "Scan self-test: $SELFTEST." && echo
    echo "Platforms stage: ${WALL} s wall time on $JOBS cores ($(uname -m) host)."
} >"$TABLE"
echo "wrote $TABLE"

if [ ${#FAILED[@]} -gt 0 ]; then
    echo "platforms FAILED:"
    printf '  %s\n' "${FAILED[@]}"
    exit 1
fi
echo "platforms passed: every platform gives the same bits"
