// A lane path of one lane in plain doubles, defined as an instruction set's
// file defines its primitives, and then the lane solve kernel.  As it
// stands it is complete and compiles, which also shows that the kernel needs
// nothing beyond the primitives its contract lists.  Each macro below gets
// one primitive wrong, and the kernel's contract must refuse it by name:
//   FAULT_MISSING_PRIMITIVE  anyOf is not defined
//   FAULT_WRONG_RESULT       cmpLt gives a Vec where the kernel needs a Mask
//   FAULT_WRONG_ARGUMENTS    blend takes its mask last
//   FAULT_WRONG_WIDTH        kLanes is an int
#include <cmath>
#include <cstddef>

#include "lanes/eigen_lanes.h"

namespace planefit {
namespace one_lane {

#if defined(FAULT_WRONG_WIDTH)
constexpr int kLanes = 1;
#else
constexpr std::size_t kLanes = 1;
#endif

struct Vec {
    double v;
};
struct Mask {
    bool v;
};

inline Vec splat(double d) { return {d}; }
inline Vec loadLanes(const double *p) { return {*p}; }
inline void storeLanes(double *p, Vec a) { *p = a.v; }
inline void storeMask(bool *p, Mask m) { *p = m.v; }
inline Vec add(Vec a, Vec b) { return {a.v + b.v}; }
inline Vec sub(Vec a, Vec b) { return {a.v - b.v}; }
inline Vec mul(Vec a, Vec b) { return {a.v * b.v}; }
inline Vec div(Vec a, Vec b) { return {a.v / b.v}; }
inline Vec sqrtv(Vec a) { return {std::sqrt(a.v)}; }
inline Vec absv(Vec a) { return {std::fabs(a.v)}; }
inline Vec negv(Vec a) { return {-a.v}; }
#if defined(FAULT_WRONG_ARGUMENTS)
inline Vec blend(Vec ifClear, Vec ifSet, Mask m) { return m.v ? ifSet : ifClear; }
#else
inline Vec blend(Mask m, Vec ifClear, Vec ifSet) { return m.v ? ifSet : ifClear; }
#endif
inline Mask cmpEq(Vec a, Vec b) { return {a.v == b.v}; }
#if defined(FAULT_WRONG_RESULT)
inline Vec cmpLt(Vec a, Vec b) { return {a.v < b.v ? 1.0 : 0.0}; }
#else
inline Mask cmpLt(Vec a, Vec b) { return {a.v < b.v}; }
#endif
inline Mask cmpGe(Vec a, Vec b) { return {a.v >= b.v}; }
inline Mask cmpGt(Vec a, Vec b) { return {a.v > b.v}; }
inline Mask mAnd(Mask a, Mask b) { return {a.v && b.v}; }
inline Mask mOr(Mask a, Mask b) { return {a.v || b.v}; }
inline Mask mAndNot(Mask a, Mask b) { return {a.v && !b.v}; }
inline Mask mXor(Mask a, Mask b) { return {a.v != b.v}; }
inline Mask noLanes() { return {false}; }
inline Mask allLanes() { return {true}; }
#if !defined(FAULT_MISSING_PRIMITIVE)
inline bool anyOf(Mask m) { return m.v; }
#endif

}  // namespace one_lane
}  // namespace planefit

#define PLANEFIT_LANES_NAMESPACE one_lane
#define PLANEFIT_LANES_INLINE inline
#include "lanes/eigen_lanes_kernel.h"

void solveOneLane(std::size_t count, const planefit::SymmetricUpper *in, planefit::SolvedEigen *out)
{
    planefit::one_lane::solveBlocks(count, in, out);
}
