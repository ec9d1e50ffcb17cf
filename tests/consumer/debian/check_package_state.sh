#!/bin/sh
# package_installed against a stand-in dpkg that knows one package in each
# state: installed, removed but not purged, half-installed; and none else.
#   check_package_state.sh <scratch dir>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE, for the states below
for package; do :; done
case $package in
    lib-installed) printf installed ;;
    lib-removed) printf config-files ;;
    lib-half) printf half-installed ;;
    *) echo "dpkg-query: no packages found matching $package" >&2; exit 1 ;;
esac
FAKE
cat >"$work/bin/dpkg" <<'FAKE'
#!/bin/sh
# dpkg -s succeeds for every package dpkg knows, installed or not
case $2 in lib-installed|lib-removed|lib-half) exit 0 ;; *) exit 1 ;; esac
FAKE
chmod +x "$work/bin/dpkg-query" "$work/bin/dpkg"
PATH=$work/bin:$PATH
. "$here/package_state.sh"
status=0
for case in lib-installed:yes lib-removed:no lib-half:no lib-unknown:no; do
    package=${case%%:*} expected=${case##*:}
    if package_installed "$package"; then found=yes; else found=no; fi
    if [ "$found" = "$expected" ]; then
        echo "ok: $package installed=$found"
    else
        echo "FAIL: $package installed=$found, expected $expected"; status=1
    fi
done
exit $status
