// The loads that the AVX2 and AVX-512 batch paths share: 16 bytes of a
// point's (x, y) and 8 bytes of a double, never a byte beyond them.  Each
// path's file includes it after defining PLANEFIT_BATCH_NAMESPACE and
// PLANEFIT_BATCH_INLINE, so that the functions carry its target attribute
// and live in its namespace.
#if !defined(PLANEFIT_BATCH_NAMESPACE) || !defined(PLANEFIT_BATCH_INLINE)
#  error "define PLANEFIT_BATCH_NAMESPACE and PLANEFIT_BATCH_INLINE before including the batch loads"
#endif

#include <immintrin.h>

#include "records/strided_read.h"

namespace planefit {
namespace PLANEFIT_BATCH_NAMESPACE {

// (x, y) of two points: one 16-byte load each.
PLANEFIT_BATCH_INLINE __m256d twoPairs(const unsigned char *a, const unsigned char *b)
{
    const __m128d lo = _mm_loadu_pd(reinterpret_cast<const double *>(a));
    const __m128d hi = _mm_loadu_pd(reinterpret_cast<const double *>(b));
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1);
}

// One double from each of two addresses: 8 bytes each.
PLANEFIT_BATCH_INLINE __m128d twoScalars(const unsigned char *a, const unsigned char *b)
{
    return _mm_loadh_pd(_mm_set_sd(loadDouble(a)), reinterpret_cast<const double *>(b));
}

// One double from each of four addresses, offset bytes in.
PLANEFIT_BATCH_INLINE __m256d fourScalars(const unsigned char *const *a, std::size_t offset)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(twoScalars(a[0] + offset, a[1] + offset)),
                                twoScalars(a[2] + offset, a[3] + offset), 1);
}

}  // namespace PLANEFIT_BATCH_NAMESPACE
}  // namespace planefit
