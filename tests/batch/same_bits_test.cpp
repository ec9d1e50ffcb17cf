// Plane s of a batch is the single call's plane for set s gathered into an
// array of its own, whatever else the batch holds and however it is split.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "batch_input.h"
#include "bits.h"

namespace {

using planefit_batch_test::Batch;
using planefit_batch_test::Plane;
using planefit_test::SplitMix64;

void expectSingleFitBits(const Batch &b)
{
    const std::vector<Plane> expected = planefit_batch_test::singleFits(b);
    const std::vector<Plane> actual = planefit_batch_test::batchFits(b);
    for (std::uint32_t s = 0; s < b.setCount(); ++s)
        EXPECT_SAME_PLANE(expected[s], actual[s])
            << "set " << s << " of " << b.setCount() << " (" << b.firsts[s + 1] - b.firsts[s] << " points)";
}

// Runs of sizes 0 to 300 and index lists of such sizes into one pool, near
// planes at ordinary and extreme scales, with and without weights.
TEST(BatchBits, MixedSetSizesFromZeroTo300)
{
    SplitMix64 rng(0x6d69786564u);
    for (bool weighted : {false, true}) {
        Batch runs(weighted);
        for (int s = 0; s < 120; ++s) {
            const std::uint32_t n = s < 10 ? static_cast<std::uint32_t>(s) : rng.below(301);
            planefit_batch_test::addNearPlane(runs, n, planefit_batch_test::randomScale(rng), rng);
            runs.endRun();
        }
        expectSingleFitBits(runs);

        Batch lists(weighted);
        for (int c = 0; c < 20; ++c)
            planefit_batch_test::addNearPlane(lists, 200, planefit_batch_test::randomScale(rng), rng);
        for (int s = 0; s < 120; ++s) {
            // Mostly neighbours from one patch of 200 points, sometimes from anywhere.
            const std::uint32_t n = rng.below(301), patch = rng.below(20);
            std::vector<std::uint32_t> set;
            for (std::uint32_t k = 0; k < n; ++k)
                set.push_back(s % 4 == 0 ? rng.below(lists.pointCount()) : 200 * patch + rng.below(200));
            lists.addSet(set);
        }
        expectSingleFitBits(lists);
    }
}

// Four NaNs (0x7ff8000000000000) for an empty set, in any position, and nothing different for the
// sets around it; a batch of nothing but empty sets too.
TEST(BatchBits, EmptySetsAmongOthers)
{
    SplitMix64 rng(0x656d707479u);
    for (bool weighted : {false, true}) {
        Batch b(weighted);
        for (std::uint32_t n : {0u, 3u, 0u, 0u, 5u, 1u, 0u, 4u, 0u}) {
            planefit_batch_test::addNearPlane(b, n, 1.0, rng);
            b.endRun();
        }
        const std::vector<Plane> planes = planefit_batch_test::batchFits(b);
        for (std::uint32_t s = 0; s < b.setCount(); ++s)
            if (b.firsts[s] == b.firsts[s + 1])
                for (double v : planes[s]) EXPECT_SAME_BITS(planefit_test::kNaN, v) << "empty set " << s;
        expectSingleFitBits(b);

        Batch lists(weighted);
        planefit_batch_test::addNearPlane(lists, 6, 1.0, rng);
        for (const std::vector<std::uint32_t> &set : {std::vector<std::uint32_t>{}, {0, 1, 2, 3}, {}, {5, 4, 3}, {}})
            lists.addSet(set);
        expectSingleFitBits(lists);
    }
    Batch empties;
    for (int s = 0; s < 9; ++s) empties.endRun();
    for (const Plane &p : planefit_batch_test::batchFits(empties))
        for (double v : p) EXPECT_SAME_BITS(planefit_test::kNaN, v);
}

// A NaN or infinite coordinate, or a NaN, infinite or cancelling weight, in
// one set: that set's four NaNs, and every other set the bits it has in the
// same batch without the fault.
TEST(BatchBits, AFaultInOneSetLeavesTheOthers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Fault {
        int component;  // 0..2: a coordinate, 3: the weight
        double value;
    };
    for (const Fault &fault : {Fault{0, nan}, Fault{2, inf}, Fault{3, nan}, Fault{3, inf}, Fault{3, -inf}}) {
        SplitMix64 rng(0x6661756c74u);
        Batch clean(fault.component == 3);
        for (int s = 0; s < 12; ++s) {
            planefit_batch_test::addNearPlane(clean, 4 + rng.below(30), planefit_batch_test::randomScale(rng), rng);
            clean.endRun();
        }
        for (std::uint32_t poisoned : {0u, 5u, 11u}) {
            Batch b = clean;
            const std::uint32_t at = b.firsts[poisoned] + 2;
            (fault.component < 3 ? b.xyz[3 * at + fault.component] : b.weights[at]) = fault.value;
            const std::vector<Plane> before = planefit_batch_test::batchFits(clean);
            const std::vector<Plane> after = planefit_batch_test::batchFits(b);
            for (std::uint32_t s = 0; s < b.setCount(); ++s) {
                if (s == poisoned) {
                    for (double v : after[s]) EXPECT_SAME_BITS(planefit_test::kNaN, v) << "poisoned set " << s;
                } else {
                    EXPECT_SAME_PLANE(before[s], after[s]) << "set " << s << ", set " << poisoned << " poisoned";
                }
            }
            expectSingleFitBits(b);
        }
    }
}

// An index may repeat within a set (the point then counts twice, as in the
// gathered copy) and across sets; weights belong to the points.
TEST(BatchBits, RepeatedIndices)
{
    SplitMix64 rng(0x7265706561u);
    for (bool weighted : {false, true}) {
        Batch b(weighted);
        planefit_batch_test::addNearPlane(b, 12, 1.0, rng);
        b.addSet({0, 1, 2, 3});
        b.addSet({0, 1, 2, 3, 3});           // a point twice
        b.addSet({3, 3, 3});                 // one point three times: a single point's plane
        b.addSet({7, 7, 7, 7, 7, 7, 7, 7});  //   longer than a vector register's lanes
        b.addSet({0, 1, 2, 3});              // the first set again
        b.addSet({11, 4, 11, 5, 11, 6});
        for (int s = 0; s < 40; ++s) {
            std::vector<std::uint32_t> set;
            for (std::uint32_t k = 0, n = 2 + rng.below(20); k < n; ++k) set.push_back(rng.below(4));
            b.addSet(set);
        }
        expectSingleFitBits(b);
        const std::vector<Plane> planes = planefit_batch_test::batchFits(b);
        EXPECT_SAME_PLANE(planes[0], planes[4]);
    }
}

// The header's recipe for threads: thread t fits sets [s0, s1) with firsts +
// s0 and planes + s0 * pstride.  Any split gives the bits of the whole call.
TEST(BatchBits, SplittingAcrossThreadsGivesTheSameBits)
{
    SplitMix64 rng(0x74687265u);
    for (bool indexed : {false, true}) {
        Batch b(true);
        for (int s = 0; s < 1000; ++s) {
            planefit_batch_test::addNearPlane(b, rng.below(60), planefit_batch_test::randomScale(rng), rng);
            if (!indexed) b.endRun();
        }
        if (indexed)
            for (int s = 0; s < 1500; ++s) {
                std::vector<std::uint32_t> set;
                const std::uint32_t around = rng.below(b.pointCount());
                for (std::uint32_t k = 0, n = rng.below(50); k < n; ++k)
                    set.push_back((around + rng.below(40)) % b.pointCount());
                b.addSet(set);
            }
        const std::vector<Plane> whole = planefit_batch_test::batchFits(b);
        for (std::uint32_t threads : {2u, 3u, 7u, 16u}) {
            std::vector<Plane> split(b.setCount(), Plane{-1, -1, -1, -1});
            std::vector<std::thread> pool;
            const std::uint32_t sets = b.setCount();
            for (std::uint32_t t = 0; t < threads; ++t) {
                // Uneven shares, so that the splits fall in different places.
                const std::uint32_t s0 = static_cast<std::uint32_t>(std::uint64_t(sets) * t * t / (threads * threads));
                const std::uint32_t s1 =
                    static_cast<std::uint32_t>(std::uint64_t(sets) * (t + 1) * (t + 1) / (threads * threads));
                pool.emplace_back([&, s0, s1] {
                    getBestFitPlanes(s1 - s0, b.firsts.data() + s0, b.indicesOrNull(), b.xyz.data(), 24,
                                     b.weightsOrNull(), 8, split[s0].data(), 32);
                });
            }
            for (std::thread &t : pool) t.join();
            for (std::uint32_t s = 0; s < sets; ++s)
                EXPECT_SAME_PLANE(whole[s], split[s]) << "set " << s << ", " << threads << " threads";
        }
        expectSingleFitBits(b);
    }
}

}  // namespace
