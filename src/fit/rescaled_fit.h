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

#include "passes/point_sums.h"
#include "records/point_input.h"
#include "records/vec3.h"
#include "solver/eigen.h"

namespace planefit {

// The band in which the direct computation is trusted (kTrustedBandLow,
// kTrustedBandHigh, sumsInTrustedBand: passes/point_sums.h, where each path's
// fused call gives its verdict), and the same answer from the sums and the
// stored matrix, which the batch's block finish asks.
bool scatterInTrustedBand(const ScatterSums &s, const DoublePrecision::Eigen &e);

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
