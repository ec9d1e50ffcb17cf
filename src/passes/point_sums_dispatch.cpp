// The path table of the point-sum passes.  The paths themselves live in
// point_sums_scalar.cpp, point_sums_sse2.cpp, point_sums_avx2.cpp and
// point_sums_avx512.cpp; a new instruction set is a file of its own and one
// add() below.  The library runs them through the fit's paths, which choose
// among themselves (fit/fit_plane_dispatch.cpp).
#include "passes/point_sums_paths.h"
#include "platform/cpu_features.h"

namespace planefit {

PointSumPaths pointSumPaths()
{
    PointSumPaths t;
    fill(t)
        .add({"scalar", true, sumWeightedPointsScalar, sumScatterScalar, sumCentredScatterScalar})
#if defined(PLANEFIT_HAVE_SSE2_PATH)
        .add({"sse2", true, sumWeightedPointsSse2, sumScatterSse2, sumCentredScatterSse2})
#endif
#if defined(PLANEFIT_HAVE_AVX2_PATH)
        .add({"avx2", cpuHasAvx2(), sumWeightedPointsAvx2, sumScatterAvx2, sumCentredScatterAvx2})
#endif
#if defined(PLANEFIT_HAVE_AVX512_PATH)
        // Every AVX-512F processor has AVX2, whose first pass this path takes.
        .add({"avx512", cpuHasAvx512f() && cpuHasAvx2(), sumWeightedPointsAvx2, sumScatterAvx512,
              sumCentredScatterAvx512})
#endif
        ;
    return t;
}

}  // namespace planefit
