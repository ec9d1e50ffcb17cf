// The paths of the leaf scan and the ranking (leaf_scan.h): portable, AVX2
// (four points a register) and AVX-512F (eight), in one table; a call of
// getPointNormals asks for the widest usable one once.  The ranking only
// compares, so its paths agree trivially; the scan's agree because each
// lane is the scalar arithmetic.
#include "normals/leaf_scan.h"
#include "platform/pinned_arithmetic.h"

#include "platform/cpu_features.h"
#include "platform/path_table.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#  define PLANEFIT_HAVE_LEAF_SCAN_X86 1
#  include <immintrin.h>
#endif

namespace planefit {
namespace normals {

namespace {

// Branch-free: the store is unconditional and the count moves on when the
// point is kept, so a near/far pattern the predictor cannot learn costs
// nothing.
std::uint32_t scanScalar(const ScanPoints &points, std::uint32_t begin, std::uint32_t end, const double q[3],
                         double limit, double *d2, std::uint32_t *position)
{
    const double qx = q[0], qy = q[1], qz = q[2];
    std::uint32_t count = 0;
    for (std::uint32_t i = begin; i < end; ++i) {
        const double dx = qx - points.x[i], dy = qy - points.y[i], dz = qz - points.z[i];
        const double d = (dx * dx + dy * dy) + dz * dz;
        d2[count] = d;
        position[count] = i;
        count += d <= limit ? 1u : 0u;
    }
    return count;
}

void rankScalar(std::uint32_t n, const double *d2, const double *index, std::uint32_t *rank)
{
    for (std::uint32_t i = 0; i < n; ++i) {
        const double d = d2[i], x = index[i];
        std::uint32_t before = 0;
        for (std::uint32_t j = 0; j < n; ++j) before += (d2[j] < d || (d2[j] == d && index[j] < x)) ? 1u : 0u;
        rank[i] = before;
    }
}

#if defined(PLANEFIT_HAVE_LEAF_SCAN_X86)

__attribute__((target("avx2"))) void rankAvx2(std::uint32_t n, const double *d2, const double *index,
                                              std::uint32_t *rank)
{
    for (std::uint32_t i = 0; i < n; ++i) {
        const __m256d d = _mm256_set1_pd(d2[i]), x = _mm256_set1_pd(index[i]);
        std::uint32_t before = 0;
        for (std::uint32_t j = 0; j < n; j += 4) {
            const __m256d dj = _mm256_loadu_pd(d2 + j), xj = _mm256_loadu_pd(index + j);
            const __m256d less = _mm256_cmp_pd(dj, d, _CMP_LT_OQ);
            const __m256d tie = _mm256_and_pd(_mm256_cmp_pd(dj, d, _CMP_EQ_OQ), _mm256_cmp_pd(xj, x, _CMP_LT_OQ));
            before += static_cast<std::uint32_t>(__builtin_popcount(_mm256_movemask_pd(_mm256_or_pd(less, tie))));
        }
        rank[i] = before;
    }
}

__attribute__((target("avx512f"))) void rankAvx512(std::uint32_t n, const double *d2, const double *index,
                                                   std::uint32_t *rank)
{
    for (std::uint32_t i = 0; i < n; ++i) {
        const __m512d d = _mm512_set1_pd(d2[i]), x = _mm512_set1_pd(index[i]);
        std::uint32_t before = 0;
        for (std::uint32_t j = 0; j < n; j += 8) {
            const __m512d dj = _mm512_loadu_pd(d2 + j), xj = _mm512_loadu_pd(index + j);
            const __mmask8 less = _mm512_cmp_pd_mask(dj, d, _CMP_LT_OQ);
            const __mmask8 tie = _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(dj, d, _CMP_EQ_OQ), xj, x, _CMP_LT_OQ);
            before += static_cast<std::uint32_t>(__builtin_popcount(static_cast<unsigned>(less | tie)));
        }
        rank[i] = before;
    }
}

// Four points a register; the kept lanes copied out one by one, lowest
// first (AVX2 has no compress).
__attribute__((target("avx2"))) std::uint32_t scanAvx2(const ScanPoints &points, std::uint32_t begin, std::uint32_t end,
                                                       const double q[3], double limit, double *d2,
                                                       std::uint32_t *position)
{
    const __m256d qx = _mm256_set1_pd(q[0]), qy = _mm256_set1_pd(q[1]), qz = _mm256_set1_pd(q[2]);
    const __m256d bound = _mm256_set1_pd(limit);
    std::uint32_t count = 0;
    alignas(32) double lanes[4];
    for (std::uint32_t i = begin; i < end; i += 4) {
        const __m256d dx = _mm256_sub_pd(qx, _mm256_loadu_pd(points.x + i));
        const __m256d dy = _mm256_sub_pd(qy, _mm256_loadu_pd(points.y + i));
        const __m256d dz = _mm256_sub_pd(qz, _mm256_loadu_pd(points.z + i));
        // (dx*dx + dy*dy) + dz*dz, each product and sum rounded on its own.
        const __m256d xy = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
        const __m256d d = _mm256_add_pd(xy, _mm256_mul_pd(dz, dz));
        unsigned kept = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(d, bound, _CMP_LE_OQ)));
        if (end - i < 4) kept &= (1u << (end - i)) - 1u;
        if (kept == 0) continue;
        _mm256_store_pd(lanes, d);
        while (kept != 0) {
            const unsigned j = static_cast<unsigned>(__builtin_ctz(kept));
            d2[count] = lanes[j];
            position[count] = i + j;
            ++count;
            kept &= kept - 1u;
        }
    }
    return count;
}

