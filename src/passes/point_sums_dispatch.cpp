// The path table of the point-sum passes and the choice of the path that
// sumWeightedPoints and sumScatter run.  The paths themselves live in
// point_sums_scalar.cpp, point_sums_sse2.cpp, point_sums_avx2.cpp and
// point_sums_avx512.cpp; a new instruction set is a file of its own and one
// add() below.
#include "passes/point_sums_paths.h"
#include "platform/cpu_features.h"

namespace planefit {

namespace {

// Processor: RunningProcessor, or BaselineProcessor for what needs no question.
template <class Processor> PLANEFIT_PATH_INLINE PointSumPaths pointSumPathTable()
{
    PointSumPaths t;
    fill(t)
        .add({"scalar", true, sumWeightedPointsScalar, sumScatterScalar, sumCentredScatterScalar})
#if defined(PLANEFIT_HAVE_SSE2_PATH)
        .add({"sse2", true, sumWeightedPointsSse2, sumScatterSse2, sumCentredScatterSse2})
#endif
#if defined(PLANEFIT_HAVE_AVX2_PATH)
        .add({"avx2", Processor::hasAvx2(), sumWeightedPointsAvx2, sumScatterAvx2, sumCentredScatterAvx2})
#endif
#if defined(PLANEFIT_HAVE_AVX512_PATH)
        // Every AVX-512F processor has AVX2, whose first pass this path takes.
        .add({"avx512", Processor::hasAvx512f() && Processor::hasAvx2(), sumWeightedPointsAvx2, sumScatterAvx512,
              sumCentredScatterAvx512})
#endif
        ;
    return t;
}

// The policy: the table's chosen path, asked of the processor once, by the
// dynamic loader through an ifunc, where the platform has one.  Elsewhere a
// fit would have to ask on every call, which costs more than the passes of
// a small set (cpuid traps to the hypervisor in a virtual machine), so the
// passes take the widest path every processor of the build's target runs.
#if defined(PLANEFIT_CHOOSE_AT_LOAD)
using Chooser = RunningProcessor;
#else
using Chooser = BaselineProcessor;
#endif

}  // namespace

PointSumPaths pointSumPaths() { return pointSumPathTable<RunningProcessor>(); }

const char *selectedPointSumPath() { return pointSumPathTable<Chooser>().chosen().name; }

#if defined(PLANEFIT_CHOOSE_AT_LOAD)

PLANEFIT_RESOLVER WeightedSumFn planefit_resolve_weighted_sum()
{
    return pointSumPathTable<Chooser>().chosen().weighted;
}

PLANEFIT_RESOLVER ScatterFn planefit_resolve_scatter() { return pointSumPathTable<Chooser>().chosen().scatter; }

PLANEFIT_RESOLVER CentredScatterFn planefit_resolve_centred_scatter()
{
    return pointSumPathTable<Chooser>().chosen().centred;
}

WeightedSum sumWeightedPoints(const ContiguousPoints &in) __attribute__((ifunc("planefit_resolve_weighted_sum")));

ScatterSums sumScatter(const ContiguousPoints &in, const DoublePrecision::Vec3 &c)
    __attribute__((ifunc("planefit_resolve_scatter")));

CentredScatter sumCentredScatter(const ContiguousPoints &in, double (&matrix)[3][3])
    __attribute__((ifunc("planefit_resolve_centred_scatter")));

#else

// A constant choice: the table folds away and the call is direct.
WeightedSum sumWeightedPoints(const ContiguousPoints &in) { return pointSumPathTable<Chooser>().chosen().weighted(in); }

ScatterSums sumScatter(const ContiguousPoints &in, const DoublePrecision::Vec3 &c)
{
    return pointSumPathTable<Chooser>().chosen().scatter(in, c);
}

CentredScatter sumCentredScatter(const ContiguousPoints &in, double (&matrix)[3][3])
{
    return pointSumPathTable<Chooser>().chosen().centred(in, matrix);
}

#endif

}  // namespace planefit
