// Writes the known-answer file: a fixed list of point sets, each run through
// the library once, with inputs and outputs as hex floats.
//
//   generate_vectors <out.txt>
//
// The inputs come from splitmix64 with a fixed seed and are turned into
// doubles by integer shifts, exact scalings by powers of two and single
// rounded +, -, *, / and sqrt (this file is built with the library's pinned
// floating-point flags), so every platform generates the same inputs.  The
// standard library's distributions are not used: their output differs between
// implementations.  Every draw is its own statement (or an element of a braced
// list, which is evaluated in order): the order in which function arguments
// are evaluated is up to the compiler and would reorder the draws.
//
// Every finite set is kept inside the range the computation is written for:
// the largest scatter entry must lie between 2^-250 and 2^250 (or be exactly
// zero for the sets without spread), so that a future treatment of
// out-of-range input cannot move these vectors.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "planefit.h"
#include "known_planes.h"
#include "splitmix64.h"
#include "vector_file.h"

namespace {

using planefit_vectors::Case;
using planefit_vectors::Point;

// The shared generator with the draws the sets below use.
class Draws : public planefit_test::SplitMix64 {
public:
    explicit Draws(std::uint64_t seed) : planefit_test::SplitMix64(seed) {}
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Bell-shaped noise in (-2, 2): a sum of four uniforms, no libm.
    double noise()
    {
        const double a = unit(), b = unit(), c = unit(), d = unit();
        return ((a + b) + (c + d)) - 2.0;
    }
    int intIn(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    double sign() { return (next() & 1) ? 1.0 : -1.0; }
};

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point scale(Point a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Point cross(Point a, Point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Point normalised(Point a)
{
    const double n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / n, a.y / n, a.z / n};
}

Point unitVector(Draws &g)
{
    for (;;) {
        const Point p = {g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1)};
        const double n2 = p.x * p.x + p.y * p.y + p.z * p.z;
        if (n2 > 0.0625 && n2 <= 1.0) return normalised(p);
    }
}

// Two unit vectors that with n make an orthonormal frame (up to rounding).
void frame(Point n, Point &a, Point &b)
{
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const Point e = (ax <= ay && ax <= az) ? Point{1, 0, 0} : (ay <= az ? Point{0, 1, 0} : Point{0, 0, 1});
    a = normalised(cross(n, e));
    b = cross(n, a);
}

Point randomPoint(Draws &g, double half)
{
    return {g.uniform(-half, half), g.uniform(-half, half), g.uniform(-half, half)};
}

class Builder {
public:
    std::vector<Case> cases;

