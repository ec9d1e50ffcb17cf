// The inputs read through read-only pages that end (or start) at an
// inaccessible page: the entry must read exactly the bytes described by
// vcount, the strides and the element widths (24 bytes per point, 8 per
// weight), never write them, and give the bits it gives for the same values
// in ordinary heap memory.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "guarded_pages.h"
#include "loaded_library.h"
#include "splitmix64.h"

namespace {

using planefit_safety::GuardedPages;
using planefit_safety::spanOf;

using planefit_test::SplitMix64;

// A value in [-100, 100) with a full 53-bit mantissa.
double coordinate(SplitMix64 &rng) { return (rng.unit() - 0.5) * 200.0; }

struct Shape {
    const char *name;
    std::uint32_t vcount;
    std::uint32_t vstride;
    bool weighted;
    std::uint32_t wstride;
};

void PrintTo(const Shape &s, std::ostream *os) { *os << s.name; }

// Packed, padded, reused, byte-sharing and unaligned layouts; strides past a
// page so that consecutive elements sit on different pages.
const Shape kShapes[] = {
    {"Packed", 17, 24, false, 0},         {"PackedWeighted", 17, 24, true, 8},
    {"Padded", 9, 40, true, 16},          {"PointStrideZero", 5, 0, true, 8},
    {"WeightStrideZero", 6, 24, true, 0}, {"PointsShareBytes", 12, 8, true, 8},
    {"OddStrides", 11, 27, true, 13},     {"StridesPastAPage", 4, 4099, true, 4103},
    {"OnePoint", 1, 24, true, 8},         {"LargestStridesOnePoint", 1, 0xFFFFFFFFu, true, 0xFFFFFFFFu},
};

// One array as a caller fills it: element i's doubles written at i*stride
// in index order, over bytes that already hold other finite doubles, so
// that a read of a byte between elements still sees a plausible value and
// shows only in the bits.  Weights are kept positive so that the layouts
// with whole-double strides give a finite plane.
std::vector<unsigned char> arrayBytes(std::uint32_t n, std::uint32_t stride, std::size_t width, std::uint64_t seed,
                                      bool positive)
{
    const std::size_t step = stride == 0xFFFFFFFFu ? 0 : stride;  // only element 0 exists then
    const std::size_t bytes = spanOf(n, step, width);
    std::vector<unsigned char> out((bytes + 7) / 8 * 8);
    SplitMix64 rng(seed);
    auto value = [&] {
        const double v = coordinate(rng);
        return positive ? (v < 0 ? 0.5 - v : 0.5 + v) : v;
    };
    for (std::size_t at = 0; at < out.size(); at += 8) {
        const double v = value();
        std::memcpy(&out[at], &v, 8);
    }
    for (std::size_t i = 0; i < n && (i == 0 || step != 0); ++i)
        for (std::size_t k = 0; k < width; k += 8) {
            const double v = value();
            std::memcpy(&out[i * step + k], &v, 8);
        }
    out.resize(bytes);
    return out;
}

struct Arrays {
    std::vector<unsigned char> points;
    std::vector<unsigned char> weights;
};

Arrays arraysFor(const Shape &s, std::uint64_t seed)
{
    Arrays a;
    a.points = arrayBytes(s.vcount, s.vstride, 24, seed, false);
    if (s.weighted) a.weights = arrayBytes(s.vcount, s.wstride, 8, seed ^ 0x5555, true);
    return a;
}

std::array<double, 4> fitAt(const Shape &s, const unsigned char *points, const unsigned char *weights)
{
    std::array<double, 4> plane;
    EXPECT_FALSE(planefit_test::loadedFit()(s.vcount, reinterpret_cast<const double *>(points), s.vstride,
                                            reinterpret_cast<const double *>(weights), s.wstride, plane.data()));
    return plane;
}

class GuardedShape : public ::testing::TestWithParam<Shape> {};

TEST_P(GuardedShape, ReadOnlyPagesAtEitherEndGiveTheHeapBits)
{
    const Shape &s = GetParam();
    const Arrays a = arraysFor(s, 0x1234 + s.vcount * 31 + s.vstride);

    // Heap copies, 8-byte aligned like a caller's arrays.
    std::vector<double> heapP(a.points.size() / 8 + 1), heapW(a.weights.size() / 8 + 1);
    std::memcpy(heapP.data(), a.points.data(), a.points.size());
    if (s.weighted) std::memcpy(heapW.data(), a.weights.data(), a.weights.size());
    const auto *hp = reinterpret_cast<const unsigned char *>(heapP.data());
    const auto *hw = s.weighted ? reinterpret_cast<const unsigned char *>(heapW.data()) : nullptr;
    const std::array<double, 4> expected = fitAt(s, hp, hw);
    for (double v : expected) ASSERT_TRUE(std::isfinite(v)) << "the fixture should give a finite plane";

    GuardedPages pp(a.points.size()), wp(a.weights.size() + 1);
    for (bool atEnd : {true, false}) {
        SCOPED_TRACE(atEnd ? "arrays end at a guard page" : "arrays start after a guard page");
        pp.writable();
        wp.writable();
        unsigned char *gp = pp.place(a.points.size(), atEnd);
        unsigned char *gw = wp.place(a.weights.size(), atEnd);
        std::memcpy(gp, a.points.data(), a.points.size());
        if (s.weighted) std::memcpy(gw, a.weights.data(), a.weights.size());
        pp.readOnly();
        wp.readOnly();
        const std::array<double, 4> got = fitAt(s, gp, s.weighted ? gw : nullptr);
        EXPECT_SAME_PLANE(expected, got);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GuardedShape, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape> &info) { return std::string(info.param.name); });

// vcount 0 reads nothing: pointers straight at inaccessible pages are fine.
TEST(GuardedMemory, NoPointsReadsNothing)
{
    GuardedPages pages(1);
    const auto *guard = reinterpret_cast<const double *>(pages.end());
    double plane[4];
    EXPECT_FALSE(planefit_test::loadedFit()(0, guard, 24, guard, 8, plane));
    for (double v : plane) EXPECT_SAME_BITS(planefit_test::kNaN, v);
}

}  // namespace
