// Every NaN either library writes is the one quiet NaN 0x7ff8000000000000,
// whatever NaN the arithmetic made on the way: x86's negative default NaN
// from 0 * inf, a signalling input's payload carried through one vector
// path and quieted by another, a caller's NaN with a sign and payload.
// Each case below is run through every point-sum path of the single fit,
// the index-list fit, the entry, and every batch path and the batch entry
// with the set at the start, in the middle and at the end of a block of
// ordinary sets, as runs and as index lists; the ordinary sets keep the
// single call's bits.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "fit/fit_plane.h"
#include "fit/fit_plane_paths.h"
#include "lanes/batch_lanes.h"
#include "passes/point_sums_paths.h"
#include "planefit.h"
#include "planefit_batch.h"
#include "splitmix64.h"

namespace {

using planefit_test::bitsOf;
using planefit_test::fromBits;
using planefit_test::kNaN;
using planefit_test::SplitMix64;

constexpr std::uint32_t kPoints = 13;  // one more than a multiple of every lane count

// Where a case puts its value: a coordinate or the weight of one point.
enum Component { X = 0, Y = 1, Z = 2, W = 3, None = 4 };

struct NaNCase {
    const char *name;
    std::uint32_t count;  // points in the set
    Component component;  // what is replaced (None: nothing)
    std::uint32_t point;  // which point's
    std::uint64_t bits;   // by this pattern
    bool zeroWeights;     // every weight 0 (a zero total weight)
    bool cancelling;      // weights +1, -1, ... summing to exactly 0
};

constexpr std::uint64_t kSignalling = 0x7ff0000000000001u;
constexpr std::uint64_t kNegativePayload = 0xfff800000000dead;
constexpr std::uint64_t kPositivePayload = 0x7ff8000000000abc;
constexpr std::uint64_t kNegativeSignalling = 0xfff4000000000010u;
constexpr std::uint64_t kInf = 0x7ff0000000000000u;
constexpr std::uint64_t kMinusInf = 0xfff0000000000000u;

// clang-format off
const NaNCase kCases[] = {
    {"empty set",                          0,      None, 0,  0,                   false, false},
    {"zero total weight",                  kPoints, None, 0, 0,                   true,  false},
    {"weights that cancel",                12,     None, 0,  0,                   false, true},
    {"signalling NaN in x, first point",   kPoints, X,    0,  kSignalling,        false, false},
    {"signalling NaN in y, middle point",  kPoints, Y,    6,  kSignalling,        false, false},
    {"signalling NaN in z, last point",    kPoints, Z,    12, kSignalling,        false, false},
    {"signalling NaN weight",              kPoints, W,    5,  kSignalling,        false, false},
    {"negative signalling NaN in z",       kPoints, Z,    3,  kNegativeSignalling, false, false},
    {"negative NaN with payload in x",     kPoints, X,    7,  kNegativePayload,   false, false},
    {"negative NaN with payload weight",   kPoints, W,    12, kNegativePayload,   false, false},
    {"NaN with payload in y",              kPoints, Y,    1,  kPositivePayload,   false, false},
    {"NaN with payload weight",            kPoints, W,    0,  kPositivePayload,   false, false},
    {"+inf in x",                          kPoints, X,    4,  kInf,               false, false},
    {"-inf in z",                          kPoints, Z,    12, kMinusInf,          false, false},
    {"+inf weight",                        kPoints, W,    2,  kInf,               false, false},
    {"-inf weight",                        kPoints, W,    9,  kMinusInf,          false, false},
    {"one point, NaN in y",                1,      Y,    0,  kNegativePayload,   false, false},
};
// clang-format on

// A set's points and weights, packed: x y z per point.
struct Set {
    std::vector<double> xyz, w;
};

// A tilted patch near the origin, weights 0.5 .. 1.5.
Set ordinarySet(SplitMix64 &rng, std::uint32_t n)
{
    Set s;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double u = rng.symmetric(), v = rng.symmetric();
        s.xyz.insert(s.xyz.end(), {u, v, 0.3 * u - 0.2 * v + 1e-3 * rng.symmetric()});
        s.w.push_back(0.5 + rng.unit());
    }
    return s;
}

Set caseSet(const NaNCase &c, SplitMix64 &rng)
{
    Set s = ordinarySet(rng, c.count);
    if (c.zeroWeights)
        for (double &w : s.w) w = 0.0;
    if (c.cancelling)
        for (std::uint32_t i = 0; i < c.count; ++i) s.w[i] = i % 2 ? -1.0 : 1.0;
    if (c.component == W) s.w[c.point] = fromBits(c.bits);
    if (c.component < W) s.xyz[3 * c.point + c.component] = fromBits(c.bits);
    return s;
}

::testing::AssertionResult isTheNaN(const double plane[4])
{
    for (int k = 0; k < 4; ++k)
        if (bitsOf(plane[k]) != planefit_test::kNaNBits)
            return ::testing::AssertionFailure()
                   << "plane[" << k << "] is " << planefit_test::describe(plane[k]) << ", not 0x7ff8000000000000";
    return ::testing::AssertionSuccess();
}

// Fills with a pattern the library never writes, so an output left alone fails.
void poison(double *plane, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) plane[k] = fromBits(0x7ff4000000bad0ffu);
}

// The paths of a table the running processor can execute.
template <class Table> auto usableOf(const Table &t) -> std::vector<typename std::decay<decltype(t.path[0])>::type>
{
    std::vector<typename std::decay<decltype(t.path[0])>::type> v;
    for (std::size_t k = 0; k < t.count; ++k)
        if (t.path[k].usable) v.push_back(t.path[k]);
    return v;
}

