// Every batch path (scalar, AVX2, AVX-512, where the processor runs it)
// against the single call: plane s of a batch must be, bit for bit, what
// getBestFitPlane writes for set s gathered into an array of its own.
// Mixed set sizes, index lists with repeats and runs, weights of every sign
// and size, trouble in one set, strides and alignment, and sets whose points
// end right before an unmapped page.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lanes/batch_lanes.h"
#include "lanes/batch_input.h"
#include "bits.h"
#include "guarded_pages.h"
#include "planefit.h"
#include "splitmix64.h"
#include "vector_file.h"

namespace {

using planefit::BatchInput;
using planefit::BatchPath;
using planefit_test::SplitMix64;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

enum class Weights { None, Positive, Mixed, Extreme };

struct Layout {
    const char *name;
    std::uint32_t vstride;  // bytes between points
    std::uint32_t shift;    // bytes from an aligned start: points and weights misaligned
    bool indexed;           // index lists (with repeats) or consecutive runs
    Weights weights;
    std::uint32_t wstride;
};

// clang-format off
const Layout kLayouts[] = {
    {"runs, packed",                     24, 0, false, Weights::None,     0},
    {"runs, padded, weighted",           32, 0, false, Weights::Positive, 16},
    {"runs, unaligned, mixed weights",   28, 3, false, Weights::Mixed,    12},
    {"lists, packed",                    24, 0, true,  Weights::None,     0},
    {"lists, padded, mixed weights",     32, 0, true,  Weights::Mixed,    8},
    {"lists, unaligned, extreme weights", 36, 5, true, Weights::Extreme,  20},
    {"runs, extreme weights",            24, 0, false, Weights::Extreme,  8},
};
// clang-format on

void storeDouble(unsigned char *p, double v) { std::memcpy(p, &v, sizeof v); }
double readDouble(const unsigned char *p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Points on tilted, gently curved patches of 64, each patch at a scale of
// its own: ordinary, far from the origin, far below and far above 1, so
// that some sets leave the trusted band and take the full-range refit.
void writeCloud(SplitMix64 &rng, std::uint32_t count, unsigned char *points, std::uint32_t vstride)
{
    const double scales[] = {1.0, 1.0, 0x1p-300, 0x1p+500, 1.0};
    double cx = 0, cy = 0, cz = 0, tx = 0, ty = 0, scale = 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i % 64 == 0) {
            scale = scales[rng.below(5)];
            const double far = rng.below(4) == 0 ? 1e6 : 10.0;
            cx = far * rng.symmetric(), cy = far * rng.symmetric(), cz = far * rng.symmetric();
            tx = rng.symmetric(), ty = rng.symmetric();
        }
        const double u = rng.symmetric(), v = rng.symmetric();
        unsigned char *p = points + static_cast<std::size_t>(i) * vstride;
        storeDouble(p, scale * (cx + u));
        storeDouble(p + 8, scale * (cy + v));
        storeDouble(p + 16, scale * (cz + tx * u + ty * v + 0.1 * u * v + 1e-3 * rng.symmetric()));
    }
}

double weightOf(SplitMix64 &rng, Weights kind)
{
    switch (kind) {
    case Weights::None:
        return 1.0;
    case Weights::Positive:
        return 0.25 + rng.unit();
    case Weights::Mixed: {
        const std::uint32_t k = rng.below(10);
        if (k == 0) return 0.0;
        if (k == 1) return -0.0;
        if (k <= 3) return -0.5 * rng.unit();
        return 1.0 + rng.unit();
    }
    case Weights::Extreme: {
        const std::uint32_t k = rng.below(8);
        if (k == 0) return 0x1p+600 * (1.0 + rng.unit());
        if (k == 1) return 0x1p-600 * (1.0 + rng.unit());
        if (k == 2) return -0x1p+600 * rng.unit();
        if (k == 3) return 0.0;
        return 1.0 + rng.unit();
    }
    }
    return 1.0;
}

// Set sizes from 0 to 200, some runs of equal sizes (the common batch of
// k nearest neighbours) and some wildly mixed.
std::vector<std::uint32_t> setSizes(SplitMix64 &rng, std::uint32_t sets)
{
    std::vector<std::uint32_t> n(sets);
    for (std::uint32_t s = 0; s < sets;) {
        const std::uint32_t run = 1 + rng.below(40);
        const bool same = rng.below(2) == 0;
        const std::uint32_t k = rng.below(201);
        for (std::uint32_t j = 0; j < run && s < sets; ++j, ++s) n[s] = same ? k : rng.below(201);
    }
    return n;
}