    Case &add(const std::string &name, const std::string &note, std::vector<Point> pts)
    {
        Case c;
        c.name = name;
        c.note = note;
        c.points = std::move(pts);
        cases.push_back(c);
        return cases.back();
    }
    static void weigh(Case &c, std::vector<double> w, std::uint32_t wstride = 8)
    {
        c.weighted = true;
        c.weights = std::move(w);
        c.wstride = wstride;
    }
};

// The scatter's largest entry as the library forms it, to keep every set in
// range.  NaN when the set has no finite result.
double largestScatterEntry(const Case &c)
{
    double w = 0, sx = 0, sy = 0, sz = 0;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        const double wi = c.weighted ? c.weights[i] : 1.0;
        sx = sx + c.points[i].x * wi;
        sy = sy + c.points[i].y * wi;
        sz = sz + c.points[i].z * wi;
        w = w + wi;
    }
    const double r = 1.0 / w;
    const double cx = r * sx, cy = r * sy, cz = r * sz;
    double m[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        const double wi = c.weighted ? c.weights[i] : 1.0;
        const double ux = (c.points[i].x - cx) * wi, uy = (c.points[i].y - cy) * wi, uz = (c.points[i].z - cz) * wi;
        m[0] = m[0] + ux * ux;
        m[1] = m[1] + ux * uy;
        m[2] = m[2] + ux * uz;
        m[3] = m[3] + uy * uy;
        m[4] = m[4] + uy * uz;
        m[5] = m[5] + uz * uz;
    }
    double largest = 0;
    for (double v : m) largest = std::fmax(largest, std::fabs(v * r));
    return std::isfinite(w) && w != 0 && std::isfinite(largest) ? largest : NAN;
}

bool allFinite(const Case &c)
{
    for (const Point &p : c.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    for (double w : c.weights)
        if (!std::isfinite(w)) return false;
    return true;
}

// ---- the sets ---------------------------------------------------------------

std::vector<Point> four()
{
    std::vector<Point> p;
    for (int i = 0; i < 4; ++i)
        p.push_back({kFirstExamplePoints[3 * i], kFirstExamplePoints[3 * i + 1], kFirstExamplePoints[3 * i + 2]});
    return p;
}

void edgeCases(Builder &b)
{
    Case *c;
    b.add("empty", "vcount 0: nothing read, no total weight", {});
    c = &b.add("empty_weighted", "vcount 0 with an (empty) weight array", {});
    Builder::weigh(*c, {});

    c = &b.add("weights_all_zero", "total weight zero", four());
    Builder::weigh(*c, {0, 0, 0, 0});
    c = &b.add("weights_cancel", "weights 1, -1, 1, -1: total weight zero", four());
    Builder::weigh(*c, {1, -1, 1, -1});

    b.add("one_point", "a single point: zero scatter", {{1, 2, 3}});
    c = &b.add("one_point_weight_1", "", {{1, 2, 3}});
    Builder::weigh(*c, {1.0});
    c = &b.add("one_point_weight_3", "weight 3 on (1,2,3): the centroid is exact", {{1, 2, 3}});
    Builder::weigh(*c, {3.0});
    b.add("one_point_z_plus_zero", "d is +0.0 for either zero", {{4, -5, 0.0}});
    b.add("one_point_z_minus_zero", "d is +0.0 for either zero", {{4, -5, -0.0}});
    c = &b.add("one_point_inexact_centroid", "weight 3: the centroid misses the point in the last bit",
               {{0.1, 0.7, 0.3}});
    Builder::weigh(*c, {3.0});

    b.add("three_copies_inexact", "identical points, inexact centroid: one residue entry",
          {{0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}});
    b.add("four_copies_exact", "identical points, exact centroid: zero scatter",
          {{1.5, -2.25, 3}, {1.5, -2.25, 3}, {1.5, -2.25, 3}, {1.5, -2.25, 3}});

    b.add("four_points", "four points slightly off z = 0", four());
    c = &b.add("four_points_unit_weights", "", four());
    Builder::weigh(*c, {1, 1, 1, 1});
    c = &b.add("four_points_wstride_0", "one weight 1.0 reused", four());
    Builder::weigh(*c, {1, 1, 1, 1}, 0);
    c = &b.add("four_points_weight_2", "a uniform power-of-two weight scales every step exactly", four());
    Builder::weigh(*c, {2, 2, 2, 2});
    c = &b.add("four_points_vstride_40", "16 unread bytes after each point", four());
    c->vstride = 40;
    c = &b.add("four_points_weight_minus_1", "negative total: the normal follows the largest spread", four());
    Builder::weigh(*c, {-1, -1, -1, -1});

    b.add("plane_z_5", "", {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}});
    b.add("plane_x_2", "", {{2, 0, 0}, {2, 1, 0}, {2, 0, 1}});
    b.add("plane_y_minus_3", "", {{0, -3, 0}, {1, -3, 0}, {0, -3, 1}});
    b.add("plane_y_0", "the reflection leaves -0.0 in n.z",
          {{1, 0, 2}, {-3, 0, 0.5}, {2.5, 0, -1}, {0, 0, 4}, {-1.5, 0, -2}});

    b.add("two_points_x", "", {{0, 0, 0}, {1, 0, 0}});
    b.add("two_points_z", "", {{0, 0, 0}, {0, 0, 1}});

    b.add("tie_octahedron", "scatter diag(1/3, 1/3, 4/3): the sort decides",
          {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 2}, {0, 0, -2}});
    b.add("tie_cube_corners", "triple eigenvalue",
          {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}});

    b.add("five_points", "", {{1, 2, 3}, {4, 5, 6.5}, {7, 8.5, 9}, {0.5, -1, 2}, {3, 3, -1}});
    b.add("six_points", "", {{-2, 1, 0}, {1, 1, 2}, {-1, -1, 0}, {-1, -2, 0}, {-2, -1, 2}, {2, -1, 0}});

    c = &b.add("vstride_0", "one point read five times",
               {{0.3, -1.7, 2.9}, {0.3, -1.7, 2.9}, {0.3, -1.7, 2.9}, {0.3, -1.7, 2.9}, {0.3, -1.7, 2.9}});
    c->vstride = 0;
    c = &b.add("vstride_0_weighted", "one point read three times, three weights",
               {{0.3, -1.7, 2.9}, {0.3, -1.7, 2.9}, {0.3, -1.7, 2.9}});
    c->vstride = 0;
    Builder::weigh(*c, {0.5, 1.25, 3});
}

