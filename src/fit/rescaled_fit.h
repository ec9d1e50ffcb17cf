// The full-range path of the plane fit.
//
// The fit is written for inputs whose sums, scatter and eigen-solve stay in
// the normal double range.  Outside it (spreads below about 1e-77 or above
// about 1e77, coordinate sums near the top of the range, subnormal points)
// squares underflow to zero or overflow to infinity and the plane is lost.
//
// Scaling every coordinate or weight by a power of two is exact, and so is
// every product, quotient, sum, difference and square root of the fit
// applied to the scaled values, as long as nothing leaves the normal range;
// the eigen-solve's negligibility test compares values of one scale and is
// scale-free.  So a fit of input scaled into a comfortable range, with the
// matrix brought near 1, gives the normal of the unscaled input bit for bit
// whenever the unscaled computation would have stayed in range, and the
// right normal when it would not.
#ifndef PLANEFIT_FIT_RESCALED_FIT_H
#define PLANEFIT_FIT_RESCALED_FIT_H

#include <cmath>

#include "passes/point_sums.h"
#include "records/point_input.h"
#include "records/vec3.h"
#include "solver/eigen.h"

namespace planefit {

// The band in which the direct computation is trusted: every scatter sum and
// matrix element at most 2^250 in magnitude, the largest sum and the largest
// element each at least 2^-250, and A01^2 + A02^2 a normal double wherever
// the reduction forms it.  Inside it, values derived in the solve (squares of
// off-diagonal elements, eigenvalues far below the largest) have some 770
// binary orders of headroom before they leave the normal range.  A matrix
// that is all zero is outside the band: distinct points whose differences
// underflowed look the same.
bool scatterInTrustedBand(const ScatterSums &s, const DoublePrecision::Eigen &e);

constexpr double kTrustedBandLow = 0x1p-250;
constexpr double kTrustedBandHigh = 0x1p+250;
constexpr double kSmallestNormalDouble = 0x1p-1022;

// The same answer from the sums and r alone, for the matrix normaliseScatter
// forms of them (point_sums.h), in fewer operations, inlined into the fit.
// Each element is s_k * r, and |s_k * r| = |s_k| |r| exactly; rounding is
// monotonic, so the largest element is the largest sum L times |r|, rounded:
// one product tests the whole matrix.  With a sum infinite or NaN the sums
// already fail; with r NaN or infinite (W NaN or 0), L |r| is NaN or
// infinite and fails, as the elements would; with r = 0 it is 0, below the
// band, as the elements would be.  The coupling is the reduction's own test
// on the elements s_xy * r and s_xz * r.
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

// The fit redone on scaled input, in five steps (rescaled_fit.cpp):
//   1. scan the input: the largest coordinate of a point of nonzero weight,
//      the largest weight, and whether everything read is finite;
//   2. choose the scales: points to a largest coordinate in [1, 2), weights
//      to a largest weight in [2^960, 2^961), so that neither sum can
//      overflow for any vcount, and so that every weight scaled by 2^j (all
//      nonzero weights staying normal) gives the same scaled weights; for
//      weights of mixed sign spread over more than 2^1982, first the largest
//      weight in [2^1023, 2^1024) with the points 2^63 lower, which keeps a
//      small total left by cancellation, if the sums stay finite with it;
//   3. the scaled centroid: the fit's first pass on the scaled values, its
//      total brought to [1, 2) before the reciprocal;
//   4. the scaled scatter: each weighted difference w (p - c) brought, with
//      one factor common to all points, to a largest magnitude in [1, 4)
//      before it is squared, whatever the separate sizes of w and p - c;
//   5. the matrix brought near 1: the normalised scatter with its largest
//      element in [1, 2), values below the normal range dropped.
// Each step changes the bits only by powers of two while the direct
// computation would stay in the normal range.
//
// Returns false, leaving everything untouched, when the input holds a NaN or
// an infinity or every weight is zero: the direct computation already shows
// that trouble as NaN.  Otherwise stores into e.mat the normalised scatter of
// the scaled input and sets the plane offset's inputs: the centroid of the
// scaled input, brought to a largest coordinate in [1, 2), and the exponent
// that scales it back.
struct RescaledCentroid {
    DoublePrecision::Vec3 c;
    int exponent;
};

// Either record, with the same operations on the same elements
// (rescaled_fit_steps.h); the one for an index list is compiled into the
// batch library only (lanes/indexed_fit.cpp).
bool refitRescaled(const ContiguousPoints &in, DoublePrecision::Eigen &e, RescaledCentroid &centroid);
bool refitRescaled(const IndexedPoints &in, DoublePrecision::Eigen &e, RescaledCentroid &centroid);

// The plane's offset 0 - c.n from the rescaled centroid.  Where the centroid
// at the points' own scale is a normal double and every nonzero product c_i n_i
// of the dot product is normal there, the offset is computed at that scale:
// the very operations of the direct fit, so scaling the weights by 2^j changes
// no bit even where the dot product cancels down to its smallest term.
// Elsewhere it is computed at the centroid's near-1 scale and scaled back.
double rescaledOffset(const RescaledCentroid &centroid, const DoublePrecision::Vec3 &n);

}  // namespace planefit

#endif  // PLANEFIT_FIT_RESCALED_FIT_H
