// Time per plane when many small sets are fitted from one cloud: a normal
// for every point from its k nearest neighbours, a plane per segment.
//
// The cloud: 10^6 points on a gently curved, noisy surface (one point per
// cell of a 1000 x 1000 grid, jittered), stored in Morton order of the grid
// as a spatially sorted scan is.  Sets of k = 10, 20, 50, 100 points, 4096
// sets per call, eight different calls' worth per case, in five shapes:
//   random    k indices drawn uniformly from the whole cloud: nearly every
//             point read misses the near caches, the worst case for any method;
//   local     the k grid cells nearest a seed point, the seeds taken in
//             storage order (a normal-estimation pass over the cloud), listed
//             by distance as a k-nearest search returns them (also k = 75,
//             the mean of mixed);
//   shuffled  local's sets on a copy of the cloud stored in random order:
//             the same points in the same order per set, so the same planes
//             bit for bit, but neighbours no longer share cache lines;
//   mixed     local's sets cut to sizes drawn uniformly from 50 to 100 (a
//             radius search's uneven counts), named by their mean 75;
//   bysize    mixed's sets, each call's in order of size (stable), as a
//             caller who groups its sets by size passes them;
//   runs      consecutive runs of k points (no index list): segments, clusters.
// Methods, one process, interleaved when run with
// --benchmark_enable_random_interleaving:
//   getBestFitPlanes      the batch library, 4096 sets per call;
//   getBestFitPlane-loop  the single call per set on a gathered copy of its
//                         points (runs need no copy: a run is an array);
//   solve-only            the single fit's 3x3 solve alone on each set's
//                         matrix, the part of a plane that k does not scale;
//   pcl-<flags>           PCL's NormalEstimation fit per set (batch_pcl.cpp),
//                         from a library compiled with those flags.
// Before timing, every plane of the loop must have the batch call's bits, the
// solve alone the planes' normal bits, and every PCL normal must lie close to
// planefit's (a sanity check of the peer setup, not a reference); after
// timing, the planes written must still be those.  Each check that fails
// stops the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "solver/eigen.h"
#include "planefit.h"
#include "planefit_batch.h"

#if defined(PLANEFIT_BENCH_HAVE_PCL)
#  include "batch_pcl.h"
#endif

