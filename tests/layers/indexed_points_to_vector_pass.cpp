// Hands a set read through an index list to what reads consecutive points:
// every vector point-sum path's function type and every fit path's.  It
// must not compile; the same source with CONTIGUOUS_CONTROL defined is the
// control that does, so that the failure comes from the record's type.
#include <cstdint>

#include "fit/fit_plane_paths.h"
#include "passes/point_sums_paths.h"

double sumOfIndexedPoints(const double *points, const std::uint32_t *indices)
{
#if defined(CONTIGUOUS_CONTROL)
    (void)indices;
    const planefit::ContiguousPoints in = {2, points, 24, nullptr, 0};
#else
    const planefit::IndexedPoints in(2, points, 24, nullptr, 0, indices);
#endif
    const planefit::WeightedSumFn vectorPass = planefit::pointSumPaths().chosen().weighted;
    const planefit::FitPlaneFn vectorFit = planefit::fitPlanePaths().chosen().fit;
    double plane[4];
    return vectorPass(in).w + (vectorFit(in, plane) ? plane[0] : plane[3]);
}
