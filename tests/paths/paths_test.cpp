// Every compiled point-sum path must return the scalar path's bits for every
// input: the vector paths only move independent sums into lanes, so any
// difference -- a lane swapped, a product dropped where it was not exact, a
// sum started at -0.0, a stride or offset mishandled -- shows here.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "path_inputs.h"
#include "fit/fit_plane.h"
#include "fit/fit_plane_paths.h"
#include "passes/point_sums.h"
#include "passes/point_sums_paths.h"

namespace {

using DoublePrecision::Vec3;
using planefit::PointSumPath;
using planefit::ScatterSums;
using planefit::WeightedSum;
using planefit_test::SameBitsAnyNaN;
using planefit_test::Stream;

// The sums are internal: a NaN among them matches any NaN (the plane the
// fit writes from it is the one NaN, tests/lanes/nan_outputs_test.cpp).
::testing::AssertionResult sameSums(const WeightedSum &e, const WeightedSum &a)
{
    const double ev[] = {e.sx, e.sy, e.sz, e.w};
    const double av[] = {a.sx, a.sy, a.sz, a.w};
    const char *name[] = {"S_x", "S_y", "S_z", "W"};
    for (int k = 0; k < 4; ++k)
        if (!SameBitsAnyNaN("scalar", name[k], ev[k], av[k])) return SameBitsAnyNaN("scalar", name[k], ev[k], av[k]);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameSums(const ScatterSums &e, const ScatterSums &a)
{
    const double ev[] = {e.xx, e.xy, e.xz, e.yy, e.yz, e.zz};
    const double av[] = {a.xx, a.xy, a.xz, a.yy, a.yz, a.zz};
    const char *name[] = {"s_xx", "s_xy", "s_xz", "s_yy", "s_yz", "s_zz"};
    for (int k = 0; k < 6; ++k)
        if (!SameBitsAnyNaN("scalar", name[k], ev[k], av[k])) return SameBitsAnyNaN("scalar", name[k], ev[k], av[k]);
    return ::testing::AssertionSuccess();
}

// The fused call against the scalar passes one after the other, written out
// here: r = 1 / W, c = r * S, the scatter about c, each element s * r.
::testing::AssertionResult sameCentred(const planefit::ContiguousPoints &in, planefit::CentredScatterFn centred)
{
    const WeightedSum S = planefit::sumWeightedPointsScalar(in);
    const double r = 1.0 / S.w;
    const Vec3 c(r * S.sx, r * S.sy, r * S.sz);
    const ScatterSums s = planefit::sumScatterScalar(in, c);
    const double m[3][3] = {
        {s.xx * r, s.xy * r, s.xz * r}, {s.xy * r, s.yy * r, s.yz * r}, {s.xz * r, s.yz * r, s.zz * r}};
    double am[3][3];
    std::memset(am, 0x5a, sizeof am);
    const planefit::CentredScatter a = centred(in, am);
    const double ev[] = {c.x, c.y, c.z, r};
    const double av[] = {a.c.x, a.c.y, a.c.z, a.r};
    const char *name[] = {"c_x", "c_y", "c_z", "r"};
    for (int k = 0; k < 4; ++k)
        if (!SameBitsAnyNaN("scalar", name[k], ev[k], av[k])) return SameBitsAnyNaN("scalar", name[k], ev[k], av[k]);
    const auto sums = sameSums(s, a.s);
    if (!sums) return sums;
    if (a.trusted != planefit::sumsInTrustedBand(s, r))
        return ::testing::AssertionFailure()
               << "the band's verdict is " << a.trusted << ", the sums say " << !a.trusted;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const std::string element = "m" + std::to_string(i) + std::to_string(j);
            if (!SameBitsAnyNaN("scalar", element.c_str(), m[i][j], am[i][j]))
                return SameBitsAnyNaN("scalar", element.c_str(), m[i][j], am[i][j]);
        }
    return ::testing::AssertionSuccess();
}

std::vector<PointSumPath> usablePaths() { return planefit_test::usableOf(planefit::pointSumPaths()); }

enum class Points { Cloud, FarPlane, Special, RawBits };
enum class Weights { None, Positive, Signed, Special, Cancelling };

const char *nameOf(Points p)
{
    switch (p) {
    case Points::Cloud:
        return "cloud";
    case Points::FarPlane:
        return "far plane";
    case Points::Special:
        return "special values";
    case Points::RawBits:
        return "raw bits";
    }
    return "?";
}

const char *nameOf(Weights w)
{
    switch (w) {
    case Weights::None:
        return "null";
    case Weights::Positive:
        return "positive";
    case Weights::Signed:
        return "signed";
    case Weights::Special:
        return "special";
    case Weights::Cancelling:
        return "cancelling";
    }
    return "?";
}

// A caller's arrays: doubles written at arbitrary byte strides and offsets.
// Strides below 24 make points overlap; later points then overwrite bytes of
// earlier ones, and every path must read whatever bytes are there.
struct Layout {
    std::vector<unsigned char> pointBytes, weightBytes;
    const double *points = nullptr;
    const double *weights = nullptr;
    std::uint32_t vcount, vstride, wstride;

