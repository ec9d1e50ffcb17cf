// Exact scaling by powers of two, without libm.
#ifndef PLANEFIT_POWER_OF_TWO_H
#define PLANEFIT_POWER_OF_TWO_H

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

// Multiplies by 2^k (|k| <= 2044) in two steps, each factor a normal power of
// two.  Both steps move the value the same way, so the intermediate never
// underflows or overflows before the final result would: the product is
// exact unless the result itself leaves the normal range.
class PowerOfTwoScale {
public:
    explicit PowerOfTwoScale(int k) : first_(powerOfTwo(k / 2)), second_(powerOfTwo(k - k / 2)) {}
    double operator()(double v) const { return (v * first_) * second_; }

private:
    double first_;
    double second_;
};

}  // namespace planefit

#endif  // PLANEFIT_POWER_OF_TWO_H
