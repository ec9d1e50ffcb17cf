// The scatter matrix handed to the eigen-solve: the scatter sums times the
// reciprocal r of the total weight.  The direct fit and the full-range path
// both store it here, so the two cannot drift apart in grouping.
#ifndef PLANEFIT_FIT_NORMALISED_SCATTER_H
#define PLANEFIT_FIT_NORMALISED_SCATTER_H

#include "passes/point_sums.h"
#include "solver/eigen.h"

namespace planefit {

// Each element is one product s * r; the lower triangle repeats the upper.
inline void storeNormalisedScatter(const ScatterSums &s, double r, DoublePrecision::Eigen &e)
{
    const double mxy = s.xy * r;
    const double mxz = s.xz * r;
    const double myz = s.yz * r;
    // clang-format off
    e.mat[0][0] = s.xx * r; e.mat[0][1] = mxy;      e.mat[0][2] = mxz;
    e.mat[1][0] = mxy;      e.mat[1][1] = s.yy * r; e.mat[1][2] = myz;
    e.mat[2][0] = mxz;      e.mat[2][1] = myz;      e.mat[2][2] = s.zz * r;
    // clang-format on
}

}  // namespace planefit

#endif  // PLANEFIT_FIT_NORMALISED_SCATTER_H
