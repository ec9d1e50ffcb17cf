#!/usr/bin/env python3
"""Writes the labelled points of fitplane's --by example: segments.xyz and segments.ply.

Regenerate both, from the top of the source tree, with

    python3 examples/data/make_segments.py

Four planar segments of a corner of a room, each a noisy patch of its own
plane and each with its own integer label:

    1  the floor        z = 0.02 x - 0.01 y        x in [0, 4], y in [0, 3]
    2  the back wall    x = 0.03 z + 0.05          y in [0, 3], z in [0, 2.5]
    3  the side wall    y = 3 - 0.02 x             x in [0, 4], z in [0, 2.5]
    4  a ramp           z = 0.5 x - 0.6 + 0.1 y    x in [1.5, 3], y in [0.5, 2]

The points of all four are shuffled together, as a segmentation leaves
them, so no segment is a run of lines.  As in make_patch.py, only random()
of a fixed-seed random.Random is used, with plain arithmetic, so every
Python 3 writes the same bytes.

segments.xyz has the columns x y z label; segments.ply holds the very
doubles that the text reads to, as binary little-endian PLY with an int
property "label".  Both give the same table.
"""

import os
import random
import struct

SEED = 20261225
HERE = os.path.dirname(os.path.abspath(__file__))


def uniform(rng, lo, hi):
    return lo + (hi - lo) * rng.random()


def noise(rng):
    # Sum of three uniforms: a bell-shaped noise within +-0.03.
    return (rng.random() + rng.random() + rng.random() - 1.5) * 0.02


def floor(rng):
    x, y = uniform(rng, 0.0, 4.0), uniform(rng, 0.0, 3.0)
    return x, y, 0.02 * x - 0.01 * y + noise(rng)


def back_wall(rng):
    y, z = uniform(rng, 0.0, 3.0), uniform(rng, 0.0, 2.5)
    return 0.03 * z + 0.05 + noise(rng), y, z


def side_wall(rng):
    x, z = uniform(rng, 0.0, 4.0), uniform(rng, 0.0, 2.5)
    return x, 3.0 - 0.02 * x + noise(rng), z


def ramp(rng):
    x, y = uniform(rng, 1.5, 3.0), uniform(rng, 0.5, 2.0)
    return x, y, 0.5 * x - 0.6 + 0.1 * y + noise(rng)


SEGMENTS = [(1, floor, 100), (2, back_wall, 80), (3, side_wall, 70), (4, ramp, 50)]


def points():
    rng = random.Random(SEED)
    out = []
    for label, surface, count in SEGMENTS:
        for _ in range(count):
            x, y, z = surface(rng)
            # The text is the data; the PLY stores what the text reads to.
            out.append(("%.4f" % x, "%.4f" % y, "%.4f" % z, label))
    rng.shuffle(out)
    return out


def write_xyz(pts, path):
    with open(path, "w", newline="\n") as f:
        f.write("# Four labelled planar segments of a room corner: %d points, noise within +-0.03.\n" % len(pts))
        f.write("# Written by make_segments.py next to this file; regenerate with\n")
        f.write("#   python3 examples/data/make_segments.py\n")
        f.write("# x y z label\n")
        for x, y, z, label in pts:
            f.write("%s %s %s %d\n" % (x, y, z, label))


def write_ply(pts, path):
    header = (
        "ply\n"
        "format binary_little_endian 1.0\n"
        "comment The points of segments.xyz; written by make_segments.py\n"
        "element vertex %d\n"
        "property double x\n"
        "property double y\n"
        "property double z\n"
        "property int label\n"
        "end_header\n" % len(pts))
    with open(path, "wb") as f:
        f.write(header.encode("ascii"))
        for x, y, z, label in pts:
            f.write(struct.pack("<dddi", float(x), float(y), float(z), label))


def main():
    pts = points()
    write_xyz(pts, os.path.join(HERE, "segments.xyz"))
    write_ply(pts, os.path.join(HERE, "segments.ply"))


if __name__ == "__main__":
    main()
