// The path table and the choice of the path that sumWeightedPoints and
// sumScatter run.  The paths themselves live in point_sums_scalar.cpp,
// point_sums_sse2.cpp and point_sums_avx2.cpp.
#include "point_sums.h"

#include "cpu_features.h"
#include "point_sums_paths.h"

namespace planefit {

PointSumPaths pointSumPaths()
{
    PointSumPaths t = {};
    t.path[t.count++] = {"scalar", true, sumWeightedPointsScalar, sumScatterScalar};
#if defined(PLANEFIT_HAVE_SSE2_PATH)
    t.path[t.count++] = {"sse2", true, sumWeightedPointsSse2, sumScatterSse2};
#endif
#if defined(PLANEFIT_HAVE_AVX2_PATH)
    t.path[t.count++] = {"avx2", cpuHasAvx2(), sumWeightedPointsAvx2, sumScatterAvx2};
#endif
    return t;
}

// The choice is made once by the dynamic loader through an ifunc where the
// platform has one: the library keeps no flag of its own, and a call costs
// one indirect jump.  Elsewhere the best path known at compile time is used.
#if defined(PLANEFIT_HAVE_AVX2_PATH) && defined(PLANEFIT_HAVE_SSE2_PATH) && defined(__ELF__) && defined(__GLIBC__) &&  \
    (defined(__GNUC__) || defined(__clang__))
#  define PLANEFIT_DISPATCH_IFUNC 1
#endif

namespace {

enum class PathChoice { Scalar, Sse2, Avx2 };

// The one place the path is chosen.  It runs inside the ifunc resolvers,
// before relocation is complete, so it calls only functions reached without
// the GOT (hidden, in this library) and touches no data.
PLANEFIT_UNINSTRUMENTED inline PathChoice choosePointSumPath()
{
#if defined(PLANEFIT_DISPATCH_IFUNC)
    return cpuHasAvx2() ? PathChoice::Avx2 : PathChoice::Sse2;
#elif defined(PLANEFIT_HAVE_SSE2_PATH)
    return PathChoice::Sse2;
#else
    return PathChoice::Scalar;
#endif
}

}  // namespace

const char *selectedPointSumPath()
{
    switch (choosePointSumPath()) {
    case PathChoice::Avx2:
        return "avx2";
    case PathChoice::Sse2:
        return "sse2";
    case PathChoice::Scalar:
        break;
    }
    return "scalar";
}

#if defined(PLANEFIT_DISPATCH_IFUNC)

extern "C" {

__attribute__((visibility("hidden"))) PLANEFIT_UNINSTRUMENTED WeightedSumFn planefit_resolve_weighted_sum()
{
    return choosePointSumPath() == PathChoice::Avx2 ? sumWeightedPointsAvx2 : sumWeightedPointsSse2;
}

__attribute__((visibility("hidden"))) PLANEFIT_UNINSTRUMENTED ScatterFn planefit_resolve_scatter()
{
    return choosePointSumPath() == PathChoice::Avx2 ? sumScatterAvx2 : sumScatterSse2;
}

}  // extern "C"

WeightedSum sumWeightedPoints(const PointInput &in) __attribute__((ifunc("planefit_resolve_weighted_sum")));

ScatterSums sumScatter(const PointInput &in, const DoublePrecision::Vec3 &c)
    __attribute__((ifunc("planefit_resolve_scatter")));

#else

// Without an ifunc the choice is a compile-time constant.
#  if defined(PLANEFIT_HAVE_SSE2_PATH)
#    define PLANEFIT_STATIC_PATH(name) name##Sse2
#  else
#    define PLANEFIT_STATIC_PATH(name) name##Scalar
#  endif

WeightedSum sumWeightedPoints(const PointInput &in) { return PLANEFIT_STATIC_PATH(sumWeightedPoints)(in); }

ScatterSums sumScatter(const PointInput &in, const DoublePrecision::Vec3 &c)
{
    return PLANEFIT_STATIC_PATH(sumScatter)(in, c);
}

#endif

}  // namespace planefit
