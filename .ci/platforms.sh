#!/usr/bin/env bash
# Platforms: the same bits where programs that use the library ship.  Each
# row configures and builds the library for one platform with CMake, with
# the checkers of tests/checks and tests/vectors, and runs them there through
# CTest and the toolchain's emulator (Windows under wine, WebAssembly under
# node, armhf under qemu-user); the static archive goes into aggressive host
# programs (tests/checks/host).  Every library a row builds is scanned for
# fused multiply-add instructions with the target's mnemonics, after a probe
# object shows that the scan finds them.  Rows are printed in the format of
# .ci/matrix.sh and written to build/matrix/platforms.md.
#
#   bash .ci/platforms.sh                                  # every row
#   PLANEFIT_PLATFORMS_ONLY="mingw-x86_64 js-module" bash .ci/platforms.sh
#
# Build trees go to build/platforms/<row> (PLANEFIT_PLATFORMS_DIR).  Exits
# non-zero on any mismatch, failed check or fused instruction.
set -uo pipefail
CI_ONLY=${PLANEFIT_PLATFORMS_ONLY:-}
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/lib.sh"
cd "$CI_ROOT" || exit 1
CI_OUT=${PLANEFIT_PLATFORMS_DIR:-$CI_ROOT/build/platforms}
TABLE=$CI_ROOT/build/matrix/platforms.md

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    # wine32 is an i386 package; .ci/run adds the architecture before its
    # apt-get update, so this second update happens only when run alone.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386 && apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
    fi
fi
ci_install cmake ninja-build g++ clang lld llvm binutils libgtest-dev googletest python3 \
    g++-mingw-w64-x86-64 g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
    wine wine64 wine32:i386 \
    emscripten nodejs wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 \
    g++-arm-linux-gnueabihf qemu-user node-typescript esbuild
# npm packs and installs the JavaScript package; a node from elsewhere may
# bring its own, which Debian's npm package would conflict with.
command -v npm >/dev/null || ci_install npm

# Debian's emscripten finds its JavaScript parser (acorn) in Debian's node
# module folder, which a node from elsewhere does not search by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export WINEPREFIX=$CI_OUT/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

START=$(date +%s)
mkdir -p "$CI_OUT"
rm -rf "$CI_OUT/rows"
CROSS=("-DPLANEFIT_GTEST_SOURCE_DIR=$CI_GTEST_SOURCES")
# The tests of tests/checks and the known-answer checkers, which need no
# test framework and run under every emulator.
CHECKS='^(vectors[.]known_answers|batch[.]known_answers|api[.]C99Host|checks[.].*)$'
CHECK_TARGETS=(planefit_checks planefit_check_vectors planefit_check_batch_vectors api_c99_consumer)

# The host's own build: the reference output of fitplane, and the static
# archive for the host-program rows.
NATIVE=$CI_OUT/native
echo "=== native reference build"
rm -rf "$NATIVE"
if ! { cmake -S "$CI_ROOT" -B "$NATIVE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLANEFIT_BUILD_TESTS=OFF &&
        cmake --build "$NATIVE" -j "$CI_JOBS"; } >"$CI_OUT/native.log" 2>&1; then
    tail -30 "$CI_OUT/native.log"
    echo "platforms: the native build failed" >&2
    exit 1
fi
PLY_FILES=("$CI_ROOT/examples/data/patch.xyz" "$CI_ROOT/examples/data/patch.ply")
for f in "${PLY_FILES[@]}"; do
    "$NATIVE/fitplane" "$f" >"$CI_OUT/native.$(basename "$f").out" ||
        { echo "platforms: native fitplane failed on $f" >&2; exit 1; }
done
SEGMENTS=$CI_ROOT/examples/data/segments.ply
"$NATIVE/fitplane" --by label "$SEGMENTS" >"$CI_OUT/native.segments.out" ||
    { echo "platforms: native fitplane --by failed" >&2; exit 1; }

