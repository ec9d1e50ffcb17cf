// The shared fit: weighted centroid, scatter matrix, eigen-solve, plane.

#include "fit/fit_plane.h"

#include "fit/fit_plane_with.h"
#include "passes/point_sums.h"

namespace planefit {

template bool fitPlaneWith<PointSumPath, ContiguousPoints>(const PointSumPath &, const ContiguousPoints &, double *);

bool fitPlane(const ContiguousPoints &in, double *plane) { return fitPlaneWith(DispatchedPasses(), in, plane); }

}  // namespace planefit
