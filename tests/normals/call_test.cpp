// The call as a whole: the same bits for every thread count and every
// floating-point environment of the caller, arguments out of range refused
// with nothing written, allocation failure reported with every block given
// back, and nothing written outside the caller's arrays.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reference.h"

namespace {

using namespace planefit_normals_test;

bool sameBytes(const Result &a, const Result &b)
{
    auto same = [](const auto &x, const auto &y) {
        // memcmp of an empty vector's data (which may be null) is undefined.
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
    };
    return same(a.planes, b.planes) && same(a.curvatures, b.curvatures) && same(a.counts, b.counts) &&
           same(a.neighbours, b.neighbours);
}

// 1, 2, 3, 5 and all threads (0), and more threads than processors: the same
// bytes in every output, for k, radius and listed queries, on a shuffled
// cloud with duplicates and NaN points.
TEST(NormalsCall, SameBitsForEveryThreadCount)
{
    Cloud cloud = noisySurface(60000, 1e6, 0x74687265u);
    for (std::uint32_t i = 0; i < cloud.size(); i += 101) cloud.xyz[3 * std::size_t(i)] = NAN;
    for (std::uint32_t i = 50; i < cloud.size(); i += 97)
        std::memcpy(&cloud.xyz[3 * std::size_t(i)], cloud.point(i - 50), 24);
    Request listed;
    listed.k = 20;
    listed.allPoints = false;
    planefit_test::SplitMix64 rng(0x6c697374u);
    for (int j = 0; j < 20000; ++j) listed.queries.push_back(rng.below(cloud.size()));
    Request ball;
    ball.radius = 0.15;
    Request both;
    both.k = 12;
    both.radius = 0.1;
    both.oriented = true;
    const std::uint32_t many = std::thread::hardware_concurrency() + 5;
    for (const Request &r : {listed, ball, both}) {
        Result one;
        ASSERT_EQ(PLANEFIT_NORMALS_OK, compute(cloud, r, 1, one));
        for (std::uint32_t threads : {2u, 3u, 5u, 0u, many}) {
            Result other;
            ASSERT_EQ(PLANEFIT_NORMALS_OK, compute(cloud, r, threads, other));
            EXPECT_TRUE(sameBytes(one, other)) << threads << " threads, k " << r.k;
        }
    }
}

// Upward rounding and flush-to-zero in the caller's thread change no bit,
// and the caller's rounding is back after the call.
TEST(NormalsCall, CallerRoundingChangesNoBit)
{
    planefit_test::SplitMix64 rng(0x726f756eu);
    Cloud cloud;
    for (int i = 0; i < 3000; ++i) cloud.add(1e-300 * rng.symmetric(), 3.0 * rng.symmetric(), 1e6 + rng.unit());
    Request r;
    r.k = 16;
    r.oriented = true;
    Result plain;
    ASSERT_EQ(PLANEFIT_NORMALS_OK, compute(cloud, r, 2, plain));
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(0, std::fesetround(mode));
        Result other;
        const int result = compute(cloud, r, 2, other);
        EXPECT_EQ(mode, std::fegetround());
        std::fesetround(FE_TONEAREST);
        ASSERT_EQ(PLANEFIT_NORMALS_OK, result);
        EXPECT_TRUE(sameBytes(plain, other)) << "rounding mode " << mode;
    }
}

