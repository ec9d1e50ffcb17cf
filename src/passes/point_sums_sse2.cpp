// The two passes with SSE2 registers of two doubles.  The running sums are
// paired into registers -- (S_x, S_y) and (S_z, W) in the first pass,
// (s_xx, s_yy), (s_xz, s_yz) and (s_xy, s_zz) in the second -- and each lane
// takes the same rounded term per point, in point order, as the scalar path.
#include "passes/point_sums_paths.h"

#if defined(PLANEFIT_HAVE_SSE2_PATH)

#  include <emmintrin.h>

#  include "passes/point_sums_walk.h"
#  include "records/strided_read.h"

namespace planefit {

namespace {

// (x, y) of the point at p, from its first 16 bytes; unaligned is fine.
inline __m128d loadXY(const unsigned char *p) { return _mm_loadu_pd(reinterpret_cast<const double *>(p)); }

// (z, 0) from the point's last 8 bytes: nothing beyond the point is read.
inline __m128d loadZ(const unsigned char *p) { return _mm_set_sd(loadDouble(p + 16)); }

inline double lane0(__m128d v) { return _mm_cvtsd_f64(v); }
inline double lane1(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

}  // namespace

WeightedSum sumWeightedPointsSse2(const ContiguousPoints &in)
{
    const unsigned char *p = elementAt(in.points, 0, 0);
    __m128d sxy = _mm_setzero_pd();  // (S_x, S_y)
    __m128d szw = _mm_setzero_pd();  // (S_z, W)
    if (in.weights) {
        const __m128d one = _mm_set_sd(1.0);
        walk(in.vcount, p, in.vstride, elementAt(in.weights, 0, 0), in.wstride,
             [&](const unsigned char *pi, const unsigned char *wi) {
                 const __m128d w = _mm_set1_pd(loadDouble(wi));
                 // (z, 1) * w = (z*w, w): the W lane takes w itself, 1*w being exact.
                 const __m128d z1 = _mm_unpacklo_pd(loadZ(pi), one);
                 sxy = _mm_add_pd(sxy, _mm_mul_pd(loadXY(pi), w));
                 szw = _mm_add_pd(szw, _mm_mul_pd(z1, w));
             });
        return {lane0(sxy), lane1(sxy), lane0(szw), lane1(szw)};
    }
    // Unit weights: p*1 == p exactly, so the product is dropped; the W lane
    // stays +0.0 and W is the count, which 1.0 added vcount times gives exactly.
    walk(in.vcount, p, in.vstride, [&](const unsigned char *pi) {
        sxy = _mm_add_pd(sxy, loadXY(pi));
        szw = _mm_add_sd(szw, loadZ(pi));
    });
    return {lane0(sxy), lane1(sxy), lane0(szw), static_cast<double>(in.vcount)};
}

ScatterSums sumScatterSse2(const ContiguousPoints &in, const DoublePrecision::Vec3 &c)
{
    const unsigned char *p = elementAt(in.points, 0, 0);
    const __m128d cxy = _mm_set_pd(c.y, c.x);
    const __m128d cz = _mm_set_sd(c.z);
    __m128d a = _mm_setzero_pd();  // (s_xx, s_yy)
    __m128d b = _mm_setzero_pd();  // (s_xz, s_yz)
    __m128d d = _mm_setzero_pd();  // (s_xy, s_zz)
    // One point's six products from u = (ux, uy) and (uz, 0); every lane
    // multiplies in the scalar path's operand order.
    auto accumulate = [&](__m128d uxy, __m128d uz) {
        const __m128d uzz = _mm_unpacklo_pd(uz, uz);   // (uz, uz)
        const __m128d t1 = _mm_unpacklo_pd(uxy, uz);   // (ux, uz)
        const __m128d t2 = _mm_unpackhi_pd(uxy, uzz);  // (uy, uz)
        a = _mm_add_pd(a, _mm_mul_pd(uxy, uxy));
        b = _mm_add_pd(b, _mm_mul_pd(uxy, uzz));
        d = _mm_add_pd(d, _mm_mul_pd(t1, t2));
    };
    if (in.weights) {
        walk(in.vcount, p, in.vstride, elementAt(in.weights, 0, 0), in.wstride,
             [&](const unsigned char *pi, const unsigned char *wi) {
                 const __m128d w = _mm_set1_pd(loadDouble(wi));
                 const __m128d uxy = _mm_mul_pd(_mm_sub_pd(loadXY(pi), cxy), w);
                 const __m128d uz = _mm_mul_sd(_mm_sub_sd(loadZ(pi), cz), w);
                 accumulate(uxy, uz);
             });
    } else {
        // (p - c) * 1 == p - c exactly: the product is dropped.
        walk(in.vcount, p, in.vstride,
             [&](const unsigned char *pi) { accumulate(_mm_sub_pd(loadXY(pi), cxy), _mm_sub_sd(loadZ(pi), cz)); });
    }
    return {lane0(a), lane0(d), lane0(b), lane1(a), lane1(b), lane1(d)};
}

CentredScatter sumCentredScatterSse2(const ContiguousPoints &in, double (&matrix)[3][3])
{
    // Lambdas, not function pointers: a call through a pointer stays indirect
    // in an unoptimised build, and the library makes no indirect call.
    return centredScatterOf(
        in, matrix, [](const ContiguousPoints &i) { return sumWeightedPointsSse2(i); },
        [](const ContiguousPoints &i, const DoublePrecision::Vec3 &c) { return sumScatterSse2(i, c); });
}

}  // namespace planefit

#endif  // PLANEFIT_HAVE_SSE2_PATH
