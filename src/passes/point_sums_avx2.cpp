// The two passes with AVX2 registers of four doubles: (S_x, S_y, S_z, W) in
// the first pass, (s_xx, s_yy, s_zz, -) and (s_xy, s_yz, s_xz, -) in the
// second.  Each lane takes the same rounded term per point, in point order,
// as the scalar path.  Compiled for AVX2 only -- never FMA, which would fuse
// the product into the sum and change the bits.
#include "passes/point_sums_paths.h"

#if defined(PLANEFIT_HAVE_AVX2_PATH)

#  include <immintrin.h>

#  include "records/strided_read.h"

#  define PLANEFIT_AVX2 __attribute__((target("avx2")))
#  define PLANEFIT_WALK_TARGET PLANEFIT_AVX2
#  include "passes/point_sums_walk.h"

namespace planefit {

namespace {

// A point's four lanes from two loads that stay inside its 24 bytes: 16
// bytes for (x, y), 8 for z, joined by one in-register insert.  A 32-byte
// load would read 8 bytes past the point (a fault after the last point, a
// read of the stride padding before it); a masked load avoids both but runs
// at half speed once the points leave the cache.
PLANEFIT_AVX2 inline __m256d joinHalves(const unsigned char *p, __m128d zw)
{
    const __m128d xy = _mm_loadu_pd(reinterpret_cast<const double *>(p));
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(xy), zw, 1);
}

// (x, y, z, z): a broadcast load of z and a blend.  The second pass issues
// three adds per point against two add pipes; a blend may run on any vector
// pipe, where an insert would compete with the adds for theirs.
PLANEFIT_AVX2 inline __m256d loadPointZZ(const unsigned char *p)
{
    const __m128d xy = _mm_loadu_pd(reinterpret_cast<const double *>(p));
    return _mm256_blend_pd(_mm256_castpd128_pd256(xy), _mm256_set1_pd(loadDouble(p + 16)), 0xC);
}

// (x, y, z, 0).
PLANEFIT_AVX2 inline __m256d loadPoint(const unsigned char *p) { return joinHalves(p, _mm_set_sd(loadDouble(p + 16))); }

// (x, y, z, 1).
PLANEFIT_AVX2 inline __m256d loadPointOne(const unsigned char *p, __m128d ones)
{
    return joinHalves(p, _mm_loadl_pd(ones, reinterpret_cast<const double *>(p + 16)));
}

struct Lanes {
    double v[4];
};

PLANEFIT_AVX2 inline Lanes lanes(__m256d v)
{
    Lanes l;
    _mm256_storeu_pd(l.v, v);
    return l;
}

}  // namespace

PLANEFIT_AVX2 WeightedSum sumWeightedPointsAvx2(const ContiguousPoints &in)
{
    const unsigned char *p = elementAt(in.points, 0, 0);
    __m256d s = _mm256_setzero_pd();  // (S_x, S_y, S_z, W)
    if (in.weights) {
        const __m128d ones = _mm_set1_pd(1.0);
        walk(in.vcount, p, in.vstride, elementAt(in.weights, 0, 0), in.wstride,
             [&](const unsigned char *pi, const unsigned char *wi) PLANEFIT_AVX2 {
                 const __m256d w = _mm256_set1_pd(loadDouble(wi));
                 // (x, y, z, 1) * w: the W lane takes w itself, 1*w being exact.
                 s = _mm256_add_pd(s, _mm256_mul_pd(loadPointOne(pi, ones), w));
             });
        const Lanes l = lanes(s);
        return {l.v[0], l.v[1], l.v[2], l.v[3]};
    }
    // Unit weights: p*1 == p exactly, so the product is dropped; the W lane
    // stays +0.0 and W is the count, which 1.0 added vcount times gives exactly.
    walk(in.vcount, p, in.vstride, [&](const unsigned char *pi) PLANEFIT_AVX2 { s = _mm256_add_pd(s, loadPoint(pi)); });
    const Lanes l = lanes(s);
    return {l.v[0], l.v[1], l.v[2], static_cast<double>(in.vcount)};
}

PLANEFIT_AVX2 ScatterSums sumScatterAvx2(const ContiguousPoints &in, const DoublePrecision::Vec3 &c)
{
    const unsigned char *p = elementAt(in.points, 0, 0);
    // The spare lane repeats the z lane -- (z - cz) * w and its products --
    // so it raises no exception the z lane does not raise itself.
    const __m256d cv = _mm256_set_pd(c.z, c.z, c.y, c.x);
    __m256d sq = _mm256_setzero_pd();  // (s_xx, s_yy, s_zz, -)
    __m256d sx = _mm256_setzero_pd();  // (s_xy, s_yz, s_xz, -)
    // u * u and u * (uy, uz, ux): the rotation is one lane-crossing shuffle,
    // which the shuffle unit executes beside the adds.  s_xz takes uz*ux,
    // the same product as ux*uz.
    auto accumulate = [&](__m256d u) PLANEFIT_AVX2 {
        const __m256d r = _mm256_permute4x64_pd(u, _MM_SHUFFLE(3, 0, 2, 1));
        sq = _mm256_add_pd(sq, _mm256_mul_pd(u, u));
        sx = _mm256_add_pd(sx, _mm256_mul_pd(u, r));
    };
    if (in.weights) {
        walk(in.vcount, p, in.vstride, elementAt(in.weights, 0, 0), in.wstride,
             [&](const unsigned char *pi, const unsigned char *wi) PLANEFIT_AVX2 {
                 const __m256d w = _mm256_set1_pd(loadDouble(wi));
                 accumulate(_mm256_mul_pd(_mm256_sub_pd(loadPointZZ(pi), cv), w));
             });
    } else {
        // (p - c) * 1 == p - c exactly: the product is dropped.
        walk(in.vcount, p, in.vstride,
             [&](const unsigned char *pi) PLANEFIT_AVX2 { accumulate(_mm256_sub_pd(loadPointZZ(pi), cv)); });
    }
    const Lanes a = lanes(sq);
    const Lanes b = lanes(sx);
    return {a.v[0], b.v[0], b.v[2], a.v[1], b.v[1], a.v[2]};
}

}  // namespace planefit

#endif  // PLANEFIT_HAVE_AVX2_PATH
