// Bit-exact comparison of doubles for the tests: the library promises exact
// bits, so expected values are compared as uint64 patterns (-0.0 and +0.0
// differ, and a NaN matches only the same NaN pattern), and a mismatch
// prints hex-float, decimal and the pattern.
#ifndef PLANEFIT_TEST_BITS_H
#define PLANEFIT_TEST_BITS_H

#include <cmath>
#include <cstddef>

#include <gtest/gtest.h>

#include "bit_pattern.h"

namespace planefit_test {

// Same bits, NaN included: every NaN the library writes is the one quiet
// NaN 0x7ff8000000000000 (kNaN below), so an output NaN of another sign or
// payload is a fault.
inline ::testing::AssertionResult SameBits(const char *expectedExpr, const char *actualExpr, double expected,
                                           double actual)
{
    if (bitsOf(expected) == bitsOf(actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualExpr << " is " << describe(actual) << "\n"
                                         << expectedExpr << " is " << describe(expected);
}

// For the internal sums and records that never reach an output as they
// are (the point sums, the solver's records): there a NaN's sign and
// payload are the hardware's and the compiler's -- which operand of a
// commutative operation came first -- so any NaN matches any NaN; every
// other value by its bits.
inline ::testing::AssertionResult SameBitsAnyNaN(const char *expectedExpr, const char *actualExpr, double expected,
                                                 double actual)
{
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    return SameBits(expectedExpr, actualExpr, expected, actual);
}

// The four doubles of a plane, each by SameBits; a mismatch names the
// element.  Works for double[4], std::array and anything else indexable.
template <class Expected, class Actual>
::testing::AssertionResult SamePlane(const char *expectedExpr, const char *actualExpr, const Expected &expected,
                                     const Actual &actual)
{
    for (std::size_t k = 0; k < 4; ++k) {
        const ::testing::AssertionResult same = SameBits(expectedExpr, actualExpr, expected[k], actual[k]);
        if (!same) return ::testing::AssertionFailure() << "plane[" << k << "]: " << same.message();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace planefit_test

#define EXPECT_SAME_BITS(expected, actual) EXPECT_PRED_FORMAT2(::planefit_test::SameBits, expected, actual)
#define ASSERT_SAME_BITS(expected, actual) ASSERT_PRED_FORMAT2(::planefit_test::SameBits, expected, actual)
#define EXPECT_SAME_BITS_ANY_NAN(expected, actual)                                                                     \
  EXPECT_PRED_FORMAT2(::planefit_test::SameBitsAnyNaN, expected, actual)
#define EXPECT_SAME_PLANE(expected, actual) EXPECT_PRED_FORMAT2(::planefit_test::SamePlane, expected, actual)

#endif  // PLANEFIT_TEST_BITS_H
