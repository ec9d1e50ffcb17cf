#include "rescaled_fit.h"

#include <cmath>

#include "power_of_two.h"
#include "strided_read.h"

namespace planefit {

namespace {

const double kBandLow = 0x1p-250;
const double kBandHigh = 0x1p+250;
const double kSmallestNormal = 0x1p-1022;

// Largest magnitude seen, and whether every value was finite.
struct MagnitudeScan {
    double largest = 0.0;
    bool finite = true;

    void add(double v)
    {
        finite = finite && std::isfinite(v);
        const double a = std::fabs(v);
        if (a > largest) largest = a;
    }
};

// x, y, z of point i multiplied by the point scale.
inline DoublePrecision::Vec3 scaledPoint(const double *points, std::uint32_t i, std::uint32_t vstride,
                                         const PowerOfTwoScale &scale)
{
    const unsigned char *p = elementAt(points, i, vstride);
    return DoublePrecision::Vec3(scale(loadDouble(p)), scale(loadDouble(p + 8)), scale(loadDouble(p + 16)));
}

inline double scaledWeight(const double *weights, std::uint32_t i, std::uint32_t wstride,
                           const PowerOfTwoScale &scale)
{
    return weights ? scale(loadDouble(elementAt(weights, i, wstride))) : 1.0;
}

// The reduction to tridiagonal form forms the length of (A01, A02) from the
// sum of their squares.  It is exact to the last bit only while that sum is a
// normal double; below, it is imprecise or zero and the reflection is lost.
bool couplingLengthIsNormal(const double (&m)[3][3])
{
    return m[0][2] == 0.0 || m[0][1] * m[0][1] + m[0][2] * m[0][2] >= kSmallestNormal;
}

}  // namespace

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

bool refitRescaled(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                   const double *weights, std::uint32_t wstride,
                   DoublePrecision::Eigen &e, RescaledCentroid &centroid)
{
    // Extra pass 1: the largest coordinate and weight magnitudes, and whether
    // the input is finite at all.
    // A point of weight zero adds an exact zero to every sum, which leaves a
    // sum that started at +0.0 unchanged: such points are left out of the
    // scaled passes, so that one far away cannot set the scale of the rest.
    MagnitudeScan coords;
    MagnitudeScan weightedCoords;
    MagnitudeScan ws;
    for (std::uint32_t i = 0; i < vcount; ++i) {
        const unsigned char *p = elementAt(points, i, vstride);
        const double w = weights ? loadDouble(elementAt(weights, i, wstride)) : 1.0;
        ws.add(w);
        MagnitudeScan &scan = w != 0.0 ? weightedCoords : coords;
        scan.add(loadDouble(p));
        scan.add(loadDouble(p + 8));
        scan.add(loadDouble(p + 16));
    }
    if (!coords.finite || !weightedCoords.finite || !ws.finite || ws.largest == 0.0) return false;
    coords = weightedCoords;

    // Points scaled so that the largest coordinate lies in [1, 2), weights
    // that are all small scaled up to [1, 2).  Large weights are never scaled
    // down: with weights of mixed sign the total can be a small weight that
    // survived cancellation, and scaling down would underflow it.  Where
    // products of points and weights could overflow, the points are scaled
    // further down instead, to a largest coordinate below 2^(960-E).
    const int largestWeightExponent = binaryExponent(ws.largest);
    int pointExponent = (coords.largest == 0.0 ? 0 : binaryExponent(coords.largest)) +
                              (largestWeightExponent > 960 ? largestWeightExponent - 960 : 0);
    const int weightExponent = largestWeightExponent < 0 ? largestWeightExponent : 0;
    PowerOfTwoScale scalePoint(-pointExponent);
    const PowerOfTwoScale scaleWeight(-weightExponent);

    // Extra pass 2: the fit's first pass, in the same order and grouping, on
    // the scaled values.
    double Sx = 0.0, Sy = 0.0, Sz = 0.0, W = 0.0;
    for (std::uint32_t i = 0; i < vcount; ++i) {
        const double w = scaledWeight(weights, i, wstride, scaleWeight);
        if (w == 0.0) continue;
        const DoublePrecision::Vec3 p = scaledPoint(points, i, vstride, scalePoint);
        Sx = Sx + p.x * w;
        Sy = Sy + p.y * w;
        Sz = Sz + p.z * w;
        W = W + w;
    }

    // A tiny total (cancellation again) would overflow its reciprocal: the
    // total and the sums are brought to a total in [1, 2) first.  In range
    // this is the fit's own r * S, scaled exactly.  A zero total keeps r
    // infinite, and the solve shows it as NaN.
    double r = 1.0 / W;
    DoublePrecision::Vec3 c(r * Sx, r * Sy, r * Sz);
    if (std::isfinite(W) && W != 0.0) {
        // The same cancellation can put the centroid 2^1000 beyond the points
        // themselves: then the points are scaled down further, the sums with
        // them, so that the centroid stays below 2^512.
        MagnitudeScan sums;
        sums.add(Sx);
        sums.add(Sy);
        sums.add(Sz);
        if (sums.finite && sums.largest != 0.0) {
            const int beyond = binaryExponent(sums.largest) - binaryExponent(W) - 512;
            if (beyond > 0) {
                const PowerOfTwoScale further(-beyond);
                Sx = further(Sx);
                Sy = further(Sy);
                Sz = further(Sz);
                pointExponent += beyond;
                scalePoint = PowerOfTwoScale(-pointExponent);
            }
        }
        const PowerOfTwoScale normaliseTotal(-binaryExponent(W));
        r = 1.0 / normaliseTotal(W);
        c = DoublePrecision::Vec3(r * normaliseTotal(Sx), r * normaliseTotal(Sy), r * normaliseTotal(Sz));
    }

    // Extra pass 3: the largest difference from the centroid.  With weights
    // of mixed sign the centroid can lie far outside the points, so the
    // differences are not bounded by the coordinates.
    MagnitudeScan differences;
    for (std::uint32_t i = 0; i < vcount; ++i) {
        if (scaledWeight(weights, i, wstride, scaleWeight) == 0.0) continue;
        const DoublePrecision::Vec3 p = scaledPoint(points, i, vstride, scalePoint);
        differences.add(p.x - c.x);
        differences.add(p.y - c.y);
        differences.add(p.z - c.z);
    }

    // Extra pass 4: the fit's second pass, with the difference and the weight
    // each brought to a largest magnitude in [1, 2) before their product, so
    // that no weighted difference or product of two can overflow.  What
    // underflows there lies 2^1022 below the largest term of the scatter.
    const PowerOfTwoScale scaleDifference(
        (differences.finite && differences.largest != 0.0) ? -binaryExponent(differences.largest) : 0);
    const PowerOfTwoScale scaleScatterWeight(weightExponent - largestWeightExponent);
    double sxx = 0.0, sxy = 0.0, sxz = 0.0, syy = 0.0, syz = 0.0, szz = 0.0;
    for (std::uint32_t i = 0; i < vcount; ++i) {
        const double w = scaleScatterWeight(scaledWeight(weights, i, wstride, scaleWeight));
        if (w == 0.0) continue;
        const DoublePrecision::Vec3 p = scaledPoint(points, i, vstride, scalePoint);
        const DoublePrecision::Vec3 u(scaleDifference(p.x - c.x) * w, scaleDifference(p.y - c.y) * w,
                                      scaleDifference(p.z - c.z) * w);
        sxx = sxx + u.x * u.x;
        sxy = sxy + u.x * u.y;
        sxz = sxz + u.x * u.z;
        syy = syy + u.y * u.y;
        syz = syz + u.y * u.z;
        szz = szz + u.z * u.z;
    }

    // The reciprocal of a total in [1, 2) lies in (1/2, 1], so the
    // normalisation cannot leave the range; its sign is kept, and a negative
    // total weight still negates the scatter.
    const double rm = r;
    const double mxy = sxy * rm;
    const double mxz = sxz * rm;
    const double myz = syz * rm;
    double m[3][3] = {{sxx * rm, mxy, mxz}, {mxy, syy * rm, myz}, {mxz, myz, szz * rm}};

    // Largest element into [1, 2): the solve then has the whole range on
    // both sides of it.
    MagnitudeScan elements;
    for (const auto &row : m)
        for (double v : row) elements.add(v);
    if (elements.finite && elements.largest != 0.0) {
        const PowerOfTwoScale scaleMatrix(-binaryExponent(elements.largest));
        for (auto &row : m)
            for (double &v : row) v = scaleMatrix(v);

        // What is still below the normal range now lies more than 2^1022 below
        // the largest element, far under its rounding error: it is dropped,
        // since subnormal values can stall the QL iteration.  Likewise the
        // coupling of row 0, when it is too small for the reduction to form
        // its length: the matrix is then block diagonal to working precision.
        for (auto &row : m)
            for (double &v : row)
                if (std::fabs(v) < kSmallestNormal) v = 0.0;
        if (!couplingLengthIsNormal(m)) m[0][1] = m[1][0] = m[0][2] = m[2][0] = 0.0;
    }
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) e.mat[row][col] = m[row][col];

    centroid.c = c;
    centroid.exponent = pointExponent;
    return true;
}

}  // namespace planefit
