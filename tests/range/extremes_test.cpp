// Point sets at the ends of the double range: the plane of the unscaled
// points, a finite unit normal at the extremes, and NaN still for trouble.

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "bits.h"
#include "known_planes.h"
#include "loaded_library.h"
#include "reference_scatter.h"

namespace {

using planefit_test::loadedFit;

struct Plane {
    double v[4];
};

Plane fit(const std::vector<double> &xyz, const std::vector<double> &weights = {})
{
    Plane p;
    EXPECT_FALSE(loadedFit()(static_cast<std::uint32_t>(xyz.size() / 3), xyz.data(), 24,
                             weights.empty() ? nullptr : weights.data(), 8, p.v));
    return p;
}

std::vector<double> times(std::vector<double> xyz, double f)
{
    for (double &v : xyz) v *= f;
    return xyz;
}

// Angle between the normals' lines, in radians; atan2 keeps the digits that
// acos would lose near 1.
double lineAngle(const Plane &a, const Plane &b)
{
    const double cx = a.v[1] * b.v[2] - a.v[2] * b.v[1];
    const double cy = a.v[2] * b.v[0] - a.v[0] * b.v[2];
    const double cz = a.v[0] * b.v[1] - a.v[1] * b.v[0];
    const double dot = a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), std::fabs(dot));
}

const std::vector<double> kFivePoints = {1, 2, 3, 4, 5, 6.5, 7, 8.5, 9, 0.5, -1, 2, 3, 3, -1};
const std::vector<double> kSix(std::begin(kSixPoints), std::end(kSixPoints));

TEST(FullRange, SubnormalScatterGivesTheUnscaledPlaneExactly)
{
    const Plane base = fit(kSix);
    EXPECT_SAME_PLANE(kSixPointsPlane, base.v);

    const Plane tiny = fit(times(kSix, 0x1p-528));
    for (int c = 0; c < 3; ++c) EXPECT_SAME_BITS(base.v[c], tiny.v[c]);
    EXPECT_SAME_BITS(std::ldexp(base.v[3], -528), tiny.v[3]);
}

TEST(FullRange, DecimalScalesFarOutOfRangeGiveTheUnscaledNormal)
{
    const Plane base = fit(kFivePoints);
    for (double f : {1e-150, 1e150, 1e-300, 1e300}) {
        SCOPED_TRACE(f);
        const Plane p = fit(times(kFivePoints, f));
        for (double v : p.v) ASSERT_TRUE(std::isfinite(v));
        EXPECT_LT(lineAngle(base, p), 1e-14);
        // Same orientation, so the offset is the unscaled one times f.
        const double sign = (p.v[0] * base.v[0] + p.v[1] * base.v[1] + p.v[2] * base.v[2]) < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(sign * base.v[3], p.v[3] / f, 1e-13 * std::fabs(base.v[3]));
    }
}

// A finite unit normal, and the plane through the weighted centroid.  The
// centroid is the long double reference's, from inputs first brought near 1.
void expectUnitNormalThroughCentroid(const std::vector<double> &xyz, const std::vector<double> &weights)
{
    const Plane p = fit(xyz, weights);
    for (double v : p.v) ASSERT_TRUE(std::isfinite(v)) << planefit_test::describe(v);
    const long double norm2 =
        (long double)p.v[0] * p.v[0] + (long double)p.v[1] * p.v[1] + (long double)p.v[2] * p.v[2];
    EXPECT_NEAR(1.0L, norm2, 1e-15L);

    long double largest = 0;
    for (double v : xyz) largest = std::fmax(largest, std::fabs((long double)v));
    const int e = std::ilogb((double)largest);
    const planefit_reference::Scatter s = planefit_reference::weightedScatter(xyz, weights, -e);
    long double residual = 0;
    for (int k = 0; k < 3; ++k) residual += s.centroid[k] * p.v[k];
    residual += std::ldexp((long double)p.v[3], -e);
    // A subnormal offset carries fewer bits: it can be off by half its spacing.
    const double offsetSpacing = std::ldexp(std::numeric_limits<double>::denorm_min(), -e);
    EXPECT_LT(std::fabs((double)residual), 1e-12 + offsetSpacing) << "offset misses the centroid";
}

TEST(FullRange, CoordinatesNearTheLargestDouble)
{
    // Spread of 1e305 around 1e308: every square and even the first-pass sums
    // overflow when computed directly.
    const std::vector<double> xyz = {1.7e308,  1.0e308,  -1.2e308, 1.6e308,   1.1e308,  -1.2e308, 1.7e308,  1.1e308,
                                     -1.3e308, 1.65e308, 1.05e308, -1.25e308, 1.62e308, 1.01e308, -1.21e308};
    expectUnitNormalThroughCentroid(xyz, {});
    expectUnitNormalThroughCentroid(xyz, {1, 2, 3, 4, 5});
    expectUnitNormalThroughCentroid(xyz, {1e300, 2e300, 3e300, 1e300, 1e300});  // total weight overflows too
}

TEST(FullRange, SubnormalCoordinates)
{
    const double d = std::numeric_limits<double>::denorm_min();
    const std::vector<double> xyz = {3 * d, 5 * d,   0,       1000 * d, 7 * d,   2 * d,  11 * d, 900 * d,
                                     3 * d, 800 * d, 800 * d, 1 * d,    400 * d, 20 * d, 40 * d};
    expectUnitNormalThroughCentroid(xyz, {});
    expectUnitNormalThroughCentroid(xyz, {1e-300, 2e-300, 1e-300, 3e-300, 1e-300});  // tiny weights too
}

TEST(FullRange, TroubleStillShowsAsNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> huge = times(kFivePoints, 1e300);
    struct Case {
        const char *what;
        std::vector<double> xyz;
        std::vector<double> weights;
    } cases[] = {
        {"NaN coordinate among huge points",
         [&] {
             auto v = huge;
             v[4] = nan;
             return v;
         }(),
         {}},
        {"infinite coordinate among huge points",
         [&] {
             auto v = huge;
             v[14] = -inf;
             return v;
         }(),
         {}},
        {"infinite weight", huge, {1, 1, inf, 1, 1}},
        {"NaN weight", times(kFivePoints, 1e-300), {1, 1, 1, nan, 1}},
        {"all weights zero", huge, {0, 0, 0, 0, 0}},
        {"cancelling weights", times(kFivePoints, 1e-300), {1, -1, 1, -1, 0}},
        {"no points", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Plane p = fit(c.xyz, c.weights);
        for (double v : p.v) EXPECT_SAME_BITS(planefit_test::kNaN, v);
    }
}

TEST(FullRange, NegativeTotalWeightStillNegatesTheScatter)
{
    // Out of range or not, a negative total gives the direction of largest
    // spread, exactly as in range.
    const std::vector<double> square(std::begin(kFirstExamplePoints), std::end(kFirstExamplePoints));
    const std::vector<double> weights(std::begin(kNegativeTotalWeights), std::end(kNegativeTotalWeights));
    const Plane inRange = fit(square, weights);
    EXPECT_SAME_PLANE(kNegativeTotalPlane, inRange.v);

    const Plane tiny = fit(times(square, 0x1p-600), weights);
    for (int c = 0; c < 3; ++c) EXPECT_SAME_BITS(inRange.v[c], tiny.v[c]);
    EXPECT_SAME_BITS(std::ldexp(inRange.v[3], -600), tiny.v[3]);
}

}  // namespace
