// The lane paths, in two groups.
//
// solve/PATH: the symmetric 3x3 solve per matrix on each lane path: the
// scalar solver in a loop, AVX2 and AVX-512 lanes, on the matrices plane
// fits of 10 to 50 points form.  Every path's records are checked against
// the scalar ones before timing.
//
// planes/SHAPE/k:K/METHOD: ns per plane for 65536 sets of K points read from
// a cloud of 10^6 points (24 MB, packed xyz, no weights):
//   SHAPE random  K points drawn anywhere in the cloud (every read a miss),
//         local   the K grid neighbours of consecutive points of a scanned
//                 surface (neighbourhoods of nearby points share points),
//         runs    consecutive runs of K points (indices NULL), tiling the
//                 cloud once (fewer than 65536 sets for K > 15),
//         mixed   as local, but K/5 to 9K/5 grid neighbours per set, K
//                 on average: sets of one register end at different times;
//   METHOD batch             getBestFitPlanes, the exported entry,
//          batch-PATH        one batch path called directly,
//          single-gather     per set: gather into a local array, getBestFitPlane,
//          single-gathered   getBestFitPlane on copies gathered before timing.
// Every method's planes are checked against the single calls' before timing.
//
// few/sets:N/METHOD: ns per plane for N runs of 10 points per call, the entry
// (batch) against single calls on the same runs (single).
//
// Compare only as ratios within one run, pinned to one core, e.g.
//   taskset -c 3 planefit_lanes_bench --benchmark_enable_random_interleaving=true \
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lanes/batch_lanes.h"
#include "lanes/eigen_lanes.h"
#include "planefit.h"
#include "planefit_batch.h"
#include "passes/point_sums_paths.h"
#include "records/vec3.h"

