// The choice of batch path for the running processor, and the path table.

#include "batch_lanes.h"
#include "cpu_features.h"

namespace planefit {

BatchPaths batchPaths()
{
    BatchPaths t = {};
    t.path[t.count++] = {"scalar", true, fitSetsOneByOne};
#if defined(PLANEFIT_HAVE_BATCH_LANES_X86)
    t.path[t.count++] = {"avx2", cpuHasAvx2(), fitSetsAvx2};
    t.path[t.count++] = {"avx512", cpuHasAvx512f(), fitSetsAvx512};
#endif
    return t;
}

// Asked of the processor once per call: one cpuid check, no stored state.
void fitSets(const BatchInput &batch)
{
#if defined(PLANEFIT_HAVE_BATCH_LANES_X86)
    if (cpuHasAvx512f()) return fitSetsAvx512(batch, 0, batch.setCount);
    if (cpuHasAvx2()) return fitSetsAvx2(batch, 0, batch.setCount);
#endif
    fitSetsOneByOne(batch, 0, batch.setCount);
}

}  // namespace planefit
