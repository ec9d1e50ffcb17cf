// The AVX2 path's second pass, in two registers of four doubles:
// (s_xx, s_yy, s_zz, -) and (s_xy, s_yz, s_xz, -), and the entries' bodies
// over it (point_sums_avx_kernel.h).  Included by point_sums_avx2.cpp, and
// by the fit's AVX2 path (fit/fit_plane_avx2.cpp), which compiles both
// passes inline into its fit, with PLANEFIT_AVX2 and PLANEFIT_WALK_TARGET
// set to target("avx2"); private to the including file.
#ifndef PLANEFIT_PASSES_POINT_SUMS_AVX2_LANES_H
#define PLANEFIT_PASSES_POINT_SUMS_AVX2_LANES_H

#include <immintrin.h>

#include "passes/point_sums_avx_kernel.h"

#ifndef PLANEFIT_AVX2
#  error "define PLANEFIT_AVX2 and PLANEFIT_WALK_TARGET as __attribute__((target(\"avx2\")))"
#endif

namespace planefit {

namespace {

// The second pass's two registers.
struct ScatterLanes {
    __m256d sq;  // (s_xx, s_yy, s_zz, -)
    __m256d sx;  // (s_xy, s_yz, s_xz, -)
};

struct SecondPass {
    // The second pass about the centroid in lanes (c_x, c_y, c_z, c_z).
    PLANEFIT_AVX2 static ScatterLanes scatterAbout(const ContiguousPoints &in, __m256d cv)
    {
        __m256d sq = _mm256_setzero_pd();  // (s_xx, s_yy, s_zz, -)
        __m256d sx = _mm256_setzero_pd();  // (s_xy, s_yz, s_xz, -)
        // u * u and u * (uy, uz, ux): the rotation is one lane-crossing
        // shuffle, which the shuffle unit executes beside the adds.  s_xz
        // takes uz*ux, the same product as ux*uz.
        walkCentred(in, cv, [&](__m256d u) PLANEFIT_AVX2 {
            const __m256d r = _mm256_permute4x64_pd(u, _MM_SHUFFLE(3, 0, 2, 1));
            sq = _mm256_add_pd(sq, _mm256_mul_pd(u, u));
            sx = _mm256_add_pd(sx, _mm256_mul_pd(u, r));
        });
        return {sq, sx};
    }

    PLANEFIT_AVX2 static ScatterSums sumsOf(const ScatterLanes &q)
    {
        const Lanes a = lanes(q.sq);
        const Lanes b = lanes(q.sx);
        return {a.v[0], b.v[0], b.v[2], a.v[1], b.v[1], a.v[2]};
    }

    // normaliseScatter in the lanes: every element the product s * r of its
    // lane, the spare lanes' products (of the z lane's values) left unused
    // by the matrix; and the band's verdict on the sums and those products.
    PLANEFIT_AVX2 static bool storeMatrixInBand(const ScatterLanes &q, double r, double (&m)[3][3])
    {
        const __m256d rv = _mm256_set1_pd(r);
        const __m256d mq = _mm256_mul_pd(q.sq, rv);  // (m_xx, m_yy, m_zz, -)
        const __m256d mx = _mm256_mul_pd(q.sx, rv);  // (m_xy, m_yz, m_xz, -)
        const Lanes a = lanes(mq);
        const Lanes b = lanes(mx);
        // clang-format off
        m[0][0] = a.v[0]; m[0][1] = b.v[0]; m[0][2] = b.v[2];
        m[1][0] = b.v[0]; m[1][1] = a.v[1]; m[1][2] = b.v[1];
        m[2][0] = b.v[2]; m[2][1] = b.v[1]; m[2][2] = a.v[2];
        // clang-format on
        return lanesInTrustedBand(q.sq, q.sx, mq, mx);
    }
};

}  // namespace

}  // namespace planefit

#endif  // PLANEFIT_PASSES_POINT_SUMS_AVX2_LANES_H