namespace {

using planefit::SolvedEigen;
using planefit::SymmetricUpper;

std::uint64_t mix(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double symmetric(std::uint64_t &state) { return 2.0 * (static_cast<double>(mix(state) >> 11) * 0x1p-53) - 1.0; }

// Neighbourhoods of 10 to 50 points on gently curved patches, as the normals
// of a scan see them, and the matrix the entry forms from each.
std::vector<SymmetricUpper> planeFitMatrices(std::size_t count)
{
    std::uint64_t state = 0x1a7e5;
    std::vector<SymmetricUpper> out(count);
    std::vector<double> xyz;
    for (SymmetricUpper &m : out) {
        const auto n = static_cast<std::uint32_t>(10 + mix(state) % 41);
        const double cx = 100.0 * symmetric(state), cy = 100.0 * symmetric(state), cz = 10.0 * symmetric(state);
        const double tx = 0.3 * symmetric(state), ty = 0.3 * symmetric(state);
        xyz.resize(3 * n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const double u = 0.05 * symmetric(state), v = 0.05 * symmetric(state);
            xyz[3 * i + 0] = cx + u;
            xyz[3 * i + 1] = cy + v;
            xyz[3 * i + 2] = cz + tx * u + ty * v + 0.2 * (u * u - v * v) + 1e-4 * symmetric(state);
        }
        const planefit::ContiguousPoints input = {n, xyz.data(), 24, nullptr, 0};
        const planefit::WeightedSum S = planefit::sumWeightedPointsScalar(input);
        const double r = 1.0 / S.w;
        const DoublePrecision::Vec3 c(r * S.sx, r * S.sy, r * S.sz);
        const planefit::ScatterSums s = planefit::sumScatterScalar(input, c);
        m = {s.xx * r, s.xy * r, s.xz * r, s.yy * r, s.yz * r, s.zz * r};
    }
    return out;
}

const std::vector<SymmetricUpper> &matrices()
{
    static const std::vector<SymmetricUpper> m = planeFitMatrices(4096);
    return m;
}

bool sameRecords(const SolvedEigen &a, const SolvedEigen &b)
{
    const DoublePrecision::Eigen &x = a.record, &y = b.record;
    return std::memcmp(x.mat, y.mat, sizeof x.mat) == 0 && std::memcmp(x.diag, y.diag, sizeof x.diag) == 0 &&
           std::memcmp(x.subd, y.subd, sizeof x.subd) == 0 && x.isRotation == y.isRotation &&
           a.converged == b.converged;
}

void solvePath(benchmark::State &state, planefit::EigenLanePath path)
{
    if (!path.usable) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    const std::vector<SymmetricUpper> &in = matrices();
    std::vector<SolvedEigen> out(in.size()), want(in.size());
    planefit::solveEigenScalar(in.size(), in.data(), want.data());
    path.solve(in.size(), in.data(), out.data());
    for (std::size_t j = 0; j < in.size(); ++j) {
        if (!sameRecords(want[j], out[j])) {
            state.SkipWithError("records differ from the scalar solver's");
            return;
        }
    }
    for (auto _ : state) {
        path.solve(in.size(), in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    // Solves per nanosecond, inverted: nanoseconds per solve.
    state.counters["ns_per_solve"] = benchmark::Counter(1e-9 * static_cast<double>(state.iterations() * in.size()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The cloud: a 1000 x 1000 grid on a gently curved surface, stored row by
// row as a scanner stores it.
constexpr std::uint32_t kSide = 1000;
constexpr std::uint32_t kCloud = kSide * kSide;
constexpr std::uint32_t kSets = 65536;

const std::vector<double> &cloud()
{
    static const std::vector<double> xyz = [] {
        std::uint64_t state = 0xc10d;
        std::vector<double> p(3 * std::size_t(kCloud));
        for (std::uint32_t i = 0; i < kCloud; ++i) {
            const double x = 0.01 * (i % kSide) + 0.002 * symmetric(state);
            const double y = 0.01 * (i / kSide) + 0.002 * symmetric(state);
            p[3 * i + 0] = x;
            p[3 * i + 1] = y;
            p[3 * i + 2] = 0.3 * std::sin(x) * std::cos(0.7 * y) + 0.001 * symmetric(state);
        }
        return p;
    }();
    return xyz;
}

enum class Shape { Random, Local, Runs, Mixed };

struct Sets {
    std::vector<std::uint32_t> firsts, indices;
};

// Set count of a shape: runs tile the cloud once at most.
std::uint32_t setCountOf(Shape shape, std::uint32_t k)
{
    return shape == Shape::Runs && kCloud / k < kSets ? kCloud / k : kSets;
}

Sets makeSets(Shape shape, std::uint32_t k)
{
    std::uint64_t state = 0x5e75 + k;
    const std::uint32_t count = setCountOf(shape, k);
    Sets s;
    s.firsts.resize(count + 1);
    // Mixed: from k/5 to 9k/5 points, k on average.
    for (std::uint32_t j = 0; j < count; ++j)
        s.firsts[j + 1] = s.firsts[j] + (shape == Shape::Mixed ? k / 5 + mix(state) % (8 * k / 5 + 1) : k);
    if (shape == Shape::Runs) return s;
    s.indices.resize(s.firsts[count]);
    for (std::uint32_t j = 0; j < count; ++j) {
        std::uint32_t *out = s.indices.data() + s.firsts[j];
        const std::uint32_t n = s.firsts[j + 1] - s.firsts[j];
        if (shape == Shape::Random) {
            for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<std::uint32_t>(mix(state) % kCloud);
            continue;
        }
        // The grid window around a point holding its n nearest neighbours,
        // at consecutive points of the scan, away from its border.
        const auto radius = static_cast<std::uint32_t>(std::ceil((std::sqrt(static_cast<double>(n)) - 1.0) / 2.0));
        const std::uint32_t window = 2 * radius + 1, inner = kSide - 2 * 9 - 4;
        const std::uint32_t row = 2 + 9 + (j / inner) % inner, col = 2 + 9 + j % inner;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t dr = i / window, dc = i % window;
            out[i] = (row + dr - radius) * kSide + (col + dc - radius);
        }
    }
    return s;
}

const Sets &setsOf(Shape shape, std::uint32_t k)
{
    static Sets cache[4][4];
    static bool made[4][4] = {};
    const int a = static_cast<int>(shape);
    const int b = k == 10 ? 0 : k == 20 ? 1 : k == 50 ? 2 : 3;
    if (!made[a][b]) {
        cache[a][b] = makeSets(shape, k);
        made[a][b] = true;
    }
    return cache[a][b];
}

enum class Method { Entry, Path, SingleGather, SingleGathered };

struct Job {
    Shape shape;
    std::uint32_t k;
    std::uint32_t count;
    const Sets *sets;

    const std::uint32_t *indices() const { return sets->indices.empty() ? nullptr : sets->indices.data(); }
    std::uint32_t size(std::uint32_t j) const { return sets->firsts[j + 1] - sets->firsts[j]; }
    std::uint32_t point(std::uint32_t j, std::uint32_t i) const
    {
        return indices() ? sets->indices[sets->firsts[j] + i] : sets->firsts[j] + i;
    }
};

void fitBatch(const Job &job, Method method, const planefit::BatchPath &path, double *planes)
{
    const double *points = cloud().data();
    if (method == Method::Entry) {
        getBestFitPlanes(job.count, job.sets->firsts.data(), job.indices(), points, 24, nullptr, 0, planes, 32);
        return;
    }
    const planefit::BatchInput in = {job.count, job.sets->firsts.data(), job.indices(), points, 24, nullptr, 0, planes,
                                     32};
    path.fit(in, 0, job.count);
}

// Set j's points, packed.
void gatherSet(const Job &job, std::uint32_t j, double *xyz)
{
    const double *points = cloud().data();
    for (std::uint32_t i = 0; i < job.size(j); ++i) {
        const std::size_t p = job.point(j, i);
        xyz[3 * i + 0] = points[3 * p + 0];
        xyz[3 * i + 1] = points[3 * p + 1];
        xyz[3 * i + 2] = points[3 * p + 2];
    }
}

void fitSingles(const Job &job, double *planes)
{
    double xyz[3 * 180];
    for (std::uint32_t j = 0; j < job.count; ++j) {
        gatherSet(job, j, xyz);
        (void)getBestFitPlane(job.size(j), xyz, 24, nullptr, 0, planes + 4 * std::size_t(j));
    }
}

void planesBench(benchmark::State &state, Shape shape, std::uint32_t k, Method method, planefit::BatchPath path)
{
    if (method == Method::Path && !path.usable) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    const Job job = {shape, k, setCountOf(shape, k), &setsOf(shape, k)};
    std::vector<double> want(4 * std::size_t(job.count)), got(4 * std::size_t(job.count));
    fitSingles(job, want.data());
    std::vector<double> gathered;
    if (method == Method::SingleGathered) {
        gathered.resize(3 * std::size_t(job.sets->firsts[job.count]));
        for (std::uint32_t j = 0; j < job.count; ++j)
            gatherSet(job, j, gathered.data() + 3 * std::size_t(job.sets->firsts[j]));
    }
    auto run = [&] {
        switch (method) {
        case Method::Entry:
        case Method::Path:
            fitBatch(job, method, path, got.data());
            break;
        case Method::SingleGather:
            fitSingles(job, got.data());
            break;
        case Method::SingleGathered:
            for (std::uint32_t j = 0; j < job.count; ++j)
                (void)getBestFitPlane(job.size(j), gathered.data() + 3 * std::size_t(job.sets->firsts[j]), 24, nullptr,
                                      0, got.data() + 4 * std::size_t(j));
            break;
        }
    };
    run();
    if (std::memcmp(want.data(), got.data(), want.size() * sizeof(double)) != 0) {
        state.SkipWithError("planes differ from the single calls'");
        return;
    }
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(got.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_plane"] = benchmark::Counter(1e-9 * static_cast<double>(state.iterations() * job.count),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Small batches: 1 to 24 runs of 10 points per call, the entry against the
// same runs fitted by single calls.  A batch of one or two sets takes the
// single call's path; the lanes pay from three on.
void fewSetsBench(benchmark::State &state, std::uint32_t sets, bool batch)
{
    std::vector<std::uint32_t> firsts(sets + 1);
    for (std::uint32_t j = 0; j <= sets; ++j) firsts[j] = 10 * j;
    std::vector<double> planes(4 * std::size_t(sets));
    const double *points = cloud().data();
    for (auto _ : state) {
        if (batch) {
            getBestFitPlanes(sets, firsts.data(), nullptr, points, 24, nullptr, 0, planes.data(), 32);
        } else {
            for (std::uint32_t j = 0; j < sets; ++j)
                (void)getBestFitPlane(10, points + 3 * std::size_t(firsts[j]), 24, nullptr, 0, planes.data() + 4 * j);
        }
        benchmark::DoNotOptimize(planes.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_plane"] = benchmark::Counter(1e-9 * static_cast<double>(state.iterations() * sets),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char **argv)
{
    for (std::size_t i = 0; i < planefit::eigenLanePaths().count; ++i) {
        const planefit::EigenLanePath path = planefit::eigenLanePaths().path[i];
        benchmark::RegisterBenchmark((std::string("solve/") + path.name).c_str(), solvePath, path);
    }
    const char *shapeNames[] = {"random", "local", "runs", "mixed"};
    const planefit::BatchPaths paths = planefit::batchPaths();
    for (int shape = 0; shape < 4; ++shape) {
        for (std::uint32_t k : {10u, 20u, 50u, 100u}) {
            const std::string prefix = std::string("planes/") + shapeNames[shape] + "/k:" + std::to_string(k) + "/";
            const Shape sh = static_cast<Shape>(shape);
            benchmark::RegisterBenchmark((prefix + "batch").c_str(), planesBench, sh, k, Method::Entry, paths.path[0]);
            for (std::size_t i = 0; i < paths.count; ++i)
                benchmark::RegisterBenchmark((prefix + "batch-" + paths.path[i].name).c_str(), planesBench, sh, k,
                                             Method::Path, paths.path[i]);
            benchmark::RegisterBenchmark((prefix + "single-gather").c_str(), planesBench, sh, k, Method::SingleGather,
                                         paths.path[0]);
            benchmark::RegisterBenchmark((prefix + "single-gathered").c_str(), planesBench, sh, k,
                                         Method::SingleGathered, paths.path[0]);
        }
    }
    for (std::uint32_t sets : {1u, 2u, 3u, 4u, 8u, 24u}) {
        const std::string prefix = "few/sets:" + std::to_string(sets) + "/";
        benchmark::RegisterBenchmark((prefix + "batch").c_str(), fewSetsBench, sets, true);
        benchmark::RegisterBenchmark((prefix + "single").c_str(), fewSetsBench, sets, false);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
