// Fixed-seed point sets for the full-range tests, the same on every platform
// and library.
#ifndef PLANEFIT_TEST_POINT_SETS_H
#define PLANEFIT_TEST_POINT_SETS_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "splitmix64.h"

namespace planefit_test {

struct PointSet {
    std::string name;
    std::vector<double> xyz;      // packed x, y, z
    std::vector<double> weights;  // empty: unweighted
    std::uint32_t count() const { return static_cast<std::uint32_t>(xyz.size() / 3); }
    const double *weightData() const { return weights.empty() ? nullptr : weights.data(); }
};

enum class Shape { Cloud, NoisyPatch, FarFromOrigin, NearCollinear };

// Nonzero coordinates between 2^-30 and 2^30 in magnitude, weights (when
// present) between 2^-20 and 2^20: the range in which scaling by 2^k for
// |k| <= 800 keeps every input coordinate a normal double.
inline PointSet makePointSet(Shape shape, std::uint32_t n, bool weighted, std::uint64_t seed)
{
    SplitMix64 rng(seed);
    PointSet set;
    static const char *const names[] = {"cloud", "patch", "far", "line"};
    set.name = std::string(names[static_cast<int>(shape)]) + "-" + std::to_string(n) + (weighted ? "-weighted" : "") +
               "-" + std::to_string(seed);
    auto clampAwayFromZero = [](double v) {
        if (std::fabs(v) < 0x1p-30) return v < 0 ? -0x1p-30 : 0x1p-30;
        return v;
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        const double a = rng.symmetric(), b = rng.symmetric(), c = rng.symmetric();
        double x = 0, y = 0, z = 0;
        switch (shape) {
        case Shape::Cloud:
            x = 100 * a;
            y = 40 * b;
            z = 7 * c;
            break;
        case Shape::NoisyPatch:  // tilted plane with small noise
            x = 10 * a;
            y = 10 * b;
            z = 0.3 * x - 0.2 * y + 1e-3 * c + 5;
            break;
        case Shape::FarFromOrigin:  // survey-like: 1e6 away, millimetre noise
            x = 612345.0 + 50 * a;
            y = 4123456.0 + 50 * b;
            z = 230.0 + 0.01 * a + 0.001 * c;
            break;
        case Shape::NearCollinear:
            x = 3 * a + 1e-6 * b;
            y = 2 * a + 1e-6 * c;
            z = -a + 1e-7 * b + 2;
            break;
        }
        set.xyz.push_back(clampAwayFromZero(x));
        set.xyz.push_back(clampAwayFromZero(y));
        set.xyz.push_back(clampAwayFromZero(z));
        if (weighted)
            set.weights.push_back(std::ldexp(1.0 + 0.5 * rng.symmetric(), static_cast<int>(rng.next() % 41) - 20));
    }
    return set;
}

}  // namespace planefit_test

#endif  // PLANEFIT_TEST_POINT_SETS_H
