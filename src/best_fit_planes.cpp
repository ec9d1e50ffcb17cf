// The exported batch entry: one plane per set, each the single call's bits.

#include "planefit_batch.h"

#include <cstring>

#include "batch_sets.h"
#include "best_fit_plane.h"
#include "fp_environment.h"

namespace planefit {

void fitSetsOneByOne(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t endSet)
{
    for (std::uint32_t s = firstSet; s < endSet; ++s) {
        double plane[4];
        (void)fitPlaneOfInput(batch.set(s), plane);
        batch.storePlane(s, plane);
    }
}

namespace {

// Not inlined, as the single call's fit: the switch of the control register
// around it must not let any of its arithmetic move across.
PLANEFIT_NOINLINE bool fitSetsDispatched(const BatchInput &batch)
{
    fitSets(batch);
    return false;
}

}  // namespace

}  // namespace planefit

extern "C" PLANEFIT_BATCH_API void getBestFitPlanes(uint32_t setCount, const uint32_t *firsts, const uint32_t *indices,
                                                    const double *points, uint32_t vstride, const double *weights,
                                                    uint32_t wstride, double *planes, uint32_t pstride)
{
    const planefit::BatchInput batch = {setCount, firsts, indices, points, vstride, weights, wstride, planes, pstride};
    (void)planefit::callInDefaultFpEnvironment<planefit::fitSetsDispatched>(batch);
}
