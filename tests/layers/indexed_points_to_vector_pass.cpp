// Hands a set read through an index list to a pass that reads consecutive
// points: the dispatched passes and every vector path's function type.  It
// must not compile; the same source with CONTIGUOUS_CONTROL defined is the
// control that does, so that the failure comes from the record's type.
#include <cstdint>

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
    return planefit::sumWeightedPoints(in).w + vectorPass(in).w;
}