namespace {

constexpr std::uint32_t kSide = 1000;
constexpr std::uint32_t kPoints = kSide * kSide;
constexpr std::uint32_t kSetsPerCall = 4096;
constexpr std::uint32_t kCalls = 8;  // distinct calls per case, cycled through while timing
constexpr std::uint32_t kMaxNeighbours = 100;
constexpr std::uint64_t kSeed = 20261224;
const std::uint32_t kNeighbourCounts[] = {10, 20, 50, kMaxNeighbours};

// A PCL normal further than this from planefit's means a broken peer setup:
// the float rounding of coordinates below 600 moves a normal of these sets
// by far less.
constexpr double kPeerAngleLimit = 1e-2;

// Mixed sets have kMixedLeast to kMaxNeighbours points, kMixedMean on average.
constexpr std::uint32_t kMixedLeast = 50;
constexpr std::uint32_t kMixedMean = (kMixedLeast + kMaxNeighbours) / 2;

enum class Shape { random, local, shuffled, mixed, bysize, runs };
const Shape kShapes[] = {Shape::random, Shape::local, Shape::shuffled, Shape::mixed, Shape::bysize, Shape::runs};
const char *shapeName(Shape s)
{
    switch (s) {
    case Shape::random:
        return "random";
    case Shape::local:
        return "local";
    case Shape::shuffled:
        return "shuffled";
    case Shape::mixed:
        return "mixed";
    case Shape::bysize:
        return "bysize";
    case Shape::runs:
        return "runs";
    }
    return "?";
}

// The k of each shape's cases: local also at mixed's mean, for the two to
// be compared; mixed only at its mean.
std::vector<std::uint32_t> neighbourCounts(Shape s)
{
    if (s == Shape::mixed || s == Shape::bysize) return {kMixedMean};
    std::vector<std::uint32_t> k(std::begin(kNeighbourCounts), std::end(kNeighbourCounts));
    if (s == Shape::local) k.insert(k.begin() + 3, kMixedMean);
    return k;
}

std::uint32_t spreadBits(std::uint32_t v)
{
    std::uint32_t r = 0;
    for (int b = 0; b < 16; ++b) r |= ((v >> b) & 1u) << (2 * b);
    return r;
}

struct Surface {
    std::vector<double> xyz;                // packed, in storage order
    std::vector<std::uint32_t> positionOf;  // grid cell i * kSide + j -> storage position
    std::vector<std::uint32_t> cellAt;      // storage position -> grid cell
    std::vector<double> shuffledXyz;        // the same points in random order
    std::vector<std::uint32_t> shuffledAt;  // storage position -> position in shuffledXyz
};

Surface makeSurface()
{
    Surface s;
    s.cellAt.resize(kPoints);
    for (std::uint32_t c = 0; c < kPoints; ++c) s.cellAt[c] = c;
    auto morton = [](std::uint32_t c) { return spreadBits(c / kSide) | spreadBits(c % kSide) << 1; };
    std::sort(s.cellAt.begin(), s.cellAt.end(),
              [&](std::uint32_t a, std::uint32_t b) { return morton(a) < morton(b); });
    s.positionOf.resize(kPoints);
    s.xyz.resize(3 * std::size_t(kPoints));
    for (std::uint32_t p = 0; p < kPoints; ++p) {
        const std::uint32_t c = s.cellAt[p];
        s.positionOf[c] = p;
        const double x = (static_cast<double>(c / kSide) - 499.5) + 0.25 * bench::symmetric(kSeed, 3 * c);
        const double y = (static_cast<double>(c % kSide) - 499.5) + 0.25 * bench::symmetric(kSeed, 3 * c + 1);
        s.xyz[3 * p + 0] = x;
        s.xyz[3 * p + 1] = y;
        s.xyz[3 * p + 2] = 3.0 * std::sin(x / 97.0) * std::cos(y / 131.0) + 0.01 * bench::symmetric(kSeed, 3 * c + 2);
    }
    // A Fisher-Yates shuffle of the storage positions, the seed's own draws.
    s.shuffledAt.resize(kPoints);
    for (std::uint32_t p = 0; p < kPoints; ++p) s.shuffledAt[p] = p;
    for (std::uint32_t p = kPoints - 1; p > 0; --p)
        std::swap(s.shuffledAt[p], s.shuffledAt[bench::mix(kSeed ^ 0x5eed, p) % (p + 1)]);
    s.shuffledXyz.resize(s.xyz.size());
    for (std::uint32_t p = 0; p < kPoints; ++p)
        std::memcpy(&s.shuffledXyz[3 * std::size_t(s.shuffledAt[p])], &s.xyz[3 * std::size_t(p)], 24);
    return s;
}

const Surface &surface()
{
    static const Surface s = makeSurface();
    return s;
}

// Grid offsets within 12 cells, nearest first (ties in a fixed order): the
// first k inside the grid are a cell's k nearest cells, border or not.
std::vector<std::pair<int, int>> offsetsByDistance()
{
    std::vector<std::pair<int, int>> o;
    for (int di = -12; di <= 12; ++di)
        for (int dj = -12; dj <= 12; ++dj) o.push_back({di, dj});
    std::stable_sort(o.begin(), o.end(), [](const std::pair<int, int> &a, const std::pair<int, int> &b) {
        return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second;
    });
    return o;
}

// One case: kCalls calls of kSetsPerCall sets of k points (mixed: k on average).
struct Case {
    Shape shape;
    std::uint32_t k;
    std::size_t perCall;                 // index room per call
    std::vector<std::uint32_t> indices;  // per call perCall; empty for runs
    std::vector<std::uint32_t> firsts;   // per call kSetsPerCall + 1
    std::vector<double> planes;          // the batch call's planes, per call kSetsPerCall * 4
    std::vector<double> scatters;        // each set's normalised scatter, upper triangle by rows

