#!/bin/sh
# Builds the Debian packages the way a packager does (a fresh Release build
# for /usr, then cpack), checks their contents and control fields, unpacks
# them into scratch roots and builds consumers against the unpacked files.
# Needs no root: nothing is installed on the machine.
#   check_packages.sh <source dir> <scratch dir> <consumer dir> <multiarch> <version> <soversion> <generator>
#     [<dir to copy the packages to, for a later system install>]
# CC and CXX name the compilers; CMAKE and CPACK the tools (default: PATH).
set -eu
source_dir=$1 work=$2 consumers=$3 multiarch=$4 version=$5 soversion=$6 generator=$7
keep=${8:-}
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cmake=${CMAKE:-cmake} cpack=${CPACK:-cpack}
"$cmake" -S "$source_dir" -B "$work/build" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DPLANEFIT_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX"
"$cmake" --build "$work/build"
(cd "$work/build" && "$cpack" -G DEB -C Release)

runtime_deb=$work/build/libplanefit${soversion}_${version}_$(dpkg --print-architecture).deb
dev_deb=$work/build/libplanefit-dev_${version}_$(dpkg --print-architecture).deb
[ -f "$runtime_deb" ] || fail "no $runtime_deb; built: $(ls "$work/build"/*.deb)"
[ -f "$dev_deb" ] || fail "no $dev_deb; built: $(ls "$work/build"/*.deb)"
[ "$(ls "$work/build"/*.deb | wc -l)" -eq 2 ] || fail "unexpected packages: $(ls "$work/build"/*.deb)"

# Contents: exactly the expected paths (links with their targets), all root-owned.
check_list() {  # <deb> <expected list>
    dpkg-deb -c "$1" | awk '{ sub(/^[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, ""); sub(/^\./, ""); print }' \
        | grep -vx / | sort >"$work/actual.list"  # the root, listed or not by the builder
    sed -e "s|@MULTIARCH@|$multiarch|g" -e "s|@VERSION@|$version|g" -e "s|@SOVERSION@|$soversion|g" "$2" \
        | sort >"$work/expected.list"
    diff -u "$work/expected.list" "$work/actual.list" || fail "contents of $(basename "$1") differ (- expected, + actual)"
    if dpkg-deb -c "$1" | awk '$2 != "root/root"' | grep .; then
        fail "files in $(basename "$1") not owned by root"
    fi
}
check_list "$runtime_deb" "$here/libplanefit-runtime.list"
check_list "$dev_deb" "$here/libplanefit-dev.list"

# Control fields.
field() { dpkg-deb -f "$1" "$2"; }
expect_field() {  # <deb> <field> <value>
    actual=$(field "$1" "$2")
    [ "$actual" = "$3" ] || fail "$(basename "$1") $2 is '$actual', expected '$3'"
}
expect_field "$runtime_deb" Package "libplanefit$soversion"
expect_field "$runtime_deb" Version "$version"
expect_field "$runtime_deb" Section libs
expect_field "$dev_deb" Package libplanefit-dev
expect_field "$dev_deb" Version "$version"
expect_field "$dev_deb" Section libdevel
expect_field "$dev_deb" Depends "libplanefit$soversion (= $version)"
# The normals library needs libc, libm and the C++ runtime (the other two
# need nothing): Depends names the packages that hold them, as dpkg-shlibdeps
# finds them, and nothing else.
runtime_depends=$(field "$runtime_deb" Depends)
for needed in libc6 libstdc++6; do
    echo ", $runtime_depends," | grep -q ", $needed[ ,(]" || fail "the runtime package's Depends '$runtime_depends' lacks $needed"
done
echo "$runtime_depends" | grep -q planefit && fail "the runtime package depends on itself: '$runtime_depends'"
expect_field "$runtime_deb" Multi-Arch same
expect_field "$dev_deb" Multi-Arch same
for deb in "$runtime_deb" "$dev_deb"; do
    [ -n "$(field "$deb" Maintainer)" ] || fail "$(basename "$deb") has no Maintainer"
    field "$deb" Description | sed -n 2p | grep -q . || fail "$(basename "$deb") has no long description"
done
dpkg-deb -e "$runtime_deb" "$work/control"
shlibs=$(cat "$work/control/shlibs")
expected_shlibs="libplanefit $soversion libplanefit$soversion (>= $version)
libplanefit_batch $soversion libplanefit$soversion (>= $version)
libplanefit_normals $soversion libplanefit$soversion (>= $version)"
[ "$shlibs" = "$expected_shlibs" ] || fail "shlibs is '$shlibs'"
# ldconfig runs once per dpkg run through its trigger, not from scripts.
[ "$(cat "$work/control/triggers")" = "activate-noawait ldconfig" ] || fail "no ldconfig trigger"
for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control/$script" ] || fail "the runtime package has a $script"
done

