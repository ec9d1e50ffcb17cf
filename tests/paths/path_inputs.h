// Deterministic inputs for the path tests: a SplitMix64 stream turned into
// doubles by explicit bit manipulation, so the same seed gives the same
// points with every compiler and standard library.
#ifndef PLANEFIT_TEST_PATH_INPUTS_H
#define PLANEFIT_TEST_PATH_INPUTS_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace planefit_test {

class Stream {
public:
    explicit Stream(std::uint64_t seed) : s_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1) with 53 random bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }

    // Uniform in [-1, 1).
    double symmetric() { return 2.0 * unit() - 1.0; }

    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

    // Any finite double or a special one: the corners a lane shuffle or a
    // dropped product would get wrong if the paths differed.
    double special()
    {
        switch (below(12)) {
        case 0: return 0.0;
        case 1: return -0.0;
        case 2: return std::numeric_limits<double>::infinity();
        case 3: return -std::numeric_limits<double>::infinity();
        case 4: return std::numeric_limits<double>::quiet_NaN();
        case 5: return std::numeric_limits<double>::denorm_min() * static_cast<double>(1 + below(1000));
        case 6: return -std::numeric_limits<double>::min() * unit();  // subnormal or zero
        case 7: return std::numeric_limits<double>::max() * symmetric();
        case 8: return 1.0;
        case 9: return -1.0;
        default: {
            // A random finite bit pattern: every exponent is equally likely.
            double v;
            std::uint64_t b = next();
            if (((b >> 52) & 0x7ff) == 0x7ff) b &= ~(1ull << 62);
            std::memcpy(&v, &b, sizeof v);
            return v;
        }
        }
    }

private:
    std::uint64_t s_;
};

}  // namespace planefit_test

#endif  // PLANEFIT_TEST_PATH_INPUTS_H