# fitplane --normals: the committed clouds (300 points each, one block of
# queries), and a cloud big enough for every thread to take blocks: a
# shuffled integer grid with heights in quarters, so that distances tie
# everywhere and the index decides, with some points repeated exactly.
NORMALS_GRID=$CI_OUT/normals_grid.xyz
python3 - "$NORMALS_GRID" <<'GRID' || { echo "platforms: cannot write $NORMALS_GRID" >&2; exit 1; }
import random, sys
points = [(x, y, ((7 * x + 3 * y) % 5) * 0.25) for x in range(120) for y in range(100)]
points += points[::37]
random.Random(20).shuffle(points)
with open(sys.argv[1], "w") as out:
    out.writelines("%d %d %r\n" % p for p in points)
GRID
NORMALS_CLOUDS=("${PLY_FILES[@]}" "$SEGMENTS" "$NORMALS_GRID")
# --normals 20 alone, and with a radius that leaves some sets short of 20
# and some short of 3 (the NaN plane) on the committed clouds.
NORMALS_MODES=("--normals 20" "--normals 20 --radius 0.5" "--normals 20 --radius 1.5")
normals_out() { echo "normals.$(basename "$1").$(tr -d ' -' <<<"$2").ply"; }  # <cloud> <mode>
for f in "${NORMALS_CLOUDS[@]}"; do
    for mode in "${NORMALS_MODES[@]}"; do
        # shellcheck disable=SC2086  # the mode is its words
        "$NATIVE/fitplane" $mode "$f" >"$CI_OUT/native.$(normals_out "$f" "$mode")" 2>/dev/null ||
            { echo "platforms: native fitplane $mode failed on $f" >&2; exit 1; }
    done
done

# nm output -> the defined global symbols, one a line.
defined_globals() { "$1" -g --defined-only "$2" | awk 'NF == 3 { print $3 }' | sort -u; }

# exactly_entry <nm> <archive> <symbol>: the archive's only global definition.
exactly_entry() {
    local globals
    globals=$(defined_globals "$1" "$2")
    echo "defined globals: $globals"
    [ "$globals" = "$3" ]
}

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

