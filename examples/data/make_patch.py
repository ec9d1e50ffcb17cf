#!/usr/bin/env python3
"""Writes the sample points fitplane's quick start fits: patch.xyz and patch.ply.

Regenerate both, from the top of the source tree, with

    python3 examples/data/make_patch.py

The points lie on a rectangular patch of the tilted plane
z = 0.25 x - 0.4 y + 2 with a small noise in z.  Only random() of a
fixed-seed random.Random is used, and the noise is formed from it with plain
arithmetic (no log or cos), so every Python 3 writes the same bytes.

patch.ply holds the very doubles that the text of patch.xyz reads to, as
binary little-endian PLY, with an extra uchar "quality" property that readers
skip; fitplane gives the same plane for both files.
"""

import os
import random
import struct

SEED = 20261224
COUNT = 300
HERE = os.path.dirname(os.path.abspath(__file__))


def points():
    rng = random.Random(SEED)
    out = []
    for _ in range(COUNT):
        x = -4.0 + 8.0 * rng.random()
        y = -2.5 + 5.0 * rng.random()
        # Sum of three uniforms: a bell-shaped noise within +-0.03.
        noise = (rng.random() + rng.random() + rng.random() - 1.5) * 0.02
        z = 0.25 * x - 0.4 * y + 2.0 + noise
        quality = int(256 * rng.random())
        # The text is the data; the PLY stores what the text reads to.
        out.append(("%.4f" % x, "%.4f" % y, "%.5f" % z, quality))
    return out


def write_xyz(pts, path):
    with open(path, "w", newline="\n") as f:
        f.write("# A noisy patch of the plane z = 0.25 x - 0.4 y + 2: %d points, noise within +-0.03 in z.\n"
                % len(pts))
        f.write("# Written by make_patch.py next to this file; regenerate with\n")
        f.write("#   python3 examples/data/make_patch.py\n")
        f.write("# x y z\n")
        for x, y, z, _ in pts:
            f.write("%s %s %s\n" % (x, y, z))


def write_ply(pts, path):
    header = (
        "ply\n"
        "format binary_little_endian 1.0\n"
        "comment The points of patch.xyz; written by make_patch.py\n"
        "element vertex %d\n"
        "property double x\n"
        "property double y\n"
        "property double z\n"
        "property uchar quality\n"
        "end_header\n" % len(pts))
    with open(path, "wb") as f:
        f.write(header.encode("ascii"))
        for x, y, z, quality in pts:
            f.write(struct.pack("<dddB", float(x), float(y), float(z), quality))


def main():
    pts = points()
    write_xyz(pts, os.path.join(HERE, "patch.xyz"))
    write_ply(pts, os.path.join(HERE, "patch.ply"))


if __name__ == "__main__":
    main()
