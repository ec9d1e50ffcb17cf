// The fit's check of the trusted band from the sums and r alone
// (sumsInTrustedBand) against the check on the sums and the stored matrix
// (scatterInTrustedBand), which the batch keeps, and against the vector
// paths' check from their registers: all must send the same sets to the
// full-range path, at every edge of the band.
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fit/normalised_scatter.h"
#include "fit/rescaled_fit.h"
#include "path_inputs.h"

// The vector paths' check from their registers, compiled here for AVX2.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#  define PLANEFIT_TEST_AVX_BAND 1
#  define PLANEFIT_WALK_TARGET __attribute__((target("avx2")))
#  include "passes/point_sums_avx_band.h"
#endif

namespace {

using planefit::ScatterSums;

// Sums and reciprocals at and around every edge of the band: mostly
// ordinary sums with one or two taken from the edges, so that the largest sum
// and the coupling land on each edge in turn, some of them scaled together,
// and an r that moves the matrix across the band while the sums stay inside.
struct BandCase {
    ScatterSums s;
    double r;
};

std::vector<BandCase> bandCases()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double high = 0x1p+250, low = 0x1p-250;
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
    std::vector<BandCase> cases;
    for (int round = 0; round < 200000; ++round) {
        double v[6];
        for (double &x : v)
            x = (rng.below(2) ? 1.0 : -1.0) * (0.5 + rng.unit()) * std::ldexp(1.0, int(rng.below(40)) - 20);
        for (std::uint32_t k = rng.below(3); k > 0; --k) v[rng.below(6)] = values[rng.below(count)];
        if (rng.below(4) == 0) {
            const double scale = values[rng.below(count)];
            for (double &x : v) x = x * scale;
        }
        const double r = rs[rng.below(sizeof rs / sizeof rs[0])] * (rng.below(3) == 0 ? 1.0 : 0.5 + rng.unit());
        cases.push_back({{v[0], v[1], v[2], v[3], v[4], v[5]}, r});
    }
    return cases;
}

std::string describe(const BandCase &c)
{
    std::ostringstream o;
    o << std::hexfloat << "sums " << c.s.xx << " " << c.s.xy << " " << c.s.xz << " " << c.s.yy << " " << c.s.yz << " "
      << c.s.zz << ", r " << c.r;
    return o.str();
}

TEST(TrustedBand, SumsAndRGiveTheMatrixCheck)
{
    int disagreements = 0;
    for (const BandCase &c : bandCases()) {
        DoublePrecision::Eigen e;
        planefit::storeNormalisedScatter(c.s, c.r, e);
        const bool expected = planefit::scatterInTrustedBand(c.s, e);
        if (planefit::sumsInTrustedBand(c.s, c.r) != expected) {
            ADD_FAILURE() << describe(c) << ": the matrix check says " << expected;
            if (++disagreements == 10) break;
        }
    }
}

#if defined(PLANEFIT_TEST_AVX_BAND)

// The verdict of the vector paths' registers, in the AVX2 layout (spare lane
// of the cross products s_xz) and the AVX-512 one (s_zz there).
PLANEFIT_WALK_TARGET bool lanesVerdict(const ScatterSums &s, double r, bool eightLaneLayout)
{
    const __m256d sq = _mm256_set_pd(s.zz, s.zz, s.yy, s.xx);
    const __m256d sx = _mm256_set_pd(eightLaneLayout ? s.zz : s.xz, s.xz, s.yz, s.xy);
    const __m256d rv = _mm256_set1_pd(r);
    return planefit::lanesInTrustedBand(sq, sx, _mm256_mul_pd(sq, rv), _mm256_mul_pd(sx, rv));
}

TEST(TrustedBand, VectorLanesGiveTheSumsCheck)
{
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
    int disagreements = 0;
    for (const BandCase &c : bandCases()) {
        const bool expected = planefit::sumsInTrustedBand(c.s, c.r);
        for (bool eightLaneLayout : {false, true}) {
            if (lanesVerdict(c.s, c.r, eightLaneLayout) != expected) {
                ADD_FAILURE() << describe(c) << (eightLaneLayout ? " (AVX-512 layout)" : " (AVX2 layout)")
                              << ": the sums say " << expected;
                ++disagreements;
            }
        }
        if (disagreements >= 10) break;
    }
}

#endif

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
