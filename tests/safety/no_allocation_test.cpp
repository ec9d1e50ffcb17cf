// Nothing allocated: this executable defines the C allocation functions and
// the global operators new and delete, so that every call to them from any
// shared object in the process -- the dynamically loaded library included --
// lands here.  While armed they count; a batch of fits must leave the count
// at zero.  A control call into the C library (strdup, which allocates
// internally) shows that calls from another shared object are seen at all.
//
// Not built under the sanitizers: their runtimes own these symbols.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "loaded_library.h"
#if defined(PLANEFIT_TEST_BATCH)
#  include "planefit_batch.h"
#endif

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);
}

namespace {

std::atomic<bool> armed{false};
std::atomic<long> calls{0};

inline void count()
{
    if (armed.load(std::memory_order_relaxed)) calls.fetch_add(1, std::memory_order_relaxed);
}

void *allocate(std::size_t n)
{
    count();
    void *p = __libc_malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void *allocateAligned(std::size_t n, std::size_t align)
{
    count();
    void *p = __libc_memalign(align, n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void release(void *p)
{
    count();
    __libc_free(p);
}

}  // namespace

extern "C" {
void *malloc(std::size_t n)
{
    count();
    return __libc_malloc(n);
}
void *calloc(std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc(n, size);
}
void *realloc(void *p, std::size_t n)
{
    count();
    return __libc_realloc(p, n);
}
void free(void *p)
{
    count();
    __libc_free(p);
}
void *aligned_alloc(std::size_t align, std::size_t n)
{
    count();
    return __libc_memalign(align, n);
}
void *memalign(std::size_t align, std::size_t n)
{
    count();
    return __libc_memalign(align, n);
}
int posix_memalign(void **out, std::size_t align, std::size_t n)
{
    count();
    void *p = __libc_memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

void *operator new(std::size_t n) { return allocate(n); }
void *operator new[](std::size_t n) { return allocate(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    count();
    return __libc_malloc(n ? n : 1);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    count();
    return __libc_malloc(n ? n : 1);
}
void *operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, std::size_t(a)); }
void *operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, std::size_t(a)); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }
void operator delete(void *p, std::align_val_t) noexcept { release(p); }
void operator delete[](void *p, std::align_val_t) noexcept { release(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace {

TEST(NoAllocation, ControlCallsFromAnotherLibraryAreCounted)
{
    // Through a volatile pointer: a compiler may otherwise see strdup and
    // free as a pair and drop both.
    char *(*volatile dup)(const char *) = strdup;
    void (*volatile release)(void *) = std::free;
    armed = true;
    release(dup("counted"));
    armed = false;
    EXPECT_GE(calls.exchange(0), 2) << "the allocation functions are not interposed";
}

TEST(NoAllocation, FitsAllocateNothing)
{
    planefit_test::FitFunction fit = planefit_test::loadedFit();  // dlopen allocates: before arming

    // Point sets of 0 to 300 points, with and without weights, finite and
    // not, through every path of the solver.
    std::vector<double> points, weights;
    for (int i = 0; i < 300; ++i) {
        points.push_back(i % 7 - 3.0);
        points.push_back((i * i) % 11 * 0.25);
        points.push_back(0.01 * (i % 5) - 2.0 * (i % 2));
        weights.push_back(0.5 + (i % 3));
    }
    const double nan[] = {0, 0, __builtin_nan(""), 1, 1, 1};
    double planes[64][4];

    armed = true;
    int k = 0;
    for (std::uint32_t n : {0u, 1u, 2u, 3u, 4u, 17u, 100u, 300u}) {
        fit(n, points.data(), 24, nullptr, 0, planes[k++]);
        fit(n, points.data(), 24, weights.data(), 8, planes[k++]);
        fit(n, points.data(), 0, weights.data(), 0, planes[k++]);
        fit(n / 2, points.data(), 48, weights.data(), 16, planes[k++]);
    }
    fit(2, nan, 24, nullptr, 0, planes[k++]);
    armed = false;

    EXPECT_EQ(0, calls.exchange(0)) << "the library allocated or freed memory";
}

#if defined(PLANEFIT_TEST_BATCH)
// The batch library is linked, so loaded before the test arms the count.
TEST(NoAllocation, BatchedFitsAllocateNothing)
{
    // Runs and index lists of 0 to 300 points, with and without weights, a
    // NaN among them, from the one array of 300 points.
    std::vector<double> points, weights;
    for (int i = 0; i < 300; ++i) {
        points.push_back(i % 7 - 3.0);
        points.push_back((i * i) % 11 * 0.25);
        points.push_back(i == 150 ? __builtin_nan("") : 0.01 * (i % 5) - 2.0 * (i % 2));
        weights.push_back(0.5 + (i % 3));
    }
    const std::uint32_t firsts[] = {0, 0, 1, 3, 20, 100, 149, 160, 300};
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i < 300; ++i) indices.push_back((i * 7919u) % 300);
    const std::uint32_t sets = sizeof firsts / sizeof firsts[0] - 1;
    double planes[4 * 8 * sets];

    armed = true;
    getBestFitPlanes(sets, firsts, nullptr, points.data(), 24, nullptr, 0, planes, 32);
    getBestFitPlanes(sets, firsts, nullptr, points.data(), 24, weights.data(), 8, planes + 4 * sets, 32);
    getBestFitPlanes(sets, firsts, indices.data(), points.data(), 24, nullptr, 0, planes + 8 * sets, 32);
    getBestFitPlanes(sets, firsts, indices.data(), points.data(), 24, weights.data(), 8, planes + 12 * sets, 32);
    getBestFitPlanes(sets / 2, firsts, nullptr, points.data(), 0, weights.data(), 0, planes + 16 * sets, 64);
    getBestFitPlanes(0, firsts, nullptr, points.data(), 24, nullptr, 0, planes + 24 * sets, 32);
    armed = false;

    EXPECT_EQ(0, calls.exchange(0)) << "the batch library allocated or freed memory";
}
#endif

}  // namespace
