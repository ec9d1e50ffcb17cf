// The arguments callers get wrong, through the loaded library, each with the
// output it is promised: four NaNs when a value read is not finite or the
// total weight is zero, the exact bits otherwise.  The entry rejects nothing,
// so a wrong input must not crash it, make it read more than it was told, or
// change the output in any way other than the one written down.
//
// All arrays live in one byte buffer whose unused bytes are 0xFF, which is a
// NaN in every double: a read of any byte the layout does not describe would
// turn the plane into NaNs and fail the cases that expect finite bits.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "known_planes.h"
#include "loaded_library.h"

namespace {

using Plane = std::array<double, 4>;
using Point = std::array<double, 3>;

const double kNaN = planefit_test::kNaN;  // the one NaN the library writes
const double kInf = std::numeric_limits<double>::infinity();
const Plane kNaNPlane = {kNaN, kNaN, kNaN, kNaN};

Plane planeOf(const double (&p)[4]) { return {p[0], p[1], p[2], p[3]}; }

// The first example's four points, a plane slightly tilted from z = 0.
const std::vector<Point> kFour = {{kFirstExamplePoints[0], kFirstExamplePoints[1], kFirstExamplePoints[2]},
                                  {kFirstExamplePoints[3], kFirstExamplePoints[4], kFirstExamplePoints[5]},
                                  {kFirstExamplePoints[6], kFirstExamplePoints[7], kFirstExamplePoints[8]},
                                  {kFirstExamplePoints[9], kFirstExamplePoints[10], kFirstExamplePoints[11]}};
const Plane kFourPlane = planeOf(kFirstExamplePlane);
const Plane kNegativeTotal = planeOf(kNegativeTotalPlane);
const std::vector<double> kWeightsMinusOne(std::begin(kNegativeTotalWeights), std::end(kNegativeTotalWeights));

struct Layout {
    std::vector<Point> points;
    std::vector<double> weights;  // empty: weights == NULL
    std::uint32_t vcount = 0;
    std::uint32_t vstride = 24;
    std::uint32_t wstride = 8;
    std::size_t pointAt = 0;    // byte offsets into the shared buffer
    std::size_t weightAt = 0;   // 0: right after the points
    long planeAt = -1;          // byte offset of plane in the buffer, -1 separate
    bool nullPointers = false;  // pass NULL for points and weights
};

struct BadInputCase {
    std::string name;
    Layout in;
    Plane expected;
};

std::ostream &operator<<(std::ostream &os, const BadInputCase &c) { return os << c.name; }

Layout packed(std::vector<Point> points, std::vector<double> weights = {})
{
    Layout l;
    l.vcount = static_cast<std::uint32_t>(points.size());
    l.points = std::move(points);
    l.weights = std::move(weights);
    return l;
}

std::size_t span(std::size_t n, std::size_t stride, std::size_t width) { return n == 0 ? 0 : (n - 1) * stride + width; }

// Writes the layout into the buffer, calls the entry, returns the plane.
Plane run(const Layout &l, bool &result)
{
    // Elements beyond the given values repeat the last one (stride 0 reuses
    // element 0 anyway, so only the written ones are ever read).
    const std::size_t np = l.points.empty() ? 0 : (l.vstride == 0 ? 1 : l.vcount);
    const std::size_t nw = l.weights.empty() ? 0 : (l.wstride == 0 ? 1 : l.vcount);
    const std::size_t pointEnd = l.pointAt + span(np, l.vstride, 24);
    const std::size_t weightAt = l.weightAt ? l.weightAt : (pointEnd + 7) / 8 * 8;
    std::size_t bytes = std::max(pointEnd, weightAt + span(nw, l.wstride, 8));
    if (l.planeAt >= 0) bytes = std::max(bytes, static_cast<std::size_t>(l.planeAt) + 32);

    std::vector<double> storage(bytes / 8 + 2);
    unsigned char *buf = reinterpret_cast<unsigned char *>(storage.data());
    std::memset(buf, 0xFF, storage.size() * 8);
    for (std::size_t i = 0; i < np; ++i)
        std::memcpy(buf + l.pointAt + i * l.vstride, l.points[std::min(i, l.points.size() - 1)].data(), 24);
    for (std::size_t i = 0; i < nw; ++i)
        std::memcpy(buf + weightAt + i * l.wstride, &l.weights[std::min(i, l.weights.size() - 1)], 8);

    const double *points = l.nullPointers ? nullptr : reinterpret_cast<const double *>(buf + l.pointAt);
    const double *weights =
        (l.nullPointers || l.weights.empty()) ? nullptr : reinterpret_cast<const double *>(buf + weightAt);

    Plane separate;
    double *plane = l.planeAt >= 0 ? reinterpret_cast<double *>(buf + l.planeAt) : separate.data();
    result = planefit_test::loadedFit()(l.vcount, points, l.vstride, weights, l.wstride, plane);
    Plane out;
    std::memcpy(out.data(), plane, sizeof out);
    return out;
}

std::vector<BadInputCase> badInputCases()
{
    std::vector<BadInputCase> cases;

    {
        Layout l;
        l.nullPointers = true;
        cases.push_back({"NoPointsNullPointers", l, kNaNPlane});
        l.weights = {1.0};
        cases.push_back({"NoPointsNullPointersWithWeights", l, kNaNPlane});
    }

    // A non-finite value anywhere that is read poisons all four outputs.
    const struct {
        const char *name;
        double value;
    } nonFinite[] = {{"NaN", kNaN}, {"PlusInf", kInf}, {"MinusInf", -kInf}};
    const char *axis[] = {"X", "Y", "Z"};
    for (const auto &bad : nonFinite) {
        for (std::size_t point : {std::size_t(0), std::size_t(3)}) {
            for (int k = 0; k < 3; ++k) {
                Layout l = packed(kFour);
                l.points[point][k] = bad.value;
                cases.push_back(
                    {std::string(bad.name) + "In" + axis[k] + "OfPoint" + std::to_string(point), l, kNaNPlane});
            }
            Layout l = packed(kFour, {1, 1, 1, 1});
            l.weights[point] = bad.value;
            cases.push_back({std::string(bad.name) + "InWeightOfPoint" + std::to_string(point), l, kNaNPlane});
        }
    }

    // Total weight zero: r = 1/W is infinite and inf*0 is NaN.
    cases.push_back({"ZeroWeights", packed(kFour, {0, 0, 0, 0}), kNaNPlane});
    cases.push_back({"NegativeZeroWeights", packed(kFour, {-0.0, -0.0, -0.0, -0.0}), kNaNPlane});
    cases.push_back({"CancellingWeights", packed(kFour, {1, -1, 1, -1}), kNaNPlane});
    cases.push_back({"OnePointWeightZero", packed({{1, 2, 3}}, {0}), kNaNPlane});

    // A negative total negates the scatter: the normal follows the direction
    // of largest spread, here the long diagonal of the four points.
    cases.push_back({"NegativeTotal", packed(kFour, kWeightsMinusOne), kNegativeTotal});

    // Stride 0 reads element 0 for every index.
    {
        Layout l = packed({{0.1, 0.2, 0.3}});
        l.vcount = 3;
        l.vstride = 0;
        cases.push_back({"PointStrideZero", l, {1.0, 0.0, 0.0, -0.1}});
        Layout w = packed(kFour, {1.0});
        w.wstride = 0;
        cases.push_back({"WeightStrideZero", w, kFourPlane});
        Layout both = packed({{1.5, -2.25, 3}}, {1.0});
        both.vcount = 4;
        both.vstride = 0;
        both.wstride = 0;
        cases.push_back({"BothStridesZero", both, {0.0, 0.0, 1.0, -3.0}});
    }

    // Strides that are not multiples of 8, and arrays that start unaligned.
    {
        Layout l = packed(kFour, {1, 1, 1, 1});
        l.vstride = 27;
        l.wstride = 13;
        l.pointAt = 3;
        l.weightAt = 125;
        cases.push_back({"UnalignedStrides", l, kFourPlane});
        Layout odd = packed(kFour);
        odd.vstride = 25;
        odd.pointAt = 1;
        cases.push_back({"OddPointStride", odd, kFourPlane});
    }

    // A stride below 24 makes consecutive points share bytes; every point
    // here reads as (2, 2, 2), whose centroid and scatter are exact.
    {
        Layout l = packed({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}});
        l.vstride = 8;
        cases.push_back({"PointsSharingBytes", l, {0.0, 0.0, 1.0, -2.0}});
    }

