// No path may read a byte the caller did not hand over: point i is the 24
// bytes at i*vstride, weight i the 8 bytes at i*wstride, and nothing else --
// not the byte after the last point, not a stride's padding.  The arrays are
// placed against PROT_NONE pages, so a single stray byte faults.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "guarded_pages.h"
#include "path_inputs.h"
#include "passes/point_sums_paths.h"

namespace {

using DoublePrecision::Vec3;
using planefit::PointSumPath;
using planefit::ScatterSums;
using planefit::WeightedSum;

using planefit_safety::GuardedPages;
using planefit_safety::spanOf;

void writePoints(unsigned char *at, std::uint32_t n, std::uint32_t stride, planefit_test::Stream &rng)
{
    for (std::uint32_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            const double v = rng.symmetric() + (k == 2 ? 10.0 : 0.0);
            std::memcpy(at + static_cast<std::size_t>(i) * stride + 8 * k, &v, 8);
        }
}

void writeWeights(unsigned char *at, std::uint32_t n, std::uint32_t stride, planefit_test::Stream &rng)
{
    for (std::uint32_t i = 0; i < n; ++i) {
        const double w = 0.25 + rng.unit();
        std::memcpy(at + static_cast<std::size_t>(i) * stride, &w, 8);
    }
}

// Internal sums: a NaN among them matches any NaN (see bits.h).
void expectScalarBits(const PointSumPath &path, std::uint32_t n, const double *p, std::uint32_t vs, const double *w,
                      std::uint32_t ws)
{
    const WeightedSum e = planefit::sumWeightedPointsScalar({n, p, vs, w, ws});
    const WeightedSum a = path.weighted({n, p, vs, w, ws});
    EXPECT_SAME_BITS_ANY_NAN(e.sx, a.sx);
    EXPECT_SAME_BITS_ANY_NAN(e.sy, a.sy);
    EXPECT_SAME_BITS_ANY_NAN(e.sz, a.sz);
    EXPECT_SAME_BITS_ANY_NAN(e.w, a.w);
    const Vec3 c(0.5, -0.25, 10.0);
    const ScatterSums es = planefit::sumScatterScalar({n, p, vs, w, ws}, c);
    const ScatterSums as = path.scatter({n, p, vs, w, ws}, c);
    EXPECT_SAME_BITS_ANY_NAN(es.xx, as.xx);
    EXPECT_SAME_BITS_ANY_NAN(es.xy, as.xy);
    EXPECT_SAME_BITS_ANY_NAN(es.xz, as.xz);
    EXPECT_SAME_BITS_ANY_NAN(es.yy, as.yy);
    EXPECT_SAME_BITS_ANY_NAN(es.yz, as.yz);
    EXPECT_SAME_BITS_ANY_NAN(es.zz, as.zz);
    // Both passes in one call read what the two read.
    double m[3][3];
    const planefit::CentredScatter both = path.centred({n, p, vs, w, ws}, m);
    const ScatterSums ec = planefit::sumScatterScalar({n, p, vs, w, ws}, both.c);
    EXPECT_SAME_BITS_ANY_NAN(1.0 / e.w, both.r);
    EXPECT_SAME_BITS_ANY_NAN(ec.xx, both.s.xx);
    EXPECT_SAME_BITS_ANY_NAN(ec.yz, both.s.yz);
    EXPECT_SAME_BITS_ANY_NAN(ec.zz * both.r, m[2][2]);
}

std::vector<PointSumPath> usablePaths() { return planefit_test::usableOf(planefit::pointSumPaths()); }

// The points end on the last byte before a guard page (and, placed the other
// way, start on the first byte after one); so do the weights.
TEST(GuardPages, ArraysEndingOrStartingAtAGuardPage)
{
    planefit_test::Stream rng(0x9a4d0001);
    for (const PointSumPath &path : usablePaths()) {
        for (std::uint32_t vs : {0u, 1u, 7u, 8u, 24u, 25u, 40u}) {
            for (std::uint32_t n : {1u, 2u, 3u, 4u, 5u, 64u, 333u, 387u}) {
                const std::size_t pbytes = spanOf(n, vs, 24);
                GuardedPages points(pbytes);
                for (std::uint32_t ws : {0u, 8u, 11u}) {
                    const std::size_t wbytes = spanOf(n, ws, 8);
                    GuardedPages weights(wbytes);
                    for (bool atEnd : {true, false}) {
                        SCOPED_TRACE(std::string(path.name) + ", vstride " + std::to_string(vs) + ", vcount " +
                                     std::to_string(n) + ", wstride " + std::to_string(ws) +
                                     (atEnd ? ", ending at the guard" : ", starting at the guard"));
                        unsigned char *p = points.place(pbytes, atEnd);
                        unsigned char *w = weights.place(wbytes, atEnd);
                        writePoints(p, n, vs, rng);
                        writeWeights(w, n, ws, rng);
                        const double *pd = reinterpret_cast<const double *>(p);
                        const double *wd = reinterpret_cast<const double *>(w);
                        expectScalarBits(path, n, pd, vs, wd, ws);
                        expectScalarBits(path, n, pd, vs, nullptr, 0);
                    }
                }
            }
        }
    }
}

// Each point is the last 24 bytes of a readable page and its stride padding
// is an inaccessible page: a path that loads more than the point (say 32
// bytes for four lanes) faults on every point, not only the last.
TEST(GuardPages, StridePaddingIsNeverRead)
{
    const std::uint32_t n = 6;
    const std::size_t page = GuardedPages::pageSize();
    GuardedPages pages(2 * page * n);
    const std::uint32_t stride = static_cast<std::uint32_t>(2 * page);
    for (std::uint32_t i = 0; i < n; ++i) pages.inaccessible(pages.begin() + (2 * i + 1) * page, page);
    unsigned char *p = pages.begin() + page - 24;
    unsigned char *w = pages.begin() + page - 32;  // 8 bytes, before the point
    planefit_test::Stream rng(0x9a4d0002);
    writePoints(p, n, stride, rng);
    writeWeights(w, n, stride, rng);
    for (const PointSumPath &path : usablePaths()) {
        SCOPED_TRACE(path.name);
        expectScalarBits(path, n, reinterpret_cast<const double *>(p), stride, reinterpret_cast<const double *>(w),
                         stride);
        expectScalarBits(path, n, reinterpret_cast<const double *>(p), stride, nullptr, 0);
    }
}

// vcount 0 reads nothing: both arrays may point into an inaccessible page.
TEST(GuardPages, NoPointsReadsNothing)
{
    const GuardedPages region(1);
    const double *inaccessible = reinterpret_cast<const double *>(region.leadingGuard());
    for (const PointSumPath &path : usablePaths()) {
        SCOPED_TRACE(path.name);
        const WeightedSum s = path.weighted({0, inaccessible, 24, inaccessible, 8});
        EXPECT_SAME_BITS(0.0, s.w);
        const ScatterSums m = path.scatter({0, inaccessible, 24, nullptr, 0}, Vec3(1.0, 2.0, 3.0));
        EXPECT_SAME_BITS(0.0, m.xx);
        for (const double *w : {static_cast<const double *>(nullptr), inaccessible}) {
            double matrix[3][3];
            const planefit::CentredScatter both = path.centred({0, inaccessible, 24, w, 8}, matrix);
            EXPECT_SAME_BITS(0.0, both.s.xx);
        }
    }
}

}  // namespace
