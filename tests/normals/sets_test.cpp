// Every output of getPointNormals against the brute-force reference: the
// neighbour sets and counts exactly, the planes bit for bit those of
// getBestFitPlanes on the same sets (the NaN plane where the header says),
// the curvature and the orientation by the header's formulas, on clouds
// made to stress the selection rule.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "reference.h"

namespace {

using namespace planefit_normals_test;
using planefit_test::bitsOf;
using planefit_test::describe;

::testing::AssertionResult sameResult(const Result &expected, const Result &actual, std::uint32_t k)
{
    for (std::size_t j = 0; j < expected.counts.size(); ++j) {
        if (expected.counts[j] != actual.counts[j])
            return ::testing::AssertionFailure()
                   << "query " << j << ": " << actual.counts[j] << " neighbours, expected " << expected.counts[j];
        for (std::size_t m = 0; m < k; ++m)
            if (expected.neighbours[j * k + m] != actual.neighbours[j * k + m])
                return ::testing::AssertionFailure()
                       << "query " << j << ", neighbour " << m << ": " << actual.neighbours[j * k + m] << ", expected "
                       << expected.neighbours[j * k + m];
        for (std::size_t e = 0; e < 4; ++e)
            if (bitsOf(expected.planes[4 * j + e]) != bitsOf(actual.planes[4 * j + e]))
                return ::testing::AssertionFailure()
                       << "query " << j << ", plane[" << e << "]: " << describe(actual.planes[4 * j + e])
                       << ", expected " << describe(expected.planes[4 * j + e]);
        if (bitsOf(expected.curvatures[j]) != bitsOf(actual.curvatures[j]))
            return ::testing::AssertionFailure() << "query " << j << ", curvature " << describe(actual.curvatures[j])
                                                 << ", expected " << describe(expected.curvatures[j]);
    }
    return ::testing::AssertionSuccess();
}

std::string describeRequest(const Request &r)
{
    std::string s = "k " + std::to_string(r.k) + ", radius " + describe(r.radius);
    if (r.oriented) s += ", viewpoint";
    if (!r.allPoints) s += ", " + std::to_string(r.queries.size()) + " listed queries";
    return s;
}

void expectReference(const Cloud &cloud, const Request &r, std::uint32_t threads = 1)
{
    Result actual;
    ASSERT_EQ(PLANEFIT_NORMALS_OK, compute(cloud, r, threads, actual)) << describeRequest(r);
    EXPECT_TRUE(sameResult(reference(cloud, r), actual, listLength(r))) << describeRequest(r);
}

struct CloudCase {
    const char *name;
    std::function<Cloud()> make;
    std::vector<Request> requests;
};

// sqrt(2) rounded: its square rounds to 2 + 2^-51, so the radius test keeps
// the grid's diagonal neighbours at d2 == 2 exactly.
const double kRootTwo = 1.4142135623730951;

std::vector<CloudCase> cloudCases()
{
    return {
        {"random points, a fifth exact duplicates",
         [] { return randomWithDuplicates(3000, 0x64757073u); },
         {knn(1), knn(2), knn(3), knn(10), knn(20), knn(57), knn(20, 0.05), within(0.04)}},
        {"integer grid, shuffled (ties at every boundary)",
         [] { return shuffledGrid(14, 11, 6, 1.0, 0.0, 0x67726964u); },
         {knn(6), knn(7), knn(19), knn(27), knn(33), within(1.0), within(kRootTwo), knn(9, kRootTwo), within(0.0)}},
        {"grid of spacing 0.1, 10^6 from the origin",
         [] { return shuffledGrid(12, 12, 4, 0.1, 1e6, 0x66617220u); },
         {knn(8), knn(20), within(0.15), knn(20, 0.25)}},
        {"noisy surface 10^6 from the origin",
         [] { return noisySurface(4000, 1e6, 0x73757266u); },
         {knn(20), knn(35, 0.6)}},
        {"NaN and infinite coordinates among the points",
         [] {
             Cloud c = randomWithDuplicates(1200, 0x6e616e73u);
             const double bad[] = {NAN, INFINITY, -INFINITY, -NAN};
             for (std::uint32_t i = 3; i < c.size(); i += 37) c.xyz[3 * std::size_t(i) + i % 3] = bad[i % 4];
             return c;
         },
         {knn(1), knn(4), knn(20), within(0.1), knn(15, 0.08)}},
        {"coordinates near 1e300: distances overflow, ties at infinity",
         [] {
             planefit_test::SplitMix64 rng(0x68756765u);
             Cloud c;
             for (int i = 0; i < 400; ++i)
                 c.add(1e300 * rng.symmetric(), 1e300 * rng.symmetric(), i % 7 == 0 ? 0.0 : 1e299 * rng.symmetric());
             return c;
         },
         {knn(5), knn(150), knn(0xFFFFFFFFu), within(1e154), knn(30, INFINITY)}},
        {"coordinates near 1e-170: distances underflow, ties at zero",
         [] {
             planefit_test::SplitMix64 rng(0x74696e79u);
             Cloud c;
             for (int i = 0; i < 400; ++i) c.add(1e-170 * rng.symmetric(), 1e-170 * rng.symmetric(), 1e-171 * i);
             return c;
         },
         {knn(4), knn(20), within(0.0), within(1e-200)}},
        {"fewer finite points than k, and a cluster of equal points",
         [] {
             Cloud c;
             for (int i = 0; i < 6; ++i) c.add(1.5, -2.0, 0.25);
             c.add(NAN, 0, 0);
             for (int i = 0; i < 5; ++i) c.add(i, i * i, 1.0);
             c.add(0, INFINITY, 0);
             return c;
         },
         {knn(1), knn(2), knn(3), knn(6), knn(7), knn(12), knn(1000), within(0.5), within(100.0)}},
    };
}

// Every point queried, k nearest, within a radius, and both.
TEST(NormalsSets, EveryQueryAgainstBruteForce)
{
    for (const CloudCase &cc : cloudCases()) {
        SCOPED_TRACE(cc.name);
        const Cloud cloud = cc.make();
        for (const Request &r : cc.requests) expectReference(cloud, r);
    }
}

// Listed queries (repeats, NaN points, the first and last point) in any
// order, and a viewpoint: inside the cloud, far away, and on a point.
TEST(NormalsSets, ListedQueriesAndViewpoints)
{
    for (const CloudCase &cc : cloudCases()) {
        SCOPED_TRACE(cc.name);
        const Cloud cloud = cc.make();
        planefit_test::SplitMix64 rng(0x71756572u);
        std::vector<std::uint32_t> queries = {cloud.size() - 1, 0, 0};
        for (int j = 0; j < 300; ++j) queries.push_back(rng.below(cloud.size()));
        const std::array<double, 3> viewpoints[] = {
            {{0.0, 0.0, 0.0}}, {{cloud.point(1)[0], cloud.point(1)[1], cloud.point(1)[2]}}, {{-3e5, 7e5, 1e6}}};
        for (Request r : {cc.requests.front(), cc.requests.back()}) {
            r.allPoints = false;
            r.queries = queries;
            expectReference(cloud, r);
            r.oriented = true;
            for (const auto &v : viewpoints) {
                if (!finitePoint(v.data())) continue;
                r.viewpoint = v;
                expectReference(cloud, r);
            }
        }
    }
}

// A cloud large enough for a deep tree and many blocks and chunks, on
// several threads: still exactly the brute-force sets.
TEST(NormalsSets, DeepTreeOnThreads)
{
    const Cloud surface = noisySurface(30000, 0.0, 0x64656570u);
    Request r = knn(20);
    r.allPoints = false;
    planefit_test::SplitMix64 rng(0x64656571u);
    for (int j = 0; j < 3000; ++j) r.queries.push_back(rng.below(surface.size()));
    expectReference(surface, r, 4);
    Request ball = within(0.2);
    ball.allPoints = false;
    ball.queries = r.queries;
    expectReference(surface, ball, 3);
}

// Cells of 2^14 points and more are split in chunks (sample, partitions,
// swaps): on clouds whose cells tie on the split axis by the thousand, or
// whose sample misleads (the points the sample reads lie far out on the
// widest side, so the median is not between the sample's brackets), every
// point must still be in the tree once, on one thread and on five.
TEST(NormalsSets, LargeCellsSplitInChunks)
{
    const std::uint32_t n = 40000;
    Cloud misleading = noisySurface(n, 0.0, 0x73616d70u);
    for (std::uint64_t j = 0; j < 2048; ++j) misleading.xyz[3 * ((2 * j + 1) * n / 4096)] = 25.0 + 1e-3 * double(j);
    const Cloud clouds[] = {shuffledGrid(48, 48, 16, 1.0, 0.0, 0x74696573u), misleading};
    for (const Cloud &cloud : clouds) {
        Request r = knn(20);
        r.allPoints = false;
        planefit_test::SplitMix64 rng(0x6368756eu);
        for (int j = 0; j < 1500; ++j) r.queries.push_back(rng.below(cloud.size()));
        Request ball = within(1.5);
        ball.allPoints = false;
        ball.queries = r.queries;
        for (std::uint32_t threads : {1u, 5u}) {
            expectReference(cloud, r, threads);
            expectReference(cloud, ball, threads);
        }
    }
}

// Each normal points to the viewpoint's side: n . (v - q) >= 0 as the header
// computes it, for a viewpoint away from the surface.
TEST(NormalsSets, OrientedNormalsFaceTheViewpoint)
{
    const Cloud cloud = noisySurface(5000, 0.0, 0x76696577u);
    Request r = knn(15);
    r.oriented = true;
    r.viewpoint = {{3.0, -4.0, 50.0}};
    Result out;
    ASSERT_EQ(PLANEFIT_NORMALS_OK, compute(cloud, r, 2, out));
    for (std::uint32_t j = 0; j < cloud.size(); ++j) {
        const double *n = &out.planes[4 * std::size_t(j)], *q = cloud.point(j);
        EXPECT_GT(n[0] * (3.0 - q[0]) + n[1] * (-4.0 - q[1]) + n[2] * (50.0 - q[2]), 0.0) << "query " << j;
    }
}

}  // namespace