void nonFinite(Builder &b, Draws &g)
{
    auto cloud = [&](int n) {
        std::vector<Point> p;
        for (int i = 0; i < n; ++i) p.push_back(randomPoint(g, 4));
        return p;
    };
    struct Bad {
        const char *name;
        int point, axis;  // which coordinate to spoil
        double value;
    };
    const Bad bad[] = {
        {"nan_x_first", 0, 0, NAN}, {"nan_y_middle", 3, 1, NAN},      {"nan_z_last", 6, 2, NAN},
        {"inf_x", 2, 0, INFINITY},  {"minus_inf_z", 5, 2, -INFINITY},
    };
    for (const Bad &k : bad) {
        std::vector<Point> p = cloud(7);
        double *coord = k.axis == 0 ? &p[k.point].x : k.axis == 1 ? &p[k.point].y : &p[k.point].z;
        *coord = k.value;
        b.add(k.name, "a non-finite coordinate: four NaNs", p);
    }
    const struct {
        const char *name;
        int index;
        double value;
    } badWeight[] = {{"nan_weight", 2, NAN}, {"inf_weight", 0, INFINITY}, {"minus_inf_weight", 4, -INFINITY}};
    for (const auto &k : badWeight) {
        Case &c = b.add(k.name, "a non-finite weight: four NaNs", cloud(6));
        std::vector<double> w(6, 1.0);
        w[k.index] = k.value;
        Builder::weigh(c, w);
    }
    Case *c = &b.add("weights_cancel_two", "0.5 and -0.5: total weight zero", cloud(2));
    Builder::weigh(*c, {0.5, -0.5});
    c = &b.add("weights_cancel_wstride_0", "no points count: one weight 0 reused", cloud(5));
    Builder::weigh(*c, std::vector<double>(5, 0.0), 0);
    c = &b.add("weights_cancel_six", "signed weights that sum to exactly zero", cloud(6));
    Builder::weigh(*c, {0.75, -2, 1.5, 0.25, -1, 0.5});
    c = &b.add("weights_some_zero", "zero weights drop points; the total stays positive", cloud(8));
    Builder::weigh(*c, {0, 1, 0, 2, 0, 0.5, 1, 0});
}

void randomClouds(Builder &b, Draws &g)
{
    for (int k = 0; k < 40; ++k) {
        const int n = g.intIn(3, 24);
        const double s = std::ldexp(1.0, g.intIn(-30, 30));
        const Point axes = {g.uniform(0.1, 1), g.uniform(0.1, 1), g.uniform(0.1, 1)};
        const Point offset = randomPoint(g, 4);
        const Point centre = scale(offset, s * std::ldexp(1.0, g.intIn(0, 8)));
        std::vector<Point> p;
        for (int i = 0; i < n; ++i)
            p.push_back(add(
                centre, {s * axes.x * g.uniform(-1, 1), s * axes.y * g.uniform(-1, 1), s * axes.z * g.uniform(-1, 1)}));
        char name[64];
        std::snprintf(name, sizeof name, "random_cloud_%02d", k);
        Case &c = b.add(name, k == 0 ? "boxes of random extent and position, 2^-30 to 2^30" : "", p);
        if (k % 5 == 4) {
            std::vector<double> w;
            for (int i = 0; i < n; ++i) w.push_back(g.uniform(0.25, 4));
            Builder::weigh(c, w);
        }
        if (k % 7 == 3) c.vstride = 32;
    }
    // A larger set, so that the sums run over more terms.
    std::vector<Point> p;
    for (int i = 0; i < 300; ++i) p.push_back(add({3, -2, 1}, {g.noise(), 0.5 * g.noise(), 0.25 * g.noise()}));
    b.add("random_cloud_300", "300 points of bell-shaped noise", p);
}

