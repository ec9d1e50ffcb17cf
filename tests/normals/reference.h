// The reference for getPointNormals, sharing none of its code: every
// neighbour set by brute force under the header's selection rule (all finite
// points, stable-sorted by squared distance, equal distances in index
// order), each plane by getBestFitPlanes (the batch library, linked) on that
// set of the caller's points, and the curvature and the orientation by the
// header's formulas.  Compiled under the library's pinned arithmetic.
#ifndef PLANEFIT_TEST_NORMALS_REFERENCE_H
#define PLANEFIT_TEST_NORMALS_REFERENCE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "bit_pattern.h"
#include "planefit_batch.h"
#include "planefit_normals.h"
#include "splitmix64.h"

namespace planefit_normals_test {

using planefit_test::fromBits;

const double kNaN = fromBits(0x7ff8000000000000u);
const std::uint32_t kNone = 0xFFFFFFFFu;

// A cloud packed as x y z, 24 bytes a point.
struct Cloud {
    std::vector<double> xyz;
    std::uint32_t size() const { return static_cast<std::uint32_t>(xyz.size() / 3); }
    void add(double x, double y, double z)
    {
        xyz.push_back(x);
        xyz.push_back(y);
        xyz.push_back(z);
    }
    const double *point(std::uint32_t i) const { return &xyz[3 * std::size_t(i)]; }
};

struct Request {
    std::uint32_t k = 0;
    double radius = INFINITY;
    bool oriented = false;
    std::array<double, 3> viewpoint{{0.0, 0.0, 0.0}};
    std::vector<std::uint32_t> queries;  // empty with allPoints: every point
    bool allPoints = true;
};

// The k nearest (within radius, when given), and all within a radius.
inline Request knn(std::uint32_t k, double radius = INFINITY)
{
    Request r;
    r.k = k;
    r.radius = radius;
    return r;
}

inline Request within(double radius)
{
    Request r;
    r.radius = radius;
    return r;
}

// Everything the call writes, packed.
struct Result {
    std::vector<double> planes;  // 4 per query
    std::vector<double> curvatures;
    std::vector<std::uint32_t> counts;
    std::vector<std::uint32_t> neighbours;  // k per query, when k > 0
};

inline std::uint32_t queryCount(const Cloud &c, const Request &r)
{
    return r.allPoints ? c.size() : static_cast<std::uint32_t>(r.queries.size());
}

// The neighbour lists are asked for whenever k is small enough for
// k indices per query.
inline std::uint32_t listLength(const Request &r) { return r.k <= 4096 ? r.k : 0; }

inline std::uint32_t queryPoint(const Request &r, std::uint32_t j) { return r.allPoints ? j : r.queries[j]; }

inline bool finitePoint(const double *p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The set of query point q, by brute force.
inline std::vector<std::uint32_t> bruteForceSet(const Cloud &c, std::uint32_t q, std::uint32_t k, double radius)
{
    std::vector<std::pair<double, std::uint32_t>> all;
    const double *a = c.point(q);
    if (!finitePoint(a)) return {};
    const double r2 = radius * radius;
    for (std::uint32_t i = 0; i < c.size(); ++i) {
        const double *b = c.point(i);
        if (!finitePoint(b)) continue;
        const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        const double d2 = (dx * dx + dy * dy) + dz * dz;
        if (d2 <= r2) all.emplace_back(d2, i);
    }
    // (d2, index) pairs in lexicographic order, the first k of them.
    const std::size_t keep = k > 0 && all.size() > k ? k : all.size();
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep), all.end());
    all.resize(keep);
    std::vector<std::uint32_t> set;
    for (const auto &e : all) set.push_back(e.second);
    return set;
}

inline double headerCurvature(const Cloud &c, const std::vector<std::uint32_t> &set, const double *n)
{
    double s[3] = {0.0, 0.0, 0.0};
    for (std::uint32_t i : set)
        for (int a = 0; a < 3; ++a) s[a] = s[a] + c.point(i)[a];
    const double r = 1.0 / static_cast<double>(set.size());
    const double m[3] = {r * s[0], r * s[1], r * s[2]};
    double num = 0.0, den = 0.0;
    for (std::uint32_t i : set) {
        const double *p = c.point(i);
        const double u[3] = {p[0] - m[0], p[1] - m[1], p[2] - m[2]};
        const double e = (n[0] * u[0] + n[1] * u[1]) + n[2] * u[2];
        num = num + e * e;
        den = den + ((u[0] * u[0] + u[1] * u[1]) + u[2] * u[2]);
    }
    const double v = num / den;
    return std::isnan(v) ? kNaN : v;
}

