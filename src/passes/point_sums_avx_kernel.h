// What the AVX2 and AVX-512 paths share: the loads of a point into four
// lanes, the first pass in (S_x, S_y, S_z, W), the centroid formed from it
// in the lanes of one register, the second pass's walk over the points and
// the entries' bodies around each file's own second-pass registers.  Included by point_sums_avx2.cpp and
// point_sums_avx512.cpp, with PLANEFIT_WALK_TARGET
// set to the file's target attribute, so that every function here compiles
// for that file's target and inlines into its passes; everything is in an
// unnamed namespace, private to the including file.
#ifndef PLANEFIT_PASSES_POINT_SUMS_AVX_KERNEL_H
#define PLANEFIT_PASSES_POINT_SUMS_AVX_KERNEL_H

#include <immintrin.h>

#include "passes/point_sums.h"
#include "passes/point_sums_avx_band.h"
#include "passes/point_sums_walk.h"
#include "platform/attributes.h"
#include "records/strided_read.h"

namespace planefit {

namespace {

// A point's four lanes from two loads that stay inside its 24 bytes: 16
// bytes for (x, y), 8 for z, joined by one in-register insert.  A 32-byte
// load would read 8 bytes past the point (a fault after the last point, a
// read of the stride padding before it); a masked load avoids both but runs
// at half speed once the points leave the cache.
PLANEFIT_WALK_TARGET inline __m256d joinHalves(const unsigned char *p, __m128d zw)
{
    const __m128d xy = _mm_loadu_pd(reinterpret_cast<const double *>(p));
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(xy), zw, 1);
}

// (x, y, z, z): a broadcast load of z and a blend.  The second pass issues
// three adds per point against two add pipes; a blend may run on any vector
// pipe, where an insert would compete with the adds for theirs.
PLANEFIT_WALK_TARGET inline __m256d loadPointZZ(const unsigned char *p)
{
    const __m128d xy = _mm_loadu_pd(reinterpret_cast<const double *>(p));
    return _mm256_blend_pd(_mm256_castpd128_pd256(xy), _mm256_set1_pd(loadDouble(p + 16)), 0xC);
}

// (x, y, z, 0).
PLANEFIT_WALK_TARGET inline __m256d loadPoint(const unsigned char *p)
{
    return joinHalves(p, _mm_set_sd(loadDouble(p + 16)));
}

// (x, y, z, 1).
PLANEFIT_WALK_TARGET inline __m256d loadPointOne(const unsigned char *p, __m128d ones)
{
    return joinHalves(p, _mm_loadl_pd(ones, reinterpret_cast<const double *>(p + 16)));
}

struct Lanes {
    double v[4];
};

PLANEFIT_WALK_TARGET inline Lanes lanes(__m256d v)
{
    Lanes l;
    _mm256_storeu_pd(l.v, v);
    return l;
}

// The first pass: (S_x, S_y, S_z, W) in one register, W in its own double.
struct FirstPass {
    __m256d s;
    double w;
};

PLANEFIT_WALK_TARGET inline FirstPass firstPass(const ContiguousPoints &in)
{
    const unsigned char *p = elementAt(in.points, 0, 0);
    __m256d s = _mm256_setzero_pd();  // (S_x, S_y, S_z, W)
    if (in.weights) {
        const __m128d ones = _mm_set1_pd(1.0);
        walk(in.vcount, p, in.vstride, elementAt(in.weights, 0, 0), in.wstride,
             [&](const unsigned char *pi, const unsigned char *wi) PLANEFIT_WALK_TARGET {
                 const __m256d w = _mm256_set1_pd(loadDouble(wi));
                 // (x, y, z, 1) * w: the W lane takes w itself, 1*w being exact.
                 s = _mm256_add_pd(s, _mm256_mul_pd(loadPointOne(pi, ones), w));
             });
        const __m128d zw = _mm256_extractf128_pd(s, 1);
        return {s, _mm_cvtsd_f64(_mm_unpackhi_pd(zw, zw))};
    }
    // Unit weights: p*1 == p exactly, so the product is dropped; the W lane
    // stays +0.0 and W is the count, which 1.0 added vcount times gives exactly.
    walk(in.vcount, p, in.vstride,
         [&](const unsigned char *pi) PLANEFIT_WALK_TARGET { s = _mm256_add_pd(s, loadPoint(pi)); });
    return {s, static_cast<double>(in.vcount)};
}

// The centroid as centreOn forms it, r * S_x, r * S_y, r * S_z, in lanes
// (c_x, c_y, c_z, c_z): the second pass's layout.  The spare lane repeats
// the z lane's product, so it raises no exception the z lane does not
// raise itself (r * W could be inf * 0).
struct CentroidLanes {
    __m256d c;
    double r;
};

PLANEFIT_WALK_TARGET inline CentroidLanes centroidLanes(const FirstPass &f)
{
    const double r = 1.0 / f.w;
    return {_mm256_mul_pd(_mm256_set1_pd(r), _mm256_permute4x64_pd(f.s, _MM_SHUFFLE(2, 2, 1, 0))), r};
}

PLANEFIT_WALK_TARGET inline void storeCentroid(const CentroidLanes &c, CentredScatter &m)
{
    const Lanes l = lanes(c.c);
    m.c = DoublePrecision::Vec3(l.v[0], l.v[1], l.v[2]);
    m.r = c.r;
}

// The second pass's walk: every point's u = (p - c) * w in lanes
// (x, y, z, z) about the centroid lanes cv, handed to accumulate in point
// order.  The spare lane repeats the z lane -- (z - cz) * w and its
// products -- so it raises no exception the z lane does not raise itself.
// This and the two entry bodies below are forced inline, so that each entry
// compiles as if they were written out in it (left to itself, gcc orders
// the loop's compare differently in sumScatterAvx2).
template <class Accumulate>
PLANEFIT_WALK_TARGET PLANEFIT_ALWAYS_INLINE void walkCentred(const ContiguousPoints &in, __m256d cv,
                                                             Accumulate &&accumulate)
{
    const unsigned char *p = elementAt(in.points, 0, 0);
    if (in.weights) {
        walk(in.vcount, p, in.vstride, elementAt(in.weights, 0, 0), in.wstride,
             [&](const unsigned char *pi, const unsigned char *wi) PLANEFIT_WALK_TARGET {
                 const __m256d w = _mm256_set1_pd(loadDouble(wi));
                 accumulate(_mm256_mul_pd(_mm256_sub_pd(loadPointZZ(pi), cv), w));
             });
    } else {
        // (p - c) * 1 == p - c exactly: the product is dropped.
        walk(in.vcount, p, in.vstride,
             [&](const unsigned char *pi) PLANEFIT_WALK_TARGET { accumulate(_mm256_sub_pd(loadPointZZ(pi), cv)); });
    }
}

// The two entries' bodies over the including file's second pass, a class
// Second of three static functions: scatterAbout(in, cv), the pass's
// registers about the centroid lanes cv; sumsOf(q), the record from them;
// storeMatrixInBand(q, r, m), normaliseScatter in the lanes, returning
// sumsInTrustedBand's answer from the same lanes (lanesInTrustedBand).
template <class Second>
PLANEFIT_WALK_TARGET PLANEFIT_ALWAYS_INLINE ScatterSums scatterSums(const ContiguousPoints &in,
                                                                    const DoublePrecision::Vec3 &c)
{
    return Second::sumsOf(Second::scatterAbout(in, _mm256_set_pd(c.z, c.z, c.y, c.x)));
}

// Both passes, the first pass's sums, the centroid and the second pass's
// sums never leaving the registers before the matrix and the band's verdict
// are formed.
template <class Second>
PLANEFIT_WALK_TARGET PLANEFIT_ALWAYS_INLINE CentredScatter centredScatter(const ContiguousPoints &in,
                                                                          double (&matrix)[3][3])
{
    const CentroidLanes c = centroidLanes(firstPass(in));
    const auto q = Second::scatterAbout(in, c.c);
    CentredScatter m;
    m.trusted = Second::storeMatrixInBand(q, c.r, matrix);
    storeCentroid(c, m);
    m.s = Second::sumsOf(q);
    return m;
}

}  // namespace

}  // namespace planefit

#endif  // PLANEFIT_PASSES_POINT_SUMS_AVX_KERNEL_H
