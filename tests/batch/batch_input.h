// Batches for the tests of getBestFitPlanes, and their reference: plane s is
// what getBestFitPlane (the other library, loaded at run time) gives for set
// s gathered into a packed array of its own.
#ifndef PLANEFIT_TEST_BATCH_INPUT_H
#define PLANEFIT_TEST_BATCH_INPUT_H

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "loaded_library.h"
#include "planefit_batch.h"
#include "splitmix64.h"

namespace planefit_batch_test {

using Plane = std::array<double, 4>;

// Points and weights, packed (24 and 8 bytes), and the sets drawn from them.
struct Batch {
    std::vector<double> xyz;
    std::vector<double> weights;
    std::vector<std::uint32_t> firsts{0};
    std::vector<std::uint32_t> indices;
    bool weighted = false;  // false: null weights
    bool indexed = false;   // false: the sets are runs

    explicit Batch(bool weighted_ = false) : weighted(weighted_) {}

    std::uint32_t pointCount() const { return static_cast<std::uint32_t>(xyz.size() / 3); }
    std::uint32_t setCount() const { return static_cast<std::uint32_t>(firsts.size() - 1); }
    const double *weightsOrNull() const { return weighted ? weights.data() : nullptr; }
    const std::uint32_t *indicesOrNull() const { return indexed ? indices.data() : nullptr; }

    // Point of position k in the firsts' numbering.
    std::uint32_t pointAt(std::uint32_t k) const { return indexed ? indices[k] : k; }

    void addPoint(double x, double y, double z, double w = 1.0)
    {
        xyz.push_back(x);
        xyz.push_back(y);
        xyz.push_back(z);
        if (weighted) weights.push_back(w);
    }
    // A run of the points added since the last set ended.
    void endRun() { firsts.push_back(pointCount()); }
    // A set of the given points (indexed batches).
    void addSet(const std::vector<std::uint32_t> &points)
    {
        indexed = true;
        indices.insert(indices.end(), points.begin(), points.end());
        firsts.push_back(static_cast<std::uint32_t>(indices.size()));
    }
};

// Set s gathered into arrays of its own and fitted by the single call.
inline Plane singleFit(const Batch &b, std::uint32_t s)
{
    std::vector<double> p, w;
    for (std::uint32_t k = b.firsts[s]; k < b.firsts[s + 1]; ++k) {
        const std::uint32_t i = b.pointAt(k);
        p.insert(p.end(), b.xyz.begin() + 3 * i, b.xyz.begin() + 3 * i + 3);
        if (b.weighted) w.push_back(b.weights[i]);
    }
    Plane plane;
    planefit_test::loadedFit()(static_cast<std::uint32_t>(p.size() / 3), p.empty() ? nullptr : p.data(), 24,
                               b.weighted ? w.data() : nullptr, 8, plane.data());
    return plane;
}

inline std::vector<Plane> singleFits(const Batch &b)
{
    std::vector<Plane> planes;
    for (std::uint32_t s = 0; s < b.setCount(); ++s) planes.push_back(singleFit(b, s));
    return planes;
}

// The whole batch in one call, packed planes.
inline std::vector<Plane> batchFits(const Batch &b)
{
    std::vector<Plane> planes(b.setCount(), Plane{-1, -1, -1, -1});
    getBestFitPlanes(b.setCount(), b.firsts.data(), b.indicesOrNull(), b.xyz.data(), 24, b.weightsOrNull(), 8,
                     planes.empty() ? nullptr : planes[0].data(), 32);
    return planes;
}

// Points near a tilted plane at a power-of-two scale (2^-600 and 2^600 take
// the rescaled fit), around a centre away from the origin.
inline void addNearPlane(Batch &b, std::uint32_t n, double scale, planefit_test::SplitMix64 &rng)
{
    const double cx = rng.symmetric() * 8, cy = rng.symmetric() * 8, cz = 20 + rng.symmetric();
    const double tx = rng.symmetric() * 0.5, ty = rng.symmetric() * 0.5;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double u = rng.symmetric(), v = rng.symmetric();
        const double z = cz + tx * u + ty * v + rng.symmetric() * 0x1p-6;
        b.addPoint((cx + u) * scale, (cy + v) * scale, z * scale, 0.25 + rng.unit());
    }
}

inline double randomScale(planefit_test::SplitMix64 &rng)
{
    static const double scales[] = {1.0, 1.0, 1.0, 0x1p-600, 0x1p600, 1e-3};
    return scales[rng.below(6)];
}

}  // namespace planefit_batch_test

#endif  // PLANEFIT_TEST_BATCH_INPUT_H
