// The batch path with AVX2 registers of four doubles: four sets side by side
// in the passes, four registers to a block so that a block fills one call of
// the AVX2 lane solve.  Compiled for AVX2 only, per function through the
// target attribute: never FMA, which would fuse products into sums.
#include "lanes/batch_lanes.h"

#if defined(PLANEFIT_HAVE_BATCH_LANES_X86)

#  include <immintrin.h>

#  define PLANEFIT_BATCH_TARGET __attribute__((target("avx2")))
#  define PLANEFIT_BATCH_INLINE PLANEFIT_BATCH_TARGET inline __attribute__((always_inline))
#  define PLANEFIT_BATCH_NAMESPACE avx2_batch
#  include "lanes/batch_x86_loads.h"

namespace planefit {
namespace avx2_batch {

constexpr std::uint32_t kWidth = 4;
constexpr std::uint32_t kBlockGroups = 4;

using Reg = __m256d;
using Mask = __m256d;  // all ones or all zeros per lane
using Counts = __m256i;

PLANEFIT_BATCH_INLINE Reg zeroR() { return _mm256_setzero_pd(); }
PLANEFIT_BATCH_INLINE Reg splatR(double d) { return _mm256_set1_pd(d); }
PLANEFIT_BATCH_INLINE Reg add(Reg a, Reg b) { return _mm256_add_pd(a, b); }
PLANEFIT_BATCH_INLINE Reg sub(Reg a, Reg b) { return _mm256_sub_pd(a, b); }
PLANEFIT_BATCH_INLINE Reg mul(Reg a, Reg b) { return _mm256_mul_pd(a, b); }
PLANEFIT_BATCH_INLINE Reg div(Reg a, Reg b) { return _mm256_div_pd(a, b); }
PLANEFIT_BATCH_INLINE Reg addIn(Mask m, Reg s, Reg t) { return _mm256_blendv_pd(s, _mm256_add_pd(s, t), m); }
PLANEFIT_BATCH_INLINE Reg loadR(const double *p) { return _mm256_loadu_pd(p); }
PLANEFIT_BATCH_INLINE void storeR(double *p, Reg v) { _mm256_storeu_pd(p, v); }
PLANEFIT_BATCH_INLINE Counts loadCounts(const std::int64_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
PLANEFIT_BATCH_INLINE Mask activeAt(Counts n, std::uint32_t i)
{
    return _mm256_castsi256_pd(_mm256_cmpgt_epi64(n, _mm256_set1_epi64x(static_cast<long long>(i))));
}

PLANEFIT_BATCH_INLINE Reg loadScalars(const unsigned char *const (&a)[kWidth]) { return fourScalars(a, 0); }

// The 24 bytes of a point are read as 16 and 8 (a masked load of 32,
// measured, was no faster here), and prefetched as they are.
constexpr std::uint32_t kPointReach = 24;

// Lanes 0 and 2's (x, y) pairs in one register, lanes 1 and 3's in the
// other; unpacking the low and the high halves puts lane j's x and y in
// lane j.
PLANEFIT_BATCH_INLINE void loadPoints(const unsigned char *const (&a)[kWidth], Reg &x, Reg &y, Reg &z)
{
    const Reg even = twoPairs(a[0], a[2]);
    const Reg odd = twoPairs(a[1], a[3]);
    x = _mm256_unpacklo_pd(even, odd);
    y = _mm256_unpackhi_pd(even, odd);
    z = fourScalars(a, 16);
}

PLANEFIT_BATCH_INLINE void loadPointsInOrder(const unsigned char *const (&a)[kWidth], Reg &x, Reg &y, Reg &z)
{
    loadPoints(a, x, y, z);
}

}  // namespace avx2_batch
}  // namespace planefit

#  include "lanes/batch_passes_kernel.h"

namespace planefit {

PLANEFIT_BATCH_TARGET __attribute__((noinline)) void fitSetsAvx2(const BatchInput &batch, std::uint32_t firstSet,
                                                                 std::uint32_t endSet)
{
    avx2_batch::fitSetsInLanes(batch, firstSet, endSet, solveEigenAvx2);
}

}  // namespace planefit

#endif  // PLANEFIT_HAVE_BATCH_LANES_X86
