// The bit pattern of a double and its description, for code that compares
// exact results without a test framework (the fault-fixture generator);
// bits.h builds the test assertions on it.
#ifndef PLANEFIT_TEST_BIT_PATTERN_H
#define PLANEFIT_TEST_BIT_PATTERN_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace planefit_test {

// The one NaN the libraries write (positive, quiet, no payload).
constexpr std::uint64_t kNaNBits = 0x7ff8000000000000u;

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

inline const double kNaN = fromBits(kNaNBits);

// Hex float, decimal that reads back exactly, and the raw pattern.
inline std::string describe(double v)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%a (%.17g, 0x%016llx)", v, v, static_cast<unsigned long long>(bitsOf(v)));
    return buf;
}

}  // namespace planefit_test

#endif  // PLANEFIT_TEST_BIT_PATTERN_H
