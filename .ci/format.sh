#!/usr/bin/env bash
# Format check: every C and C++ file of the tree is as clang-format 14 lays it
# out with the repository's .clang-format (folders whose files the README
# quotes carry their own .clang-format that disables formatting).  Fails on
# any difference; `clang-format-14 -i FILE` fixes a file.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/lib.sh"
cd "$CI_ROOT"

ci_install clang-format-14

mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
clang-format-14 --style=file --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format lays them out"
