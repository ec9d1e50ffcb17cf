// Exact scaling by powers of two, without libm.
#ifndef PLANEFIT_FIT_POWER_OF_TWO_H
#define PLANEFIT_FIT_POWER_OF_TWO_H

#include <cstdint>
#include <cstring>

namespace planefit {

// 2^k for -1022 <= k <= 1023, built from its bit pattern.
inline double powerOfTwo(int k)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(k + 1023) << 52;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// floor(log2 |v|) for finite nonzero v, subnormals included.
inline int binaryExponent(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased != 0) return biased - 1023;
    const std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    int top = 63;
    while (!(mantissa >> top)) --top;
    return top - 1074;
}

// Multiplies by 2^k in three steps, each factor a normal power of two.  All
// steps move the value the same way, so an intermediate never underflows or
// overflows before the final result would: the product is exact unless the
// result itself leaves the normal range.  Beyond |k| = 3066 every finite
// nonzero value over- or underflows anyway, so k is clamped there.
class PowerOfTwoScale {
public:
    explicit PowerOfTwoScale(int k)
    {
        k = k > 3066 ? 3066 : k < -3066 ? -3066 : k;
        const int first = k / 3;
        const int second = (k - first) / 2;
        first_ = powerOfTwo(first);
        second_ = powerOfTwo(second);
        third_ = powerOfTwo(k - first - second);
    }
    double operator()(double v) const { return ((v * first_) * second_) * third_; }

private:
    double first_;
    double second_;
    double third_;
};

}  // namespace planefit

#endif  // PLANEFIT_FIT_POWER_OF_TWO_H
