"""The copies of known_planes.h's first example that cannot include it agree
with it: the programs the docs show as they are (a consumer of the installed
package carries its own expected bits), the expected output CMake hands to
the example programs' runs, the known-answer file the JavaScript tests read,
and the decimal forms the header itself gives in its comments.

    python3 known_answer_copies.py <source dir>

Each copy is checked in the form it is written in, so a change of the known
answer names every place that has to follow."""

import os
import re
import sys
import unittest

import known_planes

SOURCE = None

# Files that give the first example's plane as its four bit patterns, 0x%016x.
BIT_PATTERN_COPIES = [
    "tests/consumer/c/fit.c",
    "tests/consumer/cxx/fit.cpp",
    "tests/consumer/dlopen/fit_dlopen.c",
    "tests/consumer/batch/fit_planes.c",
    "tests/python/example.py",
]

# Files that give it as a program prints it, "%.17g" separated by spaces.
PRINTED_COPIES = [
    "tests/fitplane/CMakeLists.txt",
]


def read(relative):
    with open(os.path.join(SOURCE, relative)) as f:
        return f.read()


class Copies(unittest.TestCase):
    def test_bit_patterns(self):
        patterns = [r"0x%016x\b" % b for b in known_planes.FIRST_EXAMPLE_BITS]
        for relative in BIT_PATTERN_COPIES:
            with self.subTest(relative):
                # In order, a few characters apart: UINT64_C(...), and the like.
                self.assertRegex(read(relative), r"(?s:.{1,80}?)".join(patterns))

    def test_printed_planes(self):
        # Every place that starts with the plane's first number goes on with the other three.
        printed = ["%.17g" % v for v in known_planes.FIRST_EXAMPLE_PLANE]
        for relative in PRINTED_COPIES:
            with self.subTest(relative):
                found = re.findall(re.escape(printed[0]) + r"(?: [-+.0-9e]+){3}", read(relative))
                self.assertTrue(found, "no copy of the plane")
                for copy in found:
                    self.assertEqual(printed, copy.split())

    def test_known_answer_file(self):
        # The case "four_points" of the vectors file: the same points, the same plane.
        text = read("tests/vectors/known_answers.txt")
        case = re.search(r"^case four_points\n(.*?)^end$", text, flags=re.S | re.M)
        self.assertIsNotNone(case, "no case four_points")
        lines = [line.split() for line in case.group(1).splitlines() if line and not line.startswith("#")]
        self.assertEqual(["points", "4", "vstride", "24"], lines[0])
        points = [tuple(float.fromhex(v) for v in line) for line in lines[1:5]]
        self.assertEqual([tuple(float(v) for v in p) for p in known_planes.FIRST_EXAMPLE_POINTS], points)
        self.assertEqual(["weights", "none"], lines[5])
        self.assertEqual("plane", lines[6][0])
        plane = tuple(known_planes.bits(float.fromhex(v)) for v in lines[6][1:])
        self.assertEqual(known_planes.FIRST_EXAMPLE_BITS, plane)

    def test_every_plane_has_its_decimal_comment(self):
        # Every plane of the header is written beside it in "%.17g", for a reader and a grep.
        header = read("tests/support/known_planes.h")
        for name, values in known_planes.read().items():
            if not name.endswith("Plane"):
                continue
            with self.subTest(name):
                self.assertIn("(" + ", ".join("%.17g" % v for v in values) + ")", header)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: known_answer_copies.py <source dir> [unittest options]")
    SOURCE = sys.argv.pop(1)
    unittest.main()
