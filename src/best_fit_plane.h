// The plane fit with its two passes over the points as a parameter, so that
// tests can run every point-sum path through the whole fit.  The exported
// getBestFitPlane is fitPlaneWith(DispatchedPasses()), whose passes are
// called directly, not through pointers.
#ifndef PLANEFIT_BEST_FIT_PLANE_H
#define PLANEFIT_BEST_FIT_PLANE_H

#include <cstdint>

#include "point_sums_paths.h"

namespace planefit {

// Passes: anything with passes.weighted(in) and passes.scatter(in, c) taking
// the arguments of sumWeightedPoints and sumScatter.  PointSumPath is one.
template <class Passes> bool fitPlaneWith(const Passes &passes, const PointInput &in, double *plane);

extern template bool fitPlaneWith<PointSumPath>(const PointSumPath &, const PointInput &, double *);

template <class Passes>
bool fitPlaneWith(const Passes &passes, std::uint32_t vcount, const double *points, std::uint32_t vstride,
                  const double *weights, std::uint32_t wstride, double *plane)
{
    const PointInput in = {vcount, points, vstride, weights, wstride};
    return fitPlaneWith(passes, in, plane);
}

// The fit of any input record with the passes of this processor: the single
// call's for consecutive points, the scalar passes (same bits) for a record
// that reads through an index list, which the vector passes do not follow.
// Runs in the caller's floating-point environment.
bool fitPlaneOfInput(const PointInput &in, double *plane);

}  // namespace planefit

#endif  // PLANEFIT_BEST_FIT_PLANE_H
