// The second pass with one AVX-512 register of eight doubles holding every
// product of a point: u = (p - c) * w in four lanes as the AVX2 path forms
// it, then (u, u) * (u, (uy, uz, ux, uz)) = (xx, yy, zz, zz, xy, yz, zx, zz)
// in one multiply and one add, so that a point costs one vector add on the
// chain where the AVX2 path issues two.  The first pass has nothing to gain
// from eight lanes (its four sums already share one register): it is the
// AVX2 path's, compiled here once more inside the fused call of both passes.
//
// Only the functions of this file that carry the avx512f target attribute run
// AVX-512 code; every product and sum is its own intrinsic and the build
// keeps contraction off, so no fused multiply-add forms (the lanes tests scan
// the objects for one).  Each lane takes the same rounded term per point, in
// point order, with the operands in the AVX2 path's order, so the sums have
// the scalar path's bits.
//
// The fused call of both passes takes the eight lanes only for sets of more
// than kAhead points; a smaller set runs the AVX2 path's call (see
// sumCentredScatterAvx512 below).
#include "passes/point_sums_paths.h"

#if defined(PLANEFIT_HAVE_AVX512_PATH)

#  include <immintrin.h>

#  include "records/strided_read.h"

#  define PLANEFIT_AVX512 __attribute__((target("avx512f")))
#  define PLANEFIT_WALK_TARGET PLANEFIT_AVX512
#  include "passes/point_sums_avx_kernel.h"

namespace planefit {

namespace {

struct Eight {
    double v[8];
};

PLANEFIT_AVX512 inline Eight lanes8(__m512d s)
{
    Eight l;
    _mm512_storeu_pd(l.v, s);
    return l;
}

struct SecondPass {
    // The second pass about the centroid in lanes (c_x, c_y, c_z, c_z).
    PLANEFIT_AVX512 static __m512d scatterAbout(const ContiguousPoints &in, __m256d cv)
    {
        // Lanes 4-7 of the second factor: (uy, uz, ux, uz).
        const __m512i turn = _mm512_set_epi64(3, 0, 2, 1, 3, 2, 1, 0);
        const __m512d zero = _mm512_setzero_pd();
        __m512d s = zero;  // (s_xx, s_yy, s_zz, -, s_xy, s_yz, s_xz, -)
        walkCentred(in, cv, [&](__m256d u) PLANEFIT_AVX512 {
            // (u, u), then lanes 4-7 turned.  The masked forms with every
            // lane selected are the plain instructions; they only avoid gcc
            // 12's maybe-uninitialized warning on the unmasked intrinsics'
            // pass-through operand.
            const __m512d twice = _mm512_mask_broadcast_f64x4(zero, 0xff, u);
            const __m512d turned = _mm512_mask_permutexvar_pd(twice, 0xff, turn, twice);
            s = _mm512_add_pd(s, _mm512_mul_pd(twice, turned));
        });
        return s;
    }

    // (s_xx, s_yy, s_zz, -, s_xy, s_yz, s_xz, -) in the record's order.
    PLANEFIT_AVX512 static ScatterSums sumsOf(__m512d s)
    {
        const Eight l = lanes8(s);
        return {l.v[0], l.v[4], l.v[6], l.v[1], l.v[5], l.v[2]};
    }

    // normaliseScatter in the lanes: every element the product s * r of its
    // lane, the spare lanes' products (of the z lane's values) left unused
    // by the matrix; and the band's verdict on the sums and those products,
    // whose halves have the AVX2 path's layout.
    PLANEFIT_AVX512 static bool storeMatrixInBand(__m512d s, double r, double (&m)[3][3])
    {
        const __m512d ms = _mm512_mul_pd(s, _mm512_set1_pd(r));
        const Eight l = lanes8(ms);
        // clang-format off
        m[0][0] = l.v[0]; m[0][1] = l.v[4]; m[0][2] = l.v[6];
        m[1][0] = l.v[4]; m[1][1] = l.v[1]; m[1][2] = l.v[5];
        m[2][0] = l.v[6]; m[2][1] = l.v[5]; m[2][2] = l.v[2];
        // clang-format on
        // The halves by the masked extract with every lane selected, for the
        // same warning as in scatterAbout (gcc 12 casts through the unmasked
        // extract too).
        const __m256d zero = _mm256_setzero_pd();
        return lanesInTrustedBand(
            _mm512_mask_extractf64x4_pd(zero, 0xf, s, 0), _mm512_mask_extractf64x4_pd(zero, 0xf, s, 1),
            _mm512_mask_extractf64x4_pd(zero, 0xf, ms, 0), _mm512_mask_extractf64x4_pd(zero, 0xf, ms, 1));
    }
};

}  // namespace

PLANEFIT_AVX512 ScatterSums sumScatterAvx512(const ContiguousPoints &in, const DoublePrecision::Vec3 &c)
{
    return scatterSums<SecondPass>(in, c);
}

namespace {

PLANEFIT_AVX512 PLANEFIT_NOINLINE CentredScatter eightLaneCentredScatter(const ContiguousPoints &in,
                                                                         double (&matrix)[3][3])
{
    return centredScatter<SecondPass>(in, matrix);
}

}  // namespace

// A set of at most kAhead points, read by the plain loop from the cache,
// takes the AVX2 path's call: its second pass has the same chain of one add
// per point, and in the floor benchmark's runs it was the faster of the two
// at 10 and 100 points by about 1 % (the eight-lane pass saves operations off
// that chain, which so short a pass does not wait on).  The bits are the
// same.  The choice is made here, before the eight-lane call sets up its
// frame (aligned to 64 bytes for the spill of its register); this function
// runs no AVX-512 instruction itself.
CentredScatter sumCentredScatterAvx512(const ContiguousPoints &in, double (&matrix)[3][3])
{
    if (in.vcount <= kAhead) return sumCentredScatterAvx2(in, matrix);
    return eightLaneCentredScatter(in, matrix);
}

}  // namespace planefit

#endif  // PLANEFIT_HAVE_AVX512_PATH
