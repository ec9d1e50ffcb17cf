#!/usr/bin/env bash
# The tarball as a user installs it: into a fresh folder, offline, with npm's
# cache inside that folder; then the package's own tests run in the install,
# and a program of the folder imports the package by its name.  The folder is
# left for the TypeScript and bundle tests.
#   install.sh <npm> <planefit-<version>.tgz> <folder>
set -euo pipefail
npm=$1 tarball=$2 dir=$3
[ -n "$npm" ] || { echo "npm not found: the package cannot be installed here (skipped)"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$dir"
mkdir -p "$dir"
cp "$tarball" "$here/fit.mjs" "$dir/"
cd "$dir"
printf '{ "name": "planefit-consumer", "private": true, "type": "module" }\n' >package.json
export npm_config_cache=$dir/.npm-cache npm_config_update_notifier=false npm_config_audit=false npm_config_fund=false
"$npm" install --offline "./$(basename "$tarball")"

echo "installed:" node_modules/planefit/*
(cd node_modules/planefit && "$npm" test)
node fit.mjs
