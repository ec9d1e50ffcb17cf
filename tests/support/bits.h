// Bit-exact comparison of doubles for the tests: the library promises exact
// bits, so expected values are compared as uint64 patterns (-0.0 and +0.0
// differ), NaN is checked as NaN, and a mismatch prints hex-float and decimal.
#ifndef PLANEFIT_TEST_BITS_H
#define PLANEFIT_TEST_BITS_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace planefit_test {

inline std::uint64_t bitsOf(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline double fromBits(std::uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

inline std::string describe(double v)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%a (%.17g, 0x%016llx)", v, v,
                  static_cast<unsigned long long>(bitsOf(v)));
    return buf;
}

// Same bits, except that any NaN matches any NaN: the sign and payload of a
// NaN are the hardware's, not the library's.
inline ::testing::AssertionResult SameBits(const char *expectedExpr, const char *actualExpr,
                                           double expected, double actual)
{
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    if (bitsOf(expected) == bitsOf(actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actualExpr << " is " << describe(actual) << "\n"
           << expectedExpr << " is " << describe(expected);
}

}  // namespace planefit_test

#define EXPECT_SAME_BITS(expected, actual) \
    EXPECT_PRED_FORMAT2(::planefit_test::SameBits, expected, actual)
#define ASSERT_SAME_BITS(expected, actual) \
    ASSERT_PRED_FORMAT2(::planefit_test::SameBits, expected, actual)

#endif  // PLANEFIT_TEST_BITS_H
