// The lane solve with AVX-512 registers of eight doubles, several groups
// interleaved.  Only the functions of this file that carry the avx512f
// target attribute run AVX-512 code; the file as a whole is compiled with
// AVX-512F, FMA and FMA4 off, like the rest of the library.
//
// No fused multiply-add can appear, although AVX-512F has them:
//  - every product and every sum is its own intrinsic (_mm512_mul_pd,
//    _mm512_add_pd, _mm512_sub_pd), never _mm512_fmadd_pd and its kin;
//  - those intrinsics are plain vector arithmetic to the compiler, which
//    may fuse a multiply into a following add only where contraction is
//    allowed, and the build turns contraction off (-ffp-contract=off);
//  - gcc's SLP vectoriser, which has formed vfmaddsub from scalar code
//    whatever the contraction setting, is off for this file;
//  - a test disassembles the batch objects and fails on any fused mnemonic.
#include "lanes/eigen_lanes.h"

#if defined(PLANEFIT_HAVE_EIGEN_LANES_X86)

#  include <immintrin.h>

#  define PLANEFIT_LANES_TARGET __attribute__((target("avx512f")))
#  define PLANEFIT_LANES_INLINE PLANEFIT_LANES_TARGET inline __attribute__((always_inline))
#  define PLANEFIT_LANES_NAMESPACE avx512_lanes

namespace planefit {
namespace avx512_lanes {

// Three groups of eight: enough independent divisions and square roots in
// flight to cover most of their latency, few enough that the record stays
// mostly in the 32 vector registers (with four groups the spills cost more
// than the extra overlap wins, as measured with the lane benchmark).
constexpr int kGroups = 3;

// Comparison results are mask registers, one bit per lane.
struct OneRegister {
    using Doubles = __m512d;
    using Flags = __mmask8;
    static constexpr std::size_t kWidth = 8;

    static PLANEFIT_LANES_INLINE Doubles splat(double d) { return _mm512_set1_pd(d); }
    static PLANEFIT_LANES_INLINE Doubles load(const double *p) { return _mm512_load_pd(p); }
    static PLANEFIT_LANES_INLINE void store(double *p, Doubles a) { _mm512_store_pd(p, a); }
    static PLANEFIT_LANES_INLINE void storeFlags(bool *p, Flags f)
    {
        for (int j = 0; j < 8; ++j) p[j] = (f >> j) & 1u;
    }

    static PLANEFIT_LANES_INLINE Doubles add(Doubles a, Doubles b) { return _mm512_add_pd(a, b); }
    static PLANEFIT_LANES_INLINE Doubles sub(Doubles a, Doubles b) { return _mm512_sub_pd(a, b); }
    static PLANEFIT_LANES_INLINE Doubles mul(Doubles a, Doubles b) { return _mm512_mul_pd(a, b); }
    static PLANEFIT_LANES_INLINE Doubles div(Doubles a, Doubles b) { return _mm512_div_pd(a, b); }
    // Every lane's square root: the mask selects all eight.  The masked form
    // only avoids gcc 12's maybe-uninitialized warning on the undefined
    // pass-through operand of the unmasked _mm512_sqrt_pd.
    static PLANEFIT_LANES_INLINE Doubles sqrt(Doubles a) { return _mm512_mask_sqrt_pd(a, 0xff, a); }
    // Sign bit cleared or flipped with integer logic (AVX-512F has no double
    // and/xor without DQ); neither rounds.
    static PLANEFIT_LANES_INLINE Doubles abs(Doubles a)
    {
        const __m512i magnitude = _mm512_set1_epi64(0x7fffffffffffffffll);
        return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(a), magnitude));
    }
    static PLANEFIT_LANES_INLINE Doubles neg(Doubles a)
    {
        const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
        return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), sign));
    }
    static PLANEFIT_LANES_INLINE Doubles blend(Flags f, Doubles ifClear, Doubles ifSet)
    {
        return _mm512_mask_blend_pd(f, ifClear, ifSet);
    }

    static PLANEFIT_LANES_INLINE Flags cmpEq(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static PLANEFIT_LANES_INLINE Flags cmpLt(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static PLANEFIT_LANES_INLINE Flags cmpGe(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
    static PLANEFIT_LANES_INLINE Flags cmpGt(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static PLANEFIT_LANES_INLINE Flags fAnd(Flags a, Flags b) { return static_cast<Flags>(a & b); }
    static PLANEFIT_LANES_INLINE Flags fOr(Flags a, Flags b) { return static_cast<Flags>(a | b); }
    static PLANEFIT_LANES_INLINE Flags fAndNot(Flags a, Flags b) { return static_cast<Flags>(a & ~b); }
    static PLANEFIT_LANES_INLINE Flags fXor(Flags a, Flags b) { return static_cast<Flags>(a ^ b); }
    static PLANEFIT_LANES_INLINE Flags none() { return 0; }
    static PLANEFIT_LANES_INLINE Flags all() { return 0xff; }
    static PLANEFIT_LANES_INLINE bool any(Flags f) { return f != 0; }
};

}  // namespace avx512_lanes
}  // namespace planefit

#  include "lanes/eigen_lanes_groups.h"
#  include "lanes/eigen_lanes_kernel.h"

namespace planefit {

PLANEFIT_LANES_TARGET __attribute__((noinline)) void solveEigenAvx512(std::size_t count, const SymmetricUpper *in,
                                                                      SolvedEigen *out)
{
    avx512_lanes::solveBlocks(count, in, out);
}

}  // namespace planefit

#endif  // PLANEFIT_HAVE_EIGEN_LANES_X86