    // Only element 0 is read when vcount is 1, whatever the stride.
    {
        Layout l = packed({{1, 2, 3}}, {3});
        l.vstride = 0xFFFFFFFFu;
        l.wstride = 0xFFFFFFFFu;
        cases.push_back({"OnePointLargestStrides", l, {0.0, 0.0, 1.0, -3.0}});
    }

    // Weights inside the point records: x y z w at stride 32.
    {
        Layout l = packed(kFour, {1, 1, 1, 1});
        l.vstride = 32;
        l.wstride = 32;
        l.weightAt = 24;
        cases.push_back({"WeightsInsidePointRecords", l, kFourPlane});
        l.planeAt = 16;
        cases.push_back({"PlaneOverRecords", l, kFourPlane});
    }

    // plane may overlap the inputs: every read comes before the first write.
    {
        Layout l = packed(kFour);
        l.planeAt = 0;
        cases.push_back({"PlaneOverPoints", l, kFourPlane});
        Layout w = packed(kFour, {1, 1, 1, 1});
        w.planeAt = 96;  // the weights follow the 96 bytes of points
        cases.push_back({"PlaneOverWeights", w, kFourPlane});
        Layout tail = packed(kFour, {1, 1, 1, 1});
        tail.planeAt = 104;
        cases.push_back({"PlaneOverLastWeightsAndBeyond", tail, kFourPlane});
        Layout one = packed(kFour, {1.0});
        one.wstride = 0;
        one.planeAt = 96;
        cases.push_back({"PlaneOverTheOneReusedWeight", one, kFourPlane});
        Layout neg = packed(kFour, kWeightsMinusOne);
        neg.planeAt = 8;
        cases.push_back({"PlaneOverPointsNegativeTotal", neg, kNegativeTotal});
        Layout nan = packed(kFour, {1, 1, kNaN, 1});
        nan.planeAt = 96;
        cases.push_back({"PlaneOverWeightsWithNaN", nan, kNaNPlane});
    }
    return cases;
}

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, GivesThePromisedPlane)
{
    const BadInputCase &c = GetParam();
    bool result = true;
    const Plane got = run(c.in, result);
    EXPECT_FALSE(result);
    EXPECT_SAME_PLANE(c.expected, got);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(badInputCases()),
                         [](const ::testing::TestParamInfo<BadInputCase> &info) { return info.param.name; });

}  // namespace
