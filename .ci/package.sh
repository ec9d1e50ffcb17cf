#!/usr/bin/env bash
# Packaging stage: the consumer and Python tests with every tool they need,
# then the Debian packages built, checked, installed on this machine, used by
# the consumers and the Python binding through the system paths, and purged
# again (PLANEFIT_KEEP_INSTALLED=1 keeps them).
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/lib.sh"
cd "$CI_ROOT"
source_dir=$PWD

ci_install dpkg-dev pkg-config make gcc g++ cmake ninja-build file binutils lintian \
    python3 python3-numpy python3-pip python3-setuptools python3-wheel python3-venv

jobs=$CI_JOBS
work=$(mktemp -d "${TMPDIR:-/tmp}/planefit-package.XXXXXX")
installed=no
cleanup() {
    status=$?
    if [ "$installed" = yes ] && [ "${PLANEFIT_KEEP_INSTALLED:-0}" != 1 ]; then
        dpkg --purge libplanefit-dev "libplanefit$soversion" >/dev/null || status=1
    fi
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "=== package: $*"; }

export CC=${CC:-cc} CXX=${CXX:-c++}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=/usr/lib/$multiarch

step "consumer and Python tests of the suite"
cmake -S . -B "$work/suite" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$work/suite" -j "$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/suite/CMakeCache.txt")
soversion=${version%%.*}
[ -n "$version" ] || fail "no project version in the build"
ctest --test-dir "$work/suite" -R '^(consumer|python)\.' --output-on-failure -j "$jobs" --no-tests=error
if ctest --test-dir "$work/suite" -R '^(consumer|python)\.' -N -V 2>/dev/null | grep -q 'skipped:'; then
    fail "a consumer or Python test was skipped although its tools are installed"
fi

step "Debian packages: build and check"
sh tests/consumer/debian/check_packages.sh "$source_dir" "$work/debian" "$source_dir/tests/consumer" \
    "$multiarch" "$version" "$soversion" Ninja "$work/debs"
runtime_deb=$(ls "$work"/debs/libplanefit"$soversion"_*.deb)
dev_deb=$(ls "$work"/debs/libplanefit-dev_*.deb)
# Errors and warnings fail; the overrides the runtime package ships are honoured.
lintian --fail-on error,warning --display-info "$runtime_deb" "$dev_deb" || fail "lintian"

step "install on the system"
. tests/consumer/debian/package_state.sh
for package in "libplanefit$soversion" libplanefit-dev; do
    if package_installed "$package"; then
        fail "$package is already installed; this stage installs and purges its own build"
    fi
done
installed=yes
dpkg -i "$runtime_deb" "$dev_deb"
for package in "libplanefit$soversion" libplanefit-dev; do
    package_installed "$package" || fail "$package is not installed"
done
# Merged /usr: the loader may name /usr/lib/<multiarch> by its /lib alias.
library=$(readlink -f "$libdir/libplanefit.so.$version")
same_library() { [ -n "$1" ] && [ "$(readlink -f "$1")" = "$library" ]; }
cached=$(ldconfig -p | sed -n "s/^[[:space:]]*libplanefit\.so\.$soversion .*=> //p")
same_library "$cached" || fail "the loader cache lists '$cached' for libplanefit.so.$soversion"
for pc in planefit planefit_batch planefit_normals; do
    [ "$(pkg-config --modversion $pc)" = "$version" ] || fail "pkg-config reports $(pkg-config --modversion $pc) for $pc"
done
cached=$(ldconfig -p | sed -n "s/^[[:space:]]*libplanefit_batch\.so\.$soversion .*=> //p")
[ -n "$cached" ] && [ "$(readlink -f "$cached")" = "$(readlink -f "$libdir/libplanefit_batch.so.$version")" ] ||
    fail "the loader cache lists '$cached' for libplanefit_batch.so.$soversion"
pc_prefix=$(pkg-config --variable=prefix planefit)
[ "$(readlink -f "$pc_prefix")" = /usr ] || fail "planefit.pc has prefix $pc_prefix"

