#include "point_sums.h"

#include "cpu_features.h"
#include "point_sums_paths.h"
#include "strided_read.h"

namespace planefit {

namespace {

inline DoublePrecision::Vec3 loadPoint(const double *points, std::uint32_t i, std::uint32_t vstride)
{
    const unsigned char *p = elementAt(points, i, vstride);
    return DoublePrecision::Vec3(loadDouble(p), loadDouble(p + 8), loadDouble(p + 16));
}

inline double loadWeight(const double *weights, std::uint32_t i, std::uint32_t wstride)
{
    return weights ? loadDouble(elementAt(weights, i, wstride)) : 1.0;
}

}  // namespace

WeightedSum sumWeightedPointsScalar(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                                    const double *weights, std::uint32_t wstride)
{
    WeightedSum s = {0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t i = 0; i < vcount; ++i) {
        const DoublePrecision::Vec3 p = loadPoint(points, i, vstride);
        const double w = loadWeight(weights, i, wstride);
        s.sx = s.sx + p.x * w;
        s.sy = s.sy + p.y * w;
        s.sz = s.sz + p.z * w;
        s.w = s.w + w;
    }
    return s;
}

ScatterSums sumScatterScalar(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                             const double *weights, std::uint32_t wstride, const DoublePrecision::Vec3 &c)
{
    ScatterSums s = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t i = 0; i < vcount; ++i) {
        const DoublePrecision::Vec3 p = loadPoint(points, i, vstride);
        const double w = loadWeight(weights, i, wstride);
        // The difference is weighted before any product: each point enters the
        // scatter with w^2, while the centroid and the normalisation use w.
        const DoublePrecision::Vec3 u((p.x - c.x) * w, (p.y - c.y) * w, (p.z - c.z) * w);
        s.xx = s.xx + u.x * u.x;
        s.xy = s.xy + u.x * u.y;
        s.xz = s.xz + u.x * u.z;
        s.yy = s.yy + u.y * u.y;
        s.yz = s.yz + u.y * u.z;
        s.zz = s.zz + u.z * u.z;
    }
    return s;
}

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
#if defined(PLANEFIT_HAVE_AVX2_PATH) && defined(PLANEFIT_HAVE_SSE2_PATH) && defined(__ELF__) && \
    defined(__GLIBC__) && (defined(__GNUC__) || defined(__clang__))
#define PLANEFIT_DISPATCH_IFUNC 1
#endif

const char *selectedPointSumPath()
{
#if defined(PLANEFIT_DISPATCH_IFUNC)
    return cpuHasAvx2() ? "avx2" : "sse2";
#elif defined(PLANEFIT_HAVE_SSE2_PATH)
    return "sse2";
#else
    return "scalar";
#endif
}

#if defined(PLANEFIT_DISPATCH_IFUNC)

extern "C" {

// Resolvers run before relocation is complete: they may call only functions
// reached without the GOT (hidden, in this library) and touch no data.
__attribute__((visibility("hidden"))) PLANEFIT_UNINSTRUMENTED WeightedSumFn planefit_resolve_weighted_sum()
{
    return cpuHasAvx2() ? sumWeightedPointsAvx2 : sumWeightedPointsSse2;
}

__attribute__((visibility("hidden"))) PLANEFIT_UNINSTRUMENTED ScatterFn planefit_resolve_scatter()
{
    return cpuHasAvx2() ? sumScatterAvx2 : sumScatterSse2;
}

}  // extern "C"

WeightedSum sumWeightedPoints(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                              const double *weights, std::uint32_t wstride)
    __attribute__((ifunc("planefit_resolve_weighted_sum")));

ScatterSums sumScatter(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                       const double *weights, std::uint32_t wstride, const DoublePrecision::Vec3 &c)
    __attribute__((ifunc("planefit_resolve_scatter")));

#else

#if defined(PLANEFIT_HAVE_SSE2_PATH)
#define PLANEFIT_STATIC_PATH(name) name##Sse2
#else
#define PLANEFIT_STATIC_PATH(name) name##Scalar
#endif

WeightedSum sumWeightedPoints(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                              const double *weights, std::uint32_t wstride)
{
    return PLANEFIT_STATIC_PATH(sumWeightedPoints)(vcount, points, vstride, weights, wstride);
}

ScatterSums sumScatter(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                       const double *weights, std::uint32_t wstride, const DoublePrecision::Vec3 &c)
{
    return PLANEFIT_STATIC_PATH(sumScatter)(vcount, points, vstride, weights, wstride, c);
}

#endif

}  // namespace planefit