void planarPatches(Builder &b, Draws &g)
{
    // Literals, not pow(): libm's pow need not be correctly rounded.
    const double noiseLevel[] = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12};
    for (int k = 0; k < 40; ++k) {
        const int n = g.intIn(4, 32);
        const Point nrm = unitVector(g);
        Point u, v;
        frame(nrm, u, v);
        const double mantissa = g.uniform(0.5, 2);
        const double extent = std::ldexp(mantissa, g.intIn(-10, 10));
        const double elongation = (k % 4 == 1) ? g.uniform(10, 100) : g.uniform(1, 2);
        const double relNoise = noiseLevel[k % 12];
        const Point centre = scale(randomPoint(g, 8), extent);
        std::vector<Point> p;
        for (int i = 0; i < n; ++i) {
            const double s = g.uniform(-1, 1) * extent * elongation;
            const double t = g.uniform(-1, 1) * extent;
            const double h = g.noise() * extent * relNoise;
            p.push_back(add(add(centre, scale(u, s)), add(scale(v, t), scale(nrm, h))));
        }
        char name[64];
        std::snprintf(name, sizeof name, "planar_patch_%02d", k);
        Case &c = b.add(name, k == 0 ? "tilted patches, noise 1e-1 to 1e-12 of the extent" : "", p);
        if (k % 6 == 5) {
            std::vector<double> w;
            for (int i = 0; i < n; ++i) w.push_back(g.uniform(0.5, 2));
            Builder::weigh(c, w);
        }
    }
}

void farFromOrigin(Builder &b, Draws &g)
{
    for (int k = 0; k < 20; ++k) {
        const int n = g.intIn(8, 32);
        const double sx = g.sign(), x = g.uniform(1e6, 4e6);
        const double sy = g.sign(), y = g.uniform(1e6, 4e6);
        const double sz = g.sign(), z = g.uniform(1e6, 4e6);
        const Point centre = {sx * x, sy * y, (k % 2) ? z * 0x1p-10 : sz * z};
        // Terrain-like: mostly near-horizontal, some steep faces.
        Point nrm = (k % 3 == 0) ? unitVector(g) : normalised({g.uniform(-0.2, 0.2), g.uniform(-0.2, 0.2), 1});
        Point u, v;
        frame(nrm, u, v);
        const double extent = g.uniform(5, 100);
        std::vector<Point> p;
        for (int i = 0; i < n; ++i) {
            const double s = g.uniform(-1, 1) * extent, t = g.uniform(-1, 1) * extent, h = 1e-3 * g.noise();
            const Point q = add(add(scale(u, s), scale(v, t)), scale(nrm, h));
            p.push_back(add(centre, q));
        }
        char name[64];
        std::snprintf(name, sizeof name, "far_patch_%02d", k);
        Case &c = b.add(name, k == 0 ? "coordinates ~1e6, patches of 5-100 units, millimetre noise" : "", p);
        if (k % 5 == 2) {
            std::vector<double> w;
            for (int i = 0; i < n; ++i) w.push_back(g.uniform(0.5, 2));
            Builder::weigh(c, w);
        }
    }
}

void lines(Builder &b, Draws &g)
{
    const double perp[] = {1e-3, 1e-6, 1e-9, 1e-12};
    for (int k = 0; k < 16; ++k) {
        const int n = g.intIn(3, 24);
        const Point d = unitVector(g);
        Point u, v;
        frame(d, u, v);
        const double mantissa = g.uniform(0.5, 2);
        const double len = std::ldexp(mantissa, g.intIn(-8, 8));
        const Point centre = scale(randomPoint(g, 4), len);
        const double off = perp[k % 4] * len;
        std::vector<Point> p;
        for (int i = 0; i < n; ++i) {
            const double s = g.uniform(-1, 1) * len, a = g.noise() * off, c = g.noise() * off;
            p.push_back(add(add(centre, scale(d, s)), add(scale(u, a), scale(v, c))));
        }
        char name[64];
        std::snprintf(name, sizeof name, "near_line_%02d", k);
        b.add(name, k == 0 ? "near-collinear: off the line by 1e-3 to 1e-12 of its length" : "", p);
    }
    // Exact lines: small-integer directions from exact bases, so every point
    // is exactly on the line and the scatter has rank one.
    const Point dirs[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, -3}, {0.5, 0, 0.25}, {-1, 1, 1}};
    const Point bases[] = {{0, 0, 0}, {2, -3, 7}, {0.5, 0.25, 4}, {-8, 16, 0.125}, {100, 3, -1}, {0, 1, 0}};
    for (int k = 0; k < 6; ++k) {
        std::vector<Point> p;
        const int n = 3 + k;
        for (int i = 0; i < n; ++i) p.push_back(add(bases[k], scale(dirs[k], static_cast<double>(g.intIn(-16, 16)))));
        char name[64];
        std::snprintf(name, sizeof name, "exact_line_%d", k);
        b.add(name, k == 0 ? "exactly collinear: rank-one scatter" : "", p);
    }
}

