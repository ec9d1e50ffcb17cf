// The fit's check of the trusted band from the sums and r alone
// (sumsInTrustedBand) against the check on the sums and the stored matrix
// (scatterInTrustedBand), which the batch keeps: both must send the same
// sets to the full-range path, at every edge of the band.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "fit/normalised_scatter.h"
#include "fit/rescaled_fit.h"
#include "path_inputs.h"

namespace {

using planefit::ScatterSums;

TEST(TrustedBand, SumsAndRGiveTheMatrixCheck)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double high = 0x1p+250, low = 0x1p-250;
    // Each edge, the doubles beside it, and what lies beyond the range.
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -3.5,
                             high,
                             -high,
                             std::nextafter(high, inf),
                             std::nextafter(high, 0.0),
                             low,
                             -low,
                             std::nextafter(low, 0.0),
                             std::nextafter(low, inf),
                             0x1p-520,
                             0x1p-511,
                             0x1p+300,
                             0x1p-1074,
                             std::numeric_limits<double>::max(),
                             inf,
                             -inf,
                             nan};
    // r moves the matrix across the band while the sums stay inside it.
    const double rs[] = {1.0,
                         0.1,
                         -1.0,
                         0x1p-8,
                         0x1p-200,
                         0x1p-251,
                         0x1p+200,
                         std::nextafter(1.0, 2.0),
                         std::nextafter(0x1p-100, 0.0),
                         0.0,
                         -0.0,
                         0x1p-1074,
                         inf,
                         -inf,
                         nan};
    const std::uint32_t count = sizeof values / sizeof values[0];
    planefit_test::Stream rng(0xba4d0001);
    int disagreements = 0;
    for (int round = 0; round < 200000 && disagreements < 10; ++round) {
        // Mostly ordinary sums with one or two taken from the edges, so that
        // the largest sum and the coupling land on each edge in turn.
        double v[6];
        for (double &x : v)
            x = (rng.below(2) ? 1.0 : -1.0) * (0.5 + rng.unit()) * std::ldexp(1.0, int(rng.below(40)) - 20);
        for (std::uint32_t k = rng.below(3); k > 0; --k) v[rng.below(6)] = values[rng.below(count)];
        if (rng.below(4) == 0) {
            const double scale = values[rng.below(count)];
            for (double &x : v) x = x * scale;
        }
        const ScatterSums s = {v[0], v[1], v[2], v[3], v[4], v[5]};
        const double r = rs[rng.below(sizeof rs / sizeof rs[0])] * (rng.below(3) == 0 ? 1.0 : 0.5 + rng.unit());
        DoublePrecision::Eigen e;
        planefit::storeNormalisedScatter(s, r, e);
        const bool expected = planefit::scatterInTrustedBand(s, e);
        if (planefit::sumsInTrustedBand(s, r) != expected) {
            ++disagreements;
            ADD_FAILURE() << "sums " << std::hexfloat << v[0] << " " << v[1] << " " << v[2] << " " << v[3] << " "
                          << v[4] << " " << v[5] << ", r " << r << ": the matrix check says " << expected;
        }
    }
}

// The coupling of row 0: A01^2 + A02^2 just at the smallest normal double,
// and just below it, with everything else well inside the band.
TEST(TrustedBand, CouplingAtTheSmallestNormal)
{
    const double a = 0x1p-511;  // a^2 = 2^-1022
    const struct {
        double xy, xz;
        bool inBand;
    } cases[] = {
        {a, 0.0, true},                             // A02 zero: no reflection to form
        {0.0, a, true},                             // exactly the smallest normal
        {0.0, std::nextafter(a, 0.0), false},       // just below it
        {std::nextafter(a, 0.0), 0x1p-540, false},  // the sum rounds below
        {0x1p-520, 0x1p-520, false},
        {-a, -a, true},
    };
    for (const auto &c : cases) {
        const ScatterSums s = {1.0, c.xy, c.xz, 1.0, 0.0, 1.0};
        DoublePrecision::Eigen e;
        planefit::storeNormalisedScatter(s, 1.0, e);
        EXPECT_EQ(c.inBand, planefit::scatterInTrustedBand(s, e)) << std::hexfloat << c.xy << " " << c.xz;
        EXPECT_EQ(c.inBand, planefit::sumsInTrustedBand(s, 1.0)) << std::hexfloat << c.xy << " " << c.xz;
    }
}

}  // namespace
