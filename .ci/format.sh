#!/usr/bin/env bash
# Format check: every C and C++ file of the tree is as clang-format 14 lays it
# out with the repository's .clang-format (folders whose files the README
# quotes carry their own .clang-format that disables formatting).  Fails on
# any difference; `clang-format-14 -i FILE` fixes a file.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends \
        clang-format-14 >/dev/null
fi

mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
clang-format-14 --style=file --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format lays them out"