// One batch and the memory it reads.  Points and weights live in byte
// buffers of their own, possibly shifted off alignment.
struct Batch {
    std::uint32_t pointCount = 0;
    std::vector<unsigned char> pointBytes, weightBytes;
    const unsigned char *points = nullptr, *weights = nullptr;
    std::uint32_t vstride = 24, wstride = 8;
    std::vector<std::uint32_t> firsts, indices;

    BatchInput input(double *planes, std::uint32_t pstride) const
    {
        return {static_cast<std::uint32_t>(firsts.size() - 1),
                firsts.data(),
                indices.empty() ? nullptr : indices.data(),
                reinterpret_cast<const double *>(points),
                vstride,
                reinterpret_cast<const double *>(weights),
                wstride,
                planes,
                pstride};
    }
};

// Set sizes fixed; index lists draw random points (repeats included) and
// runs of neighbouring points, runs tile the cloud in order.
Batch makeBatch(const Layout &layout, std::uint64_t seed, std::uint32_t sets)
{
    SplitMix64 rng(seed);
    Batch b;
    const std::vector<std::uint32_t> n = setSizes(rng, sets);
    std::uint32_t total = 0;
    for (std::uint32_t k : n) total += k;
    b.pointCount = layout.indexed ? 4096 : total;
    b.vstride = layout.vstride;
    b.wstride = layout.wstride;
    b.pointBytes.assign(std::size_t(b.pointCount) * layout.vstride + 64, 0xA5);
    b.points = b.pointBytes.data() + layout.shift;
    writeCloud(rng, b.pointCount, const_cast<unsigned char *>(b.points), layout.vstride);
    if (layout.weights != Weights::None) {
        b.weightBytes.assign(std::size_t(b.pointCount) * layout.wstride + 64, 0x5A);
        b.weights = b.weightBytes.data() + layout.shift;
        for (std::uint32_t i = 0; i < b.pointCount; ++i)
            storeDouble(const_cast<unsigned char *>(b.weights) + std::size_t(i) * layout.wstride,
                        weightOf(rng, layout.weights));
    }
    b.firsts.push_back(0);
    for (std::uint32_t s = 0; s < sets; ++s) {
        if (layout.indexed) {
            const std::uint32_t base = rng.below(b.pointCount);
            for (std::uint32_t j = 0; j < n[s]; ++j) {
                const bool local = rng.below(4) != 0;
                b.indices.push_back(local ? (base + rng.below(48)) % b.pointCount : rng.below(b.pointCount));
            }
        }
        b.firsts.push_back(b.firsts.back() + n[s]);
    }
    return b;
}

// What getBestFitPlane writes for set s gathered into packed arrays.
void singleCallPlane(const Batch &b, std::uint32_t s, double plane[4])
{
    const std::uint32_t first = b.firsts[s], n = b.firsts[s + 1] - first;
    std::vector<double> xyz(3 * std::size_t(n) + 3), w(std::size_t(n) + 1);
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t i = b.indices.empty() ? first + j : b.indices[first + j];
        const unsigned char *p = b.points + std::size_t(i) * b.vstride;
        for (int k = 0; k < 3; ++k) xyz[3 * j + k] = readDouble(p + 8 * k);
        if (b.weights) w[j] = readDouble(b.weights + std::size_t(i) * b.wstride);
    }
    (void)getBestFitPlane(n, xyz.data(), 24, b.weights ? w.data() : nullptr, 8, plane);
}

std::vector<BatchPath> usablePaths()
{
    std::vector<BatchPath> out;
    const planefit::BatchPaths t = planefit::batchPaths();
    for (std::size_t i = 0; i < t.count; ++i)
        if (t.path[i].usable) out.push_back(t.path[i]);
    return out;
}

// Runs the path over the sets in pieces [0, split) and [split, end), planes
// at a byte stride of 36 (most of them misaligned), and compares every
// plane with the single call's; the bytes around the planes stay untouched.
::testing::AssertionResult matchesSingleCalls(const BatchPath &path, const Batch &b, std::uint32_t split)
{
    const std::uint32_t sets = static_cast<std::uint32_t>(b.firsts.size() - 1);
    constexpr std::uint32_t pstride = 36;
    std::vector<unsigned char> out(std::size_t(sets) * pstride + 8, 0xC3);
    double *planes = reinterpret_cast<double *>(out.data() + 4);
    const BatchInput in = b.input(planes, pstride);
    path.fit(in, 0, split);
    path.fit(in, split, sets);
    for (std::uint32_t s = 0; s < sets; ++s) {
        double want[4], got[4];
        singleCallPlane(b, s, want);
        std::memcpy(got, out.data() + 4 + std::size_t(s) * pstride, sizeof got);
        const ::testing::AssertionResult same = planefit_test::SamePlane("single call", path.name, want, got);
        if (!same)
            return ::testing::AssertionFailure() << path.name << ", set " << s << " of " << sets << " ("
                                                 << b.firsts[s + 1] - b.firsts[s] << " points): " << same.message();
    }
    // The 4 bytes before plane 0 and the 4 after each plane.
    for (std::uint32_t s = 0; s <= sets; ++s) {
        const unsigned char *gap = out.data() + std::size_t(s) * pstride;
        for (int k = 0; k < 4; ++k)
            if (gap[k] != 0xC3) return ::testing::AssertionFailure() << path.name << " wrote between planes";
    }
    return ::testing::AssertionSuccess();
}

