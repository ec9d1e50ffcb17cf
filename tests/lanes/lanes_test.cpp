// Every lane path of the batched solve against the scalar solver: each
// record (mat, diag, subd, isRotation) and QLAlgorithm's result bit for bit,
// any NaN matching any NaN, on plane-fit matrices, a table of corner cases,
// mixed batches and a few hundred thousand random matrices.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bit_pattern.h"
#include "solver/eigen.h"
#include "lanes/eigen_lanes.h"
#include "passes/point_sums_paths.h"
#include "splitmix64.h"
#include "records/vec3.h"

namespace {

using planefit::EigenLanePath;
using planefit::SolvedEigen;
using planefit::SymmetricUpper;
using planefit_test::bitsOf;
using planefit_test::describe;
using planefit_test::SplitMix64;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double dmax = std::numeric_limits<double>::max();
constexpr double dmin = std::numeric_limits<double>::min();
constexpr double ulp = std::numeric_limits<double>::denorm_min();

bool sameBits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b); }

// The first field in which got differs from want, or an empty string.
std::string firstDifference(const SolvedEigen &want, const SolvedEigen &got)
{
    const DoublePrecision::Eigen &w = want.record, &g = got.record;
    auto field = [](const char *name, double a, double b) {
        return std::string(name) + ": want " + describe(a) + ", got " + describe(b);
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!sameBits(w.mat[r][c], g.mat[r][c]))
                return field(("mat[" + std::to_string(r) + "][" + std::to_string(c) + "]").c_str(), w.mat[r][c],
                             g.mat[r][c]);
    for (int i = 0; i < 3; ++i)
        if (!sameBits(w.diag[i], g.diag[i]))
            return field(("diag[" + std::to_string(i) + "]").c_str(), w.diag[i], g.diag[i]);
    for (int i = 0; i < 3; ++i)
        if (!sameBits(w.subd[i], g.subd[i]))
            return field(("subd[" + std::to_string(i) + "]").c_str(), w.subd[i], g.subd[i]);
    if (w.isRotation != g.isRotation) return "isRotation differs";
    if (want.converged != got.converged) return "QLAlgorithm result differs";
    return {};
}

std::string describeInput(const SymmetricUpper &u)
{
    return "a00 " + describe(u.a00) + "\na01 " + describe(u.a01) + "\na02 " + describe(u.a02) + "\na11 " +
           describe(u.a11) + "\na12 " + describe(u.a12) + "\na22 " + describe(u.a22);
}

// The scalar solver on one record, as the entry runs it.
SolvedEigen scalarSolve(const SymmetricUpper &u)
{
    SolvedEigen s;
    DoublePrecision::Eigen &e = s.record;
    // clang-format off
    e.mat[0][0] = u.a00; e.mat[0][1] = u.a01; e.mat[0][2] = u.a02;
    e.mat[1][1] = u.a11; e.mat[1][2] = u.a12;
    // clang-format on
    e.mat[2][2] = u.a22;
    e.Tridiagonal();
    s.converged = e.QLAlgorithm();
    e.DecreasingSort();
    return s;
}

// A record full of a pattern no solve leaves, to see what a path wrote.
SolvedEigen sentinel()
{
    SolvedEigen s;
    std::memset(&s, 0xA5, sizeof s);
    s.record.isRotation = true;
    s.converged = true;
    return s;
}

struct Tally {
    std::size_t matched = 0;
    std::size_t gaveUp = 0;  // of those, QLAlgorithm used up 32 sweeps
};

// Solves in as one batch on the path and checks every record against the
// scalar solver, and that nothing past the batch was written.
::testing::AssertionResult matchesScalar(const EigenLanePath &path, const std::vector<SymmetricUpper> &in,
                                         Tally *tally = nullptr)
{
    const std::size_t n = in.size();
    std::vector<SolvedEigen> out(n + 1, sentinel());
    path.solve(n, in.data(), out.data());
    for (std::size_t j = 0; j < n; ++j) {
        const SolvedEigen want = scalarSolve(in[j]);
        const std::string diff = firstDifference(want, out[j]);
        if (!diff.empty())
            return ::testing::AssertionFailure()
                   << path.name << ", matrix " << j << " of " << n << ": " << diff << "\ninput:\n"
                   << describeInput(in[j]);
        if (tally) {
            ++tally->matched;
            if (!want.converged) ++tally->gaveUp;
        }
    }
    if (!firstDifference(sentinel(), out[n]).empty())
        return ::testing::AssertionFailure() << path.name << " wrote past the " << n << " records of the batch";
    return ::testing::AssertionSuccess();
}

