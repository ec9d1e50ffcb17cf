#!/bin/sh
# Every code block in the document that is preceded by a marker line
#   <!-- file: path/relative/to/the/source/tree -->
# must be that file byte for byte, so the examples readers copy are the
# ones the consumer tests build and run.
#   check_docs.sh <source dir> <document, relative to it>
set -eu
cd "$1"
doc=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

awk -v out="$scratch" '
    /^<!-- file: .* -->$/ { name = $3; pending = 1; next }
    pending && /^```/ { inside = 1; pending = 0; n++; print name > (out "/names");
                         file = out "/block" n; printf "" > file; next }
    inside && /^```$/ { inside = 0; close(file); next }
    inside { print > file; next }
    { pending = 0 }
' "$doc"

[ -s "$scratch/names" ] || { echo "FAIL: $doc has no <!-- file: ... --> markers"; exit 1; }
status=0 n=0
while read -r name; do
    n=$((n + 1))
    if [ ! -f "$name" ]; then
        echo "FAIL: $doc shows $name, which does not exist"; status=1
    elif ! diff -u "$name" "$scratch/block$n"; then
        echo "FAIL: the block for $name in $doc differs from the file (- file, + document)"; status=1
    else
        echo "ok: $name"
    fi
done <"$scratch/names"
exit $status
