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
constexpr std::size_t kLanes = 8 * kGroups;

struct Vec {
    __m512d v[kGroups];
};
struct Mask {
    __mmask8 v[kGroups];
};

#  define PLANEFIT_EACH_GROUP _Pragma("GCC unroll 8") for (int g = 0; g < kGroups; ++g)

PLANEFIT_LANES_INLINE Vec splat(double d)
{
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm512_set1_pd(d);
    return r;
}
PLANEFIT_LANES_INLINE Vec loadLanes(const double *p)
{
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm512_load_pd(p + 8 * g);
    return r;
}
PLANEFIT_LANES_INLINE void storeLanes(double *p, Vec a) { PLANEFIT_EACH_GROUP _mm512_store_pd(p + 8 * g, a.v[g]); }
PLANEFIT_LANES_INLINE void storeMask(bool *p, Mask m)
{
    PLANEFIT_EACH_GROUP for (int j = 0; j < 8; ++j) p[8 * g + j] = (m.v[g] >> j) & 1u;
}

#  define PLANEFIT_LANES_BINARY(name, intrinsic)                                                                       \
    PLANEFIT_LANES_INLINE Vec name(Vec a, Vec b)                                                                       \
    {                                                                                                                  \
      Vec r;                                                                                                           \
      PLANEFIT_EACH_GROUP r.v[g] = intrinsic(a.v[g], b.v[g]);                                                          \
      return r;                                                                                                        \
    }
PLANEFIT_LANES_BINARY(add, _mm512_add_pd)
PLANEFIT_LANES_BINARY(sub, _mm512_sub_pd)
PLANEFIT_LANES_BINARY(mul, _mm512_mul_pd)
PLANEFIT_LANES_BINARY(div, _mm512_div_pd)
#  undef PLANEFIT_LANES_BINARY

// Every lane's square root: the mask selects all eight.  The masked form
// only avoids gcc 12's maybe-uninitialized warning on the undefined
// pass-through operand of the unmasked _mm512_sqrt_pd.
PLANEFIT_LANES_INLINE Vec sqrtv(Vec a)
{
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm512_mask_sqrt_pd(a.v[g], 0xff, a.v[g]);
    return r;
}
// Sign bit cleared or flipped with integer logic (AVX-512F has no double
// and/xor without DQ); neither rounds.
PLANEFIT_LANES_INLINE Vec absv(Vec a)
{
    const __m512i magnitude = _mm512_set1_epi64(0x7fffffffffffffffll);
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(a.v[g]), magnitude));
    return r;
}
PLANEFIT_LANES_INLINE Vec negv(Vec a)
{
    const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a.v[g]), sign));
    return r;
}
PLANEFIT_LANES_INLINE Vec blend(Mask m, Vec ifClear, Vec ifSet)
{
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm512_mask_blend_pd(m.v[g], ifClear.v[g], ifSet.v[g]);
    return r;
}

#  define PLANEFIT_LANES_COMPARE(name, predicate)                                                                      \
    PLANEFIT_LANES_INLINE Mask name(Vec a, Vec b)                                                                      \
    {                                                                                                                  \
      Mask r;                                                                                                          \
      PLANEFIT_EACH_GROUP r.v[g] = _mm512_cmp_pd_mask(a.v[g], b.v[g], predicate);                                      \
      return r;                                                                                                        \
    }
PLANEFIT_LANES_COMPARE(cmpEq, _CMP_EQ_OQ)
PLANEFIT_LANES_COMPARE(cmpLt, _CMP_LT_OQ)
PLANEFIT_LANES_COMPARE(cmpGe, _CMP_GE_OQ)
PLANEFIT_LANES_COMPARE(cmpGt, _CMP_GT_OQ)
#  undef PLANEFIT_LANES_COMPARE

#  define PLANEFIT_LANES_MASK_OP(name, expression)                                                                     \
    PLANEFIT_LANES_INLINE Mask name(Mask a, Mask b)                                                                    \
    {                                                                                                                  \
      Mask r;                                                                                                          \
      PLANEFIT_EACH_GROUP r.v[g] = static_cast<__mmask8>(expression);                                                  \
      return r;                                                                                                        \
    }
PLANEFIT_LANES_MASK_OP(mAnd, a.v[g] & b.v[g])
PLANEFIT_LANES_MASK_OP(mOr, a.v[g] | b.v[g])
PLANEFIT_LANES_MASK_OP(mAndNot, a.v[g] & ~b.v[g])
PLANEFIT_LANES_MASK_OP(mXor, a.v[g] ^ b.v[g])
#  undef PLANEFIT_LANES_MASK_OP

PLANEFIT_LANES_INLINE Mask noLanes()
{
    Mask r;
    PLANEFIT_EACH_GROUP r.v[g] = 0;
    return r;
}
PLANEFIT_LANES_INLINE Mask allLanes()
{
    Mask r;
    PLANEFIT_EACH_GROUP r.v[g] = 0xff;
    return r;
}
PLANEFIT_LANES_INLINE bool anyOf(Mask m)
{
    unsigned any = 0;
    PLANEFIT_EACH_GROUP any |= m.v[g];
    return any != 0;
}

}  // namespace avx512_lanes
}  // namespace planefit

#  include "lanes/eigen_lanes_kernel.h"

namespace planefit {

PLANEFIT_LANES_TARGET __attribute__((noinline)) void solveEigenAvx512(std::size_t count, const SymmetricUpper *in,
                                                                      SolvedEigen *out)
{
    avx512_lanes::solveBlocks(count, in, out);
}

}  // namespace planefit

#endif  // PLANEFIT_HAVE_EIGEN_LANES_X86
