// The batch path with AVX-512 registers of eight doubles: eight sets side by
// side in the passes, three registers to a block so that a block fills one
// call of the AVX-512 lane solve.  Only the functions of this file that
// carry the avx512f target attribute run AVX-512 code, and every product and
// sum is its own intrinsic: no fused multiply-add (see eigen_lanes_avx512.cpp).
#include "lanes/batch_lanes.h"

#if defined(PLANEFIT_HAVE_BATCH_LANES_X86)

#  include <immintrin.h>

#  define PLANEFIT_BATCH_TARGET __attribute__((target("avx512f")))
#  define PLANEFIT_BATCH_INLINE PLANEFIT_BATCH_TARGET inline __attribute__((always_inline))
#  define PLANEFIT_BATCH_NAMESPACE avx512_batch
#  include "lanes/batch_x86_loads.h"

namespace planefit {
namespace avx512_batch {

constexpr std::uint32_t kWidth = 8;
constexpr std::uint32_t kBlockGroups = 3;

using Reg = __m512d;
using Mask = __mmask8;
using Counts = __m512i;

PLANEFIT_BATCH_INLINE Reg zeroR() { return _mm512_setzero_pd(); }
PLANEFIT_BATCH_INLINE Reg splatR(double d) { return _mm512_set1_pd(d); }
PLANEFIT_BATCH_INLINE Reg add(Reg a, Reg b) { return _mm512_add_pd(a, b); }
PLANEFIT_BATCH_INLINE Reg sub(Reg a, Reg b) { return _mm512_sub_pd(a, b); }
PLANEFIT_BATCH_INLINE Reg mul(Reg a, Reg b) { return _mm512_mul_pd(a, b); }
PLANEFIT_BATCH_INLINE Reg div(Reg a, Reg b) { return _mm512_div_pd(a, b); }
PLANEFIT_BATCH_INLINE Reg addIn(Mask m, Reg s, Reg t) { return _mm512_mask_add_pd(s, m, s, t); }
PLANEFIT_BATCH_INLINE Reg loadR(const double *p) { return _mm512_loadu_pd(p); }
PLANEFIT_BATCH_INLINE void storeR(double *p, Reg v) { _mm512_storeu_pd(p, v); }
PLANEFIT_BATCH_INLINE Counts loadCounts(const std::int64_t *p) { return _mm512_loadu_si512(p); }
PLANEFIT_BATCH_INLINE Mask activeAt(Counts n, std::uint32_t i)
{
    return _mm512_cmpgt_epi64_mask(n, _mm512_set1_epi64(static_cast<long long>(i)));
}

// The masked forms with every lane selected are the unmasked instructions;
// they only avoid gcc 12's maybe-uninitialized warning on the undefined
// pass-through operand of the unmasked intrinsics.
PLANEFIT_BATCH_INLINE Reg join(__m256d lo, __m256d hi)
{
    const Reg base = _mm512_castpd256_pd512(lo);
    return _mm512_mask_insertf64x4(base, 0xff, base, hi, 1);
}

PLANEFIT_BATCH_INLINE Reg eightScalars(const unsigned char *const (&a)[kWidth], std::size_t offset)
{
    return join(fourScalars(a, offset), fourScalars(a + 4, offset));
}

PLANEFIT_BATCH_INLINE Reg loadScalars(const unsigned char *const (&a)[kWidth]) { return eightScalars(a, 0); }

// One point, (x, y, z, 0), in one masked load: half the loads and fewer
// shuffles than a pair and a scalar per point, which the passes over sets
// in cache measured 5 to 9 % faster.  The load covers 32 bytes but reads
// only the three selected lanes; the lane left out is not accessed and
// cannot fault, so the 8 bytes after the point may lie past the caller's
// array, even on a page that is not mapped.  The processor still waits for
// the cache line they lie in, so the prefetches reach the last of the 32.
constexpr std::uint32_t kPointReach = 32;

PLANEFIT_BATCH_INLINE __m256d onePoint(const unsigned char *a)
{
    return _mm256_maskload_pd(reinterpret_cast<const double *>(a), _mm256_set_epi64x(0, -1, -1, -1));
}

// Two points, (x, y, z, 0) each: a's in lanes 0-3, b's in lanes 4-7.
PLANEFIT_BATCH_INLINE Reg twoPoints(const unsigned char *a, const unsigned char *b)
{
    return join(onePoint(a), onePoint(b));
}

// Lanes (0, 2), (1, 3), (4, 6) and (5, 7) two by two; unpacking pairs the
// coordinates of lanes 0 and 1, 2 and 3, ..., within each 128-bit block,
// and the block shuffles put lane j's x, y and z in lane j.
PLANEFIT_BATCH_INLINE void loadPoints(const unsigned char *const (&a)[kWidth], Reg &x, Reg &y, Reg &z)
{
    const Reg p02 = twoPoints(a[0], a[2]), p13 = twoPoints(a[1], a[3]);
    const Reg p46 = twoPoints(a[4], a[6]), p57 = twoPoints(a[5], a[7]);
    const Reg xz0123 = _mm512_mask_unpacklo_pd(p02, 0xff, p02, p13);
    const Reg y0123 = _mm512_mask_unpackhi_pd(p02, 0xff, p02, p13);
    const Reg xz4567 = _mm512_mask_unpacklo_pd(p46, 0xff, p46, p57);
    const Reg y4567 = _mm512_mask_unpackhi_pd(p46, 0xff, p46, p57);
    x = _mm512_mask_shuffle_f64x2(xz0123, 0xff, xz0123, xz4567, _MM_SHUFFLE(2, 0, 2, 0));
    y = _mm512_mask_shuffle_f64x2(y0123, 0xff, y0123, y4567, _MM_SHUFFLE(2, 0, 2, 0));
    z = _mm512_mask_shuffle_f64x2(xz0123, 0xff, xz0123, xz4567, _MM_SHUFFLE(3, 1, 3, 1));
}

// Points read in order (runs): 16 bytes of (x, y) and 8 of z each.  The
// hardware prefetcher follows these loads along each run, and did not
// follow the masked ones: runs of 20 to 50 points ran 1.4 times as long
// with them.
PLANEFIT_BATCH_INLINE void loadPointsInOrder(const unsigned char *const (&a)[kWidth], Reg &x, Reg &y, Reg &z)
{
    const Reg even = join(twoPairs(a[0], a[2]), twoPairs(a[4], a[6]));
    const Reg odd = join(twoPairs(a[1], a[3]), twoPairs(a[5], a[7]));
    x = _mm512_mask_unpacklo_pd(even, 0xff, even, odd);
    y = _mm512_mask_unpackhi_pd(even, 0xff, even, odd);
    z = eightScalars(a, 16);
}

}  // namespace avx512_batch
}  // namespace planefit

#  include "lanes/batch_passes_kernel.h"

namespace planefit {

PLANEFIT_BATCH_TARGET __attribute__((noinline)) void fitSetsAvx512(const BatchInput &batch, std::uint32_t firstSet,
                                                                   std::uint32_t endSet)
{
    avx512_batch::fitSetsInLanes(batch, firstSet, endSet, solveEigenAvx512);
}

}  // namespace planefit

#endif  // PLANEFIT_HAVE_BATCH_LANES_X86
