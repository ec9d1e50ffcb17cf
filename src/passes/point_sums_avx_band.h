// sumsInTrustedBand (point_sums.h) on the second pass's four-lane registers,
// for the AVX2 and AVX-512 paths: the same answer in a handful of vector
// operations and one branch, where the scalar form takes some fifty
// instructions of extracts, compares and flag moves between the passes and
// the solve.  Included by point_sums_avx_kernel.h (and by its test) with
// PLANEFIT_WALK_TARGET set to the including file's target attribute;
// private to the including file.
#ifndef PLANEFIT_PASSES_POINT_SUMS_AVX_BAND_H
#define PLANEFIT_PASSES_POINT_SUMS_AVX_BAND_H

#include <immintrin.h>

#include "passes/point_sums.h"

#ifndef PLANEFIT_WALK_TARGET
#  error "define PLANEFIT_WALK_TARGET as the including file's target attribute"
#endif

namespace planefit {

namespace {

// The sums in lanes sq = (s_xx, s_yy, s_zz, -) and sx = (s_xy, s_yz, s_xz, -),
// their matrix elements mq = sq * r and mx = sx * r; each spare lane holds one
// of the six sums (and its element), which the bounds may test twice.
//
// - Every sum at most 2^250: max(|sq|, |sx|) lane by lane.  The maximum
//   drops a NaN operand, but a NaN sum makes its element NaN, which the
//   elements' ordered compares refuse.
// - Every element at most 2^250: |mq| and |mx| compared lane by lane, so a
//   NaN element (a NaN sum, or r NaN, or r infinite with a zero sum) fails.
// - The largest sum and the largest element at least 2^-250: the maxima over
//   the lanes.  The largest element is the largest |s_k * r|, which is what
//   the scalar form's one product L |r| rounds to (rounding is monotonic).
// - The coupling: m02 == 0 or m01^2 + m02^2 at least the smallest normal,
//   from lanes 0 and 2 of mx, the sum of the two squares in either order
//   being the same double.
PLANEFIT_WALK_TARGET inline bool lanesInTrustedBand(__m256d sq, __m256d sx, __m256d mq, __m256d mx)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d high = _mm256_set1_pd(kTrustedBandHigh);
    const __m256d eq = _mm256_andnot_pd(sign, mq), ex = _mm256_andnot_pd(sign, mx);
    const __m256d sums = _mm256_max_pd(_mm256_andnot_pd(sign, sq), _mm256_andnot_pd(sign, sx));
    const __m256d bounded =
        _mm256_and_pd(_mm256_cmp_pd(sums, high, _CMP_LE_OQ),
                      _mm256_and_pd(_mm256_cmp_pd(eq, high, _CMP_LE_OQ), _mm256_cmp_pd(ex, high, _CMP_LE_OQ)));
    // (max of sums 0 and 2, of 1 and 3, of elements 0 and 2, of 1 and 3),
    // then each pair's maximum in both of its lanes.
    const __m256d elements = _mm256_max_pd(eq, ex);
    const __m256d pairs =
        _mm256_max_pd(_mm256_permute2f128_pd(sums, elements, 0x20), _mm256_permute2f128_pd(sums, elements, 0x31));
    const __m256d largest = _mm256_max_pd(pairs, _mm256_permute_pd(pairs, 0x5));
    const __m256d inside = _mm256_and_pd(bounded, _mm256_cmp_pd(largest, _mm256_set1_pd(kTrustedBandLow), _CMP_GE_OQ));
    const __m128d m01 = _mm256_castpd256_pd128(mx), m02 = _mm256_extractf128_pd(mx, 1);
    const __m128d squares = _mm_add_sd(_mm_mul_sd(m01, m01), _mm_mul_sd(m02, m02));
    const __m128d coupled =
        _mm_or_pd(_mm_cmpeq_sd(m02, _mm_setzero_pd()), _mm_cmpge_sd(squares, _mm_set_sd(kSmallestNormalDouble)));
    return (_mm256_movemask_pd(inside) | ((_mm_movemask_pd(coupled) & 1) << 4)) == 0x1f;
}

}  // namespace

}  // namespace planefit

#endif  // PLANEFIT_PASSES_POINT_SUMS_AVX_BAND_H
