#!/bin/bash
# The --by and header measurements of docs/fitplane.md, in one run:
#   tools/fitplane/measure/run.sh OUT BUILD...
# writes the inputs into OUT (a folder under build/), then runs the fitplane
# of each BUILD folder (each holding fitplane and the libraries beside it)
# three times on every input, the builds interleaved, and prints peak
# resident set (KiB) and elapsed seconds per build and input.  The tables
# of all builds must be the same bytes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
shift
mkdir -p "$out"
c++ -O2 -o "$out/make_points" "$here/make_points.cpp"
cd "$out"
[ -f points.ply ] || ./make_points 10000000 1000 points.ply grouped.ply
[ -f distinct.ply ] || ./make_points 8000000 8000000 distinct.ply distinct-grouped.ply
# A binary PLY whose header lists 10^6 properties: 3 vertices, 27 MB.
[ -f props.ply ] || python3 - <<'PY'
import struct
n = 10**6
with open('props.ply', 'wb') as f:
    f.write(b'ply\nformat binary_little_endian 1.0\nelement vertex 3\n'
            b'property double x\nproperty double y\nproperty double z\n')
    for i in range(n):
        f.write(b'property uchar p%07d\n' % i)
    f.write(b'end_header\n')
    for v in range(3):
        f.write(struct.pack('<ddd', v, v * v, 1) + b'\x01' * n)
PY
: > runs.txt
for rep in 1 2 3; do
  for f in points.ply grouped.ply distinct.ply props.ply; do
    args="--by label"; [ $f = props.ply ] && args=""
    for b in "$@"; do
      n=$(basename "$b")
      /usr/bin/time -f "$n $f %M %e" -a -o runs.txt "$b/fitplane" $args $f > "out.$n.$f.txt" 2>/dev/null || true
    done
  done
done
for f in points.ply grouped.ply distinct.ply props.ply; do
  first=""
  for b in "$@"; do
    n=$(basename "$b")
    if [ -z "$first" ]; then first=$n; else cmp "out.$first.$f.txt" "out.$n.$f.txt"; fi
  done
  echo "$f: same bytes from every build"
done
grep -v '^Command' runs.txt | sort | awk '{k=$1" "$2; m[k]=m[k]" "$3; t[k]=t[k]" "$4} END {for (k in m) print k, "KiB:" m[k], "s:" t[k]}' | sort
