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

// The even lanes' (x, y) pairs in one register and the odd lanes' in the
// other; unpacking the low and the high halves of each pair puts lane j's
// x and y in lane j.
PLANEFIT_BATCH_INLINE void loadPoints(const unsigned char *const (&a)[kWidth], Reg &x, Reg &y, Reg &z)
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
