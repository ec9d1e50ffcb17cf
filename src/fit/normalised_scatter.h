// The scatter matrix handed to the eigen-solve: the scatter sums times the
// reciprocal r of the total weight.  The direct fit and the full-range path
// both store it here, so the two cannot drift apart in grouping.
#ifndef PLANEFIT_FIT_NORMALISED_SCATTER_H
#define PLANEFIT_FIT_NORMALISED_SCATTER_H

#include "passes/point_sums.h"
#include "solver/eigen.h"

namespace planefit {

// Each element is one product s * r; the lower triangle repeats the upper
// (normaliseScatter, which the passes' fused call forms as well).
inline void storeNormalisedScatter(const ScatterSums &s, double r, DoublePrecision::Eigen &e)
{
    normaliseScatter(s, r, e.mat);
}

}  // namespace planefit

#endif  // PLANEFIT_FIT_NORMALISED_SCATTER_H
