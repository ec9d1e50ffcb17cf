// The lane solve's primitives for kGroups registers interleaved, built from
// the operations on one register; shared by the vector paths, whose files
// keep only what differs: the intrinsics and the number of groups.
//
// Included by each path's file after it has defined PLANEFIT_LANES_NAMESPACE
// and PLANEFIT_LANES_INLINE and, in that namespace:
//   kGroups      registers per block, an int
//   OneRegister  the operations on one register, each a single instruction
//                or a fixed short sequence:
//     Doubles, Flags        kWidth doubles, kWidth comparison results
//     kWidth                lanes per register, a std::size_t
//     splat, load, store, storeFlags (lane j to p[j]),
//     add, sub, mul, div, sqrt, abs, neg, blend(f, ifClear, ifSet),
//     cmpEq, cmpLt, cmpGe, cmpGt, fAnd, fOr, fAndNot(a, b) = a and not b,
//     fXor, none, all, any(f) = some lane set.
// Group g of a Vec or Mask is lanes [kWidth g, kWidth (g + 1)) of the
// block; every primitive below applies the one-register operation to each
// group on its own, so a lane still sees exactly the operation the kernel
// names.  The kernel (eigen_lanes_kernel.h) checks what comes out.
#if !defined(PLANEFIT_LANES_NAMESPACE) || !defined(PLANEFIT_LANES_INLINE)
#  error "define PLANEFIT_LANES_NAMESPACE and PLANEFIT_LANES_INLINE before including the lane groups"
#endif

#include <cstddef>

namespace planefit {
namespace PLANEFIT_LANES_NAMESPACE {

constexpr std::size_t kLanes = OneRegister::kWidth * kGroups;

struct Vec {
    OneRegister::Doubles v[kGroups];
};
struct Mask {
    OneRegister::Flags v[kGroups];
};

#define PLANEFIT_EACH_GROUP _Pragma("GCC unroll 8") for (int g = 0; g < kGroups; ++g)

PLANEFIT_LANES_INLINE Vec splat(double d)
{
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = OneRegister::splat(d);
    return r;
}
PLANEFIT_LANES_INLINE Vec loadLanes(const double *p)
{
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = OneRegister::load(p + OneRegister::kWidth * g);
    return r;
}
PLANEFIT_LANES_INLINE void storeLanes(double *p, Vec a)
{
    PLANEFIT_EACH_GROUP OneRegister::store(p + OneRegister::kWidth * g, a.v[g]);
}
PLANEFIT_LANES_INLINE void storeMask(bool *p, Mask m)
{
    PLANEFIT_EACH_GROUP OneRegister::storeFlags(p + OneRegister::kWidth * g, m.v[g]);
}

#define PLANEFIT_LANES_UNARY(name, one)                                                                                \
  PLANEFIT_LANES_INLINE Vec name(Vec a)                                                                                \
  {                                                                                                                    \
    Vec r;                                                                                                             \
    PLANEFIT_EACH_GROUP r.v[g] = OneRegister::one(a.v[g]);                                                             \
    return r;                                                                                                          \
  }
#define PLANEFIT_LANES_BINARY(result, operand, name, one)                                                              \
  PLANEFIT_LANES_INLINE result name(operand a, operand b)                                                              \
  {                                                                                                                    \
    result r;                                                                                                          \
    PLANEFIT_EACH_GROUP r.v[g] = OneRegister::one(a.v[g], b.v[g]);                                                     \
    return r;                                                                                                          \
  }

PLANEFIT_LANES_BINARY(Vec, Vec, add, add)
PLANEFIT_LANES_BINARY(Vec, Vec, sub, sub)
PLANEFIT_LANES_BINARY(Vec, Vec, mul, mul)
PLANEFIT_LANES_BINARY(Vec, Vec, div, div)
PLANEFIT_LANES_UNARY(sqrtv, sqrt)
PLANEFIT_LANES_UNARY(absv, abs)
PLANEFIT_LANES_UNARY(negv, neg)

PLANEFIT_LANES_INLINE Vec blend(Mask m, Vec ifClear, Vec ifSet)
{
    Vec r;
    PLANEFIT_EACH_GROUP r.v[g] = OneRegister::blend(m.v[g], ifClear.v[g], ifSet.v[g]);
    return r;
}

PLANEFIT_LANES_BINARY(Mask, Vec, cmpEq, cmpEq)
PLANEFIT_LANES_BINARY(Mask, Vec, cmpLt, cmpLt)
PLANEFIT_LANES_BINARY(Mask, Vec, cmpGe, cmpGe)
PLANEFIT_LANES_BINARY(Mask, Vec, cmpGt, cmpGt)

PLANEFIT_LANES_INLINE Mask noLanes()
{
    Mask r;
    PLANEFIT_EACH_GROUP r.v[g] = OneRegister::none();
    return r;
}
PLANEFIT_LANES_INLINE Mask allLanes()
{
    Mask r;
    PLANEFIT_EACH_GROUP r.v[g] = OneRegister::all();
    return r;
}
PLANEFIT_LANES_BINARY(Mask, Mask, mAnd, fAnd)
PLANEFIT_LANES_BINARY(Mask, Mask, mOr, fOr)
PLANEFIT_LANES_BINARY(Mask, Mask, mAndNot, fAndNot)
PLANEFIT_LANES_BINARY(Mask, Mask, mXor, fXor)
#undef PLANEFIT_LANES_BINARY
#undef PLANEFIT_LANES_UNARY

PLANEFIT_LANES_INLINE bool anyOf(Mask m)
{
    OneRegister::Flags any = m.v[0];
    PLANEFIT_EACH_GROUP any = OneRegister::fOr(any, m.v[g]);
    return OneRegister::any(any);
}

#undef PLANEFIT_EACH_GROUP

}  // namespace PLANEFIT_LANES_NAMESPACE
}  // namespace planefit