void nearCoincident(Builder &b, Draws &g)
{
    const int spread[] = {20, 26, 32, 38};
    for (int k = 0; k < 16; ++k) {
        const int n = g.intIn(2, 12);
        const Point base = randomPoint(g, 10);
        const double d = std::ldexp(1.0, -spread[k % 4]) * 8;
        std::vector<Point> p;
        for (int i = 0; i < n; ++i) p.push_back(add(base, {d * g.noise(), d * g.noise(), d * g.noise()}));
        char name[64];
        std::snprintf(name, sizeof name, "near_coincident_%02d", k);
        Case &c = b.add(name, k == 0 ? "points within 2^-17 to 2^-35 of each other, centroid rounding visible" : "", p);
        if (k % 4 == 3) {
            std::vector<double> w;
            for (int i = 0; i < n; ++i) w.push_back(g.uniform(0.5, 3));
            Builder::weigh(c, w);
        }
    }
}

std::vector<Point> box(Point half, Point centre)
{
    std::vector<Point> p;
    for (int i = 0; i < 8; ++i)
        p.push_back(add(centre, {(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z}));
    return p;
}

std::vector<Point> octahedron(Point half, Point centre)
{
    return {add(centre, {half.x, 0, 0}),  add(centre, {-half.x, 0, 0}), add(centre, {0, half.y, 0}),
            add(centre, {0, -half.y, 0}), add(centre, {0, 0, half.z}),  add(centre, {0, 0, -half.z})};
}

void shuffle(std::vector<Point> &p, Draws &g)
{
    for (std::size_t i = p.size(); i > 1; --i) std::swap(p[i - 1], p[g.next() % i]);
}

void ties(Builder &b, Draws &g)
{
    // Exact ties: boxes and octahedra with equal half-widths, in every
    // position of the tied pair, translated by exact offsets and shuffled so
    // the sums run in other orders.
    const Point halves[] = {{1, 1, 2}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}, {2, 1, 2}, {1, 2, 2}, {0.5, 0.5, 0.5}};
    const Point centres[] = {{0, 0, 0}, {3, -5, 0.5}, {-0.25, 8, 2}};
    int k = 0;
    for (const Point &h : halves) {
        for (int shape = 0; shape < 2; ++shape) {
            std::vector<Point> p = shape ? octahedron(h, centres[k % 3]) : box(h, centres[k % 3]);
            if (k % 2) shuffle(p, g);
            char name[64];
            std::snprintf(name, sizeof name, "tie_%s_%g_%g_%g", shape ? "octahedron" : "box", h.x, h.y, h.z);
            b.add(name, k == 0 ? "exact ties between eigenvalues" : "", p);
            ++k;
        }
    }
    // Squares in each coordinate plane: the two in-plane eigenvalues tie, the
    // normal is still unique.
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<Point> p;
        for (int i = 0; i < 4; ++i) {
            const double a = (i & 1) ? 1.5 : -1.5, c = (i & 2) ? 1.5 : -1.5;
            p.push_back(axis == 0 ? Point{0.75, a, c} : axis == 1 ? Point{a, 0.75, c} : Point{a, c, 0.75});
        }
        char name[64];
        std::snprintf(name, sizeof name, "tie_square_%c", "xyz"[axis]);
        b.add(name, "", p);
    }
    // Regular hexagon: the in-plane tie is exact only up to rounding of sqrt(3)/2.
    const double h = std::sqrt(3.0) / 2;
    b.add("tie_hexagon", "in-plane near-tie from sqrt(3)/2",
          {{1, 0, 2}, {0.5, h, 2}, {-0.5, h, 2}, {-1, 0, 2}, {-0.5, -h, 2}, {0.5, -h, 2}});
    // Near ties: the smallest two eigenvalues differ by 2^-10 .. 2^-40 relative.
    const int sep[] = {10, 20, 30, 40};
    for (int s : sep) {
        for (int shape = 0; shape < 2; ++shape) {
            const Point hw = {1, 1 + std::ldexp(1.0, -s), 2};
            std::vector<Point> p = shape ? octahedron(hw, {0, 0, 0}) : box(hw, {1, 2, 3});
            char name[64];
            std::snprintf(name, sizeof name, "near_tie_%s_2e-%d", shape ? "octahedron" : "box", s);
            b.add(name, "", p);
        }
    }
}