    const std::uint32_t *callIndices(std::uint32_t call) const
    {
        return indices.empty() ? nullptr : indices.data() + std::size_t(call) * perCall;
    }
    const double *xyz() const { return shape == Shape::shuffled ? surface().shuffledXyz.data() : surface().xyz.data(); }
    const std::uint32_t *callFirsts(std::uint32_t call) const
    {
        return firsts.data() + std::size_t(call) * (kSetsPerCall + 1);
    }
    const double *callPlanes(std::uint32_t call) const { return planes.data() + std::size_t(call) * kSetsPerCall * 4; }
    const double *callScatters(std::uint32_t call) const
    {
        return scatters.data() + std::size_t(call) * kSetsPerCall * 6;
    }
};

// The unweighted fit's matrix for one set, in the fit's own operations (the
// centroid as the sums times 1/W, the scatter about it times 1/W, each term
// rounded on its own), so that the solve alone gives the plane's normal bits.
void storeScatter(const Case &c, std::uint32_t call, std::uint32_t set, double *m)
{
    const double *xyz = c.xyz();
    const std::uint32_t *f = c.callFirsts(call);
    const std::uint32_t *idx = c.callIndices(call);
    auto point = [&](std::uint32_t i) { return xyz + 3 * std::size_t(idx ? idx[i] : i); };
    double sx = 0.0, sy = 0.0, sz = 0.0, w = 0.0;
    for (std::uint32_t i = f[set]; i < f[set + 1]; ++i) {
        sx = sx + point(i)[0];
        sy = sy + point(i)[1];
        sz = sz + point(i)[2];
        w = w + 1.0;
    }
    const double r = 1.0 / w;
    const double cx = r * sx, cy = r * sy, cz = r * sz;
    double xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;
    for (std::uint32_t i = f[set]; i < f[set + 1]; ++i) {
        const double ux = point(i)[0] - cx, uy = point(i)[1] - cy, uz = point(i)[2] - cz;
        xx = xx + ux * ux;
        xy = xy + ux * uy;
        xz = xz + ux * uz;
        yy = yy + uy * uy;
        yz = yz + uy * uz;
        zz = zz + uz * uz;
    }
    const double upper[6] = {xx * r, xy * r, xz * r, yy * r, yz * r, zz * r};
    std::memcpy(m, upper, sizeof upper);
}

Case makeCase(Shape shape, std::uint32_t k)
{
    const Surface &s = surface();
    const bool mixed = shape == Shape::mixed || shape == Shape::bysize;
    const std::uint32_t most = mixed ? kMaxNeighbours : k;
    Case c{shape, k, std::size_t(kSetsPerCall) * most, {}, {}, {}, {}};
    c.firsts.resize(std::size_t(kCalls) * (kSetsPerCall + 1));
    if (shape != Shape::runs) c.indices.resize(std::size_t(kCalls) * c.perCall);
    static const std::vector<std::pair<int, int>> offsets = offsetsByDistance();
    std::uint64_t draw = 0;
    for (std::uint32_t call = 0; call < kCalls; ++call) {
        std::uint32_t *f = c.firsts.data() + std::size_t(call) * (kSetsPerCall + 1);
        std::uint32_t *idx = c.indices.data() + std::size_t(call) * c.perCall;
        const std::uint32_t runStart = call * ((kPoints - kSetsPerCall * k) / kCalls);
        for (std::uint32_t set = 0; set <= kSetsPerCall; ++set)
            f[set] = shape == Shape::runs ? runStart + set * k : set * k;
        if (shape == Shape::random) {
            for (std::size_t i = 0; i < std::size_t(kSetsPerCall) * k; ++i)
                idx[i] = static_cast<std::uint32_t>(bench::mix(kSeed ^ k, draw++) % kPoints);
        } else if (shape != Shape::runs) {
            // local, shuffled, mixed and bysize: set s holds the nearest cells
            // of the cloud's point s (of this call's stretch), in storage order.
            // bysize: the same seeds and sizes as mixed, the seeds in order of size.
            std::vector<std::uint32_t> sizes(kSetsPerCall, k), seeds(kSetsPerCall);
            for (std::uint32_t set = 0; set < kSetsPerCall; ++set) {
                seeds[set] = set;
                if (mixed)
                    sizes[set] = kMixedLeast + static_cast<std::uint32_t>(bench::mix(kSeed ^ 0x313d, draw++) %
                                                                          (kMaxNeighbours - kMixedLeast + 1));
            }
            if (shape == Shape::bysize)
                std::stable_sort(seeds.begin(), seeds.end(),
                                 [&](std::uint32_t a, std::uint32_t b) { return sizes[a] < sizes[b]; });
            f[0] = 0;
            for (std::uint32_t set = 0; set < kSetsPerCall; ++set) {
                const std::uint32_t size = sizes[seeds[set]];
                const std::uint32_t cell = s.cellAt[call * (kPoints / kCalls) + seeds[set]];
                const int ci = static_cast<int>(cell / kSide), cj = static_cast<int>(cell % kSide);
                std::uint32_t n = 0;
                for (const std::pair<int, int> &o : offsets) {
                    const int i = ci + o.first, j = cj + o.second;
                    if (i < 0 || j < 0 || i >= int(kSide) || j >= int(kSide)) continue;
                    const std::uint32_t p = s.positionOf[std::uint32_t(i) * kSide + std::uint32_t(j)];
                    idx[f[set] + n] = shape == Shape::shuffled ? s.shuffledAt[p] : p;
                    if (++n == size) break;
                }
                f[set + 1] = f[set] + size;
            }
        }
    }
    c.planes.resize(std::size_t(kCalls) * kSetsPerCall * 4);
    for (std::uint32_t call = 0; call < kCalls; ++call)
        getBestFitPlanes(kSetsPerCall, c.callFirsts(call), c.callIndices(call), c.xyz(), 24, nullptr, 0,
                         c.planes.data() + std::size_t(call) * kSetsPerCall * 4, 32);
    c.scatters.resize(std::size_t(kCalls) * kSetsPerCall * 6);
    for (std::uint32_t call = 0; call < kCalls; ++call)
        for (std::uint32_t set = 0; set < kSetsPerCall; ++set)
            storeScatter(c, call, set, c.scatters.data() + (std::size_t(call) * kSetsPerCall + set) * 6);
    return c;
}

// The methods' outputs, one call's worth per call of a case; benchmarks run
// one at a time, so they share them.
std::vector<double> &planeOutput()
{
    static std::vector<double> out(std::size_t(kCalls) * kSetsPerCall * 4);
    return out;
}

void fitBatch(const Case &c, std::uint32_t call, double *planes)
{
    getBestFitPlanes(kSetsPerCall, c.callFirsts(call), c.callIndices(call), c.xyz(), 24, nullptr, 0, planes, 32);
}

void fitLoop(const Case &c, std::uint32_t call, double *planes)
{
    const double *xyz = c.xyz();
    const std::uint32_t *f = c.callFirsts(call);
    const std::uint32_t *idx = c.callIndices(call);
    double gathered[3 * kMaxNeighbours];
    for (std::uint32_t set = 0; set < kSetsPerCall; ++set) {
        const std::uint32_t n = f[set + 1] - f[set];
        if (idx) {
            for (std::uint32_t i = 0; i < n; ++i)
                std::memcpy(gathered + 3 * i, xyz + 3 * std::size_t(idx[f[set] + i]), 24);
            getBestFitPlane(n, gathered, 24, nullptr, 0, planes + 4 * std::size_t(set));
        } else {
            getBestFitPlane(n, xyz + 3 * std::size_t(f[set]), 24, nullptr, 0, planes + 4 * std::size_t(set));
        }
    }
}

// The single fit's 3x3 solve alone (the library's own compiled solver), on
// each set's matrix: the part of a plane's time that does not depend on k.
// Writes the normal and a zero offset.
void solveOnly(const Case &c, std::uint32_t call, double *planes)
{
    const double *m = c.callScatters(call);
    for (std::uint32_t set = 0; set < kSetsPerCall; ++set, m += 6) {
        DoublePrecision::Eigen e;
        e.mat[0][0] = m[0];
        e.mat[0][1] = m[1];
        e.mat[0][2] = m[2];
        e.mat[1][1] = m[3];
        e.mat[1][2] = m[4];
        e.mat[2][2] = m[5];
        e.Tridiagonal();
        (void)e.QLAlgorithm();
        e.DecreasingSort();
        const double plane[4] = {e.mat[0][2], e.mat[1][2], e.mat[2][2], 0.0};
        std::memcpy(planes + 4 * std::size_t(set), plane, sizeof plane);
    }
}

bool sameNormals(const double *a, const double *b, std::size_t count)
{
    for (std::size_t s = 0; s < count; ++s)
        if (std::memcmp(a + 4 * s, b + 4 * s, 3 * sizeof(double)) != 0) return false;
    return true;
}

// The angle between two normals, either orientation; NaN if either is not
// finite.
double normalAngle(const double *a, const float *b)
{
    const double bx = b[0], by = b[1], bz = b[2];
    const double dot = a[0] * bx + a[1] * by + a[2] * bz;
    const double cross[3] = {a[1] * bz - a[2] * by, a[2] * bx - a[0] * bz, a[0] * by - a[1] * bx};
    const double sine = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    return std::atan2(sine, std::fabs(dot));
}

struct PeerAgreement {
    double worst = 0.0;  // NaN once any angle is NaN
    double median = 0.0;
};

double worseAngle(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::max(a, b); }

PeerAgreement agreement(const double *planes, const float *peer, std::size_t count)
{
    std::vector<double> angles(count);
    PeerAgreement a;
    for (std::size_t s = 0; s < count; ++s) {
        angles[s] = normalAngle(planes + 4 * s, peer + 4 * s);
        a.worst = worseAngle(a.worst, angles[s]);
    }
    if (std::isnan(a.worst)) return {NAN, NAN};
    std::nth_element(angles.begin(), angles.begin() + count / 2, angles.end());
    a.median = angles[count / 2];
    return a;
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "batch_bench: %s\n", what.c_str());
    std::exit(1);
}

