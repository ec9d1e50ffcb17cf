#!/usr/bin/env bash
# The package bundled as a browser user bundles it (esbuild, platform
# browser), with the module's bytes in the bundle: the bundle must hold no
# import of node's modules, and run from a folder with nothing else in it.
# Under node it stands in for a browser: the bytes from the bundle, then the
# module fetched over HTTP as a page fetches it.  Then a bundle for node,
# which finds planefit.wasm beside itself.
#   bundle.sh <esbuild> <folder>
set -euo pipefail
esbuild=$1 dir=$2
[ -n "$esbuild" ] || { echo "esbuild not found (Debian: esbuild): skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
cp "$here/bundle_entry.mjs" "$here/bundle_check.mjs" "$dir/"
cd "$dir"
echo "esbuild $("$esbuild" --version)"
rm -rf browser node-bundle
"$esbuild" bundle_entry.mjs --bundle --format=esm --platform=browser --loader:.wasm=binary \
    --outfile=browser/app.mjs
if grep -n "node:" browser/app.mjs; then
    echo "the browser bundle imports node's modules" >&2
    exit 1
fi
node bundle_check.mjs browser/app.mjs node_modules/planefit/planefit.wasm

"$esbuild" fit.mjs --bundle --format=esm --platform=node --outfile=node-bundle/fit.mjs
cp node_modules/planefit/planefit.wasm node-bundle/
(cd node-bundle && node fit.mjs)
echo "bundles: browser (module inside, $(wc -c <browser/app.mjs) bytes) and node"
