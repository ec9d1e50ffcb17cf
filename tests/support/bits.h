// Bit-exact comparison of doubles for the tests: the library promises exact
// bits, so expected values are compared as uint64 patterns (-0.0 and +0.0
// differ), NaN is checked as NaN, and a mismatch prints hex-float and decimal.
#ifndef PLANEFIT_TEST_BITS_H
#define PLANEFIT_TEST_BITS_H

#include <cmath>
#include <cstddef>

#include <gtest/gtest.h>

#include "bit_pattern.h"

namespace planefit_test {

// Same bits, except that any NaN matches any NaN: the sign and payload of a
// NaN are the hardware's, not the library's.
inline ::testing::AssertionResult SameBits(const char *expectedExpr, const char *actualExpr, double expected,
                                           double actual)
{
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    if (bitsOf(expected) == bitsOf(actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualExpr << " is " << describe(actual) << "\n"
                                         << expectedExpr << " is " << describe(expected);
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
#define EXPECT_SAME_PLANE(expected, actual) EXPECT_PRED_FORMAT2(::planefit_test::SamePlane, expected, actual)

#endif  // PLANEFIT_TEST_BITS_H