void coordinatePlanes(Builder &b, Draws &g)
{
    const double level[] = {0.0, -0.0, 5, -3.25, 0.1, 1e3};
    for (int axis = 0; axis < 3; ++axis) {
        for (double lv : level) {
            const int n = g.intIn(3, 12);
            std::vector<Point> p;
            for (int i = 0; i < n; ++i) {
                const double a = g.uniform(-10, 10), c = g.uniform(-10, 10);
                p.push_back(axis == 0 ? Point{lv, a, c} : axis == 1 ? Point{a, lv, c} : Point{a, c, lv});
            }
            char name[64];
            std::snprintf(name, sizeof name, "exact_plane_%c_%s%g", "xyz"[axis], std::signbit(lv) ? "minus_" : "",
                          std::fabs(lv));
            b.add(name, axis == 0 && lv == 0 && !std::signbit(lv) ? "every point exactly in a coordinate plane" : "",
                  p);
        }
    }
}

std::vector<Point> patch(Draws &g, int n, double noise)
{
    const Point nrm = unitVector(g);
    Point u, v;
    frame(nrm, u, v);
    const Point centre = randomPoint(g, 5);
    std::vector<Point> p;
    for (int i = 0; i < n; ++i) {
        const double s = g.uniform(-2, 2), t = g.uniform(-1, 1), h = noise * g.noise();
        p.push_back(add(add(centre, scale(u, s)), add(scale(v, t), scale(nrm, h))));
    }
    return p;
}

void weighted(Builder &b, Draws &g)
{
    char name[64];
    for (int k = 0; k < 12; ++k) {
        const int n = g.intIn(3, 20);
        std::vector<double> w;
        for (int i = 0; i < n; ++i) w.push_back(g.uniform(0.01, 10));
        std::snprintf(name, sizeof name, "weights_positive_%02d", k);
        Builder::weigh(b.add(name, k == 0 ? "positive weights on noisy patches" : "", patch(g, n, 0.01)), w);
    }
    for (int k = 0; k < 15; ++k) {
        const int n = g.intIn(3, 20);
        std::vector<double> w;
        double total;
        do {
            w.clear();
            total = 0;
            for (int i = 0; i < n; ++i) {
                w.push_back(g.uniform(-1, 2));
                total += w.back();
            }
        } while (total < 0.5);
        std::snprintf(name, sizeof name, "weights_signed_%02d", k);
        Builder::weigh(b.add(name, k == 0 ? "some negative weights, positive total" : "", patch(g, n, 0.05)), w);
    }
    for (int k = 0; k < 6; ++k) {
        const int n = g.intIn(3, 16);
        const int e = g.intIn(-8, 8);
        std::vector<Point> p = patch(g, n, 0.1);
        std::snprintf(name, sizeof name, "weights_uniform_%02d", k);
        b.add(name, k == 0 ? "unweighted, then the same points with one power-of-two weight" : "", p);
        std::snprintf(name, sizeof name, "weights_uniform_%02d_2e%d", k, e);
        Builder::weigh(b.add(name, "", p), std::vector<double>(n, std::ldexp(1.0, e)), k % 2 ? 0 : 8);
    }
    for (int k = 0; k < 6; ++k) {
        const int n = g.intIn(4, 20);
        std::vector<double> w;
        for (int i = 0; i < n; ++i) {
            const double m = g.uniform(1, 2);
            w.push_back(std::ldexp(m, g.intIn(-20, 20)));
        }
        std::snprintf(name, sizeof name, "weights_wide_%02d", k);
        Builder::weigh(b.add(name, k == 0 ? "weights from 2^-20 to 2^21" : "", patch(g, n, 0.02)), w);
    }
    for (int k = 0; k < 3; ++k) {
        const int n = g.intIn(3, 10);
        std::vector<double> w;
        for (int i = 0; i < n; ++i) w.push_back(-g.uniform(0.5, 2));
        std::snprintf(name, sizeof name, "weights_negative_total_%d", k);
        Builder::weigh(b.add(name, k == 0 ? "negative total: negated scatter" : "", patch(g, n, 0.1)), w);
    }
}

// Logical points of an array of doubles read at an 8-byte multiple stride
// below 24: consecutive points share coordinates.
std::vector<Point> overlapping(Draws &g, int n, std::uint32_t stride)
{
    const std::size_t step = stride / 8;
    std::vector<double> raw((n - 1) * step + 3);
    for (double &v : raw) v = g.uniform(-3, 3);
    std::vector<Point> p;
    for (int i = 0; i < n; ++i) p.push_back({raw[i * step], raw[i * step + 1], raw[i * step + 2]});
    return p;
}

