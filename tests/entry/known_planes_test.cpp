// Known planes, each run through every call shape that must give the same
// bits: how the weights are passed, padded strides, shared elements, and a
// plane buffer that overlaps the inputs.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "bits.h"
#include "known_planes.h"
#include "loaded_library.h"

namespace {

const double NaN = planefit_test::kNaN;  // the one NaN the library writes
constexpr double inf = std::numeric_limits<double>::infinity();

struct PlaneCase {
    const char *name;
    std::vector<double> points;   // x, y, z of each point
    std::vector<double> weights;  // empty: weights == NULL
    std::array<double, 4> plane;
};

void PrintTo(const PlaneCase &c, std::ostream *os) { *os << c.name; }

std::array<double, 4> planeOf(const double (&p)[4]) { return {p[0], p[1], p[2], p[3]}; }

const std::vector<double> kFour(std::begin(kFirstExamplePoints), std::end(kFirstExamplePoints));

const PlaneCase kCases[] = {
    // A total weight of zero makes r infinite and everything NaN.
    {"NoPoints", {}, {}, {NaN, NaN, NaN, NaN}},
    {"AllWeightsZero", kFour, {0, 0, 0, 0}, {NaN, NaN, NaN, NaN}},
    {"WeightsCancel", kFour, {1, -1, 1, -1}, {NaN, NaN, NaN, NaN}},
    {"InfiniteCoordinate", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, inf}, {}, {NaN, NaN, NaN, NaN}},
    {"NaNWeight", kFour, {1, 1, NaN, 1}, {NaN, NaN, NaN, NaN}},

    // One point: a zero matrix, the identity transform, column 2 = z axis.
    {"OnePoint", {1, 2, 3}, {}, {0.0, 0.0, 1.0, -3.0}},
    {"OnePointWeightThree", {1, 2, 3}, {3}, {0.0, 0.0, 1.0, -3.0}},
    // 0.0 - dot, not -dot: a zero offset of either sign comes out +0.0.
    {"OnePointZeroHeight", {4, 5, 0.0}, {}, {0.0, 0.0, 1.0, 0.0}},
    {"OnePointNegativeZeroHeight", {4, 5, -0.0}, {}, {0.0, 0.0, 1.0, 0.0}},
    // r * S rounds away from the point (S / W would round elsewhere), leaving
    // a rank-one matrix of residue whose null direction is the normal.
    {"OnePointCentroidResidue",
     {0.1, 0.7, 0.3},
     {3},
     {0.0, -0.4472135954999579, 0.8944271909999159, 0.04472135954999573}},

    // Identical points: an inexact centroid leaves a 3.1e-33 residue in row 2
    // column 2, so the normal is x; an exact one leaves zero.
    {"ThreeCopiesInexactCentroid", {0.1, 0.2, 0.3, 0.1, 0.2, 0.3, 0.1, 0.2, 0.3}, {}, {1.0, 0.0, 0.0, -0.1}},
    {"FourCopiesExactCentroid",
     {1.5, -2.25, 3, 1.5, -2.25, 3, 1.5, -2.25, 3, 1.5, -2.25, 3},
     {},
     {0.0, 0.0, 1.0, -3.0}},

    {"FourPointsSlightlyOffPlane", kFour, {}, planeOf(kFirstExamplePlane)},
    // r < 0 negates the scatter: the "smallest" eigenvalue is the long diagonal.
    {"NegativeTotalWeight",
     kFour,
     {std::begin(kNegativeTotalWeights), std::end(kNegativeTotalWeights)},
     planeOf(kNegativeTotalPlane)},
    // Signed weight in the centroid, squared weight in the scatter.
    {"NegativeWeightPositiveTotal",
     kFour,
     {2, -1, 1, 1},
     {-0.02559878376934467, -0.053483897628209, 0.9982405396316189, 0.0023812470977520386}},

    // Exactly planar sets; the signs of the normal and its zeros are the solver's.
    {"PlaneZ5", {0, 0, 5, 1, 0, 5, 0, 1, 5}, {}, {0.0, 0.0, 1.0, -5.0}},
    {"PlaneX2", {2, 0, 0, 2, 1, 0, 2, 0, 1}, {}, {1.0, 0.0, 0.0, -2.0}},
    {"PlaneYMinus3", {0, -3, 0, 1, -3, 0, 0, -3, 1}, {}, {0.0, -1.0, -0.0, -3.0}},
    // The reflection of the reduction leaves -0.0 in plane[2].
    {"PlaneY0", {1, 0, 2, -3, 0, 0.5, 2.5, 0, -1, 0, 0, 4, -1.5, 0, -2}, {}, {0.0, 1.0, -0.0, 0.0}},

    // Degenerate spans: some unit normal perpendicular to the line.
    {"TwoPointsAlongX", {0, 0, 0, 1, 0, 0}, {}, {0.0, 0.0, 1.0, 0.0}},
    {"TwoPointsAlongZ", {0, 0, 0, 0, 0, 1}, {}, {1.0, 0.0, 0.0, 0.0}},
    {"ThreeCollinear", {0, 0, 0, 1, 2, 3, 2, 4, 6}, {}, {0.0, 0.8320502943378437, -0.5547001962252291, 0.0}},

    // Ties: scatter diag(1/3, 1/3, 4/3); the sort exchanges columns 0 and 2
    // only, so the old column 0 (x) ends as the normal.
    {"SixAxisPointsTie", {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 2, 0, 0, -2}, {}, {1.0, 0.0, 0.0, 0.0}},
    {"CubeCornersTie",
     {1, 1, 1, 1, 1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, -1, -1, 1, -1, -1, -1},
     {},
     {0.0, 0.0, 1.0, 0.0}},