    Layout(std::uint32_t n, std::uint32_t vs, std::uint32_t ws, std::uint32_t offset)
        : vcount(n), vstride(vs), wstride(ws)
    {
        pointBytes.assign(static_cast<std::size_t>(n) * vs + 24 + offset + 16, 0xA5);
        weightBytes.assign(static_cast<std::size_t>(n) * ws + 8 + offset + 16, 0x5A);
        points = reinterpret_cast<const double *>(pointBytes.data() + offset);
        weights = reinterpret_cast<const double *>(weightBytes.data() + offset);
    }

    void setPoint(std::uint32_t i, double x, double y, double z)
    {
        unsigned char *p = pointBytes.data() + (reinterpret_cast<const unsigned char *>(points) - pointBytes.data()) +
                           static_cast<std::size_t>(i) * vstride;
        std::memcpy(p, &x, 8);
        std::memcpy(p + 8, &y, 8);
        std::memcpy(p + 16, &z, 8);
    }

    void setWeight(std::uint32_t i, double w)
    {
        unsigned char *p = weightBytes.data() +
                           (reinterpret_cast<const unsigned char *>(weights) - weightBytes.data()) +
                           static_cast<std::size_t>(i) * wstride;
        std::memcpy(p, &w, 8);
    }
};

void fill(Layout &l, Points kind, Weights wkind, Stream &rng)
{
    if (kind == Points::RawBits) {
        for (auto &b : l.pointBytes) b = static_cast<unsigned char>(rng.next());
    } else {
        for (std::uint32_t i = 0; i < l.vcount; ++i) {
            double x, y, z;
            switch (kind) {
            case Points::Cloud:
                x = rng.symmetric();
                y = rng.symmetric() * 3.0;
                z = rng.symmetric() * 0.25;
                break;
            case Points::FarPlane:  // 1e6 from the origin, millimetre noise
                x = 1e6 + rng.symmetric() * 10.0;
                y = -2e6 + rng.symmetric() * 10.0;
                z = 5e5 + 0.3 * x - 0.2 * y + rng.symmetric() * 1e-3;
                break;
            default:
                x = rng.below(4) ? rng.symmetric() : rng.special();
                y = rng.below(4) ? rng.symmetric() : rng.special();
                z = rng.below(4) ? rng.symmetric() : rng.special();
                break;
            }
            l.setPoint(i, x, y, z);
        }
    }
    for (std::uint32_t i = 0; i < l.vcount; ++i) {
        double w = 1.0;
        switch (wkind) {
        case Weights::None:
            break;
        case Weights::Positive:
            w = 0.5 + rng.unit() * 4.0;
            break;
        case Weights::Signed:
            w = rng.symmetric() * 2.0;
            break;
        case Weights::Special:
            w = rng.below(3) ? rng.symmetric() : rng.special();
            break;
        case Weights::Cancelling:
            w = (i % 2 ? -1.0 : 1.0) * (1.0 + (i / 2) % 3);
            break;
        }
        l.setWeight(i, w);
    }
}

// The centre the entry would pass to the second pass: r*S with r = 1/W.
Vec3 centreOf(const WeightedSum &s)
{
    const double r = 1.0 / s.w;
    return Vec3(r * s.sx, r * s.sy, r * s.sz);
}

TEST(PointSumPaths, ScalarPathIsListedFirstAndUsable)
{
    const planefit::PointSumPaths t = planefit::pointSumPaths();
    ASSERT_GE(t.count, 1u);
    EXPECT_STREQ("scalar", t.path[0].name);
    EXPECT_TRUE(t.path[0].usable);
#if defined(__x86_64__)
    EXPECT_GE(t.count, 2u) << "x86-64 always has the SSE2 path";
#endif
}

// The fit's paths run the point-sum paths of the same names, and the one the
// library chose can run here.
TEST(FitPlanePaths, EachRunsThePointSumPathOfItsNameAndTheChosenOneIsUsable)
{
    const planefit::FitPlanePaths f = planefit::fitPlanePaths();
    const planefit::PointSumPaths t = planefit::pointSumPaths();
    ASSERT_EQ(t.count, f.count);
    for (std::size_t k = 0; k < f.count; ++k) {
        EXPECT_STREQ(t.path[k].name, f.path[k].name);
        EXPECT_EQ(t.path[k].usable, f.path[k].usable) << f.path[k].name;
    }
    bool selectedIsUsable = false;
    for (std::size_t k = 0; k < f.count; ++k)
        if (f.path[k].usable && std::string(f.path[k].name) == planefit::selectedFitPlanePath())
            selectedIsUsable = true;
    EXPECT_TRUE(selectedIsUsable) << planefit::selectedFitPlanePath();
}

// The table: every kind of point set and weight, every stride shape (reused
// point, overlapping, odd, packed, padded), unaligned bases, and counts that
// end at every position of an unrolled or paired loop: the vector paths'
// prefetching loop, unrolled four times, starts above 384 points.
TEST(PointSumPaths, EveryPathGivesTheScalarBits)
{
    const std::vector<PointSumPath> paths = usablePaths();
    const std::uint32_t vstrides[] = {0, 1, 7, 8, 16, 24, 25, 32, 40};
    const std::uint32_t wstrides[] = {0, 8, 13, 24};
    const std::uint32_t counts[] = {0,  1,  2,  3,  4,  5,   6,   7,   8,   9,   15,  16,  17,  31,
                                    32, 33, 63, 64, 65, 100, 257, 384, 385, 386, 387, 388, 1000};
    const Points pointKinds[] = {Points::Cloud, Points::FarPlane, Points::Special, Points::RawBits};
    const Weights weightKinds[] = {Weights::None, Weights::Positive, Weights::Signed, Weights::Special,
                                   Weights::Cancelling};
    Stream rng(0x5eed0001);
    int failures = 0;
    for (Points pk : pointKinds)
        for (Weights wk : weightKinds)
            for (std::uint32_t vs : vstrides)
                for (std::uint32_t n : counts) {
                    const std::uint32_t ws = wstrides[rng.below(4)];
                    const std::uint32_t offset = rng.below(8);
                    Layout l(n, vs, ws, offset);
                    fill(l, pk, wk, rng);
                    const double *w = wk == Weights::None ? nullptr : l.weights;
                    const WeightedSum S = planefit::sumWeightedPointsScalar({n, l.points, vs, w, ws});
                    // The entry's centre, and an arbitrary one with signed zeros and specials.
                    const Vec3 centres[] = {centreOf(S), Vec3(rng.special(), -0.0, rng.symmetric())};
                    for (const PointSumPath &path : paths) {
                        const std::string where = std::string(path.name) + ", " + nameOf(pk) + " points, " +
                                                  nameOf(wk) + " weights, vcount " + std::to_string(n) + ", vstride " +
                                                  std::to_string(vs) + ", wstride " + std::to_string(ws) + ", offset " +
                                                  std::to_string(offset);
                        const auto first = sameSums(S, path.weighted({n, l.points, vs, w, ws}));
                        EXPECT_TRUE(first) << "first pass, " << where;
                        failures += !first;
                        for (const Vec3 &c : centres) {
                            const auto second = sameSums(planefit::sumScatterScalar({n, l.points, vs, w, ws}, c),
                                                         path.scatter({n, l.points, vs, w, ws}, c));
                            EXPECT_TRUE(second) << "second pass, " << where;
                            failures += !second;
                        }
                        const auto both = sameCentred({n, l.points, vs, w, ws}, path.centred);
                        EXPECT_TRUE(both) << "both passes in one call, " << where;
                        failures += !both;
                        ASSERT_LT(failures, 20) << "stopping after 20 mismatches";
                    }
                }
}

std::string planeText(const double *p)
{
    char b[160];
    std::snprintf(b, sizeof b, "(%a, %a, %a, %a)", p[0], p[1], p[2], p[3]);
    return b;
}

// The whole fit on every fit path and through the dispatched fitPlane (what
// the entries call) against the scalar fit, all four doubles bit for bit.
// The AVX2 path compiles its passes into the fit, so its band verdict and
// centroid are held here too: the special values, the raw bits and the
// clouds scaled far below and above 1 send sets to the full-range path, and
// the counts pass 384, where the AVX-512 path leaves the AVX2 fit.
TEST(FitPlanePaths, EveryPathAndTheDispatchedFitGiveTheScalarPlane)
{
    std::vector<planefit::FitPlanePath> paths = planefit_test::usableOf(planefit::fitPlanePaths());
    paths.push_back({"dispatched", true, planefit::fitPlane});
    const std::uint32_t counts[] = {0, 1, 2, 3, 4, 5, 9, 10, 33, 100, 384, 385, 1000};
    const double scales[] = {1.0, 0x1p-700, 0x1p+600};
    Stream rng(0x5eed0002);
    int failures = 0;
    for (Points pk : {Points::Cloud, Points::FarPlane, Points::Special, Points::RawBits})
        for (Weights wk : {Weights::None, Weights::Positive, Weights::Signed, Weights::Special, Weights::Cancelling})
            for (std::uint32_t vs : {0u, 24u, 40u})
                for (std::uint32_t n : counts) {
                    const std::uint32_t ws = vs == 0 ? 0 : 8;
                    Layout l(n, vs, ws, rng.below(8));
                    fill(l, pk, wk, rng);
                    const double scale = pk == Points::Cloud ? scales[rng.below(3)] : 1.0;
                    if (scale != 1.0)
                        for (std::uint32_t i = 0; i < n; ++i) {
                            double p[3];
                            std::memcpy(p, reinterpret_cast<const unsigned char *>(l.points) + std::size_t(i) * vs,
                                        sizeof p);
                            l.setPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
                        }
                    const double *w = wk == Weights::None ? nullptr : l.weights;
                    const planefit::ContiguousPoints in = {n, l.points, vs, w, ws};
                    double expected[4];
                    planefit::fitPlaneScalar(in, expected);
                    for (const planefit::FitPlanePath &path : paths) {
                        double plane[4];
                        std::memset(plane, 0x5a, sizeof plane);
                        path.fit(in, plane);
                        if (std::memcmp(plane, expected, sizeof plane) != 0) {
                            ADD_FAILURE() << path.name << ", " << nameOf(pk) << " points times " << scale << ", "
                                          << nameOf(wk) << " weights, vcount " << n << ", vstride " << vs << ": "
                                          << planeText(plane) << ", the scalar fit " << planeText(expected);
                            ASSERT_LT(++failures, 20) << "stopping after 20 mismatches";
                        }
                    }
                }
}

// Null weights take a shortcut (no products, W as the count); it must give
// exactly what weights of 1.0 give, through every path.
TEST(PointSumPaths, NullWeightsEqualUnitWeights)
{
    const std::vector<PointSumPath> paths = usablePaths();
    Stream rng(0x5eed0003);
    for (std::uint32_t n : {1u, 2u, 5u, 77u, 1000u}) {
        Layout l(n, 40, 0, 3);
        fill(l, Points::Special, Weights::None, rng);
        const double one = 1.0;
        for (const PointSumPath &path : paths) {
            const WeightedSum a = path.weighted({n, l.points, 40, nullptr, 0});
            EXPECT_TRUE(sameSums(path.weighted({n, l.points, 40, &one, 0}), a)) << path.name << " " << n;
            const Vec3 c = centreOf(a);
            EXPECT_TRUE(
                sameSums(path.scatter({n, l.points, 40, &one, 0}, c), path.scatter({n, l.points, 40, nullptr, 0}, c)))
                << path.name << " " << n;
        }
    }
}

// Every sum starts at +0.0: points and differences that are all -0.0 sum to
// +0.0, not -0.0, and vcount 0 gives +0.0 everywhere.
TEST(PointSumPaths, SumsOfNegativeZerosArePositiveZero)
{
    const double nz[] = {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0};
    const double negOne = -1.0;
    for (const PointSumPath &path : usablePaths()) {
        SCOPED_TRACE(path.name);
        for (std::uint32_t n : {0u, 1u, 2u, 7u}) {
            for (const double *w : {static_cast<const double *>(nullptr), &negOne}) {
                const WeightedSum s = path.weighted({n, nz, 0, w, 0});
                EXPECT_SAME_BITS(0.0, s.sx);
                EXPECT_SAME_BITS(0.0, s.sy);
                EXPECT_SAME_BITS(0.0, s.sz);
                const ScatterSums m = path.scatter({n, nz, 0, w, 0}, Vec3(0.0, 0.0, 0.0));
                for (double v : {m.xx, m.xy, m.xz, m.yy, m.yz, m.zz}) EXPECT_SAME_BITS(0.0, v);
            }
            EXPECT_SAME_BITS(static_cast<double>(n), path.weighted({n, nz, 0, nullptr, 0}).w);
        }
    }
}

// A long run through one reused point and weight: W counts exactly, and
// the lanes do not drift apart over many steps.
TEST(PointSumPaths, LongRunsOfOneReusedPoint)
{
    const double p[] = {0.1, -3.0e-5, 7.25};
    const double w = 0.3;
    const std::uint32_t n = 1u << 18;
    const WeightedSum s0 = planefit::sumWeightedPointsScalar({n, p, 0, &w, 0});
    const ScatterSums m0 = planefit::sumScatterScalar({n, p, 0, &w, 0}, Vec3(0.05, 1.0, -2.0));
    EXPECT_SAME_BITS(static_cast<double>(n), planefit::sumWeightedPointsScalar({n, p, 0, nullptr, 0}).w);
    for (const PointSumPath &path : usablePaths()) {
        SCOPED_TRACE(path.name);
        EXPECT_TRUE(sameSums(s0, path.weighted({n, p, 0, &w, 0})));
        EXPECT_TRUE(sameSums(m0, path.scatter({n, p, 0, &w, 0}, Vec3(0.05, 1.0, -2.0))));
        EXPECT_TRUE(sameCentred({n, p, 0, &w, 0}, path.centred));
        EXPECT_SAME_BITS(static_cast<double>(n), path.weighted({n, p, 0, nullptr, 0}).w);
    }
}

}  // namespace