void strides(Builder &b, Draws &g)
{
    const std::uint32_t vstrides[] = {24, 32, 40, 25, 28, 31, 36, 100, 8, 16};
    // 0 is "no weights".
    const std::uint32_t wstrides[] = {0, 8, 16, 12, 13, 24, 9};
    int k = 0;
    for (std::uint32_t vs : vstrides) {
        for (int j = 0; j < 3; ++j) {
            const std::uint32_t ws = wstrides[(k + 2 * j) % 7];
            const int n = g.intIn(3, 9);
            std::vector<Point> p = vs < 24 ? overlapping(g, n, vs) : patch(g, n, 0.2);
            char name[64];
            if (ws)
                std::snprintf(name, sizeof name, "stride_v%u_w%u", vs, ws);
            else
                std::snprintf(name, sizeof name, "stride_v%u_none_%d", vs, j);
            Case &c = b.add(name, k == 0 ? "byte strides: padded, unaligned, overlapping" : "", p);
            c.vstride = vs;
            if (ws) {
                std::vector<double> w;
                for (int i = 0; i < n; ++i) w.push_back(g.uniform(0.5, 1.5));
                Builder::weigh(c, w, ws);
            }
            ++k;
        }
    }
    // Weight stride 0 with a non-trivial weight, and both strides 0.
    Case &c = b.add("stride_w0", "one weight 0.375 reused", patch(g, 6, 0.2));
    Builder::weigh(c, std::vector<double>(6, 0.375), 0);
    const Point q = {-1.25, 0.5, 7};
    Case &d = b.add("stride_v0_w0", "one point, one weight, read four times", std::vector<Point>(4, q));
    d.vstride = 0;
    Builder::weigh(d, std::vector<double>(4, 0.1), 0);
}

// Sets whose plain computation leaves the normal range (squares that
// underflow or overflow, sums near the top of the range, subnormal points):
// they take the library's rescaled path.  Their names start with
// "full_range_" and they are exempt from the range check below.
std::vector<Point> scaledBy(std::vector<Point> p, double f)
{
    for (Point &q : p) q = scale(q, f);
    return p;
}

