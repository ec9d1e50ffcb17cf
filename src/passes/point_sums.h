// The two passes over the caller's points.  Each running sum starts at +0.0
// and takes one rounded term per point, in point order; that order is part of
// the result's bits, so the sums can be neither reassociated nor split.
#ifndef PLANEFIT_PASSES_POINT_SUMS_H
#define PLANEFIT_PASSES_POINT_SUMS_H

#include <cmath>

#include "records/point_input.h"
#include "records/vec3.h"

namespace planefit {

// First pass: S = sum of p_i * w_i (per coordinate), W = sum of w_i.
struct WeightedSum {
    double sx, sy, sz;
    double w;
};

// Second pass: the six distinct sums of u_i u_i^T with u_i = (p_i - c) * w_i.
struct ScatterSums {
    double xx, xy, xz;
    double yy, yz;
    double zz;
};

// The band in which the fit's direct computation is trusted: every scatter
// sum and matrix element at most 2^250 in magnitude, the largest sum and the
// largest element each at least 2^-250, and A01^2 + A02^2 a normal double
// wherever the eigen-solve's reduction forms it.  Inside it, values derived in
// the solve (squares of off-diagonal elements, eigenvalues far below the
// largest) have some 770 binary orders of headroom before they leave the
// normal range.  A matrix that is all zero is outside the band: distinct
// points whose differences underflowed look the same.  Outside it the fit
// takes its full-range path (fit/rescaled_fit.h).
constexpr double kTrustedBandLow = 0x1p-250;
constexpr double kTrustedBandHigh = 0x1p+250;
constexpr double kSmallestNormalDouble = 0x1p-1022;

// The band's answer from the sums and r alone, for the matrix
// normaliseScatter forms of them (below).  Each element is s_k * r, and
// |s_k * r| = |s_k| |r| exactly; rounding is monotonic, so the largest
// element is the largest sum L times |r|, rounded: one product tests the
// whole matrix.  With a sum infinite or NaN the sums already fail; with r NaN
// or infinite (W NaN or 0), L |r| is NaN or infinite and fails, as the
// elements would; with r = 0 it is 0, below the band, as the elements would
// be.  The coupling is the reduction's own test on the elements s_xy * r and
// s_xz * r.  The vector paths give the same answer from their registers
// (point_sums_avx_band.h).
inline bool sumsInTrustedBand(const ScatterSums &s, double r)
{
    const double a[6] = {std::fabs(s.xx), std::fabs(s.xy), std::fabs(s.xz),
                         std::fabs(s.yy), std::fabs(s.yz), std::fabs(s.zz)};
    bool bounded = true;  // every sum at most 2^250: false for an infinity or a NaN
    double largest = 0.0;
    for (double v : a) {
        bounded = bounded & (v <= kTrustedBandHigh);
        largest = v > largest ? v : largest;
    }
    const double element = largest * std::fabs(r);
    const double m01 = s.xy * r, m02 = s.xz * r;
    return bounded & (largest >= kTrustedBandLow) & (element <= kTrustedBandHigh) & (element >= kTrustedBandLow) &
           (m02 == 0.0 || m01 * m01 + m02 * m02 >= kSmallestNormalDouble);
}

// Both passes with the centroid between them: c = r * S with r = 1 / W, the
// reciprocal, not a division by W (the two differ in the last bit for some
// inputs; W == 0 gives r = inf), the scatter sums about c, and whether they
// lie in the trusted band, sumsInTrustedBand(s, r).
struct CentredScatter {
    DoublePrecision::Vec3 c;
    double r;
    ScatterSums s;
    bool trusted;
};

// One point's terms, one rounded operation each, as every pass adds them:
// the scalar path, and the full-range path on scaled values.
inline void addWeightedPoint(WeightedSum &s, const DoublePrecision::Vec3 &p, double w)
{
    s.sx = s.sx + p.x * w;
    s.sy = s.sy + p.y * w;
    s.sz = s.sz + p.z * w;
    s.w = s.w + w;
}

inline void addOuterProduct(ScatterSums &s, const DoublePrecision::Vec3 &u)
{
    s.xx = s.xx + u.x * u.x;
    s.xy = s.xy + u.x * u.y;
    s.xz = s.xz + u.x * u.z;
    s.yy = s.yy + u.y * u.y;
    s.yz = s.yz + u.y * u.z;
    s.zz = s.zz + u.z * u.z;
}

// The centroid of the first pass's sums, in the grouping every path uses.
inline void centreOn(const WeightedSum &S, CentredScatter &m)
{
    m.r = 1.0 / S.w;
    m.c = DoublePrecision::Vec3(m.r * S.sx, m.r * S.sy, m.r * S.sz);
}

// The matrix the eigen-solve takes: each element one product s * r, the
// lower triangle a copy of the upper.
inline void normaliseScatter(const ScatterSums &s, double r, double (&m)[3][3])
{
    const double mxy = s.xy * r;
    const double mxz = s.xz * r;
    const double myz = s.yz * r;
    // clang-format off
    m[0][0] = s.xx * r; m[0][1] = mxy;      m[0][2] = mxz;
    m[1][0] = mxy;      m[1][1] = s.yy * r; m[1][2] = myz;
    m[2][0] = mxz;      m[2][1] = myz;      m[2][2] = s.zz * r;
    // clang-format on
}

// The two passes one after the other and the matrix, as a path without a
// fused form of them runs them.
template <class Input, class Weighted, class Scatter>
inline CentredScatter centredScatterOf(const Input &in, double (&matrix)[3][3], Weighted weighted, Scatter scatter)
{
    CentredScatter m;
    centreOn(weighted(in), m);
    m.s = scatter(in, m.c);
    normaliseScatter(m.s, m.r, matrix);
    m.trusted = sumsInTrustedBand(m.s, m.r);
    return m;
}

// The portable passes, for either record: plain doubles, used on every
// architecture without a vector path, and the ones that fix the bits the
// others must match.  Both records give the same bits for the same elements.
WeightedSum sumWeightedPointsScalar(const ContiguousPoints &in);
WeightedSum sumWeightedPointsScalar(const IndexedPoints &in);
ScatterSums sumScatterScalar(const ContiguousPoints &in, const DoublePrecision::Vec3 &c);
ScatterSums sumScatterScalar(const IndexedPoints &in, const DoublePrecision::Vec3 &c);
CentredScatter sumCentredScatterScalar(const ContiguousPoints &in, double (&matrix)[3][3]);

// The scalar passes, as fitPlaneWith takes them (fit/fit_plane.h): the
// passes of a set read through an index list, which no vector path follows.
// Called directly, not through pointers.
struct ScalarPasses {
    template <class Input> static WeightedSum weighted(const Input &in) { return sumWeightedPointsScalar(in); }
    template <class Input> static ScatterSums scatter(const Input &in, const DoublePrecision::Vec3 &c)
    {
        return sumScatterScalar(in, c);
    }
    template <class Input> static CentredScatter centred(const Input &in, double (&matrix)[3][3])
    {
        return centredScatterOf(
            in, matrix, [](const Input &i) { return sumWeightedPointsScalar(i); },
            [](const Input &i, const DoublePrecision::Vec3 &c) { return sumScatterScalar(i, c); });
    }
};

}  // namespace planefit

#endif  // PLANEFIT_PASSES_POINT_SUMS_H
