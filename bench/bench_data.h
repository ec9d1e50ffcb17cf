// The benchmark's point sets: generated from a counter-based SplitMix64
// stream (element k of a stream is a pure function of seed and k), so every
// run, every method and the Python side see the same doubles.
#ifndef PLANEFIT_BENCH_DATA_H
#define PLANEFIT_BENCH_DATA_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

inline std::uint64_t mix(std::uint64_t seed, std::uint64_t k)
{
    std::uint64_t z = seed + (k + 1) * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// [0, 1) and [-1, 1) with 53 random bits.
inline double unit(std::uint64_t seed, std::uint64_t k) { return static_cast<double>(mix(seed, k) >> 11) * 0x1p-53; }
inline double symmetric(std::uint64_t seed, std::uint64_t k) { return 2.0 * unit(seed, k) - 1.0; }

struct Frame {
    double o[3];        // a point of the plane
    double u[3], v[3];  // unit in-plane axes
    double n[3];        // unit normal
    double su, sv;      // half extents along u and v
    double sn;          // half thickness along n
};

// Point i = o + (a*su) u + (b*sv) v + (e*sn) n with a, b, e uniform in [-1, 1).
// The grouping is written out so that the Python side can repeat it.
inline void framePoint(const Frame &f, std::uint64_t seed, std::uint64_t i, double p[3])
{
    const double a = symmetric(seed, 3 * i) * f.su;
    const double b = symmetric(seed, 3 * i + 1) * f.sv;
    const double e = symmetric(seed, 3 * i + 2) * f.sn;
    for (int j = 0; j < 3; ++j) p[j] = ((f.o[j] + a * f.u[j]) + b * f.v[j]) + e * f.n[j];
}

// A caller's arrays: points at a byte stride (24 packed, 32 padded to four
// doubles) and optional weights in [0.5, 1.5).
struct Cloud {
    std::uint32_t n = 0;
    std::uint32_t vstride = 24;
    std::vector<double> pointStore;
    std::vector<double> weightStore;  // empty: unweighted
    const double *points() const { return pointStore.data(); }
    const double *weights() const { return weightStore.empty() ? nullptr : weightStore.data(); }
    std::uint32_t wstride() const { return 8; }
    void point(std::uint32_t i, double p[3]) const
    {
        std::memcpy(p, reinterpret_cast<const unsigned char *>(pointStore.data()) + std::size_t(i) * vstride, 24);
    }
};

inline Cloud makeCloud(const Frame &f, std::uint64_t seed, std::uint32_t n, std::uint32_t vstride, bool weighted)
{
    Cloud c;
    c.n = n;
    c.vstride = vstride;
    c.pointStore.assign((std::size_t(n) * vstride + 7) / 8 + 1, 0.0);
    unsigned char *base = reinterpret_cast<unsigned char *>(c.pointStore.data());
    for (std::uint32_t i = 0; i < n; ++i) {
        double p[3];
        framePoint(f, seed, i, p);
        std::memcpy(base + std::size_t(i) * vstride, p, 24);
    }
    if (weighted) {
        c.weightStore.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) c.weightStore[i] = 0.5 + unit(seed ^ 0x77ull, i);
    }
    return c;
}

// The timing set: a 20 x 10 patch tilted in space near the origin, 1 cm thick.
inline Frame timingFrame()
{
    return Frame{{0.5, -1.5, 2.0}, {0.6, 0.8, 0.0}, {-0.48, 0.36, 0.8}, {0.64, -0.48, 0.6}, 10.0, 5.0, 0.01};
}

constexpr std::uint64_t kTimingSeed = 20261224;

// The hard sets of the accuracy table.
struct HardSet {
    std::string name;
    std::string what;
    Frame frame;
    std::uint32_t n;
    std::uint64_t seed;
};

inline std::vector<HardSet> hardSets()
{
    const Frame far{{6.0e5, -4.8e5, 6.4e5}, {0.8, 0.6, 0.0}, {-0.36, 0.48, 0.8}, {0.48, -0.64, 0.6}, 50.0, 50.0, 1e-3};
    const Frame collinear{
        {1.0e3, 2.0e3, -5.0e2}, {0.6, 0.8, 0.0}, {-0.48, 0.36, 0.8}, {0.64, -0.48, 0.6}, 100.0, 1e-3, 1e-6};
    const Frame large{
        {3.0e3, 4.0e3, 1.0e3}, {0.0, 0.6, 0.8}, {0.8, -0.48, 0.36}, {0.6, 0.64, -0.48}, 500.0, 300.0, 0.01};
    const Frame sliver{{100.0, -200.0, 50.0}, {0.36, 0.48, 0.8}, {0.8, -0.6, 0.0}, {0.48, 0.64, -0.6}, 1.0, 1e-4, 1e-9};
    return {
        {"far-plane", "1e5 points on a 100 m patch 1e6 m from the origin, 1 mm noise", far, 100000, 11},
        {"near-collinear", "1e4 points along a 200 m line, 1 mm wide, 1 um noise", collinear, 10000, 12},
        {"ten-million", "1e7 points on a 1000 x 600 patch 5e3 from the origin, 1 cm noise", large, 10000000, 13},
        {"sliver", "1e5 points on a 2 x 2e-4 strip, 1 nm noise", sliver, 100000, 14},
    };
}

}  // namespace bench

#endif  // PLANEFIT_BENCH_DATA_H
