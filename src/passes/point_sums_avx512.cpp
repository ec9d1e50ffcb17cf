// The second pass with one AVX-512 register of eight doubles holding every
// product of a point: u = (p - c) * w in four lanes as the AVX2 path forms
// it, then (u, u) * (u, (uy, uz, ux, uz)) = (xx, yy, zz, zz, xy, yz, zx, zz)
// in one multiply and one add, so that a point costs one vector add on the
// chain where the AVX2 path issues two.  The first pass has nothing to gain
// from eight lanes (its four sums already share one register) and is the
// AVX2 path's.
//
// Only the functions of this file that carry the avx512f target attribute run
// AVX-512 code; every product and sum is its own intrinsic and the build
// keeps contraction off, so no fused multiply-add forms (the lanes tests scan
// the objects for one).  Each lane takes the same rounded term per point, in
// point order, with the operands in the AVX2 path's order, so the sums have
// the scalar path's bits.
#include "passes/point_sums_paths.h"

#if defined(PLANEFIT_HAVE_AVX512_PATH)

#  include <immintrin.h>

#  include "records/strided_read.h"

#  define PLANEFIT_AVX512 __attribute__((target("avx512f")))
#  define PLANEFIT_WALK_TARGET PLANEFIT_AVX512
#  include "passes/point_sums_walk.h"

namespace planefit {

namespace {

// (x, y, z, z): the 16 bytes of (x, y), a broadcast of z, one blend; nothing
// outside the point's 24 bytes is read.
PLANEFIT_AVX512 inline __m256d loadPointZZ(const unsigned char *p)
{
    const __m128d xy = _mm_loadu_pd(reinterpret_cast<const double *>(p));
    return _mm256_blend_pd(_mm256_castpd128_pd256(xy), _mm256_set1_pd(loadDouble(p + 16)), 0xC);
}

}  // namespace

PLANEFIT_AVX512 ScatterSums sumScatterAvx512(const ContiguousPoints &in, const DoublePrecision::Vec3 &c)
{
    const unsigned char *p = elementAt(in.points, 0, 0);
    // The spare lane repeats the z lane, so it raises no exception the z
    // lane does not raise itself.
    const __m256d cv = _mm256_set_pd(c.z, c.z, c.y, c.x);
    // Lanes 4-7 of the second factor: (uy, uz, ux, uz).
    const __m512i turn = _mm512_set_epi64(3, 0, 2, 1, 3, 2, 1, 0);
    const __m512d zero = _mm512_setzero_pd();
    __m512d s = zero;  // (s_xx, s_yy, s_zz, -, s_xy, s_yz, s_xz, -)
    auto accumulate = [&](__m256d u) PLANEFIT_AVX512 {
        // (u, u), then lanes 4-7 turned.  The masked forms with every lane
        // selected are the plain instructions; they only avoid gcc 12's
        // maybe-uninitialized warning on the unmasked intrinsics'
        // pass-through operand.
        const __m512d twice = _mm512_mask_broadcast_f64x4(zero, 0xff, u);
        const __m512d turned = _mm512_mask_permutexvar_pd(twice, 0xff, turn, twice);
        s = _mm512_add_pd(s, _mm512_mul_pd(twice, turned));
    };
    if (in.weights) {
        walk(in.vcount, p, in.vstride, elementAt(in.weights, 0, 0), in.wstride,
             [&](const unsigned char *pi, const unsigned char *wi) PLANEFIT_AVX512 {
                 const __m256d w = _mm256_set1_pd(loadDouble(wi));
                 accumulate(_mm256_mul_pd(_mm256_sub_pd(loadPointZZ(pi), cv), w));
             });
    } else {
        // (p - c) * 1 == p - c exactly: the product is dropped.
        walk(in.vcount, p, in.vstride,
             [&](const unsigned char *pi) PLANEFIT_AVX512 { accumulate(_mm256_sub_pd(loadPointZZ(pi), cv)); });
    }
    double l[8];
    _mm512_storeu_pd(l, s);
    return {l[0], l[4], l[6], l[1], l[5], l[2]};
}

}  // namespace planefit

#endif  // PLANEFIT_HAVE_AVX512_PATH
