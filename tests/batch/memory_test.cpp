// getBestFitPlanes touches what the header says and nothing else: it writes
// the four doubles of each plane at s * pstride, and reads firsts[0] to
// firsts[setCount], the listed indices, and the 24 bytes of each point (8 of
// each weight) that a set names.  The reads are checked against inaccessible
// pages placed right after, and right before, each array.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "batch_input.h"
#include "bits.h"
#include "guarded_pages.h"

namespace {

using planefit_batch_test::Batch;
using planefit_batch_test::Plane;
using planefit_safety::GuardedPages;
using planefit_test::SplitMix64;

const unsigned char kGuard = 0xa5;

// Planes at strides from packed to wide, aligned or not, with guard bytes
// before the first and after the last: each plane has the single call's bits
// and every other byte keeps its guard value.
TEST(BatchMemory, PlanesAreWrittenOnlyWhereTold)
{
    SplitMix64 rng(0x77726974u);
    Batch b(true);
    for (std::uint32_t n : {5u, 0u, 17u, 1u, 40u, 3u, 9u, 2u, 33u}) {
        planefit_batch_test::addNearPlane(b, n, 1.0, rng);
        b.endRun();
    }
    const std::vector<Plane> expected = planefit_batch_test::singleFits(b);
    for (std::uint32_t pstride : {32u, 33u, 36u, 40u, 48u, 64u, 100u, 1000u}) {
        for (std::size_t offset : {0u, 1u, 4u}) {
            const std::size_t margin = 64;
            std::vector<unsigned char> out(margin + offset + b.setCount() * std::size_t(pstride) + margin, kGuard);
            unsigned char *planes = out.data() + margin + offset;
            getBestFitPlanes(b.setCount(), b.firsts.data(), nullptr, b.xyz.data(), 24, b.weights.data(), 8,
                             reinterpret_cast<double *>(planes), pstride);
            std::vector<bool> written(out.size(), false);
            for (std::uint32_t s = 0; s < b.setCount(); ++s) {
                Plane p;
                std::memcpy(p.data(), planes + s * std::size_t(pstride), 32);
                EXPECT_SAME_PLANE(expected[s], p) << "set " << s << ", pstride " << pstride;
                for (std::size_t k = 0; k < 32; ++k) written[margin + offset + s * std::size_t(pstride) + k] = true;
            }
            for (std::size_t i = 0; i < out.size(); ++i)
                if (!written[i]) ASSERT_EQ(kGuard, out[i]) << "byte " << i << ", pstride " << pstride;
        }
    }
}

// setCount 0 reads firsts[0] alone (the one value before a guard page) and
// writes nothing.
TEST(BatchMemory, NoSetsWritesNothing)
{
    GuardedPages firstsPage(4);
    std::uint32_t *firsts = reinterpret_cast<std::uint32_t *>(firstsPage.place(4, true));
    *firsts = 7;
    firstsPage.readOnly();
    std::vector<unsigned char> out(256, kGuard);
    getBestFitPlanes(0, firsts, nullptr, nullptr, 24, nullptr, 8, reinterpret_cast<double *>(out.data()), 32);
    const std::uint32_t index = 3;
    getBestFitPlanes(0, firsts, &index, nullptr, 24, nullptr, 8, reinterpret_cast<double *>(out.data()), 32);
    for (unsigned char c : out) ASSERT_EQ(kGuard, c);
}

// Copies `bytes` bytes to guarded pages, ending on the last usable byte
// (atEnd) or starting on the first; the pages are made read-only.
struct GuardedCopy {
    GuardedPages pages;
    const unsigned char *data;
    GuardedCopy(const void *src, std::size_t bytes, bool atEnd) : pages(bytes), data(pages.place(bytes, atEnd))
    {
        std::memcpy(const_cast<unsigned char *>(data), src, bytes);
        pages.readOnly();
    }
    template <class T> const T *as() const { return reinterpret_cast<const T *>(data); }
};

// Every array against a guard page at either end: firsts, indices, points
// and weights, at packed and padded strides, the sets' points including the
// array's first and last.  A read of a byte outside them faults.
TEST(BatchMemory, ReadsOnlyWhatTheSetsName)
{
    SplitMix64 rng(0x72656164u);
    for (bool indexed : {false, true}) {
        for (std::uint32_t vstride : {24u, 25u, 40u}) {
            for (bool atEnd : {true, false}) {
                Batch b(true);
                planefit_batch_test::addNearPlane(b, 300, 1.0, rng);
                if (indexed) {
                    // The last point in the first set, the first point in the last.
                    b.addSet({1, 299, 2, 3});
                    for (int s = 0; s < 20; ++s) {
                        std::vector<std::uint32_t> set;
                        for (std::uint32_t k = 0, n = 1 + rng.below(40); k < n; ++k) set.push_back(rng.below(300));
                        b.addSet(set);
                    }
                    b.addSet({5, 0, 6});
                } else {
                    b.firsts = {0, 0, 1, 4, 20, 20, 150, 299, 300};
                }
                const std::vector<Plane> expected = planefit_batch_test::singleFits(b);

                std::vector<unsigned char> points(planefit_safety::spanOf(300, vstride, 24), 0xff);
                std::vector<unsigned char> weights(planefit_safety::spanOf(300, vstride, 8), 0xff);
                for (std::uint32_t i = 0; i < 300; ++i) {
                    std::memcpy(points.data() + i * std::size_t(vstride), &b.xyz[3 * i], 24);
                    std::memcpy(weights.data() + i * std::size_t(vstride), &b.weights[i], 8);
                }
                const GuardedCopy p(points.data(), points.size(), atEnd);
                const GuardedCopy w(weights.data(), weights.size(), atEnd);
                const GuardedCopy f(b.firsts.data(), b.firsts.size() * 4, atEnd);
                const std::uint32_t *indices = nullptr;
                std::unique_ptr<GuardedCopy> list;
                if (indexed) {
                    list.reset(new GuardedCopy(b.indices.data(), b.indices.size() * 4, atEnd));
                    indices = list->as<std::uint32_t>();
                }
                std::vector<Plane> planes(b.setCount());
                getBestFitPlanes(b.setCount(), f.as<std::uint32_t>(), indices, p.as<double>(), vstride, w.as<double>(),
                                 vstride, planes[0].data(), 32);
                for (std::uint32_t s = 0; s < b.setCount(); ++s)
                    EXPECT_SAME_PLANE(expected[s], planes[s])
                        << "set " << s << ", vstride " << vstride << (indexed ? ", index lists" : ", runs");
            }
        }
    }
}

// Each point and each weight on a page of its own, and the pages of every
// point no set names made inaccessible: a path that touches another point
// (a masked lane's gather, a load of the next point ahead) faults.
TEST(BatchMemory, PointsNoSetNamesAreNeverRead)
{
    const std::uint32_t page = static_cast<std::uint32_t>(GuardedPages::pageSize());
    const std::uint32_t count = 64;
    SplitMix64 rng(0x756e7265u);
    for (bool indexed : {false, true}) {
        Batch b(true);
        planefit_batch_test::addNearPlane(b, count, 1.0, rng);
        std::vector<bool> named(count, false);
        if (indexed) {
            // Sets of 1 to 20 of the even points below 60, repeats included.
            for (int s = 0; s < 30; ++s) {
                std::vector<std::uint32_t> set;
                for (std::uint32_t k = 0, n = 1 + rng.below(20); k < n; ++k) set.push_back(2 * rng.below(30));
                b.addSet(set);
            }
        } else {
            b.firsts = {10, 11, 11, 17, 30, 31, 50};  // runs over points 10 to 49
        }
        for (std::uint32_t s = 0; s < b.setCount(); ++s)
            for (std::uint32_t k = b.firsts[s]; k < b.firsts[s + 1]; ++k) named[b.pointAt(k)] = true;
        const std::vector<Plane> expected = planefit_batch_test::singleFits(b);

        GuardedPages points(count * std::size_t(page)), weights(count * std::size_t(page));
        for (std::uint32_t i = 0; i < count; ++i) {
            std::memcpy(points.begin() + i * std::size_t(page), &b.xyz[3 * i], 24);
            std::memcpy(weights.begin() + i * std::size_t(page), &b.weights[i], 8);
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            if (named[i]) continue;
            points.inaccessible(points.begin() + i * std::size_t(page), page);
            weights.inaccessible(weights.begin() + i * std::size_t(page), page);
        }
        std::vector<Plane> planes(b.setCount());
        getBestFitPlanes(b.setCount(), b.firsts.data(), b.indicesOrNull(),
                         reinterpret_cast<const double *>(points.begin()), page,
                         reinterpret_cast<const double *>(weights.begin()), page, planes[0].data(), 32);
        for (std::uint32_t s = 0; s < b.setCount(); ++s)
            EXPECT_SAME_PLANE(expected[s], planes[s]) << "set " << s << (indexed ? ", index lists" : ", runs");
    }
}

// Sets that cover only part of the arrays: the call reads the range the
// firsts name, so firsts and indices may start and end inside larger arrays
// whose other entries lie on inaccessible pages.
TEST(BatchMemory, ASliceOfTheSetsReadsOnlyItsPart)
{
    SplitMix64 rng(0x736c6963u);
    Batch b(false);
    for (int s = 0; s < 30; ++s) planefit_batch_test::addNearPlane(b, 10 + rng.below(20), 1.0, rng);
    for (int s = 0; s < 30; ++s) {
        std::vector<std::uint32_t> set;
        for (std::uint32_t k = 0, n = 3 + rng.below(20); k < n; ++k) set.push_back(rng.below(b.pointCount()));
        b.addSet(set);
    }
    const std::vector<Plane> expected = planefit_batch_test::singleFits(b);
    // Sets [10, 20): firsts[10..20] and indices[firsts[10] .. firsts[20]-1]
    // copied to the end of guarded pages.
    const std::uint32_t s0 = 10, s1 = 20;
    const GuardedCopy f(b.firsts.data() + s0, (s1 - s0 + 1) * 4, true);
    const std::uint32_t k0 = b.firsts[s0], k1 = b.firsts[s1];
    const GuardedCopy i(b.indices.data() + k0, (k1 - k0) * 4, true);
    std::vector<Plane> planes(s1 - s0);
    // indices is offset back by k0, as the absolute positions in firsts need;
    // only entries k0..k1-1 of that base are read.
    getBestFitPlanes(s1 - s0, f.as<std::uint32_t>(), i.as<std::uint32_t>() - k0, b.xyz.data(), 24, nullptr, 8,
                     planes[0].data(), 32);
    for (std::uint32_t s = s0; s < s1; ++s) EXPECT_SAME_PLANE(expected[s], planes[s - s0]) << "set " << s;
}

}  // namespace
