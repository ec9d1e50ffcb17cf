#include "rescaled_fit.h"

#include <cmath>

#include "power_of_two.h"
#include "strided_read.h"

namespace planefit {

namespace {

const double kBandLow = 0x1p-250;
const double kBandHigh = 0x1p+250;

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

}  // namespace

bool scatterInTrustedBand(const ScatterSums &s, const DoublePrecision::Eigen &e)
{
    const double values[12] = {s.xx, s.xy, s.xz, s.yy, s.yz, s.zz,
                               e.mat[0][0], e.mat[0][1], e.mat[0][2],
                               e.mat[1][1], e.mat[1][2], e.mat[2][2]};
    double largest = 0.0;
    for (double v : values) {
        const double a = std::fabs(v);
        if (!(a <= kBandHigh)) return false;  // too large, infinite or NaN
        if (a > largest) largest = a;
    }
    return largest >= kBandLow;
}

bool refitRescaled(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                   const double *weights, std::uint32_t wstride,
                   DoublePrecision::Eigen &e, RescaledCentroid &centroid)
{
    // Extra pass 1: the largest coordinate and weight magnitudes, and whether
    // the input is finite at all.
    MagnitudeScan coords;
    MagnitudeScan ws;
    for (std::uint32_t i = 0; i < vcount; ++i) {
        const unsigned char *p = elementAt(points, i, vstride);
        coords.add(loadDouble(p));
        coords.add(loadDouble(p + 8));
        coords.add(loadDouble(p + 16));
        if (weights) ws.add(loadDouble(elementAt(weights, i, wstride)));
    }
    if (!weights && vcount != 0) ws.add(1.0);
    if (!coords.finite || !ws.finite || ws.largest == 0.0) return false;

    // Points scaled so that the largest coordinate lies in [1, 2), weights so
    // that the largest weight does; unit weights stay 1.0.
    const int pointExponent = coords.largest == 0.0 ? 0 : binaryExponent(coords.largest);
    const PowerOfTwoScale scalePoint(-pointExponent);
    const PowerOfTwoScale scaleWeight(-binaryExponent(ws.largest));

    // Extra passes 2 and 3: the fit's own two passes, in the same order and
    // grouping, on the scaled values.
    double Sx = 0.0, Sy = 0.0, Sz = 0.0, W = 0.0;
    for (std::uint32_t i = 0; i < vcount; ++i) {
        const DoublePrecision::Vec3 p = scaledPoint(points, i, vstride, scalePoint);
        const double w = scaledWeight(weights, i, wstride, scaleWeight);
        Sx = Sx + p.x * w;
        Sy = Sy + p.y * w;
        Sz = Sz + p.z * w;
        W = W + w;
    }
    const double r = 1.0 / W;
    const DoublePrecision::Vec3 c(r * Sx, r * Sy, r * Sz);

    double sxx = 0.0, sxy = 0.0, sxz = 0.0, syy = 0.0, syz = 0.0, szz = 0.0;
    for (std::uint32_t i = 0; i < vcount; ++i) {
        const DoublePrecision::Vec3 p = scaledPoint(points, i, vstride, scalePoint);
        const double w = scaledWeight(weights, i, wstride, scaleWeight);
        const DoublePrecision::Vec3 u((p.x - c.x) * w, (p.y - c.y) * w, (p.z - c.z) * w);
        sxx = sxx + u.x * u.x;
        sxy = sxy + u.x * u.y;
        sxz = sxz + u.x * u.z;
        syy = syy + u.y * u.y;
        syz = syz + u.y * u.z;
        szz = szz + u.z * u.z;
    }

    // The reciprocal enters the matrix brought to [1, 2) with its sign, so
    // the normalisation cannot leave the range and a negative total weight
    // still negates the scatter.  A zero total keeps r infinite, and the
    // solve then shows it as NaN.
    const double rm = (std::isfinite(r) && r != 0.0) ? PowerOfTwoScale(-binaryExponent(r))(r) : r;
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
    }
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) e.mat[row][col] = m[row][col];

    centroid.c = c;
    centroid.exponent = pointExponent;
    return true;
}

}  // namespace planefit
