// Concurrent calls: the entry keeps no state and writes only its own plane,
// so many threads fitting at once -- over the same shared, read-only input
// arrays -- must each get the bits a single thread gets.  Under
// ThreadSanitizer this also shows that no call touches memory another call
// writes.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "loaded_library.h"
#include "splitmix64.h"

namespace {

constexpr int kThreads = 16;
constexpr std::size_t kSets = 4096;

using planefit_test::SplitMix64;

// One point set inside the shared arrays.
struct Set {
    std::size_t pointAt;  // index of the first double
    std::uint32_t vcount;
    std::uint32_t vstride;
    std::size_t weightAt;
    std::uint32_t wstride;
    bool weighted;
};

struct Input {
    std::vector<double> points;
    std::vector<double> weights;
    std::vector<Set> sets;
};

// Sets of 1 to 40 points near a random plane, with and without weights, at
// strides of 3, 4 and 5 doubles (and one weight stride of 0), so that each
// set is different and the fits take different paths through the solver.
Input makeInput()
{
    Input in;
    SplitMix64 rng(0x7468726561647321u);
    for (std::size_t k = 0; k < kSets; ++k) {
        Set set;
        set.vcount = 1 + rng.below(40);
        const std::uint32_t per = 3 + rng.below(3);
        set.vstride = 8 * per;
        set.pointAt = in.points.size();
        const double n[3] = {rng.unit() - 0.5, rng.unit() - 0.5, rng.unit() - 0.5};
        const double offset = 10 * rng.unit();
        for (std::uint32_t i = 0; i < set.vcount; ++i) {
            double p[3] = {100 * rng.unit() - 50, 100 * rng.unit() - 50, 0};
            p[2] = (offset - n[0] * p[0] - n[1] * p[1]) / (n[2] + 1.0) + 0.01 * (rng.unit() - 0.5);
            for (std::uint32_t d = 0; d < per; ++d) in.points.push_back(d < 3 ? p[d] : 0.0);
        }
        set.weighted = rng.below(2);
        set.wstride = (rng.below(8) == 0) ? 0 : 8;
        set.weightAt = in.weights.size();
        if (set.weighted) {
            for (std::uint32_t i = 0; i < (set.wstride ? set.vcount : 1); ++i) in.weights.push_back(0.25 + rng.unit());
        }
        in.sets.push_back(set);
    }
    in.weights.push_back(0.0);  // so that weights.data() + weightAt is valid for an empty tail
    return in;
}

using Plane = std::array<double, 4>;

Plane fit(const Input &in, const Set &set)
{
    Plane plane;
    planefit_test::loadedFit()(set.vcount, in.points.data() + set.pointAt, set.vstride,
                               set.weighted ? in.weights.data() + set.weightAt : nullptr, set.wstride, plane.data());
    return plane;
}

TEST(Threads, ManyThreadsGetTheSingleThreadBits)
{
    const Input in = makeInput();
    std::vector<Plane> expected(kSets);
    for (std::size_t k = 0; k < kSets; ++k) expected[k] = fit(in, in.sets[k]);

    // Every thread fits every set, starting at a different one, so that the
    // same arrays are read by several calls at once.
    std::vector<std::vector<Plane>> got(kThreads, std::vector<Plane>(kSets));
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            for (std::size_t j = 0; j < kSets; ++j) {
                const std::size_t k = (j + std::size_t(t) * (kSets / kThreads)) % kSets;
                got[t][k] = fit(in, in.sets[k]);
            }
        });
    }
    for (std::thread &th : threads) th.join();

    for (int t = 0; t < kThreads; ++t) {
        int mismatches = 0;
        for (std::size_t k = 0; k < kSets && mismatches < 5; ++k) {
            const ::testing::AssertionResult same = planefit_test::SamePlane("expected", "got", expected[k], got[t][k]);
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "thread " << t << ", set " << k << ", " << same.message();
            }
        }
    }
}

}  // namespace