// The six elements by position: a00, a01, a02, a11, a12, a22.
double &elementOf(SymmetricUpper &u, int i)
{
    double *const e[] = {&u.a00, &u.a01, &u.a02, &u.a11, &u.a12, &u.a22};
    return *e[i];
}

// The matrix the entry forms from a point set (src/best_fit_plane.cpp):
// the scalar passes, the reciprocal of W, the scatter times it.
SymmetricUpper planeFitMatrix(const std::vector<double> &xyz, const double *weights)
{
    const planefit::ContiguousPoints in = {static_cast<std::uint32_t>(xyz.size() / 3), xyz.data(), 24, weights, 8};
    const planefit::WeightedSum S = planefit::sumWeightedPointsScalar(in);
    const double r = 1.0 / S.w;
    const DoublePrecision::Vec3 c(r * S.sx, r * S.sy, r * S.sz);
    const planefit::ScatterSums s = planefit::sumScatterScalar(in, c);
    return {s.xx * r, s.xy * r, s.xz * r, s.yy * r, s.yz * r, s.zz * r};
}

// Points near a random plane at a random offset and scale, as scans give
// them; some sets have weights, some lie exactly in a coordinate plane.
SymmetricUpper randomPlaneFit(SplitMix64 &rng)
{
    const std::uint32_t n = 3 + rng.below(48);
    const double scale = std::ldexp(1.0, static_cast<int>(rng.below(41)) - 20);
    // Draws in statements of their own: the order of arguments is unspecified.
    const double mantissa = rng.symmetric();
    const double offset = std::ldexp(mantissa, static_cast<int>(rng.below(31)));
    const double nx = rng.symmetric(), ny = rng.symmetric(), nz = rng.symmetric();
    const double noise = rng.below(4) == 0 ? 0.0 : std::ldexp(1.0, -static_cast<int>(rng.below(30)));
    const bool flat = rng.below(16) == 0;
    std::vector<double> xyz(3 * n);
    std::vector<double> w(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double u = rng.symmetric(), v = rng.symmetric();
        // Two directions in the plane with normal (nx, ny, nz): cross products.
        const double ax = ny * 0.0 - nz * 1.0, ay = nz * 0.0 - nx * 0.0, az = nx * 1.0 - ny * 0.0;
        const double bx = ny * az - nz * ay, by = nz * ax - nx * az, bz = nx * ay - ny * ax;
        const double e = noise * rng.symmetric();
        xyz[3 * i + 0] = offset + scale * (u * ax + v * bx + e * nx);
        xyz[3 * i + 1] = offset + scale * (u * ay + v * by + e * ny);
        xyz[3 * i + 2] = flat ? offset : offset + scale * (u * az + v * bz + e * nz);
        w[i] = 0.25 + rng.unit();
    }
    return planeFitMatrix(xyz, rng.below(3) == 0 ? w.data() : nullptr);
}

