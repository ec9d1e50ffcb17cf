#!/bin/sh
# Every code block in the documents that is preceded by a marker line
#   <!-- file: path/relative/to/the/source/tree -->
# must be that file byte for byte, so the examples readers copy are the
# ones the consumer tests build and run.  Each document named must hold at
# least one marker, and no other page of the tree (README.md, CHANGELOG.md,
# docs/, bench/README.md) may hold one: a block that moves to a page this
# check is not told about would otherwise go unchecked.
#   check_docs.sh <source dir> <document, relative to it>...
set -eu
[ $# -ge 2 ] || { echo "usage: check_docs.sh <source dir> <document>..." >&2; exit 2; }
cd "$1"
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
for doc in README.md CHANGELOG.md docs/*.md bench/README.md; do
    [ -f "$doc" ] || continue
    grep -q '^<!-- file: .* -->$' "$doc" || continue
    named=0
    for listed in "$@"; do
        [ "$listed" = "$doc" ] && named=1
    done
    if [ $named = 0 ]; then
        echo "FAIL: $doc shows files (<!-- file: ... --> markers) but is not among the documents checked"
        status=1
    fi
done

for doc in "$@"; do
    rm -f "$scratch"/names "$scratch"/block*
    awk -v out="$scratch" '
        /^<!-- file: .* -->$/ { name = $3; pending = 1; next }
        pending && /^```/ { inside = 1; pending = 0; n++; print name > (out "/names");
                             file = out "/block" n; printf "" > file; next }
        inside && /^```$/ { inside = 0; close(file); next }
        inside { print > file; next }
        { pending = 0 }
    ' "$doc"

    if [ ! -s "$scratch/names" ]; then
        echo "FAIL: $doc has no <!-- file: ... --> markers"; status=1; continue
    fi
    n=0
    while read -r name; do
        n=$((n + 1))
        if [ ! -f "$name" ]; then
            echo "FAIL: $doc shows $name, which does not exist"; status=1
        elif ! diff -u "$name" "$scratch/block$n"; then
            echo "FAIL: the block for $name in $doc differs from the file (- file, + document)"; status=1
        else
            echo "ok: $doc: $name"
        fi
    done <"$scratch/names"
done
exit $status