step "consumers against the installed files"
unset PKG_CONFIG_PATH LD_LIBRARY_PATH PLANEFIT_LIBRARY
for consumer in c:fit cxx:fit dlopen:fit_dlopen batch:fit_planes batch:fit_neighbours normals:normals; do
    dir=${consumer%%:*} program=${consumer##*:}
    sh tests/consumer/build_make_consumer.sh "$source_dir/tests/consumer/$dir" "$work/system-$dir" "$program"
done
resolved=$(ldd "$work/system-c/fit" | sed -n "s/^[[:space:]]*libplanefit\.so\.$soversion => \([^ ]*\) .*/\1/p")
same_library "$resolved" || fail "the pkg-config consumer resolves libplanefit.so.$soversion to '$resolved'"
cmake -DSOURCE="$source_dir/tests/consumer/cxx" -DWORK="$work/system-cmake" -DGENERATOR=Ninja \
    -DCONFIG=Release -DC_COMPILER="$CC" -DCXX_COMPILER="$CXX" -P tests/consumer/build_cmake_consumer.cmake
grep -q "^planefit_DIR:PATH=$libdir/cmake/planefit\$" "$work/system-cmake/build/CMakeCache.txt" \
    || fail "find_package did not use $libdir/cmake/planefit"
cmake -DSOURCE="$source_dir/tests/consumer/batch" -DWORK="$work/system-cmake-batch" -DGENERATOR=Ninja \
    -DCONFIG=Release -DC_COMPILER="$CC" -DCXX_COMPILER="$CXX" "-DPROGRAMS=fit_planes;fit_neighbours" \
    -P tests/consumer/build_cmake_consumer.cmake
resolved=$(ldd "$work/system-cmake-batch/build/fit_planes" |
    sed -n "s/^[[:space:]]*libplanefit_batch\.so\.$soversion => \([^ ]*\) .*/\1/p")
[ -n "$resolved" ] && [ "$(readlink -f "$resolved")" = "$(readlink -f "$libdir/libplanefit_batch.so.$version")" ] ||
    fail "the CMake batch consumer resolves libplanefit_batch.so.$soversion to '$resolved'"

step "Python binding against the installed library"
# The C reference for the bits, itself built against the installed package.
"$CC" -std=c99 -o "$work/reference_fit" tests/python/reference_fit.c $(pkg-config --cflags --libs planefit)
loaded=$(PYTHONPATH=python PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import planefit
planefit.fit_plane([(0, 0, 0), (1, 0, 0), (0, 1, 0)])
maps = [line.split()[-1] for line in open("/proc/self/maps") if "libplanefit" in line]
print(planefit.library_name(), sorted(set(maps))[0])')
[ "${loaded%% *}" = "libplanefit.so.$soversion" ] && same_library "${loaded#* }" \
    || fail "the binding loaded '$loaded'"
(cd tests/python && PYTHONPATH="$source_dir/python:$source_dir/tests/python" PYTHONDONTWRITEBYTECODE=1 \
    PLANEFIT_REFERENCE="$work/reference_fit" PLANEFIT_PROJECT_VERSION="$version" \
    /usr/bin/python3 -m unittest discover -v -p 'test_*.py')

step "purge"
if [ "${PLANEFIT_KEEP_INSTALLED:-0}" != 1 ]; then
    dpkg --purge libplanefit-dev "libplanefit$soversion"
    installed=no
    for file in "$libdir/libplanefit.so.$version" "$libdir/libplanefit.so" /usr/include/planefit.h \
                "$libdir/pkgconfig/planefit.pc" "$libdir/cmake/planefit" \
                "$libdir/libplanefit_batch.so.$version" "$libdir/libplanefit_batch.so" \
                /usr/include/planefit_batch.h "$libdir/pkgconfig/planefit_batch.pc" \
                "$libdir/libplanefit_normals.so.$version" "$libdir/libplanefit_normals.so" \
                /usr/include/planefit_normals.h "$libdir/pkgconfig/planefit_normals.pc"; do
        [ ! -e "$file" ] || fail "$file is left after purging"
    done
    ! ldconfig -p | grep -q libplanefit || fail "the loader cache still lists libplanefit"
fi
echo "=== package: OK ($(basename "$runtime_deb") $(basename "$dev_deb"))"
