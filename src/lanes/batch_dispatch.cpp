// The path table of the batch and the choice of the path that fitSets runs.
// The paths live in batch_one_by_one.cpp, batch_avx2.cpp and
// batch_avx512.cpp; a new instruction set is a file of its own and one add()
// below.
#include "lanes/batch_lanes.h"
#include "platform/chosen_path_cache.h"
#include "platform/cpu_features.h"

namespace planefit {

namespace {

template <class Processor> PLANEFIT_PATH_INLINE BatchPaths batchPathTable()
{
    BatchPaths t;
    fill(t)
        .add({"scalar", true, fitSetsOneByOne})
#if defined(PLANEFIT_HAVE_BATCH_LANES_X86)
        .add({"avx2", Processor::hasAvx2(), fitSetsAvx2})
        .add({"avx512", Processor::hasAvx512f(), fitSetsAvx512})
#endif
        ;
    return t;
}

}  // namespace

BatchPaths batchPaths() { return batchPathTable<RunningProcessor>(); }

// The policy: the table's chosen path, asked of the processor once.  cpuid
// is slow (a trap to the hypervisor in a virtual machine, microseconds), far
// too slow to ask on every call of a batch of one set.  Where the platform
// has an ifunc the dynamic loader asks, and the library keeps no state.
// Elsewhere on x86 (Windows, musl, macOS) the first call asks and keeps the
// answer in one pointer (chosen_path_cache.h).  Off x86 there is one path.
#if defined(PLANEFIT_CHOOSE_AT_LOAD)

PLANEFIT_RESOLVER FitSetsFn planefit_resolve_fit_sets() { return batchPathTable<RunningProcessor>().chosen().fit; }

void fitSetsOnChosenPath(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t endSet)
    __attribute__((ifunc("planefit_resolve_fit_sets")));

#elif defined(PLANEFIT_HAVE_BATCH_LANES_X86)

namespace {
FitSetsFn chooseFitSets() { return batchPathTable<RunningProcessor>().chosen().fit; }
ChosenPathCache<FitSetsFn, chooseFitSets> chosenFitSets;
}  // namespace

void fitSetsOnChosenPath(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t endSet)
{
    chosenFitSets.get()(batch, firstSet, endSet);
}

#else

// One path: the table folds to it and nothing is asked.
void fitSetsOnChosenPath(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t endSet)
{
    batchPathTable<RunningProcessor>().chosen().fit(batch, firstSet, endSet);
}

#endif

}  // namespace planefit
