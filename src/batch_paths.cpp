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

namespace {

void fitAllOneByOne(const BatchInput &batch) { fitSetsOneByOne(batch, 0, batch.setCount); }

#if defined(PLANEFIT_HAVE_BATCH_LANES_X86)
void fitAllAvx2(const BatchInput &batch) { fitSetsAvx2(batch, 0, batch.setCount); }
void fitAllAvx512(const BatchInput &batch) { fitSetsAvx512(batch, 0, batch.setCount); }
#endif

}  // namespace

// The processor is asked once, by the dynamic loader, through an ifunc where
// the platform has one: cpuid is slow (a trap to the hypervisor in a virtual
// machine, microseconds), far too slow to ask on every call of a batch of
// one set, and the library keeps no flag of its own.  Elsewhere it is asked
// on every call.
#if defined(PLANEFIT_HAVE_BATCH_LANES_X86) && defined(__ELF__) && defined(__GLIBC__) &&                                \
    (defined(__GNUC__) || defined(__clang__))

using FitAllFn = void (*)(const BatchInput &batch);

// Runs before relocation is complete: it calls only functions reached
// without the GOT (hidden, in this library) and touches no data.
extern "C" __attribute__((visibility("hidden"))) PLANEFIT_UNINSTRUMENTED FitAllFn planefit_resolve_fit_sets()
{
    if (cpuHasAvx512f()) return fitAllAvx512;
    if (cpuHasAvx2()) return fitAllAvx2;
    return fitAllOneByOne;
}

void fitSets(const BatchInput &batch) __attribute__((ifunc("planefit_resolve_fit_sets")));

#else

void fitSets(const BatchInput &batch)
{
#  if defined(PLANEFIT_HAVE_BATCH_LANES_X86)
    if (cpuHasAvx512f()) return fitAllAvx512(batch);
    if (cpuHasAvx2()) return fitAllAvx2(batch);
#  endif
    fitAllOneByOne(batch);
}

#endif

}  // namespace planefit