// The corner cases: every element of a few base matrices replaced by each
// special value, alone and in pairs, besides hand-written shapes.
std::vector<SymmetricUpper> cornerCases()
{
    std::vector<SymmetricUpper> v = {
        {0, 0, 0, 0, 0, 0},                    // all zero
        {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0},  // all negative zero
        {1, 0, 0, 1, 0, 1},                    // identity
        {3, 0, 0, 2, 0, 1},                    // diagonal, sorted
        {1, 0, 0, 2, 0, 3},                    // diagonal, reversed
        {2, 0, 0, 3, 0, 1},
        {1, 0, 0, 3, 0, 2},  // diagonal, other orders
        {2, 0, 0, 1, 0, 1},
        {1, 0, 0, 2, 0, 2},  // ties in the last two
        {1, 0, 0, 1, 0, 2},
        {2, 0, 0, 2, 0, 1},  // ties in the first two
        {1, 0, 0, 2, 0, 1},
        {2, 0, 0, 1, 0, 2},                    // ties first and last
        {-0.0, 0, 0, 0.0, 0, -0.0},            // ties of zeros of both signs
        {1, 0.5, 0.0, 2, 0.25, 3},             // A02 = +0: the identity branch
        {1, 0.5, -0.0, 2, 0.25, 3},            // A02 = -0: the identity branch too
        {1, 1, 1, 1, 1, 1},                    // rank one, ties after the solve
        {2, -1, 0, 2, -1, 2},                  // tridiagonal Toeplitz
        {1, 1e-300, 1e-300, 1, 1e-300, 1},     // couplings far below the diagonal
        {0, 1, 1, 0, 1, 0},                    // zero diagonal
        {1, 1e200, 1e200, 1, 1, 1},            // A01^2 + A02^2 overflows
        {1, 1e-200, 1e-200, 1, 1, 1},          // A01^2 + A02^2 underflows to 0
        {0, 1e-170, 3e-170, 0, 2e-170, 0},     // squares in the subnormal range
        {ulp, ulp, ulp, ulp, ulp, ulp},        // the smallest subnormal everywhere
        {dmax, dmax, dmax, dmax, dmax, dmax},  // overflowing sums
        {dmax, -dmax, dmax, -dmax, dmax, -dmax},
        {dmin, dmin, -dmin, dmin, dmin, dmin},
        {0, 3 * ulp, 0, 0, -ulp, 0},        // zero diagonal, couplings of a few ulp:
        {0, 5 * ulp, -0.0, 0, 4 * ulp, 0},  // never negligible, 32 sweeps at index 0
        {0, 1, 1.6, 0, 5 * ulp, 0},         // a * A12 subnormal: (2a) * A12 and
        {0, 1, 1.6, 0, 10 * ulp, 0},        // 2 (a * A12) differ in t and subd[1]
        {NaN, NaN, NaN, NaN, NaN, NaN},
        {inf, inf, inf, inf, inf, inf},
        {-inf, inf, -inf, inf, -inf, inf},
    };
    const SymmetricUpper bases[] = {
        {4, 1, 2, 3, 0.5, 1},
        {1e-3, 2e-4, -3e-4, 5e-4, 1e-4, 2e-3},
        {1, 0, 1, 1, 0, 1},
        {0.75, -0.25, 0.125, 0.75, 0.5, 0.75},
    };
    const double specials[] = {NaN,  inf,        -inf, 0.0,   -0.0,  ulp,    -3 * ulp, 1e-310,
                               dmin, 0.5 * dmin, dmax, -dmax, 1e200, 1e-200, 1e154,    1.0};
    for (const SymmetricUpper &b : bases) {
        v.push_back(b);
        for (int i = 0; i < 6; ++i) {
            for (double s : specials) {
                SymmetricUpper u = b;
                elementOf(u, i) = s;
                v.push_back(u);
                for (int j = i + 1; j < 6; ++j) {
                    for (double t : {NaN, inf, 0.0, -0.0, ulp, dmax, 1e-200}) {
                        SymmetricUpper w = u;
                        elementOf(w, j) = t;
                        v.push_back(w);
                    }
                }
            }
        }
    }
    return v;
}

// A double with a random sign, mantissa and an exponent from the whole range
// or near 1, or any bit pattern at all (NaN and infinity included).
double randomElement(SplitMix64 &rng, int kind)
{
    if (kind == 0) return planefit_test::fromBits(rng.next());
    if (kind >= 3) return static_cast<double>(static_cast<int>(rng.below(5)) - 2);  // small integers: ties
    const double mantissa = rng.symmetric();
    return kind == 1 ? std::ldexp(mantissa, static_cast<int>(rng.below(2100)) - 1075)
                     : std::ldexp(mantissa, static_cast<int>(rng.below(21)) - 10);
}

class LanePath : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        path_ = planefit::eigenLanePaths().path[GetParam()];
        if (!path_.usable) GTEST_SKIP() << "this processor cannot run the " << path_.name << " path";
    }
    void TearDown() override
    {
        if (tally_.matched)
            std::printf("[ %s ] %zu matrices matched bit for bit, %zu of them used up 32 sweeps\n", path_.name,
                        tally_.matched, tally_.gaveUp);
    }
    EigenLanePath path_{};
    Tally tally_;
};

TEST_P(LanePath, PlaneFitMatrices)
{
    SplitMix64 rng(0x51a7e5);
    std::vector<SymmetricUpper> in(20000);
    for (SymmetricUpper &u : in) u = randomPlaneFit(rng);
    EXPECT_TRUE(matchesScalar(path_, in, &tally_));
}

