// The plane fit with its two passes over the points given explicitly, so
// that tests can run every point-sum path through the whole fit.  The
// exported getBestFitPlane is this with the dispatched passes.
#ifndef PLANEFIT_BEST_FIT_PLANE_H
#define PLANEFIT_BEST_FIT_PLANE_H

#include <cstdint>

#include "point_sums_paths.h"

namespace planefit {

bool fitPlaneWith(WeightedSumFn sumWeighted, ScatterFn sumScatterOf, std::uint32_t vcount,
                  const double *points, std::uint32_t vstride, const double *weights, std::uint32_t wstride,
                  double *plane);

}  // namespace planefit

#endif  // PLANEFIT_BEST_FIT_PLANE_H
