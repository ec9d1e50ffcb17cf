#!/usr/bin/env bash
# A TypeScript program against the installed package (install.sh made the
# folder), checked with tsc --strict and node's module resolution, then run;
# and checked again with no library but the language's (no DOM, no node
# types), so that the declarations stand on their own.
#   typescript.sh <tsc> <folder>
set -euo pipefail
tsc=$1 dir=$2
[ -n "$tsc" ] || { echo "tsc not found (Debian: node-typescript): skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
cp "$here/consumer.ts" "$dir/"
cd "$dir"
"$tsc" --version
common=(--strict --module nodenext --moduleResolution nodenext --target es2022)
"$tsc" "${common[@]}" --outDir ts-out consumer.ts
node ts-out/consumer.js
"$tsc" "${common[@]}" --lib es2022 --noEmit consumer.ts
echo "tsc --strict: consumer.ts checked, with and without the DOM library"
