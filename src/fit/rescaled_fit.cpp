#include "fit/rescaled_fit.h"

#include <cmath>

#include "fit/power_of_two.h"
#include "fit/rescaled_fit_steps.h"

namespace planefit {

namespace {

const double kBandLow = kTrustedBandLow;
const double kBandHigh = kTrustedBandHigh;
const double kSmallestNormal = kSmallestNormalDouble;

// Scaled weights lie in [2^960, 2^961) at the largest.  With coordinates
// below 2 and at most 2^32 points, every sum of the first pass stays below
// 2^994, so neither the total nor the weighted sums can overflow.
const int kLargestWeightExponent = 960;

// With weights of mixed sign the centroid can lie far beyond the points; the
// scaled points are moved further down until it lies within 2^512 of them.
const int kCentroidReach = 512;

// The reduction to tridiagonal form forms the length of (A01, A02) from the
// sum of their squares.  It is exact to the last bit only while that sum is a
// normal double; below, it is imprecise or zero and the reflection is lost.
bool couplingLengthIsNormal(const double (&m)[3][3])
{
    return m[0][2] == 0.0 || m[0][1] * m[0][1] + m[0][2] * m[0][2] >= kSmallestNormal;
}

}  // namespace

// The steps that read no input record; each is described in
// rescaled_fit_steps.h.
namespace full_range {

ExponentChoice chooseExponents(const InputScan &scan)
{
    const int points = scan.coordinates.largest == 0.0 ? 0 : -binaryExponent(scan.coordinates.largest);
    const int largest = binaryExponent(scan.weights.largest);
    const Exponents canonical = {points, kLargestWeightExponent - largest};
    const bool smallestWouldRound = binaryExponent(scan.weights.smallest) + canonical.weights < -1022;
    if (!smallestWouldRound || !scan.mixedSigns) return {canonical, canonical};
    // Weights 2^63 above the canonical ones: points 2^63 below, so that no
    // product of the two exceeds 2^962.
    return {{points - 63, 1023 - largest}, canonical};
}

ScaledCentroid scaledCentroid(const FirstPass &pass)
{
    const WeightedSum &S = pass.S;
    const Exponents &x = pass.x;
    if (!(std::isfinite(S.w) && S.w != 0.0)) {
        const double r = 1.0 / S.w;
        return {DoublePrecision::Vec3(r * S.sx, r * S.sy, r * S.sz), r, x};
    }

    // Cancelling weights can put the centroid 2^1000 beyond the points
    // themselves: then the points are scaled down further, the sums with them,
    // so that the centroid stays below 2^512.
    MagnitudeScan sums;
    sums.add(S.sx);
    sums.add(S.sy);
    sums.add(S.sz);
    int beyond = 0;
    if (sums.finite && sums.largest != 0.0) {
        const int reach = binaryExponent(sums.largest) - binaryExponent(S.w) - kCentroidReach;
        if (reach > 0) beyond = reach;
    }
    const PowerOfTwoScale further(-beyond);
    const PowerOfTwoScale normaliseTotal(-binaryExponent(S.w));
    const double r = 1.0 / normaliseTotal(S.w);
    const DoublePrecision::Vec3 c(r * normaliseTotal(further(S.sx)), r * normaliseTotal(further(S.sy)),
                                  r * normaliseTotal(further(S.sz)));
    return {c, r, {x.points - beyond, x.weights}};
}

WeightedDifference differenceOf(const DoublePrecision::Vec3 &p, const DoublePrecision::Vec3 &c)
{
    const DoublePrecision::Vec3 d(p.x - c.x, p.y - c.y, p.z - c.z);
    MagnitudeScan scan;
    scan.add(d.x);
    scan.add(d.y);
    scan.add(d.z);
    if (!scan.finite) return {d, 0, false};
    return {d, scan.largest == 0.0 ? 0 : binaryExponent(scan.largest), scan.largest == 0.0};
}

void bringNearOne(double (&m)[3][3])
{
    MagnitudeScan elements;
    for (const auto &row : m)
        for (double v : row) elements.add(v);
    if (!elements.finite || elements.largest == 0.0) return;
    const PowerOfTwoScale scaleMatrix(-binaryExponent(elements.largest));
    for (auto &row : m)
        for (double &v : row) v = scaleMatrix(v);

    // What is still below the normal range now lies more than 2^1022 below
    // the largest element, far under its rounding error: it is dropped,
    // since subnormal values can stall the QL iteration.  Likewise the
    // coupling of row 0, when it is too small for the reduction to form its
    // length: the matrix is then block diagonal to working precision.
    // A value dropped keeps its sign (v * 0.0): with a negative total the
    // direct fit's exact zeros are -0.0, and the solve carries signs of zero
    // into the normal.
    for (auto &row : m)
        for (double &v : row)
            if (std::fabs(v) < kSmallestNormal) v = v * 0.0;
    if (!couplingLengthIsNormal(m)) {
        m[0][1] = m[1][0] = m[0][1] * 0.0;
        m[0][2] = m[2][0] = m[0][2] * 0.0;
    }
}

}  // namespace full_range

bool scatterInTrustedBand(const ScatterSums &s, const DoublePrecision::Eigen &e)
{
    // The sums and the normalised matrix differ by the factor r, so each
    // group must reach the band on its own.
    const double sums[6] = {s.xx, s.xy, s.xz, s.yy, s.yz, s.zz};
    const double elements[6] = {e.mat[0][0], e.mat[0][1], e.mat[0][2], e.mat[1][1], e.mat[1][2], e.mat[2][2]};
    const double *const groups[2] = {sums, elements};
    for (const double *group : groups) {
        double largest = 0.0;
        for (int k = 0; k < 6; ++k) {
            const double a = std::fabs(group[k]);
            if (!(a <= kBandHigh)) return false;  // too large, infinite or NaN
            if (a > largest) largest = a;
        }
        if (!(largest >= kBandLow)) return false;
    }
    return couplingLengthIsNormal(e.mat);
}

bool refitRescaled(const ContiguousPoints &in, DoublePrecision::Eigen &e, RescaledCentroid &centroid)
{
    return full_range::refitRescaledOf(in, e, centroid);
}

double rescaledOffset(const RescaledCentroid &centroid, const DoublePrecision::Vec3 &n)
{
    const double c[3] = {centroid.c.x, centroid.c.y, centroid.c.z};
    const double m[3] = {n.x, n.y, n.z};
    // Exponents are those of the factors, so a product's may be one more;
    // the margins keep every product and the sum of three inside the range.
    const PowerOfTwoScale back(centroid.exponent);
    bool ownScale = true;
    for (int i = 0; i < 3 && ownScale; ++i) {
        if (c[i] - c[i] != 0.0 || m[i] - m[i] != 0.0) {  // NaN or infinity
            ownScale = false;
        } else if (c[i] != 0.0) {
            const int ce = binaryExponent(c[i]) + centroid.exponent;
            ownScale = ce >= -1022 && ce <= 1021 && (m[i] == 0.0 || ce + binaryExponent(m[i]) >= -1021);
        }
    }
    if (!ownScale) return back(0.0 - centroid.c.dot(n));
    const DoublePrecision::Vec3 own(back(c[0]), back(c[1]), back(c[2]));
    return 0.0 - own.dot(n);
}

}  // namespace planefit