# The Debian changelog's latest entry is this version.
for deb in "$runtime_deb" "$dev_deb"; do
    package=$(field "$deb" Package)
    dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/doc/$package/changelog.gz" | gzip -dc | head -n 1 \
        | grep -q "^planefit ($version) " || fail "the changelog of $package does not start at $version"
done

# Stripped, as Debian ships libraries, with the entries still exported.
dpkg-deb -x "$runtime_deb" "$work/stripped"
for library_entry in libplanefit:getBestFitPlane libplanefit_batch:getBestFitPlanes \
                     libplanefit_normals:getPointNormals; do
    library_file=$work/stripped/usr/lib/$multiarch/${library_entry%%:*}.so.$version
    file -L "$library_file" | grep -q ', stripped' || fail "the packaged ${library_entry%%:*} is not stripped"
    nm -D --defined-only "$library_file" | grep -q " ${library_entry##*:}\$" ||
        fail "the stripped ${library_entry%%:*} lost its entry"
done

# A program linked to the batch library alone depends on the runtime
# package, as dpkg-shlibdeps works it out from the shlibs file.
mkdir -p "$work/shlibs/debian"
printf 'Source: planefit-consumer\n\nPackage: consumer\nArchitecture: any\n' >"$work/shlibs/debian/control"
printf '#include <planefit_batch.h>\nint main(void) { const uint32_t firsts[1] = {0};\n%s\n}\n' \
    'getBestFitPlanes(0, firsts, 0, 0, 24, 0, 8, 0, 32); return 0;' >"$work/shlibs/uses_batch.c"
"$CC" -I"$source_dir/include" -o "$work/shlibs/uses_batch" "$work/shlibs/uses_batch.c" \
    "$work/stripped/usr/lib/$multiarch/libplanefit_batch.so.$soversion"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O -L"$work/control/shlibs" -l"$work/stripped/usr/lib/$multiarch" \
    uses_batch 2>&1) || fail "dpkg-shlibdeps: $depends"
echo "$depends" | grep -q "libplanefit$soversion (>= $version)" || fail "dpkg-shlibdeps gives '$depends'"

# The runtime package alone serves a program that opens the library by SONAME.
dpkg-deb -x "$runtime_deb" "$work/runtime-root"
LD_LIBRARY_PATH=$work/runtime-root/usr/lib/$multiarch \
    "$consumers/build_make_consumer.sh" "$consumers/dlopen" "$work/dlopen" fit_dlopen

# Both packages: the pkg-config and the CMake consumers build against them.
dpkg-deb -x "$runtime_deb" "$work/root"
dpkg-deb -x "$dev_deb" "$work/root"
lib=$work/root/usr/lib/$multiarch
# No sysroot setting: planefit.pc finds the unpacked prefix from where it lies.
PKG_CONFIG_LIBDIR=$lib/pkgconfig LD_LIBRARY_PATH=$lib \
    "$consumers/build_make_consumer.sh" "$consumers/c" "$work/c" fit
for program in fit_planes fit_neighbours; do
    PKG_CONFIG_LIBDIR=$lib/pkgconfig LD_LIBRARY_PATH=$lib \
        "$consumers/build_make_consumer.sh" "$consumers/batch" "$work/batch-$program" "$program"
done
PKG_CONFIG_LIBDIR=$lib/pkgconfig LD_LIBRARY_PATH=$lib \
    "$consumers/build_make_consumer.sh" "$consumers/normals" "$work/normals" normals
"$cmake" -DSOURCE="$consumers/cxx" -DWORK="$work/cxx" -DGENERATOR="$generator" -DCONFIG=Release \
    -DC_COMPILER="$CC" -DCXX_COMPILER="$CXX" -DPREFIX="$work/root/usr" \
    -P "$consumers/build_cmake_consumer.cmake"
"$cmake" -DSOURCE="$consumers/batch" -DWORK="$work/batch-cmake" -DGENERATOR="$generator" -DCONFIG=Release \
    -DC_COMPILER="$CC" -DCXX_COMPILER="$CXX" -DPREFIX="$work/root/usr" "-DPROGRAMS=fit_planes;fit_neighbours" \
    -P "$consumers/build_cmake_consumer.cmake"
"$cmake" -DSOURCE="$consumers/normals" -DWORK="$work/normals-cmake" -DGENERATOR="$generator" -DCONFIG=Release \
    -DC_COMPILER="$CC" -DCXX_COMPILER="$CXX" -DPREFIX="$work/root/usr" -DPROGRAMS=normals \
    -P "$consumers/build_cmake_consumer.cmake"

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$runtime_deb" "$dev_deb" "$keep"/
fi
echo "packages OK: $(basename "$runtime_deb") $(basename "$dev_deb")"
