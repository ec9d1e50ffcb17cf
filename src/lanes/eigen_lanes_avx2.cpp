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
constexpr std::size_t kLanes = 4 * kGroups;

struct Vec {
    __m256d v[kGroups];
};
// All ones or all zeros per lane, as the comparisons leave them.
struct Mask {
    __m256d v[kGroups];
};

#  define PLANEFIT_EACH_GROUP _Pragma("GCC unroll 8") for (int g = 0; g < kGroups; ++g)

PLANEFIT_LANES_INLINE Vec splat(double d)
{
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm256_set1_pd(d);
    return r;
}
PLANEFIT_LANES_INLINE Vec loadLanes(const double *p)
{
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm256_load_pd(p + 4 * g);
    return r;
}
PLANEFIT_LANES_INLINE void storeLanes(double *p, Vec a) { PLANEFIT_EACH_GROUP _mm256_store_pd(p + 4 * g, a.v[g]); }
PLANEFIT_LANES_INLINE void storeMask(bool *p, Mask m)
{
    PLANEFIT_EACH_GROUP
    {
        const int bits = _mm256_movemask_pd(m.v[g]);
        for (int j = 0; j < 4; ++j) p[4 * g + j] = (bits >> j) & 1;
    }
}

#  define PLANEFIT_LANES_BINARY(type, name, expression)                                                                \
    PLANEFIT_LANES_INLINE type name(type a, type b)                                                                    \
    {                                                                                                                  \
      type r;                                                                                                          \
      PLANEFIT_EACH_GROUP r.v[g] = expression;                                                                         \
      return r;                                                                                                        \
    }
PLANEFIT_LANES_BINARY(Vec, add, _mm256_add_pd(a.v[g], b.v[g]))
PLANEFIT_LANES_BINARY(Vec, sub, _mm256_sub_pd(a.v[g], b.v[g]))
PLANEFIT_LANES_BINARY(Vec, mul, _mm256_mul_pd(a.v[g], b.v[g]))
PLANEFIT_LANES_BINARY(Vec, div, _mm256_div_pd(a.v[g], b.v[g]))
PLANEFIT_LANES_BINARY(Mask, mAnd, _mm256_and_pd(a.v[g], b.v[g]))
PLANEFIT_LANES_BINARY(Mask, mOr, _mm256_or_pd(a.v[g], b.v[g]))
PLANEFIT_LANES_BINARY(Mask, mAndNot, _mm256_andnot_pd(b.v[g], a.v[g]))
PLANEFIT_LANES_BINARY(Mask, mXor, _mm256_xor_pd(a.v[g], b.v[g]))
#  undef PLANEFIT_LANES_BINARY

#  define PLANEFIT_LANES_COMPARE(name, predicate)                                                                      \
    PLANEFIT_LANES_INLINE Mask name(Vec a, Vec b)                                                                      \
    {                                                                                                                  \
      Mask r;                                                                                                          \
      PLANEFIT_EACH_GROUP r.v[g] = _mm256_cmp_pd(a.v[g], b.v[g], predicate);                                           \
      return r;                                                                                                        \
    }
PLANEFIT_LANES_COMPARE(cmpEq, _CMP_EQ_OQ)
PLANEFIT_LANES_COMPARE(cmpLt, _CMP_LT_OQ)
PLANEFIT_LANES_COMPARE(cmpGe, _CMP_GE_OQ)
PLANEFIT_LANES_COMPARE(cmpGt, _CMP_GT_OQ)
#  undef PLANEFIT_LANES_COMPARE

PLANEFIT_LANES_INLINE Vec sqrtv(Vec a)
{
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm256_sqrt_pd(a.v[g]);
    return r;
}
// The sign bit cleared or flipped; neither rounds.
PLANEFIT_LANES_INLINE Vec absv(Vec a)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm256_andnot_pd(sign, a.v[g]);
    return r;
}
PLANEFIT_LANES_INLINE Vec negv(Vec a)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm256_xor_pd(sign, a.v[g]);
    return r;
}
PLANEFIT_LANES_INLINE Vec blend(Mask m, Vec ifClear, Vec ifSet)
{
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm256_blendv_pd(ifClear.v[g], ifSet.v[g], m.v[g]);
    return r;
}

PLANEFIT_LANES_INLINE Mask noLanes()
{
    Mask r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm256_setzero_pd();
    return r;
}
PLANEFIT_LANES_INLINE Mask allLanes()
{
    Mask r;
    PLANEFIT_EACH_GROUP r.v[g] = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return r;
}
PLANEFIT_LANES_INLINE bool anyOf(Mask m)
{
    __m256d any = m.v[0];
    PLANEFIT_EACH_GROUP any = _mm256_or_pd(any, m.v[g]);
    return _mm256_movemask_pd(any) != 0;
}

}  // namespace avx2_lanes
}  // namespace planefit

#  include "lanes/eigen_lanes_kernel.h"

namespace planefit {

PLANEFIT_LANES_TARGET __attribute__((noinline)) void solveEigenAvx2(std::size_t count, const SymmetricUpper *in,
                                                                    SolvedEigen *out)
{
    avx2_lanes::solveBlocks(count, in, out);
}

}  // namespace planefit

#endif  // PLANEFIT_HAVE_EIGEN_LANES_X86
