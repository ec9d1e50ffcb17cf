// The symmetric 3x3 solve per matrix on each lane path: the scalar solver in
// a loop, AVX2 and AVX-512 lanes, on the matrices plane fits of 10 to 50
// points form.  Every path's records are checked against the scalar ones
// before timing.  Compare the paths only as ratios within one run, e.g.
//   planefit_lanes_bench --benchmark_enable_random_interleaving=true \
//       --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "eigen_lanes.h"
#include "point_sums_paths.h"
#include "vec3.h"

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
        const planefit::WeightedSum S = planefit::sumWeightedPointsScalar(n, xyz.data(), 24, nullptr, 0);
        const double r = 1.0 / S.w;
        const DoublePrecision::Vec3 c(r * S.sx, r * S.sy, r * S.sz);
        const planefit::ScatterSums s = planefit::sumScatterScalar(n, xyz.data(), 24, nullptr, 0, c);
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

}  // namespace

int main(int argc, char **argv)
{
    for (std::size_t i = 0; i < planefit::eigenLanePathCount(); ++i) {
        const planefit::EigenLanePath path = planefit::eigenLanePath(i);
        benchmark::RegisterBenchmark((std::string("solve/") + path.name).c_str(), solvePath, path);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
