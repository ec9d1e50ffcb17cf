// Deterministic inputs for the path tests: a SplitMix64 stream turned into
// doubles by explicit bit manipulation, so the same seed gives the same
// points with every compiler and standard library; and the paths to run.
#ifndef PLANEFIT_TEST_PATH_INPUTS_H
#define PLANEFIT_TEST_PATH_INPUTS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "splitmix64.h"

namespace planefit_test {

// The entries of a path table (count entries in path[]) that this machine
// can run, in table order.
template <class Table> auto usableOf(const Table &t) -> std::vector<typename std::decay<decltype(t.path[0])>::type>
{
    std::vector<typename std::decay<decltype(t.path[0])>::type> v;
    for (std::size_t k = 0; k < t.count; ++k)
        if (t.path[k].usable) v.push_back(t.path[k]);
    return v;
}

// The shared generator with one more kind of draw.
class Stream : public SplitMix64 {
public:
    explicit Stream(std::uint64_t seed) : SplitMix64(seed) {}

    // Any finite double or a special one: the corners a lane shuffle or a
    // dropped product would get wrong if the paths differed.
    double special()
    {
        switch (below(12)) {
        case 0:
            return 0.0;
        case 1:
            return -0.0;
        case 2:
            return std::numeric_limits<double>::infinity();
        case 3:
            return -std::numeric_limits<double>::infinity();
        case 4:
            return std::numeric_limits<double>::quiet_NaN();
        case 5:
            return std::numeric_limits<double>::denorm_min() * static_cast<double>(1 + below(1000));
        case 6:
            return -std::numeric_limits<double>::min() * unit();  // subnormal or zero
        case 7:
            return std::numeric_limits<double>::max() * symmetric();
        case 8:
            return 1.0;
        case 9:
            return -1.0;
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
};

}  // namespace planefit_test

#endif  // PLANEFIT_TEST_PATH_INPUTS_H