std::string caseName(const Case &c) { return std::string(shapeName(c.shape)) + "/" + std::to_string(c.k); }

void checkLoop(const Case &c)
{
    std::vector<double> loop(std::size_t(kSetsPerCall) * 4);
    for (std::uint32_t call = 0; call < kCalls; ++call) {
        fitLoop(c, call, loop.data());
        if (std::memcmp(loop.data(), c.callPlanes(call), loop.size() * sizeof(double)) != 0)
            fail(caseName(c) + ": getBestFitPlane on gathered copies differs from getBestFitPlanes");
        solveOnly(c, call, loop.data());
        if (!sameNormals(loop.data(), c.callPlanes(call), kSetsPerCall))
            fail(caseName(c) + ": the solve alone does not give the planes' normals");
    }
}

void setCounters(benchmark::State &state)
{
    // Planes per nanosecond, inverted: nanoseconds per plane.
    state.counters["ns_per_plane"] = benchmark::Counter(1e-9 * static_cast<double>(state.iterations()) * kSetsPerCall,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["planes_per_call"] = kSetsPerCall;
}

template <void (*Fit)(const Case &, std::uint32_t, double *), bool normalsOnly = false>
void timePlanefit(benchmark::State &state, const Case *c)
{
    double *out = planeOutput().data();
    std::uint32_t call = 0;
    for (auto _ : state) {
        Fit(*c, call, out + std::size_t(call) * kSetsPerCall * 4);
        benchmark::ClobberMemory();
        call = call + 1 == kCalls ? 0 : call + 1;
    }
    const std::uint32_t written =
        static_cast<std::uint32_t>(std::min<benchmark::IterationCount>(state.iterations(), kCalls));
    const std::size_t count = std::size_t(written) * kSetsPerCall;
    if (normalsOnly ? !sameNormals(out, c->planes.data(), count)
                    : std::memcmp(out, c->planes.data(), count * 4 * sizeof(double)) != 0)
        fail(caseName(*c) + ": the planes written while timing differ from the batch call's");
    setCounters(state);
}

#if defined(PLANEFIT_BENCH_HAVE_PCL)

struct PclBuild {
    bench::PclBatchFit fit;
    void *cloud;
    void *shuffledCloud;
    std::string name;  // "pcl" and the flags, e.g. pcl-O3-march=native
};

std::vector<PclBuild> &pclBuilds()
{
    static std::vector<PclBuild> builds = [] {
        std::vector<PclBuild> b;
        for (bench::PclBatchFit f : {planefitBenchPclO2(), planefitBenchPclO3Native()}) {
            std::string name = "pcl";
            for (const char *p = f.flags; *p; ++p)
                if (*p != ' ') name += *p;
            b.push_back(
                {f, f.prepare(kPoints, surface().xyz.data()), f.prepare(kPoints, surface().shuffledXyz.data()), name});
        }
        return b;
    }();
    return builds;
}

std::vector<float> &pclOutput()
{
    static std::vector<float> out(std::size_t(kCalls) * kSetsPerCall * 4);
    return out;
}

PeerAgreement checkPeer(const Case &c, const PclBuild &p, std::uint32_t calls)
{
    const PeerAgreement worst = agreement(c.planes.data(), pclOutput().data(), std::size_t(calls) * kSetsPerCall);
    if (!(worst.worst <= kPeerAngleLimit)) {
        char line[200];
        std::snprintf(line, sizeof line, "%s: %s normals up to %.3g rad from planefit's (limit %.3g)",
                      caseName(c).c_str(), p.name.c_str(), worst.worst, kPeerAngleLimit);
        fail(line);
    }
    return worst;
}

void timePcl(benchmark::State &state, const Case *c, const PclBuild *p)
{
    float *out = pclOutput().data();
    std::uint32_t call = 0;
    for (auto _ : state) {
        p->fit.fit(c->shape == Shape::shuffled ? p->shuffledCloud : p->cloud, kSetsPerCall, c->callFirsts(call),
                   c->callIndices(call), out + std::size_t(call) * kSetsPerCall * 4);
        benchmark::ClobberMemory();
        call = call + 1 == kCalls ? 0 : call + 1;
    }
    checkPeer(*c, *p, static_cast<std::uint32_t>(std::min<benchmark::IterationCount>(state.iterations(), kCalls)));
    setCounters(state);
}

#endif

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static std::vector<Case> cases;
    for (Shape shape : kShapes)
        for (std::uint32_t k : neighbourCounts(shape)) cases.push_back(makeCase(shape, k));
    // The shuffled cloud changes where the points lie, not a bit of a plane.
    for (const Case &sh : cases)
        for (const Case &lo : cases)
            if (sh.shape == Shape::shuffled && lo.shape == Shape::local && lo.k == sh.k &&
                std::memcmp(sh.planes.data(), lo.planes.data(), sh.planes.size() * sizeof(double)) != 0)
                fail(caseName(sh) + ": the planes differ from local's on the cloud in storage order");

    for (const Case &c : cases) {
        checkLoop(c);
        std::string note = "loop: same bits";
#if defined(PLANEFIT_BENCH_HAVE_PCL)
        for (const PclBuild &p : pclBuilds()) {
            for (std::uint32_t call = 0; call < kCalls; ++call)
                p.fit.fit(c.shape == Shape::shuffled ? p.shuffledCloud : p.cloud, kSetsPerCall, c.callFirsts(call),
                          c.callIndices(call), pclOutput().data() + std::size_t(call) * kSetsPerCall * 4);
            const PeerAgreement a = checkPeer(c, p, kCalls);
            char line[160];
            std::snprintf(line, sizeof line, "; %s angle to planefit: median %.2g, worst %.2g rad", p.name.c_str(),
                          a.median, a.worst);
            note += line;
        }
#endif
        benchmark::AddCustomContext("check:" + caseName(c), note);
    }

    benchmark::AddCustomContext("compiler", PLANEFIT_BENCH_COMPILER);
    benchmark::AddCustomContext("library_flags", PLANEFIT_BENCH_LIBRARY_FLAGS);
    benchmark::AddCustomContext("peer_common_flags", PLANEFIT_BENCH_PEER_COMMON_FLAGS);
    benchmark::AddCustomContext("cloud", std::to_string(kPoints) + " points, Morton order, packed doubles");
    benchmark::AddCustomContext("sets_per_call", std::to_string(kSetsPerCall));
    __builtin_cpu_init();
    benchmark::AddCustomContext("cpu_avx512f", __builtin_cpu_supports("avx512f") ? "yes" : "no");
    benchmark::AddCustomContext("cpu_avx2", __builtin_cpu_supports("avx2") ? "yes" : "no");
#if defined(PLANEFIT_BENCH_HAVE_PCL)
    for (const PclBuild &p : pclBuilds()) benchmark::AddCustomContext("flags:" + p.name, p.fit.flags);
#endif

    for (const Case &c : cases) {
        const std::string prefix = "batch/" + caseName(c) + "/";
        benchmark::RegisterBenchmark((prefix + "getBestFitPlanes").c_str(), timePlanefit<fitBatch>, &c);
        benchmark::RegisterBenchmark((prefix + "getBestFitPlane-loop").c_str(), timePlanefit<fitLoop>, &c);
        benchmark::RegisterBenchmark((prefix + "solve-only").c_str(), timePlanefit<solveOnly, true>, &c);
#if defined(PLANEFIT_BENCH_HAVE_PCL)
        for (const PclBuild &p : pclBuilds()) benchmark::RegisterBenchmark((prefix + p.name).c_str(), timePcl, &c, &p);
#endif
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
