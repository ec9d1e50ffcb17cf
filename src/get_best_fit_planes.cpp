// libplanefit_batch's entry, getBestFitPlanes: the caller's arrays as one
// record, every set fitted in the default floating-point environment.

#include "planefit_batch.h"

#include "lanes/batch_input.h"
#include "platform/fp_environment.h"

namespace planefit {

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
