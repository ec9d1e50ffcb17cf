// The loop of every vector path: points, and weights, visited in order, with
// a software prefetch ahead.  Each vector file includes it with
// PLANEFIT_WALK_TARGET set to its own target attribute, so that the step --
// a lambda compiled for that target -- inlines into the loop; everything is
// in an unnamed namespace, private to the including file.
#ifndef PLANEFIT_PASSES_POINT_SUMS_WALK_H
#define PLANEFIT_PASSES_POINT_SUMS_WALK_H

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

#ifndef PLANEFIT_WALK_TARGET
#  define PLANEFIT_WALK_TARGET
#endif

namespace planefit {

namespace {

// The loops visit the points, and the weights, in order.  Once they leave the
// cache the hardware prefetcher alone leaves the loads waiting on memory; a
// prefetch kAhead points ahead hides most of it.  It only ever names the
// first byte of a point (or weight) the loop itself reads later, so it
// touches nothing outside the caller's arrays.
constexpr std::uint32_t kAhead = 64;

// The prefetching loop is unrolled twice.  Its body is about 60 bytes of code;
// on AMD Zen processors such a loop runs some 15 % slower whenever it starts
// at a 64-byte boundary, so its speed depended on where the linker happened
// to place it.  Twice the body spans more than one 64-byte block wherever it
// starts.  The steps still run one after another, in point order.
#if defined(__clang__)
#  define PLANEFIT_UNROLL_TWICE _Pragma("clang loop unroll_count(2)")
#elif defined(__GNUC__)
#  define PLANEFIT_UNROLL_TWICE _Pragma("GCC unroll 2")
#else
#  define PLANEFIT_UNROLL_TWICE
#endif

PLANEFIT_WALK_TARGET inline void prefetch(const unsigned char *p)
{
    _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
}

template <class Step>
PLANEFIT_WALK_TARGET inline void walk(std::uint32_t vcount, const unsigned char *p, std::uint32_t vstride, Step step)
{
    std::uint32_t i = 0;
    if (vcount > kAhead) {
        const std::size_t ahead = std::size_t(kAhead) * vstride;
        PLANEFIT_UNROLL_TWICE
        for (; i < vcount - kAhead; ++i, p += vstride) {
            prefetch(p + ahead);
            step(p);
        }
    }
    for (; i < vcount; ++i, p += vstride) step(p);
}

template <class Step>
PLANEFIT_WALK_TARGET inline void walk(std::uint32_t vcount, const unsigned char *p, std::uint32_t vstride,
                                      const unsigned char *q, std::uint32_t wstride, Step step)
{
    std::uint32_t i = 0;
    if (vcount > kAhead) {
        const std::size_t ahead = std::size_t(kAhead) * vstride, aheadW = std::size_t(kAhead) * wstride;
        PLANEFIT_UNROLL_TWICE
        for (; i < vcount - kAhead; ++i, p += vstride, q += wstride) {
            prefetch(p + ahead);
            prefetch(q + aheadW);
            step(p, q);
        }
    }
    for (; i < vcount; ++i, p += vstride, q += wstride) step(p, q);
}

}  // namespace

}  // namespace planefit

#endif  // PLANEFIT_PASSES_POINT_SUMS_WALK_H