TEST(BatchPaths, EveryPathMatchesTheSingleCallOnEveryLayout)
{
    const std::vector<BatchPath> paths = usablePaths();
    ASSERT_EQ(std::string(paths.front().name), "scalar");
    std::uint64_t seed = 0xba7c4;
    for (const Layout &layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        for (std::uint32_t sets : {1u, 7u, 23u, 300u, 2000u}) {
            const Batch b = makeBatch(layout, ++seed, sets);
            for (const BatchPath &path : paths) EXPECT_TRUE(matchesSingleCalls(path, b, sets / 3));
        }
    }
}

// A NaN or an infinity among one set's points or weights gives that set
// NaNs and changes no bit of the sets beside it in the same lanes' block.
TEST(BatchPaths, TroubleStaysInItsSet)
{
    const double bad[] = {NaN, inf, -inf};
    for (const Layout &layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        for (int k = 0; k < 3; ++k) {
            Batch b = makeBatch(layout, 77 + k, 40);
            // A point well inside the batch: in a run, or listed by some set.
            const std::uint32_t victim = layout.indexed ? b.indices[b.indices.size() / 2] : b.firsts[20] + 1;
            const bool inWeight = b.weights && k == 1;
            unsigned char *p = inWeight ? const_cast<unsigned char *>(b.weights) + std::size_t(victim) * b.wstride
                                        : const_cast<unsigned char *>(b.points) + std::size_t(victim) * b.vstride + 8;
            storeDouble(p, bad[k]);
            for (const BatchPath &path : usablePaths()) EXPECT_TRUE(matchesSingleCalls(path, b, 0));
        }
    }
}

// Zero points, a single point, a zero total weight, all points equal, stride
// 0 (every point the same): each gives what the single call gives.
TEST(BatchPaths, DegenerateSetsAmongOrdinaryOnes)
{
    for (const Layout &layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        Batch b = makeBatch(layout, 5, 48);
        // Sets 3, 11, 30 emptied, 4 one point: the firsts only move.
        std::vector<std::uint32_t> size(48);
        for (std::uint32_t s = 0; s < 48; ++s) size[s] = b.firsts[s + 1] - b.firsts[s];
        for (std::uint32_t s : {3u, 11u, 30u}) size[s] = 0;
        size[4] = size[4] ? 1 : 0;
        if (layout.indexed) {
            std::vector<std::uint32_t> kept;
            for (std::uint32_t s = 0; s < 48; ++s)
                for (std::uint32_t j = 0; j < size[s]; ++j) kept.push_back(b.indices[b.firsts[s] + j]);
            b.indices = kept;
        }
        for (std::uint32_t s = 0; s < 48; ++s) b.firsts[s + 1] = b.firsts[s] + size[s];
        if (b.weights && !layout.indexed) {
            // Set 9's weights all zero.
            for (std::uint32_t i = b.firsts[9]; i < b.firsts[10]; ++i)
                storeDouble(const_cast<unsigned char *>(b.weights) + std::size_t(i) * b.wstride, 0.0);
        }
        for (const BatchPath &path : usablePaths()) EXPECT_TRUE(matchesSingleCalls(path, b, 17));
        b.vstride = 0;
        for (const BatchPath &path : usablePaths()) EXPECT_TRUE(matchesSingleCalls(path, b, 17));
    }
}

