"""Inputs the binding refuses: the right exception, a message that says what
was expected and what was given, and no call into the library."""

import fractions
import struct
import unittest

from support import FOUR_POINTS, Recorder, needs_numpy, np
from planefit import fit_plane

# The one NaN the library writes, four times, as the bits of the floats returned.
FOUR_NANS = [0x7FF8000000000000] * 4


def bits_of(normal, offset):
    return [struct.unpack("<Q", struct.pack("<d", v))[0] for v in normal + (offset,)]


FOUR = FOUR_POINTS


def sequence_cases():
    """(name, points, weights, exception, pieces of the message)."""
    return [
        ("a string", "0 0 0", None, TypeError, ["sequence of (x, y, z) triples", "str"]),
        ("a number", 5, None, TypeError, ["sequence of (x, y, z) triples", "int"]),
        ("flat coordinates", [0, 0, 0, 1, 0, 0], None, TypeError, ["point 0", "triple", "int"]),
        ("a pair", [(0, 0, 0), (1, 0)], None, ValueError, ["point 1", "3 coordinates", "got 2"]),
        ("a quadruple", [(0, 0, 0, 1)], None, ValueError, ["point 0", "3 coordinates", "got 4"]),
        ("a text coordinate", [(0, 0, "1")], None, TypeError, ["coordinate 2 of point 0", "'1'", "str"]),
        ("a complex coordinate", [(0, 1j, 0)], None, TypeError, ["coordinate 1 of point 0", "complex"]),
        ("a bool coordinate", [(True, 0, 0)], None, TypeError, ["coordinate 0 of point 0", "bool"]),
        ("a None coordinate", [(0, 0, None)], None, TypeError, ["coordinate 2 of point 0", "NoneType"]),
        ("a coordinate beyond double", [(0, 10**400, 0)], None, ValueError,
         ["coordinate 1 of point 0", "double", "an integer of 401 digits"]),
        ("an integer a double rounds", [(0, 2**53 + 1, 0)], None, ValueError,
         ["coordinate 1 of point 0", "cannot hold exactly", "9007199254740993", "9007199254740992"]),
        ("a negative integer a double rounds", [(0, 0, -(2**60 + 1))], None, ValueError,
         ["coordinate 2 of point 0", "cannot hold exactly"]),
        ("a weight a double rounds", FOUR, [1, 1, 2**64 + 1, 1], ValueError, ["weight 2", "cannot hold exactly"]),
        ("too few weights", FOUR, [1, 1, 1], ValueError, ["4 points", "3 weights"]),
        ("too many weights", FOUR, [1, 1, 1, 1, 1], ValueError, ["4 points", "5 weights"]),
        ("a scalar weight", FOUR, 1.0, TypeError, ["4 numbers", "float"]),
        ("a text weight", FOUR, [1, 1, "1", 1], TypeError, ["weight 2", "str"]),
        ("weights as a string", FOUR, "1111", TypeError, ["4 numbers", "str"]),
    ]