TEST(NaNOutputs, EverySingleFitPathWritesTheOneNaN)
{
    const std::vector<planefit::PointSumPath> paths = usableOf(planefit::pointSumPaths());
    const std::vector<planefit::FitPlanePath> fits = usableOf(planefit::fitPlanePaths());
    SplitMix64 rng(0x4e614e);
    for (const NaNCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const Set s = caseSet(c, rng);
        const double *xyz = c.count ? s.xyz.data() : nullptr;
        for (const double *w : {static_cast<const double *>(nullptr), c.count ? s.w.data() : nullptr}) {
            if (!w && (c.component == W || c.zeroWeights || c.cancelling)) continue;  // the weights are the case
            const std::string weights = w ? "weighted" : "no weights";
            double plane[4];
            for (const planefit::PointSumPath &path : paths) {
                poison(plane, 4);
                (void)planefit::fitPlaneWith(path, c.count, xyz, 24, w, 8, plane);
                EXPECT_TRUE(isTheNaN(plane)) << path.name << " passes, " << weights;
            }
            for (const planefit::FitPlanePath &path : fits) {
                poison(plane, 4);
                (void)path.fit({c.count, xyz, 24, w, 8}, plane);
                EXPECT_TRUE(isTheNaN(plane)) << path.name << " fit, " << weights;
            }
            // An index list takes the scalar passes of its own record.
            std::vector<std::uint32_t> order(c.count);
            for (std::uint32_t i = 0; i < c.count; ++i) order[i] = c.count - 1 - i;
            poison(plane, 4);
            (void)planefit::fitPlane(planefit::IndexedPoints{c.count, xyz, 24, w, 8, order.data()}, plane);
            EXPECT_TRUE(isTheNaN(plane)) << "index list, " << weights;
            poison(plane, 4);
            EXPECT_FALSE(getBestFitPlane(c.count, xyz, 24, w, 8, plane));
            EXPECT_TRUE(isTheNaN(plane)) << "getBestFitPlane, " << weights;
        }
    }
}

// Sets for one batch: 29 ordinary sets of 3 to 40 points and the case's
// set at position `at`, as runs and as index lists into a reversed copy.
struct CaseBatch {
    std::vector<double> runXyz, runW, listXyz, listW;
    std::vector<std::uint32_t> firsts, indices;
    std::vector<Set> sets;
};

constexpr std::uint32_t kSets = 30;

CaseBatch caseBatch(const NaNCase &c, std::uint32_t at, SplitMix64 &rng)
{
    CaseBatch b;
    b.firsts.push_back(0);
    for (std::uint32_t s = 0; s < kSets; ++s) {
        b.sets.push_back(s == at ? caseSet(c, rng) : ordinarySet(rng, 3 + rng.below(38)));
        const Set &set = b.sets.back();
        b.runXyz.insert(b.runXyz.end(), set.xyz.begin(), set.xyz.end());
        b.runW.insert(b.runW.end(), set.w.begin(), set.w.end());
        b.firsts.push_back(static_cast<std::uint32_t>(b.runW.size()));
    }
    const std::uint32_t total = b.firsts.back();
    b.listXyz.resize(b.runXyz.size());
    b.listW.resize(b.runW.size());
    for (std::uint32_t i = 0; i < total; ++i) {
        const std::uint32_t place = total - 1 - i;
        std::memcpy(&b.listXyz[3 * place], &b.runXyz[3 * i], 3 * sizeof(double));
        b.listW[place] = b.runW[i];
        b.indices.push_back(place);
    }
    return b;
}

TEST(NaNOutputs, EveryBatchPathWritesTheOneNaN)
{
    const planefit::BatchPaths table = planefit::batchPaths();
    SplitMix64 rng(0x4e614e42);
    for (const NaNCase &c : kCases) {
        SCOPED_TRACE(c.name);
        for (std::uint32_t at : {0u, 13u, kSets - 1}) {
            const CaseBatch b = caseBatch(c, at, rng);
            for (bool lists : {false, true}) {
                const double *xyz = lists ? b.listXyz.data() : b.runXyz.data();
                const double *w = lists ? b.listW.data() : b.runW.data();
                const std::uint32_t *indices = lists ? b.indices.data() : nullptr;
                const std::string where =
                    std::string(lists ? "lists" : "runs") + ", case set " + std::to_string(at) + ", ";
                std::vector<double> planes(4 * kSets);
                const planefit::BatchInput in = {kSets, b.firsts.data(), indices, xyz, 24, w, 8, planes.data(), 32};
                auto check = [&](const std::string &by) {
                    for (std::uint32_t s = 0; s < kSets; ++s) {
                        if (s == at) {
                            EXPECT_TRUE(isTheNaN(&planes[4 * s])) << where << by;
                            continue;
                        }
                        double single[4];
                        (void)getBestFitPlane(static_cast<std::uint32_t>(b.sets[s].w.size()), b.sets[s].xyz.data(), 24,
                                              b.sets[s].w.data(), 8, single);
                        EXPECT_SAME_PLANE(single, &planes[4 * s]) << where << by << ", ordinary set " << s;
                    }
                };
                for (std::size_t k = 0; k < table.count; ++k) {
                    if (!table.path[k].usable) continue;
                    poison(planes.data(), planes.size());
                    table.path[k].fit(in, 0, kSets);
                    check(table.path[k].name);
                }
                poison(planes.data(), planes.size());
                getBestFitPlanes(kSets, b.firsts.data(), indices, xyz, 24, w, 8, planes.data(), 32);
                check("getBestFitPlanes");
            }
        }
    }
}

}  // namespace