// Eight points a register; the kept lanes packed to the front in registers
// and stored whole (a compress straight to memory is slow on some
// processors), the count moved on by how many were kept.
__attribute__((target("avx512f"))) std::uint32_t scanAvx512(const ScanPoints &points, std::uint32_t begin,
                                                            std::uint32_t end, const double q[3], double limit,
                                                            double *d2, std::uint32_t *position)
{
    const __m512d qx = _mm512_set1_pd(q[0]), qy = _mm512_set1_pd(q[1]), qz = _mm512_set1_pd(q[2]);
    const __m512d bound = _mm512_set1_pd(limit);
    const __m512i step = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0);
    std::uint32_t count = 0;
    for (std::uint32_t i = begin; i < end; i += 8) {
        const __m512d dx = _mm512_sub_pd(qx, _mm512_loadu_pd(points.x + i));
        const __m512d dy = _mm512_sub_pd(qy, _mm512_loadu_pd(points.y + i));
        const __m512d dz = _mm512_sub_pd(qz, _mm512_loadu_pd(points.z + i));
        // (dx*dx + dy*dy) + dz*dz, each product and sum rounded on its own.
        const __m512d xy = _mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy));
        const __m512d d = _mm512_add_pd(xy, _mm512_mul_pd(dz, dz));
        __mmask8 kept = _mm512_cmp_pd_mask(d, bound, _CMP_LE_OQ);
        if (end - i < 8) kept = static_cast<__mmask8>(kept & ((1u << (end - i)) - 1u));
        if (kept == 0) continue;
        const __m512i at = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(i)), step);
        _mm512_storeu_pd(d2 + count, _mm512_maskz_compress_pd(kept, d));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(position + count),
                            _mm512_castsi512_si256(_mm512_maskz_compress_epi32(kept, at)));
        count += static_cast<std::uint32_t>(__builtin_popcount(kept));
    }
    return count;
}

#endif

struct LeafScanPath {
    const char *name;  // "scalar", "avx2", "avx512"
    bool usable;       // the running processor can execute it
    SearchKernels kernels;
};

using LeafScanPaths = PathTable<LeafScanPath, 3>;

LeafScanPaths leafScanPaths()
{
    LeafScanPaths t;
    fill(t)
        .add({"scalar", true, {scanScalar, rankScalar}})
#if defined(PLANEFIT_HAVE_LEAF_SCAN_X86)
        .add({"avx2", cpuHasAvx2(), {scanAvx2, rankAvx2}})
        .add({"avx512", cpuHasAvx512f(), {scanAvx512, rankAvx512}})
#endif
        ;
    return t;
}

}  // namespace

SearchKernels chooseSearchKernels() { return leafScanPaths().chosen().kernels; }

}  // namespace normals
}  // namespace planefit