// The last point (and weight) of the cloud ends on the last readable byte
// before an unmapped page, and the first starts on the first readable byte
// after one; every set reads one of them last.  A read past a point's 24
// bytes or a weight's 8 faults.
TEST(BatchPaths, PointsEndingBeforeAnUnmappedPage)
{
    for (const Layout &layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        for (bool atEnd : {true, false}) {
            Batch b = makeBatch(layout, 901, 60);
            const std::size_t pointSpan = planefit_safety::spanOf(b.pointCount, b.vstride, 24);
            planefit_safety::GuardedPages pointPages(pointSpan);
            unsigned char *points = pointPages.place(pointSpan, atEnd);
            std::memcpy(points, b.points, pointSpan);
            b.points = points;
            const std::size_t weightSpan = planefit_safety::spanOf(b.pointCount, b.wstride, 8);
            planefit_safety::GuardedPages weightPages(weightSpan ? weightSpan : 1);
            if (b.weights) {
                unsigned char *weights = weightPages.place(weightSpan, atEnd);
                std::memcpy(weights, b.weights, weightSpan);
                b.weights = weights;
            }
            const std::uint32_t edge = atEnd ? b.pointCount - 1 : 0;
            if (layout.indexed) {
                for (std::uint32_t s = 0; s < 60; ++s)
                    if (b.firsts[s + 1] > b.firsts[s]) b.indices[b.firsts[s + 1] - 1] = edge;
            } else {
                // Runs tile the cloud: the first starts at point 0, the last ends at the last point.
                ASSERT_EQ(b.firsts.back(), b.pointCount);
            }
            pointPages.readOnly();
            if (b.weights) weightPages.readOnly();
            for (const BatchPath &path : usablePaths()) EXPECT_TRUE(matchesSingleCalls(path, b, 31));
        }
    }
}

// The known answers of the single call, regrouped: every case a set of one
// batch (the weighted cases in one, the others in another), in a shuffled
// order, cut into batches of random sizes, once as consecutive runs and once
// through index lists into a shuffled copy of the points.  Every plane must
// have the bits the file holds.
TEST(BatchPaths, KnownAnswersRegrouped)
{
    std::vector<planefit_vectors::Case> cases;
    planefit_vectors::Reader reader(PLANEFIT_VECTORS_FILE);
    for (planefit_vectors::Case c; reader.next(c);) cases.push_back(c);
    ASSERT_TRUE(reader.error().empty()) << reader.error();
    ASSERT_GT(cases.size(), 50u);

    SplitMix64 rng(0x4b4e);
    for (bool weighted : {false, true}) {
        std::vector<const planefit_vectors::Case *> group;
        for (const planefit_vectors::Case &c : cases)
            if (c.weighted == weighted) group.push_back(&c);
        for (std::size_t k = group.size(); k > 1; --k) std::swap(group[k - 1], group[rng.below(k)]);

        // The runs: the cases' points one after another.
        std::vector<double> xyz, w;
        std::vector<std::uint32_t> firsts = {0};
        for (const planefit_vectors::Case *c : group) {
            for (std::size_t i = 0; i < c->points.size(); ++i) {
                xyz.insert(xyz.end(), {c->points[i].x, c->points[i].y, c->points[i].z});
                if (weighted) w.push_back(c->weights[i]);
            }
            firsts.push_back(static_cast<std::uint32_t>(xyz.size() / 3));
        }
        // The lists: the same points at shuffled places.
        const std::uint32_t total = firsts.back();
        std::vector<std::uint32_t> place(total);
        for (std::uint32_t i = 0; i < total; ++i) place[i] = i;
        for (std::uint32_t k = total; k > 1; --k) std::swap(place[k - 1], place[rng.below(k)]);
        std::vector<double> shuffledXyz(xyz.size()), shuffledW(w.size());
        for (std::uint32_t i = 0; i < total; ++i) {
            for (int d = 0; d < 3; ++d) shuffledXyz[3 * place[i] + d] = xyz[3 * i + d];
            if (weighted) shuffledW[place[i]] = w[i];
        }

        for (const BatchPath &path : usablePaths()) {
            for (bool lists : {false, true}) {
                SCOPED_TRACE(std::string(path.name) + (weighted ? ", weighted" : "") + (lists ? ", lists" : ", runs"));
                std::vector<double> planes(4 * group.size(), 0.0);
                const double *points = lists ? shuffledXyz.data() : xyz.data();
                const double *weights = weighted ? (lists ? shuffledW.data() : w.data()) : nullptr;
                const BatchInput in = {static_cast<std::uint32_t>(group.size()),
                                       firsts.data(),
                                       lists ? place.data() : nullptr,
                                       points,
                                       24,
                                       weights,
                                       8,
                                       planes.data(),
                                       32};
                for (std::uint32_t s0 = 0; s0 < group.size();) {
                    const std::uint32_t s1 =
                        std::min<std::uint32_t>(static_cast<std::uint32_t>(group.size()), s0 + 1 + rng.below(40));
                    path.fit(in, s0, s1);
                    s0 = s1;
                }
                for (std::size_t s = 0; s < group.size(); ++s)
                    EXPECT_SAME_PLANE(group[s]->plane, &planes[4 * s]) << group[s]->name;
            }
        }
    }
}

}  // namespace