TEST_P(LanePath, CornerCases)
{
    const std::vector<SymmetricUpper> in = cornerCases();
    EXPECT_TRUE(matchesScalar(path_, in, &tally_));
    // Also each case alone, in the first lane with idle neighbours.
    for (const SymmetricUpper &u : in) ASSERT_TRUE(matchesScalar(path_, {u}, &tally_));
    EXPECT_GT(tally_.gaveUp, 0u) << "no corner case reached the sweep cap";
}

// Neighbouring lanes that take different branches, scan to different rows
// and need different numbers of sweeps; each batch is rotated through every
// starting lane, for batch sizes that are and are not multiples of a block.
TEST_P(LanePath, MixedBatches)
{
    std::vector<SymmetricUpper> pool = {
        {0, 0, 0, 0, 0, 0},                             // settles at once
        {1, 0.5, 0.0, 2, 0.25, 3},                      // identity branch, then sweeps
        {NaN, 1, 2, 3, 4, 5},                           // 32 sweeps at index 0, gives up
        {1, 2, 3, 4, NaN, 6},      {3, 0, 0, 2, 0, 1},  // diagonal
        {1, 1e-30, 0.5, 1, 0, 2},                       // index 0 settles first, then index 1 sweeps
        {2, 0.5, 0, 2, 1e-30, 1},                       // a sweep on rows 0..1 only
        {1, 1, 1, 1, 1, 1},        {inf, 1, 1, 1, 1, 1}, {1, 1e200, 1e200, 1, 1, 1},
    };
    SplitMix64 rng(0xb1e4d);
    for (int i = 0; i < 22; ++i) pool.push_back(randomPlaneFit(rng));
    for (std::size_t count : {1, 2, 3, 5, 7, 8, 9, 16, 17, 31, 32, 33, 63, 65, 100}) {
        for (std::size_t start = 0; start < pool.size(); ++start) {
            std::vector<SymmetricUpper> in(count);
            for (std::size_t j = 0; j < count; ++j) in[j] = pool[(start + j * 7) % pool.size()];
            ASSERT_TRUE(matchesScalar(path_, in, &tally_)) << "count " << count << ", start " << start;
        }
    }
}

TEST_P(LanePath, RandomMatrices)
{
    SplitMix64 rng(0x3a7d1ce5);
    std::vector<SymmetricUpper> in(300000);
    for (std::size_t j = 0; j < in.size(); ++j) {
        const int kind = static_cast<int>(j % 5);
        SymmetricUpper &u = in[j];
        if (kind == 4) {
            u = randomPlaneFit(rng);
            continue;
        }
        for (int e = 0; e < 6; ++e) elementOf(u, e) = randomElement(rng, kind);
        if (rng.below(8) == 0) {
            const std::uint32_t element = 1 + rng.below(2);  // A01 or A02
            elementOf(u, element) = rng.below(2) ? 0.0 : -0.0;
        }
    }
    EXPECT_TRUE(matchesScalar(path_, in, &tally_));
}

// Subnormal matrices: the coarse grid near zero slows the iteration, so many
// use up their 32 sweeps with finite numbers left, and a few settle index 0
// only after so many sweeps that index 1 reaches its own 32 -- the lanes
// must count each index's sweeps afresh.
TEST_P(LanePath, SubnormalMatrices)
{
    SplitMix64 rng(0x5ab0);
    std::vector<SymmetricUpper> in(200000);
    for (SymmetricUpper &u : in) {
        for (int e = 0; e < 6; ++e) {
            const double mantissa = rng.symmetric();
            elementOf(u, e) = std::ldexp(mantissa, -1070 + static_cast<int>(rng.below(20)));
        }
        if (rng.below(2)) u.a02 = 0.0;
    }
    EXPECT_TRUE(matchesScalar(path_, in, &tally_));
}

INSTANTIATE_TEST_SUITE_P(EveryPath, LanePath, ::testing::Range<std::size_t>(0, planefit::eigenLanePaths().count),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                             return std::string(planefit::eigenLanePaths().path[info.param].name);
                         });

// The chosen path gives the scalar bits too, and an empty batch writes nothing.
TEST(SolveEigenLanes, ChosenPathMatchesScalar)
{
    const std::vector<SymmetricUpper> in = cornerCases();
    EXPECT_TRUE(matchesScalar({"chosen", true, planefit::solveEigenLanes}, in));
    EXPECT_TRUE(matchesScalar({"chosen", true, planefit::solveEigenLanes}, {}));
}

}  // namespace