// Arguments out of range: PLANEFIT_NORMALS_INVALID_ARGUMENT, and not one
// byte of any output changed.
TEST(NormalsCall, ArgumentsOutOfRangeAreRefused)
{
    const Cloud cloud = randomWithDuplicates(50, 0x61726773u);
    const double nanView[3] = {0.0, NAN, 0.0}, infView[3] = {INFINITY, 0.0, 0.0};
    const PlanefitAllocator noRelease = {[](void *, size_t n) { return std::malloc(n); }, nullptr, nullptr};
    struct Case {
        const char *what;
        std::function<void(std::uint32_t &points, const double *&xyz, std::uint32_t &queryCount,
                           const std::uint32_t *&queries, PlanefitNormalsOptions *&options, double *&planes,
                           std::uint32_t &pstride, std::uint32_t *&neighbours)>
            change;
    };
    std::vector<std::uint32_t> queries = {0, 5, 49};
    std::vector<std::uint32_t> outOfRange = {0, 50, 3};
    PlanefitNormalsOptions opts{};
    const std::
        vector<Case>
            cases =
                {
                    {"no options",
                     [](auto &, auto &, auto &, auto &, auto &o, auto &, auto &, auto &) { o = nullptr; }},
                    {"no points",
                     [](auto &, auto &xyz, auto &, auto &, auto &, auto &, auto &, auto &) { xyz = nullptr; }},
                    {"no planes", [](auto &, auto &, auto &, auto &, auto &, auto &p, auto &, auto &) { p = nullptr; }},
                    {"k 0 without a radius",
                     [](auto &, auto &, auto &, auto &, auto &o, auto &, auto &, auto &n) {
                         o->k = 0;
                         n = nullptr;
                     }},
                    {"negative radius",
                     [](auto &, auto &, auto &, auto &, auto &o, auto &, auto &, auto &) { o->radius = -1.0; }},
                    {"-0.0 is fine, -tiny is not",
                     [](auto &, auto &, auto &, auto &, auto &o, auto &, auto &, auto &) { o->radius = -4.9e-324; }},
                    {"NaN radius",
                     [](auto &, auto &, auto &, auto &, auto &o, auto &, auto &, auto &) { o->radius = NAN; }},
                    {"neighbours without k",
                     [](auto &, auto &, auto &, auto &, auto &o, auto &, auto &, auto &) {
                         o->k = 0;
                         o->radius = 1.0;
                     }},
                    {"NaN viewpoint",
                     [&](auto &, auto &, auto &, auto &, auto &o, auto &, auto &, auto &) { o->viewpoint = nanView; }},
                    {"infinite viewpoint",
                     [&](auto &, auto &, auto &, auto &, auto &o, auto &, auto &, auto &) { o->viewpoint = infView; }},
                    {"an allocator without release", [&](auto &, auto &, auto &, auto &, auto &o,
                                                         auto &, auto &, auto &) { o->allocator = &noRelease; }},
                    {"planes overlapping",
                     [](auto &, auto &, auto &, auto &, auto &, auto &, auto &s, auto &) { s = 24; }},
                    {"all points but another count",
                     [](auto &, auto &, auto &q, auto &, auto &, auto &, auto &, auto &) { q = 49; }},
                    {"a query beyond the points",
                     [&](auto &, auto &, auto &q, auto &l, auto &, auto &, auto &, auto &) {
                         q = 3;
                         l = outOfRange.data();
                     }},
                    {"listed queries of no cloud",
                     [&](auto &p, auto &, auto &q, auto &l, auto &, auto &, auto &, auto &) {
                         p = 0;
                         q = 3;
                         l = queries.data();
                     }},
                };
    for (const Case &c : cases) {
        std::uint32_t pointCount = cloud.size(), queryCount = cloud.size(), pstride = 32;
        const double *xyz = cloud.xyz.data();
        const std::uint32_t *list = nullptr;
        opts = PlanefitNormalsOptions{8, INFINITY, nullptr, 2, nullptr};
        PlanefitNormalsOptions *options = &opts;
        std::vector<double> planes(4 * 50, 0.5), curvatures(50, 0.5);
        std::vector<std::uint32_t> counts(50, 9), neighbours(8 * 50, 9);
        double *planesOut = planes.data();
        std::uint32_t *neighboursOut = neighbours.data();
        c.change(pointCount, xyz, queryCount, list, options, planesOut, pstride, neighboursOut);
        EXPECT_EQ(PLANEFIT_NORMALS_INVALID_ARGUMENT,
                  getPointNormals(pointCount, xyz, 24, queryCount, list, options, planesOut, pstride, curvatures.data(),
                                  counts.data(), neighboursOut))
            << c.what;
        bool untouched = true;
        for (double v : planes) untouched = untouched && v == 0.5;
        for (double v : curvatures) untouched = untouched && v == 0.5;
        for (std::uint32_t v : counts) untouched = untouched && v == 9;
        for (std::uint32_t v : neighbours) untouched = untouched && v == 9;
        EXPECT_TRUE(untouched) << c.what;
    }
    // The edges that are allowed: radius -0.0, no queries at all, one query at any pstride.
    PlanefitNormalsOptions fine = {0, -0.0, nullptr, 1, nullptr};
    double plane[4];
    EXPECT_EQ(PLANEFIT_NORMALS_OK,
              getPointNormals(0, nullptr, 0, 0, nullptr, &fine, nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(PLANEFIT_NORMALS_OK, getPointNormals(cloud.size(), cloud.xyz.data(), 24, 1, queries.data(), &fine, plane,
                                                   0, nullptr, nullptr, nullptr));
}

// An allocator that refuses its n-th request, and keeps every block it
// handed out, so that a leak or a double release shows.
struct FailingAllocator {
    std::mutex lock;
    long refuseAt = -1;  // the request that fails (and every one after it)
    long requests = 0;
    std::set<void *> live;
    bool badRelease = false;

    static void *allocate(void *context, size_t bytes)
    {
        auto &a = *static_cast<FailingAllocator *>(context);
        std::lock_guard<std::mutex> hold(a.lock);
        if (a.refuseAt >= 0 && a.requests++ >= a.refuseAt) return nullptr;
        void *block = std::malloc(bytes);
        if (block) a.live.insert(block);
        return block;
    }
    static void release(void *context, void *block)
    {
        auto &a = *static_cast<FailingAllocator *>(context);
        std::lock_guard<std::mutex> hold(a.lock);
        if (a.live.erase(block) != 1) a.badRelease = true;
        std::free(block);
    }
};

// Refusing each request in turn (one thread and three, k and radius): the
// call returns PLANEFIT_NORMALS_OUT_OF_MEMORY, gives back every block, writes
// nothing past the arrays' guard margins; once nothing is refused, the
// bits are those of malloc.
TEST(NormalsCall, AllocationFailureIsAnErrorCode)
{
    const Cloud cloud = randomWithDuplicates(5000, 0x6f6f6d21u);
    Request k;
    k.k = 12;
    Request ball;
    ball.radius = 0.08;
    for (const Request &r : {k, ball}) {
        for (std::uint32_t threads : {1u, 3u}) {
            Result plain;
            ASSERT_EQ(PLANEFIT_NORMALS_OK, compute(cloud, r, threads, plain));
            bool succeeded = false;
            for (long refuse = 0; refuse < 200 && !succeeded; ++refuse) {
                FailingAllocator failing;
                failing.refuseAt = refuse;
                const PlanefitAllocator hook = {FailingAllocator::allocate, FailingAllocator::release, &failing};
                Result out;
                const int result = compute(cloud, r, threads, out, &hook);
                EXPECT_TRUE(failing.live.empty()) << "refusing request " << refuse;
                EXPECT_FALSE(failing.badRelease);
                if (result == PLANEFIT_NORMALS_OK) {
                    succeeded = true;
                    EXPECT_TRUE(sameBytes(plain, out));
                } else {
                    EXPECT_EQ(PLANEFIT_NORMALS_OUT_OF_MEMORY, result) << "refusing request " << refuse;
                }
            }
            EXPECT_TRUE(succeeded) << "every run failed";
        }
    }
}

// Planes at strides 32 to 100, aligned or not, with guard bytes around and
// between them; counts, curvatures and neighbours with guards after: only
// the promised bytes change.
TEST(NormalsCall, WritesOnlyTheOutputs)
{
    const Cloud cloud = randomWithDuplicates(700, 0x67756172u);
    Request r;
    r.k = 9;
    r.allPoints = false;
    for (std::uint32_t j = 0; j < 300; ++j) r.queries.push_back((j * 7) % cloud.size());
    Result packed;
    ASSERT_EQ(PLANEFIT_NORMALS_OK, compute(cloud, r, 2, packed));
    const unsigned char guard = 0xa5;
    const std::size_t margin = 64, n = r.queries.size();
    for (std::uint32_t pstride : {32u, 33u, 40u, 100u}) {
        std::vector<unsigned char> planes(2 * margin + n * pstride, guard);
        std::vector<unsigned char> curvatures(n * 8 + margin, guard), counts(n * 4 + margin, guard),
            neighbours(n * 4 * r.k + margin, guard);
        PlanefitNormalsOptions options = {r.k, INFINITY, nullptr, 2, nullptr};
        ASSERT_EQ(PLANEFIT_NORMALS_OK,
                  getPointNormals(cloud.size(), cloud.xyz.data(), 24, static_cast<std::uint32_t>(n), r.queries.data(),
                                  &options, reinterpret_cast<double *>(planes.data() + margin + 1), pstride,
                                  reinterpret_cast<double *>(curvatures.data()),
                                  reinterpret_cast<std::uint32_t *>(counts.data()),
                                  reinterpret_cast<std::uint32_t *>(neighbours.data())));
        for (std::size_t b = 0; b < planes.size(); ++b) {
            const std::size_t at = b - margin - 1, j = at / pstride;
            if (b >= margin + 1 && j < n && at % pstride < 32) {
                ASSERT_EQ(0, std::memcmp(&planes[b], &packed.planes[4 * j], 32)) << "plane " << j;
                b += 31;
            } else {
                ASSERT_EQ(guard, planes[b]) << "byte " << b << ", pstride " << pstride;
            }
        }
        for (const auto *v : {&curvatures, &counts, &neighbours})
            for (std::size_t b = v->size() - margin; b < v->size(); ++b) ASSERT_EQ(guard, (*v)[b]);
        EXPECT_EQ(0, std::memcmp(counts.data(), packed.counts.data(), 4 * n));
        EXPECT_EQ(0, std::memcmp(curvatures.data(), packed.curvatures.data(), 8 * n));
        EXPECT_EQ(0, std::memcmp(neighbours.data(), packed.neighbours.data(), 4 * n * r.k));
    }
}

}  // namespace