exports_only_entry() {  # <objdump> <dll> <name>
    local table names entries
    table=$("$1" -p "$2")
    names=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^[ \t]*\[/ { print $NF } /^$/ { on = 0 }' <<<"$table")
    entries=$(grep -c 'Export RVA' <<<"$table")  # ordinal-only exports included
    echo "exports: $names ($entries entries)"
    [ "$names" = "$3" ] && [ "$entries" = 1 ]
}

# fitplane.exe prints what the Linux build prints, byte for byte (it writes
# its standard output in binary mode, so no CR LF translation).
same_fitplane_output() {  # <dir with fitplane.exe>
    local f out
    for f in "${PLY_FILES[@]}"; do
        out=$CI_OUT/$ROW.$(basename "$f").out
        (cd "$1" && wine fitplane.exe "$f") >"$out" || return 1
        cmp "$CI_OUT/native.$(basename "$f").out" "$out" || return 1
        echo "$(basename "$f"): same bytes as the Linux build"
    done
    (cd "$1" && wine fitplane.exe --by label "$SEGMENTS") >"$CI_OUT/$ROW.segments.out" || return 1
    cmp "$CI_OUT/native.segments.out" "$CI_OUT/$ROW.segments.out" || return 1
    echo "--by label segments.ply: same bytes as the Linux build"
}

# The first <n> processors this script may run on, for taskset.  wine gives
# a program the processors of its affinity as the machine's, and fitplane
# --normals computes with as many threads as the machine has processors.
first_processors() {  # <n>
    python3 -c 'import os, sys; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:int(sys.argv[1])])))' "$1"
}

# fitplane.exe --normals writes the Linux build's bytes, on 1, 2, 3 and all
# processors (the same bytes for every thread count).
same_normals_output() {  # <dir with fitplane.exe>
    local f mode out n cpus
    for f in "${NORMALS_CLOUDS[@]}"; do
        for mode in "${NORMALS_MODES[@]}"; do
            for n in 1 2 3 all; do
                out=$CI_OUT/$ROW.$(normals_out "$f" "$mode")
                cpus=$(first_processors "${n/all/100000}")
                # shellcheck disable=SC2086  # the mode is its words
                (cd "$1" && taskset -c "$cpus" wine fitplane.exe $mode "$f") >"$out" 2>/dev/null || return 1
                cmp "$CI_OUT/native.$(normals_out "$f" "$mode")" "$out" || { echo "$mode $f on $n processors"; return 1; }
            done
            echo "$mode $(basename "$f"): same bytes as the Linux build on 1, 2, 3 and all processors"
        done
    done
}

# Every program and DLL at the top of the tree, where a Windows program
# finds the DLLs it loads.  CTest runs the checkers under wine: the DLL opened at run time, the
# DLLs through their import libraries (the C99 host and the batch checker),
# the archive in an -O3 -ffast-math program and in a strict C99 host.  The
# normals library's tests (tests/normals: brute force, thread counts, the
# caller's rounding, allocation failures, under GoogleTest's names, and the
# C99 host) and those of tests/windows (version resources, the MSVC import
# libraries) run there too.  The toolchain files take the "posix"
# thread-model compilers, whose C++ library has std::thread.
WINDOWS_TARGETS=(normals_test normals_c99_host windows_version_resource
    planefit_msvc_import planefit_batch_msvc_import planefit_normals_msvc_import)
WINDOWS_TESTS="$CHECKS|^normals[.].*|^Normals(Call|Sets)[.].*|^windows[.].*"
windows_row() {  # <row> <triple> <extra flags>
    local triple=$2 flags=$3 dir=$CI_OUT/$1 symbol=getBestFitPlane
    [ "$triple" = i686-w64-mingw32 ] && symbol=_getBestFitPlane
    row_begin "$1" "$triple-g++-posix" "-O2${flags:+ $flags}"
    if row_cmake "$dir" "$CI_ROOT" "$(ci_toolchain "$triple")" -DCMAKE_BUILD_TYPE=None -DPLANEFIT_MINGW_THREADS=posix \
            "-DCMAKE_CXX_FLAGS=$ROW_FLAGS" "-DCMAKE_C_FLAGS=$ROW_FLAGS" "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$dir" \
            -DPLANEFIT_BUILD_EXAMPLES=ON "${CROSS[@]}" --target fitplane "${CHECK_TARGETS[@]}" "${WINDOWS_TARGETS[@]}"; then
        local bin=$dir
        row_check "DLL exports exactly getBestFitPlane" exports_only_entry "$triple-objdump" "$bin/libplanefit.dll" getBestFitPlane
        row_check "DLL imports only system DLLs" only_system_imports "$triple-objdump" "$bin/libplanefit.dll"
        row_check "batch DLL exports exactly getBestFitPlanes" exports_only_entry "$triple-objdump" \
            "$bin/libplanefit_batch.dll" getBestFitPlanes
        row_check "batch DLL imports only system DLLs" only_system_imports "$triple-objdump" "$bin/libplanefit_batch.dll"
        row_check "normals DLL exports exactly getPointNormals" exports_only_entry "$triple-objdump" \
            "$bin/libplanefit_normals.dll" getPointNormals
        row_check "normals DLL imports only system DLLs" only_system_imports "$triple-objdump" \
            "$bin/libplanefit_normals.dll"
        row_check "fitplane.exe imports only system DLLs" only_system_imports "$triple-objdump" "$bin/fitplane.exe"
        row_check "archive defines only $symbol" exactly_entry "$triple-nm" "$dir/libplanefit.a" "$symbol"
        row_check "fitplane.exe prints the Linux output" same_fitplane_output "$bin"
        row_check "fitplane.exe --normals writes the Linux output" same_normals_output "$bin"
        row_ctest "$dir" -R "$WINDOWS_TESTS"
    fi
    row_end
}

if ci_selected mingw-x86_64 mingw-i686; then
    wineboot -i >"$CI_OUT/wineboot.log" 2>&1 || echo "wineboot: $(tail -3 "$CI_OUT/wineboot.log")"
fi
ci_selected mingw-x86_64 && ci_queue mingw-x86_64 windows_row mingw-x86_64 x86_64-w64-mingw32 ""
ci_selected mingw-i686 && ci_queue mingw-i686 windows_row mingw-i686 i686-w64-mingw32 "-msse2 -mfpmath=sse"

# --- WebAssembly -------------------------------------------------------------

# The archive compiled into a program under node; this emscripten's loader
# takes node's fetch for a browser's.
emscripten_row() {
    local dir=$CI_OUT/emscripten
    row_begin emscripten em++ "-O2"
    row_cmake "$dir" "$CI_ROOT" -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
        -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O2 -DCMAKE_C_FLAGS=-O2 -DPLANEFIT_BUILD_EXAMPLES=OFF \
        "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" --target planefit_checks &&
        row_ctest "$dir" -R "$CHECKS"
    row_end
}
ci_selected emscripten && ci_queue emscripten emscripten_row

module_imports_nothing() {  # <planefit.wasm>
    node -e '
        const m = new WebAssembly.Module(require("fs").readFileSync(process.argv[1]));
        const imports = WebAssembly.Module.imports(m), exports = WebAssembly.Module.exports(m).map((e) => e.name);
        console.log("imports:", JSON.stringify(imports), "exports:", exports.join(" "));
        const entries = ["getBestFitPlane", "getBestFitPlanes"].every((e) => exports.includes(e));
        process.exit(imports.length === 0 && entries ? 0 : 1);' "$1"
}

# WASI: the archive in a program under node's WASI, and the tree's js/
# folder, the JavaScript module with planefit.wasm, both scanned there.  The
# js-module row uses the wasm32-wasi tree, so both run in one job.
wasm_rows() {
    local dir=$CI_OUT/wasm32-wasi built=no
    row_begin wasm32-wasi clang++ "-O2 --target=wasm32-wasi" wasm32-wasi
    if row_cmake "$dir" "$CI_ROOT" "$(ci_toolchain wasm32-wasi)" -DCMAKE_BUILD_TYPE=None \
            "-DCMAKE_CXX_FLAGS=-O2 -fno-exceptions" -DCMAKE_C_FLAGS=-O2 -DPLANEFIT_BUILD_EXAMPLES=OFF \
            --target planefit_checks; then
        built=yes
        row_ctest "$dir" -R "$CHECKS"
    fi
    ci_selected wasm32-wasi && row_end
    ci_selected js-module || return 0
    local js=$dir/js
    row_begin js-module "node $(node --version)" "planefit.mjs + planefit.wasm" wasm32-wasi
    if [ "$built" = yes ]; then
        # The package: planefit.wasm with both entries, and the tarball npm
        # installs, whose CTest tests (js/CMakeLists.txt) run the package's
        # own tests in its folder, then install it offline into a fresh
        # folder, test it there, and build against it with tsc --strict and
        # esbuild.  The known-answer tests fail on any mismatch.
        row_check "build the package" cmake --build "$dir" -j "$ROW_JOBS"
        row_check "planefit.wasm imports nothing, exports both entries" module_imports_nothing "$js/planefit.wasm"
        row_check "planefit-<version>.tgz packed" bash -c 'ls "$1"/planefit-*.tgz' _ "$js"
        row_ctest "$dir" -R '^js_' && [ "$ROW_STATUS" = ok ] && ROW_VECTORS="$CI_CASES/$CI_CASES (package tests)"
        ROW_FMA="in the wasm32-wasi scan"
    else
        row_fail "no wasm32-wasi build"
    fi
    row_end
}
ci_selected wasm32-wasi js-module && ci_queue wasm32-wasi wasm_rows

# --- The static archive inside aggressive host programs -----------------------

# The archive of the native build, linked by gcc and clang into programs
# compiled with -ffast-math, with and without link-time optimisation: the
# program's own code is fused freely, the library's must not be.
static_row() {  # <name> <c> <c++> <flags>
    row_begin "$1" "$3" "$4"
    row_check "archive defines only getBestFitPlane" exactly_entry nm "$NATIVE/libplanefit.a" getBestFitPlane
    row_host_checks "$CI_OUT/$1" "$2" "$3" "$4" "$NATIVE/libplanefit.a" -- "$NATIVE/libplanefit.a"
    row_end
}
for cc in gcc clang; do
    if [ $cc = gcc ]; then cxx=g++; else cxx=clang++; fi
    for lto in "" "-flto"; do
        name=static-$cc$lto
        ci_selected "$name" && ci_queue "$name" static_row "$name" "$cc" "$cxx" \
            "-O3 -march=native -ffp-contract=fast -ffast-math${lto:+ $lto}"
    done
done

# --- The library built inside a host with link-time optimisation ------------

# The host compiles everything, the library included, with -flto: the
# library's objects must stay machine code built with its own flags, and the
# ifunc dispatch must survive the host's link.
for cc in gcc clang; do
    if [ $cc = gcc ]; then cxx=g++; else cxx=clang++; fi
    name=subproject-$cc-flto
    ci_selected "$name" && ci_queue "$name" row_subproject "$name" "$cc" "$cxx" "-O3 -march=native -ffp-contract=fast -flto"
done

# --- armhf under qemu-user -----------------------------------------------------

# The toolchain file's flags, stated in full since CMAKE_CXX_FLAGS replaces them.
ARM_FLAGS="-O2 -march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard -D_FILE_OFFSET_BITS=64"
armhf_row() {
    row_begin armhf arm-linux-gnueabihf-g++ "$ARM_FLAGS"
    row_cmake "$CI_OUT/armhf" "$CI_ROOT" "$(ci_toolchain arm-linux-gnueabihf)" -DCMAKE_BUILD_TYPE=None \
        "-DCMAKE_CXX_FLAGS=$ARM_FLAGS" "-DCMAKE_C_FLAGS=$ARM_FLAGS" -DPLANEFIT_BUILD_EXAMPLES=OFF "${CROSS[@]}" &&
        row_ctest "$CI_OUT/armhf"
    row_end
}
ci_selected armhf && ci_queue --long armhf armhf_row

# Most armhf boards have VFPv4, whose vfma gcc uses wherever it may contract;
# built for it, the libraries must still have none, and give the same bits.
V4_FLAGS="-O2 -march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard -D_FILE_OFFSET_BITS=64"
armhf_vfpv4_row() {
    local dir=$CI_OUT/armhf-vfpv4
    row_begin armhf-vfpv4 arm-linux-gnueabihf-g++ "$V4_FLAGS"
    row_cmake "$dir" "$CI_ROOT" "$(ci_toolchain arm-linux-gnueabihf)" -DCMAKE_BUILD_TYPE=None \
        "-DCMAKE_CXX_FLAGS=$V4_FLAGS" "-DCMAKE_C_FLAGS=$V4_FLAGS" -DPLANEFIT_BUILD_EXAMPLES=OFF "${CROSS[@]}" \
        --target "${CHECK_TARGETS[@]}" && row_ctest "$dir" -R "$CHECKS"
    row_end
}
ci_selected armhf-vfpv4 && ci_queue armhf-vfpv4 armhf_vfpv4_row

ci_rows
ci_report platforms "$START"

mkdir -p "$(dirname "$TABLE")"
{
    echo "$CI_TABLE_HEAD"
    printf '%s\n' "${ROWS[@]}"
    echo
    echo "Every row's scan is first run on a probe object compiled with contraction on and the"
    echo "target's fused instructions enabled (VFPv4 on armhf); \"probe seen\" means it found them there."
    echo
    echo "Platforms stage: ${CI_WALL} s wall time on $CI_JOBS processors ($(uname -m) host), $CI_SLOTS rows at a time."
} >"$TABLE"
echo "wrote $TABLE"

ci_failures platforms || exit 1
echo "platforms passed: every platform gives the same bits"