    {"SixPointsGeneral", {std::begin(kSixPoints), std::end(kSixPoints)}, {}, planeOf(kSixPointsPlane)},
};

std::uint32_t countOf(const PlaneCase &c) { return static_cast<std::uint32_t>(c.points.size() / 3); }
double weightOf(const PlaneCase &c, std::size_t i) { return c.weights.empty() ? 1.0 : c.weights[i]; }
const double *pointsOf(const PlaneCase &c) { return c.points.empty() ? nullptr : c.points.data(); }
const double *weightsOf(const PlaneCase &c) { return c.weights.empty() ? nullptr : c.weights.data(); }

bool always(const PlaneCase &) { return true; }
bool unweighted(const PlaneCase &c) { return c.weights.empty(); }
bool oneWeight(const PlaneCase &c)
{
    return std::all_of(c.weights.begin(), c.weights.end(),
                       [&](double w) { return planefit_test::bitsOf(w) == planefit_test::bitsOf(c.weights[0]); });
}
bool onePoint(const PlaneCase &c)
{
    for (std::size_t i = 3; i < c.points.size(); ++i)
        if (planefit_test::bitsOf(c.points[i]) != planefit_test::bitsOf(c.points[i % 3])) return false;
    return true;
}

// Each shape returns the function's result and leaves the plane in out.
struct Shape {
    const char *name;
    bool (*applies)(const PlaneCase &);
    bool (*run)(const PlaneCase &, double *out);
};

const Shape kShapes[] = {
    {"packed, weights as given (NULL when unweighted)", always,
     [](const PlaneCase &c, double *out) {
         return planefit_test::loadedFit()(countOf(c), pointsOf(c), 24, weightsOf(c), 8, out);
     }},
    {"array of 1.0 weights", unweighted,
     [](const PlaneCase &c, double *out) {
         const std::vector<double> ones(countOf(c) + 1, 1.0);
         return planefit_test::loadedFit()(countOf(c), pointsOf(c), 24, ones.data(), 8, out);
     }},
    {"one weight read through wstride 0", oneWeight,
     [](const PlaneCase &c, double *out) {
         const double w = weightOf(c, 0);
         return planefit_test::loadedFit()(countOf(c), pointsOf(c), 24, &w, 0, out);
     }},
    // Doubling every weight scales S, W, the scatter (by 4) and r exactly.
    {"every weight doubled (2.0 when unweighted)", always,
     [](const PlaneCase &c, double *out) {
         std::vector<double> w(countOf(c) + 1);
         for (std::size_t i = 0; i < countOf(c); ++i) w[i] = 2.0 * weightOf(c, i);
         return planefit_test::loadedFit()(countOf(c), pointsOf(c), 24, w.data(), 8, out);
     }},
    {"vstride 40 and wstride 24, NaN in the unread bytes", always,
     [](const PlaneCase &c, double *out) {
         const std::uint32_t n = countOf(c);
         std::vector<double> p(5 * n + 5, NaN), w(3 * n + 3, NaN);
         for (std::uint32_t i = 0; i < n; ++i) {
             for (int k = 0; k < 3; ++k) p[5 * i + k] = c.points[3 * i + k];
             w[3 * i] = weightOf(c, i);
         }
         return planefit_test::loadedFit()(n, p.data(), 40, c.weights.empty() ? nullptr : w.data(), 24, out);
     }},
    {"one point read through vstride 0", onePoint,
     [](const PlaneCase &c, double *out) {
         return planefit_test::loadedFit()(countOf(c), pointsOf(c), 0, weightsOf(c), 8, out);
     }},
    {"plane written over the points", always,
     [](const PlaneCase &c, double *out) {
         std::vector<double> p(c.points.size() + 4, NaN);
         std::copy(c.points.begin(), c.points.end(), p.begin());
         const bool result = planefit_test::loadedFit()(countOf(c), p.data(), 24, weightsOf(c), 8, p.data());
         std::copy(p.begin(), p.begin() + 4, out);
         return result;
     }},
    {"plane written over the weights", always,
     [](const PlaneCase &c, double *out) {
         std::vector<double> w(countOf(c) + 4, NaN);
         for (std::size_t i = 0; i < countOf(c); ++i) w[i] = weightOf(c, i);
         const bool result = planefit_test::loadedFit()(countOf(c), pointsOf(c), 24, w.data(), 8, w.data());
         std::copy(w.begin(), w.begin() + 4, out);
         return result;
     }},
    {"interleaved x, y, z, w records, plane over the first point and weight", always,
     [](const PlaneCase &c, double *out) {
         const std::uint32_t n = countOf(c);
         std::vector<double> r(4 * n + 4, NaN);
         for (std::uint32_t i = 0; i < n; ++i) {
             for (int k = 0; k < 3; ++k) r[4 * i + k] = c.points[3 * i + k];
             r[4 * i + 3] = weightOf(c, i);
         }
         const double *w = c.weights.empty() ? nullptr : r.data() + 3;
         const bool result = planefit_test::loadedFit()(n, r.data(), 32, w, 32, r.data());
         std::copy(r.begin(), r.begin() + 4, out);
         return result;
     }},
};

class KnownPlanes : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(KnownPlanes, EveryCallShapeGivesTheSameBits)
{
    const PlaneCase &c = GetParam();
    for (const Shape &shape : kShapes) {
        if (!shape.applies(c)) continue;
        SCOPED_TRACE(shape.name);
        double plane[4] = {-1.0, -1.0, -1.0, -1.0};
        EXPECT_FALSE(shape.run(c, plane));
        EXPECT_SAME_PLANE(c.plane, plane);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KnownPlanes, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