// What the header promises for every query.
inline Result reference(const Cloud &c, const Request &r)
{
    const std::uint32_t n = queryCount(c, r);
    Result out;
    out.planes.assign(4 * std::size_t(n), 0.0);
    out.curvatures.assign(n, 0.0);
    out.counts.assign(n, 0);
    const std::uint32_t length = listLength(r);
    out.neighbours.assign(std::size_t(n) * length, kNone);
    std::vector<std::vector<std::uint32_t>> sets(n);
    std::vector<std::uint32_t> firsts{0}, indices;
    for (std::uint32_t j = 0; j < n; ++j) {
        sets[j] = bruteForceSet(c, queryPoint(r, j), r.k, r.radius);
        indices.insert(indices.end(), sets[j].begin(), sets[j].end());
        firsts.push_back(static_cast<std::uint32_t>(indices.size()));
    }
    std::vector<double> fitted(4 * std::size_t(n));
    getBestFitPlanes(n, firsts.data(), indices.data(), c.xyz.data(), 24, nullptr, 0, fitted.data(), 32);
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::vector<std::uint32_t> &set = sets[j];
        double *plane = &out.planes[4 * std::size_t(j)];
        std::memcpy(plane, &fitted[4 * std::size_t(j)], 32);
        out.counts[j] = static_cast<std::uint32_t>(set.size());
        for (std::size_t m = 0; m < set.size() && length > 0; ++m) out.neighbours[std::size_t(j) * length + m] = set[m];
        const bool nanPlane =
            std::isnan(plane[0]) || std::isnan(plane[1]) || std::isnan(plane[2]) || std::isnan(plane[3]);
        if (set.size() < 3 || nanPlane) {
            for (int e = 0; e < 4; ++e) plane[e] = kNaN;
            out.curvatures[j] = kNaN;
            continue;
        }
        out.curvatures[j] = headerCurvature(c, set, plane);
        if (r.oriented) {
            const double *q = c.point(queryPoint(r, j));
            const double *v = r.viewpoint.data();
            const double t = (plane[0] * (v[0] - q[0]) + plane[1] * (v[1] - q[1])) + plane[2] * (v[2] - q[2]);
            if (t < 0.0)
                for (int e = 0; e < 4; ++e) plane[e] = -plane[e];
        }
    }
    return out;
}

// The library's answer, every output requested.
inline int compute(const Cloud &c, const Request &r, std::uint32_t threads, Result &out,
                   const PlanefitAllocator *allocator = nullptr)
{
    const std::uint32_t n = queryCount(c, r);
    out.planes.assign(4 * std::size_t(n), 1.0);
    out.curvatures.assign(n, 1.0);
    out.counts.assign(n, 7);
    out.neighbours.assign(std::size_t(n) * listLength(r), 7);
    PlanefitNormalsOptions options = {r.k, r.radius, r.oriented ? r.viewpoint.data() : nullptr, threads, allocator};
    return getPointNormals(c.size(), c.xyz.data(), 24, n, r.allPoints ? nullptr : r.queries.data(), &options,
                           out.planes.data(), 32, out.curvatures.data(), out.counts.data(),
                           listLength(r) > 0 ? out.neighbours.data() : nullptr);
}

// Clouds.
inline Cloud randomWithDuplicates(std::uint32_t n, std::uint64_t seed)
{
    planefit_test::SplitMix64 rng(seed);
    Cloud c;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (i > 10 && rng.below(5) == 0) {
            const std::uint32_t j = rng.below(i);
            c.add(c.point(j)[0], c.point(j)[1], c.point(j)[2]);
        } else {
            c.add(rng.symmetric(), rng.symmetric(), 0.1 * rng.symmetric());
        }
    }
    return c;
}

// Integer points of a box, in a shuffled order: many equal distances at
// every k-th boundary.
inline Cloud shuffledGrid(int nx, int ny, int nz, double spacing, double offset, std::uint64_t seed)
{
    Cloud c;
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            for (int z = 0; z < nz; ++z) c.add(offset + spacing * x, offset + spacing * y, offset + spacing * z);
    planefit_test::SplitMix64 rng(seed);
    for (std::uint32_t i = c.size(); i > 1; --i) {
        const std::uint32_t j = rng.below(i);
        for (int a = 0; a < 3; ++a) std::swap(c.xyz[3 * std::size_t(i - 1) + a], c.xyz[3 * std::size_t(j) + a]);
    }
    return c;
}

// A noisy, gently curved surface `offset` units from the origin.
inline Cloud noisySurface(std::uint32_t n, double offset, std::uint64_t seed)
{
    planefit_test::SplitMix64 rng(seed);
    Cloud c;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double u = 10.0 * rng.unit(), v = 10.0 * rng.unit();
        c.add(offset + u, offset + v, offset + 0.05 * (u * u - v) + 0.01 * rng.symmetric());
    }
    return c;
}

}  // namespace planefit_normals_test

#endif  // PLANEFIT_TEST_NORMALS_REFERENCE_H
