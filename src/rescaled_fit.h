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
#ifndef PLANEFIT_RESCALED_FIT_H
#define PLANEFIT_RESCALED_FIT_H

#include <cstdint>

#include "eigen.h"
#include "point_sums.h"
#include "vec3.h"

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

// The fit redone on scaled input.  Returns false, leaving everything
// untouched, when the input holds a NaN or an infinity or every weight is
// zero: the direct computation already shows that trouble as NaN.  Otherwise
// stores into e.mat the normalised scatter of the scaled input, brought to a
// largest element in [1, 2), and sets the plane offset's inputs: the
// centroid of the scaled input and the exponent that scales it back.
struct RescaledCentroid {
    DoublePrecision::Vec3 c;
    int exponent;
};

bool refitRescaled(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                   const double *weights, std::uint32_t wstride,
                   DoublePrecision::Eigen &e, RescaledCentroid &centroid);

}  // namespace planefit

#endif  // PLANEFIT_RESCALED_FIT_H
