// The path table of the fit of consecutive points and the choice of the path
// that fitPlane runs.  The paths live in fit_plane.cpp (scalar, SSE2) and
// fit_plane_avx2.cpp (AVX2, AVX-512); a new instruction set is a path of the
// point sums (passes/point_sums_dispatch.cpp), a fit over it and one add()
// below.
#include "fit/fit_plane.h"
#include "fit/fit_plane_paths.h"
#include "platform/cpu_features.h"

namespace planefit {

namespace {

// Processor: RunningProcessor, or BaselineProcessor for what needs no question.
template <class Processor> PLANEFIT_PATH_INLINE FitPlanePaths fitPlanePathTable()
{
    FitPlanePaths t;
    fill(t)
        .add({"scalar", true, fitPlaneScalar})
#if defined(PLANEFIT_HAVE_SSE2_PATH)
        .add({"sse2", true, fitPlaneSse2})
#endif
#if defined(PLANEFIT_HAVE_AVX2_PATH)
        .add({"avx2", Processor::hasAvx2(), fitPlaneAvx2})
#endif
#if defined(PLANEFIT_HAVE_AVX512_PATH)
        // Every AVX-512F processor has AVX2, whose fit this path takes for small sets.
        .add({"avx512", Processor::hasAvx512f() && Processor::hasAvx2(), fitPlaneAvx512})
#endif
        ;
    return t;
}

// The policy: the table's chosen path, asked of the processor once, by the
// dynamic loader through an ifunc, where the platform has one.  Elsewhere a
// fit would have to ask on every call, which costs more than the passes of
// a small set (cpuid traps to the hypervisor in a virtual machine), so the
// fit takes the widest path every processor of the build's target runs.
#if defined(PLANEFIT_CHOOSE_AT_LOAD)
using Chooser = RunningProcessor;
#else
using Chooser = BaselineProcessor;
#endif

}  // namespace

FitPlanePaths fitPlanePaths() { return fitPlanePathTable<RunningProcessor>(); }

const char *selectedFitPlanePath() { return fitPlanePathTable<Chooser>().chosen().name; }

#if defined(PLANEFIT_CHOOSE_AT_LOAD)

PLANEFIT_RESOLVER FitPlaneFn planefit_resolve_fit_plane() { return fitPlanePathTable<Chooser>().chosen().fit; }

bool fitPlane(const ContiguousPoints &in, double *plane) __attribute__((ifunc("planefit_resolve_fit_plane")));

#else

// A constant choice: the table folds away and the call is direct.
bool fitPlane(const ContiguousPoints &in, double *plane)
{
    return fitPlanePathTable<Chooser>().chosen().fit(in, plane);
}

#endif

}  // namespace planefit
