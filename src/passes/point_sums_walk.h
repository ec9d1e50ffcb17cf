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
// prefetch kAhead points ahead hides it.  It only ever names the first byte
// of a point (or weight) the loop itself reads later, so it touches nothing
// outside the caller's arrays.  64 points ahead left the streaming fits
// (10^6 points and more, both arrays out of cache) 1.2 to 1.4 times slower
// than kernels prefetching 384 ahead (bench/floor_bench.cpp); a set of at
// most kAhead points takes the plain loop and is read from the cache.
constexpr std::uint32_t kAhead = 384;

// The prefetching loop is unrolled four times.  One body is about 60 bytes of
// code; on AMD Zen processors such a loop runs some 15 % slower whenever it
// starts at a 64-byte boundary, so its speed depended on where the linker
// happened to place it.  Unrolled, the loop spans several 64-byte blocks
// wherever it starts, and its branch and counter cost less per point.  The
// plain loop after it (every point of a set of at most kAhead, the last
// kAhead of a larger one) is unrolled the same way: one step per iteration
// left a fit of 100 points 1.5 % and one of 1000 points 4-6 % slower than
// the unrolled loop.  The steps still run one after another, in point order.
#if defined(__clang__)
#  define PLANEFIT_UNROLL_FOUR _Pragma("clang loop unroll_count(4)")
#elif defined(__GNUC__)
#  define PLANEFIT_UNROLL_FOUR _Pragma("GCC unroll 4")
#else
#  define PLANEFIT_UNROLL_FOUR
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
        PLANEFIT_UNROLL_FOUR
        for (; i < vcount - kAhead; ++i, p += vstride) {
            prefetch(p + ahead);
            step(p);
        }
    }
    PLANEFIT_UNROLL_FOUR
    for (; i < vcount; ++i, p += vstride) step(p);
}

template <class Step>
PLANEFIT_WALK_TARGET inline void walk(std::uint32_t vcount, const unsigned char *p, std::uint32_t vstride,
                                      const unsigned char *q, std::uint32_t wstride, Step step)
{
    std::uint32_t i = 0;
    if (vcount > kAhead) {
        const std::size_t ahead = std::size_t(kAhead) * vstride, aheadW = std::size_t(kAhead) * wstride;
        PLANEFIT_UNROLL_FOUR
        for (; i < vcount - kAhead; ++i, p += vstride, q += wstride) {
            prefetch(p + ahead);
            prefetch(q + aheadW);
            step(p, q);
        }
    }
    PLANEFIT_UNROLL_FOUR
    for (; i < vcount; ++i, p += vstride, q += wstride) step(p, q);
}

}  // namespace

}  // namespace planefit

#endif  // PLANEFIT_PASSES_POINT_SUMS_WALK_H