def array_cases():
    xyz = np.array(FOUR, dtype=np.float64)
    cases = [
        ("shape (4, 4)", np.zeros((4, 4)), None, ValueError, ["(N, 3)", "(4, 4)"]),
        ("shape (3,)", np.zeros(3), None, ValueError, ["(N, 3)", "(3,)"]),
        ("shape (2, 3, 1)", np.zeros((2, 3, 1)), None, ValueError, ["(N, 3)", "(2, 3, 1)"]),
        ("empty 1-D", np.zeros(0), None, ValueError, ["(N, 3)", "(0,)"]),
        ("complex", xyz.astype(complex), None, TypeError, ["real numbers", "complex128"]),
        ("bool", xyz.astype(bool), None, TypeError, ["real numbers", "bool"]),
        ("object", xyz.astype(object), None, TypeError, ["real numbers", "object"]),
        ("text", xyz.astype(str), None, TypeError, ["real numbers", "<U"]),
        ("long double", xyz.astype(np.longdouble), None, TypeError, ["convert to float64", str(np.dtype(np.longdouble))]),
        ("structured without z", np.zeros(4, dtype=[("x", "f8"), ("y", "f8")]), None, ValueError,
         ["fields x, y and z", "('x', 'y')"]),
        ("structured 2-D", np.zeros((4, 1), dtype=[("x", "f8"), ("y", "f8"), ("z", "f8")]), None, ValueError,
         ["1-D", "(4, 1)"]),
        ("structured text field", np.zeros(4, dtype=[("x", "f8"), ("y", "U3"), ("z", "f8")]), None, TypeError,
         ["field 'y'", "<U3"]),
        ("structured subarray field", np.zeros(4, dtype=[("x", "f8", (2,)), ("y", "f8"), ("z", "f8")]), None,
         TypeError, ["field 'x'"]),
        ("structured text w", np.zeros(4, dtype=[("x", "f8"), ("y", "f8"), ("z", "f8"), ("w", "U1")]), None,
         TypeError, ["field 'w'", "<U1"]),
        ("masked points", np.ma.masked_array(xyz, mask=np.zeros_like(xyz, dtype=bool)), None, TypeError,
         ["points", "masked"]),
        ("masked weights", xyz, np.ma.masked_array(np.ones(4), mask=[0, 1, 0, 0]), TypeError,
         ["weights", "masked"]),
        ("too few array weights", xyz, np.ones(3), ValueError, ["4 points", "3 weights"]),
        ("2-D weights", xyz, np.ones((4, 1)), ValueError, ["1-D", "(4, 1)"]),
        ("complex weights", xyz, np.ones(4, dtype=complex), TypeError, ["weights", "complex128"]),
        ("structured weights", xyz, np.zeros(4, dtype=[("w", "f8")]), TypeError, ["weights", "('w',)"]),
        ("int64 beyond 2**53", np.array([(0, 0, 0), (1, 0, 0), (0, 1, 2**53 + 1)], dtype=np.int64), None,
         ValueError, ["points", "cannot hold exactly", "9007199254740993"]),
        ("uint64 beyond 2**53", np.array([(0, 0, 0), (1, 0, 0), (0, 1, 2**64 - 1)], dtype=np.uint64), None,
         ValueError, ["points", "cannot hold exactly", "18446744073709551615"]),
        ("int64 weights beyond 2**53", xyz, np.array([1, 1, 1, 2**62 + 1], dtype=np.int64), ValueError,
         ["weights", "cannot hold exactly"]),
        ("structured int64 field beyond 2**53",
         np.array([(0, 0, 0), (1, 0, 0), (0, 1, -(2**53) - 1)], dtype=[("x", "i8"), ("y", "i8"), ("z", "i8")]),
         None, ValueError, ["field 'z'", "cannot hold exactly"]),
        ("2**32 points", np.broadcast_to(np.zeros(3), (2**32, 3)), None, ValueError,
         ["4294967295", "4294967296"]),
        ("2**32 structured points", np.broadcast_to(np.zeros(1, dtype=[("x", "f8"), ("y", "f8"), ("z", "f8")]),
                                                    (2**32,)), None, ValueError, ["4294967295", "4294967296"]),
    ]
    if np.dtype(np.longdouble).itemsize == 8:  # long double is double here: nothing to round
        cases = [case for case in cases if case[0] != "long double"]
    return cases


class Refused(unittest.TestCase):
    def check(self, cases):
        for name, points, weights, exception, pieces in cases:
            with self.subTest(name), Recorder() as recorder:
                with self.assertRaises(exception) as caught:
                    fit_plane(points, weights)
                for piece in pieces:
                    self.assertIn(piece, str(caught.exception))
                self.assertEqual([], recorder.calls)

    def test_sequences(self):
        self.check(sequence_cases())

    def test_huge_values_are_shown_short(self):
        with self.assertRaises(ValueError) as caught:
            fit_plane([(0, 0, 0), (10**4000, 0, 0)])
        self.assertLess(len(str(caught.exception)), 200)

    @needs_numpy
    def test_arrays(self):
        self.check(array_cases())


class Accepted(unittest.TestCase):
    """Inputs at the edges of what is allowed: they reach the library."""

    def test_other_real_numbers(self):
        with Recorder() as recorder:
            fit_plane([(fractions.Fraction(1, 2), 0, 0), (1, 0, 0), (0, 1, 0)], [1, 2.5, fractions.Fraction(3)])
        self.assertEqual(3, recorder.last["count"])

    def test_integers_that_are_doubles(self):
        # Up to 2**53 every integer is a double, beyond it the ones that are.
        exact = [(0, 0, 0), (2**53, 0, 0), (0, -(2**53), 0), (0, 0, 2**60), (1, 1, 1)]
        with Recorder() as recorder:
            fit_plane(exact, [1, 2**62, 1, 1, 3])
        self.assertEqual(5, recorder.last["count"])
        if np is not None:
            with Recorder() as recorder:
                fit_plane(np.array(exact, dtype=np.int64), np.array([1, 2**62, 1, 1, 3], dtype=np.uint64))
            self.assertEqual(5, recorder.last["count"])

    def test_no_points(self):
        for points in ([], ()):
            with self.subTest(points=points), Recorder() as recorder:
                normal, offset = fit_plane(points)
                self.assertEqual(0, recorder.last["count"])
                self.assertEqual(FOUR_NANS, bits_of(normal, offset))

    def test_non_finite_input_gives_nans_not_an_exception(self):
        for bad in (float("nan"), float("inf")):
            with self.subTest(bad=bad):
                normal, offset = fit_plane([(0, 0, 0), (1, 0, bad), (0, 1, 0)])
                self.assertEqual(FOUR_NANS, bits_of(normal, offset))

    @needs_numpy
    def test_no_points_array(self):
        normal, offset = fit_plane(np.zeros((0, 3)), np.zeros(0))
        self.assertEqual(FOUR_NANS, bits_of(normal, offset))


if __name__ == "__main__":
    unittest.main()
