// Multiplying every coordinate by 2^k, or every weight by 2^j, is exact; so
// must be the fitted plane, across the whole double range and not only where
// the plain computation happens to stay in range.

#include <algorithm>
#include <cmath>
#include <vector>

#include "bits.h"
#include "loaded_library.h"
#include "point_sets.h"

namespace {

using planefit_test::loadedFit;
using planefit_test::makePointSet;
using planefit_test::PointSet;
using planefit_test::Shape;

std::vector<PointSet> equivarianceSets()
{
    std::vector<PointSet> sets;
    std::uint64_t seed = 1;
    for (Shape shape : {Shape::Cloud, Shape::NoisyPatch, Shape::FarFromOrigin, Shape::NearCollinear})
        for (std::uint32_t n : {3u, 17u, 250u})
            for (bool weighted : {false, true}) sets.push_back(makePointSet(shape, n, weighted, seed++));
    sets.push_back(makePointSet(Shape::NoisyPatch, 10000, true, 99));
    return sets;
}

struct Plane {
    double v[4];
};

Plane fit(const std::vector<double> &xyz, const double *weights)
{
    Plane p;
    EXPECT_FALSE(loadedFit()(static_cast<std::uint32_t>(xyz.size() / 3), xyz.data(), 24, weights, 8, p.v));
    return p;
}

TEST(ScaleEquivariance, CoordinatesTimesPowersOfTwoFromMinus800To800)
{
    for (const PointSet &set : equivarianceSets()) {
        SCOPED_TRACE(set.name);
        const Plane base = fit(set.xyz, set.weightData());
        ASSERT_TRUE(std::isfinite(base.v[0]) && std::isfinite(base.v[3]));
        std::vector<double> scaled(set.xyz.size());
        for (int k = -800; k <= 800; ++k) {
            for (size_t i = 0; i < scaled.size(); ++i) scaled[i] = std::ldexp(set.xyz[i], k);
            const Plane p = fit(scaled, set.weightData());
            const double expectedOffset = std::ldexp(base.v[3], k);
            const bool same = planefit_test::bitsOf(p.v[0]) == planefit_test::bitsOf(base.v[0]) &&
                              planefit_test::bitsOf(p.v[1]) == planefit_test::bitsOf(base.v[1]) &&
                              planefit_test::bitsOf(p.v[2]) == planefit_test::bitsOf(base.v[2]) &&
                              planefit_test::bitsOf(p.v[3]) == planefit_test::bitsOf(expectedOffset);
            if (!same) {
                SCOPED_TRACE("k = " + std::to_string(k));
                for (int c = 0; c < 3; ++c) EXPECT_SAME_BITS(base.v[c], p.v[c]);
                EXPECT_SAME_BITS(expectedOffset, p.v[3]);
                break;  // one report per set is enough
            }
        }
    }
}

// Every j for which every weight times 2^j stays finite and normal, up to
// both ends: totals that overflow and weights at the smallest normal
// included.
TEST(ScaleEquivariance, WeightsTimesEveryPowerOfTwoThatKeepsThemNormal)
{
    for (const PointSet &set : equivarianceSets()) {
        SCOPED_TRACE(set.name);
        std::vector<double> weights = set.weights;
        if (weights.empty()) weights.assign(set.count(), 1.0);
        int largest = -2000, smallest = 2000;
        for (double w : weights) {
            int e;
            std::frexp(w, &e);  // |w| in [2^(e-1), 2^e)
            largest = std::max(largest, e - 1);
            smallest = std::min(smallest, e - 1);
        }
        const Plane base = fit(set.xyz, weights.data());
        std::vector<double> scaled(weights.size());
        for (int j = -1022 - smallest; j <= 1023 - largest; ++j) {
            for (size_t i = 0; i < scaled.size(); ++i) scaled[i] = std::ldexp(weights[i], j);
            const Plane p = fit(set.xyz, scaled.data());
            bool same = true;
            for (int c = 0; c < 4; ++c)
                same = same && planefit_test::bitsOf(p.v[c]) == planefit_test::bitsOf(base.v[c]);
            if (!same) {
                SCOPED_TRACE("j = " + std::to_string(j));
                for (int c = 0; c < 4; ++c) EXPECT_SAME_BITS(base.v[c], p.v[c]);
                break;
            }
        }
    }
}

}  // namespace