void fullRange(Builder &b, Draws &g)
{
    const std::vector<Point> five = {{1, 2, 3}, {4, 5, 6.5}, {7, 8.5, 9}, {0.5, -1, 2}, {3, 3, -1}};
    const std::vector<Point> six = {{-2, 1, 0}, {1, 1, 2}, {-1, -1, 0}, {-1, -2, 0}, {-2, -1, 2}, {2, -1, 0}};
    b.add("full_range_five_times_1e-150", "squares underflow: the off-diagonal sum of squares is zero",
          scaledBy(five, 1e-150));
    b.add("full_range_five_times_1e150", "squares overflow although the scatter is finite", scaledBy(five, 1e150));
    b.add("full_range_five_times_1e-300", "", scaledBy(five, 1e-300));
    b.add("full_range_five_times_1e300", "the scatter itself overflows", scaledBy(five, 1e300));
    b.add("full_range_six_times_2^-528", "subnormal scatter: the normal of the unscaled set, bit for bit",
          scaledBy(six, 0x1p-528));
    b.add("full_range_four_times_2^1000", "", scaledBy(four(), 0x1p+1000));
    b.add("full_range_near_max", "coordinates near 1.7e308: the first-pass sums overflow",
          {{1.7e308, 1.0e308, -1.2e308},
           {1.6e308, 1.1e308, -1.2e308},
           {1.7e308, 1.1e308, -1.3e308},
           {1.65e308, 1.05e308, -1.25e308},
           {1.62e308, 1.01e308, -1.21e308}});
    const double d = 0x1p-1074;
    b.add("full_range_subnormal_points", "every coordinate subnormal",
          {{3 * d, 5 * d, 0},
           {1000 * d, 7 * d, 2 * d},
           {11 * d, 900 * d, 3 * d},
           {800 * d, 800 * d, d},
           {400 * d, 20 * d, 40 * d}});
    for (int e : {-700, 700}) {
        char name[64];
        std::snprintf(name, sizeof name, "full_range_patch_times_2^%d", e);
        b.add(name, "", scaledBy(patch(g, 40, 1e-3), std::ldexp(1.0, e)));
    }
    Case *c = &b.add("full_range_weights_times_2^-600", "tiny weights: the scatter underflows", four());
    Builder::weigh(*c, {0x1p-600, 0x1p-599, 0x1p-600, 0x1p-601});
    c = &b.add("full_range_weights_times_2^600", "huge weights: the scatter overflows", four());
    Builder::weigh(*c, {0x1p+600, 0x1p+601, 0x1p+600, 0x1p+599});
    c = &b.add("full_range_negative_total_times_2^-600", "the negated scatter, out of range",
               scaledBy(four(), 0x1p-600));
    Builder::weigh(*c, {-1, -1, -1, -1});

    // Weights at the ends of the range; no draws, so the sets above keep theirs.
    c = &b.add("full_range_weights_total_overflows", "every weight 2^1022 on x = 5: the total is not a double",
               {{5, 0, 0}, {5, 1, 0}, {5, 0, 1}, {5, 1, 1}});
    Builder::weigh(*c, {0x1p+1022, 0x1p+1022, 0x1p+1022, 0x1p+1022});
    c = &b.add("full_range_weights_one_heavy_first", "weights 1e300, 1, 1, 1: each w (p - c) is of order 1", four());
    Builder::weigh(*c, {1e300, 1, 1, 1});
    c = &b.add("full_range_weights_one_heavy_last", "weights 1, 1, 1, 1e300: the centroid rounds onto the heavy point",
               four());
    Builder::weigh(*c, {1, 1, 1, 1e300});
    c = &b.add("full_range_weights_spread_2^2000", "weights 2^-1000 to 2^1000 on the six points",
               {{-2, 1, 0}, {1, 1, 2}, {-1, -1, 0}, {-1, -2, 0}, {-2, -1, 2}, {2, -1, 0}});
    Builder::weigh(*c, {0x1p-1000, 0x1p+1000, 0x1p-400, 0x1p+400, 0x1p+999, 0x1p-999});
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out.txt>\n", argv[0]);
        return 2;
    }
    Draws g(0x706c616e65666974ULL);
    Builder b;
    edgeCases(b);
    nonFinite(b, g);
    randomClouds(b, g);
    planarPatches(b, g);
    farFromOrigin(b, g);
    lines(b, g);
    nearCoincident(b, g);
    ties(b, g);
    coordinatePlanes(b, g);
    weighted(b, g);
    strides(b, g);
    fullRange(b, g);

    std::FILE *f = std::fopen(argv[1], "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 2;
    }
    std::fprintf(f, "# planefit known-answer vectors: getBestFitPlane's four outputs, bit for bit.\n"
                    "#\n"
                    "# Generated by tests/vectors/generate_vectors.cpp from a fixed seed; its\n"
                    "# generator (splitmix64, exact conversions, single rounded operations)\n"
                    "# gives the same inputs on every platform.  Regenerate with\n"
                    "#     cmake --build <build-dir> --target planefit_regenerate_vectors\n"
                    "# The expected planes are what the library computed when this file was\n"
                    "# made.  A changed vector is a change of the library's behaviour: it needs a\n"
                    "# reason in the commit and in CHANGELOG.md, never a silent regeneration.\n"
                    "# tests/vectors/verify_normals.cpp checks every normal here against LAPACK.\n"
                    "#\n"
                    "# Format: see tests/vectors/vector_file.h.  Point i is at byte i*vstride,\n"
                    "# weight i at byte i*wstride; the lists give the values each read sees.\n"
                    "# Every number is a C99 hex float; nan is the one NaN the library writes,\n"
                    "# 0x7ff8000000000000, and an output NaN must be that pattern.\n\n");
    int written = 0;
    for (Case &c : b.cases) {
        planefit_vectors::Layout mem;
        if (!planefit_vectors::layOut(c, mem)) {
            std::fprintf(stderr, "case %s: overlapping elements disagree\n", c.name.c_str());
            return 1;
        }
        const bool exempt = c.name.compare(0, 11, "full_range_") == 0;
        if (allFinite(c) && !c.points.empty() && !exempt) {
            const double m = largestScatterEntry(c);
            const bool zeroSpread = m == 0;
            if (!zeroSpread && !(m >= 0x1p-250 && m <= 0x1p+250) && !std::isnan(m)) {
                std::fprintf(stderr, "case %s: largest scatter entry %a is out of range\n", c.name.c_str(), m);
                return 1;
            }
        }
        getBestFitPlane(static_cast<std::uint32_t>(c.points.size()), mem.points(), c.vstride,
                        c.weighted ? mem.weights() : nullptr, c.wstride, c.plane);
        planefit_vectors::writeCase(f, c);
        ++written;
    }
    std::fclose(f);
    std::fprintf(stderr, "%d cases written to %s\n", written, argv[1]);
    return 0;
}
