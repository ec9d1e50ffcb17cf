// The lane solve with AVX2 registers of four doubles, several groups
// interleaved.  Compiled for AVX2 only, per function through the target
// attribute: never FMA, which would fuse products into sums and change the
// bits.  Every product and every sum is its own intrinsic, contraction is
// off for the file, gcc's SLP vectoriser (which has formed vfmaddsub from
// scalar code) is off too, and a test disassembles the batch objects and
// fails on any fused mnemonic.
#include "lanes/eigen_lanes.h"

#if defined(PLANEFIT_HAVE_EIGEN_LANES_X86)

#  include <immintrin.h>

#  define PLANEFIT_LANES_TARGET __attribute__((target("avx2")))
#  define PLANEFIT_LANES_INLINE PLANEFIT_LANES_TARGET inline __attribute__((always_inline))
#  define PLANEFIT_LANES_NAMESPACE avx2_lanes

namespace planefit {
namespace avx2_lanes {

// Four groups of four: the chains of divisions and square roots of four
// registers overlap; the record no longer fits the 16 vector registers, and
// the spills run beside the long-latency operations.
constexpr int kGroups = 4;

// Comparison results are all ones or all zeros per lane, in a register of
// doubles.
struct OneRegister {
    using Doubles = __m256d;
    using Flags = __m256d;
    static constexpr std::size_t kWidth = 4;

    static PLANEFIT_LANES_INLINE Doubles splat(double d) { return _mm256_set1_pd(d); }
    static PLANEFIT_LANES_INLINE Doubles load(const double *p) { return _mm256_load_pd(p); }
    static PLANEFIT_LANES_INLINE void store(double *p, Doubles a) { _mm256_store_pd(p, a); }
    static PLANEFIT_LANES_INLINE void storeFlags(bool *p, Flags f)
    {
        const int bits = _mm256_movemask_pd(f);
        for (int j = 0; j < 4; ++j) p[j] = (bits >> j) & 1;
    }

    static PLANEFIT_LANES_INLINE Doubles add(Doubles a, Doubles b) { return _mm256_add_pd(a, b); }
    static PLANEFIT_LANES_INLINE Doubles sub(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
    static PLANEFIT_LANES_INLINE Doubles mul(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
    static PLANEFIT_LANES_INLINE Doubles div(Doubles a, Doubles b) { return _mm256_div_pd(a, b); }
    static PLANEFIT_LANES_INLINE Doubles sqrt(Doubles a) { return _mm256_sqrt_pd(a); }
    // The sign bit cleared or flipped; neither rounds.
    static PLANEFIT_LANES_INLINE Doubles abs(Doubles a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    static PLANEFIT_LANES_INLINE Doubles neg(Doubles a) { return _mm256_xor_pd(_mm256_set1_pd(-0.0), a); }
    static PLANEFIT_LANES_INLINE Doubles blend(Flags f, Doubles ifClear, Doubles ifSet)
    {
        return _mm256_blendv_pd(ifClear, ifSet, f);
    }

    static PLANEFIT_LANES_INLINE Flags cmpEq(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static PLANEFIT_LANES_INLINE Flags cmpLt(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static PLANEFIT_LANES_INLINE Flags cmpGe(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static PLANEFIT_LANES_INLINE Flags cmpGt(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static PLANEFIT_LANES_INLINE Flags fAnd(Flags a, Flags b) { return _mm256_and_pd(a, b); }
    static PLANEFIT_LANES_INLINE Flags fOr(Flags a, Flags b) { return _mm256_or_pd(a, b); }
    static PLANEFIT_LANES_INLINE Flags fAndNot(Flags a, Flags b) { return _mm256_andnot_pd(b, a); }
    static PLANEFIT_LANES_INLINE Flags fXor(Flags a, Flags b) { return _mm256_xor_pd(a, b); }
    static PLANEFIT_LANES_INLINE Flags none() { return _mm256_setzero_pd(); }
    static PLANEFIT_LANES_INLINE Flags all() { return _mm256_castsi256_pd(_mm256_set1_epi64x(-1)); }
    static PLANEFIT_LANES_INLINE bool any(Flags f) { return _mm256_movemask_pd(f) != 0; }
};

}  // namespace avx2_lanes
}  // namespace planefit

#  include "lanes/eigen_lanes_groups.h"
#  include "lanes/eigen_lanes_kernel.h"

namespace planefit {

PLANEFIT_LANES_TARGET __attribute__((noinline)) void solveEigenAvx2(std::size_t count, const SymmetricUpper *in,
                                                                    SolvedEigen *out)
{
    avx2_lanes::solveBlocks(count, in, out);
}

}  // namespace planefit

#endif  // PLANEFIT_HAVE_EIGEN_LANES_X86
