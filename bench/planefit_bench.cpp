// Time per fit for every method, point count, layout and weighting.  Each
// benchmark checks its output while timing: the last fit of the timed loop
// must have the bits of the first, and every internal path must have the
// shared library's bits on the same cloud.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "methods.h"
#include "point_sums_paths.h"

namespace {

using bench::Cloud;
using bench::Method;
using bench::Normal;

const std::uint32_t kCounts[] = {3, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

struct Layout {
    const char *name;
    std::uint32_t vstride;
};
const Layout kLayouts[] = {{"packed", 24}, {"padded", 32}};

bool sameBits(const Normal &a, const Normal &b) { return std::memcmp(a.v, b.v, sizeof a.v) == 0; }

// Every cloud and every prepared method is kept for the whole run, so the
// repetitions can be interleaved at random across benchmarks (run.sh does):
// on a shared machine the memory bandwidth drifts, and interleaving spreads
// that drift over all methods instead of favouring whichever ran in a quiet
// moment.
struct CloudKey {
    std::uint32_t n, vstride;
    bool weighted;
    bool operator<(const CloudKey &o) const
    {
        return n != o.n ? n < o.n : vstride != o.vstride ? vstride < o.vstride : weighted < o.weighted;
    }
};

const Cloud &cloudFor(const CloudKey &k)
{
    static std::map<CloudKey, std::unique_ptr<Cloud>> clouds;
    std::unique_ptr<Cloud> &c = clouds[k];
    if (!c) c.reset(new Cloud(bench::makeCloud(bench::timingFrame(), bench::kTimingSeed, k.n, k.vstride, k.weighted)));
    return *c;
}

bench::Fitter &fitterFor(const Method &m, const CloudKey &k)
{
    static std::map<std::pair<std::string, CloudKey>, std::unique_ptr<bench::Fitter>> fitters;
    std::unique_ptr<bench::Fitter> &f = fitters[{m.name, k}];
    if (!f) f = m.prepare(cloudFor(k));
    return *f;
}

void runFit(benchmark::State &state, const Method &m, CloudKey k)
{
    bench::Fitter &f = fitterFor(m, k);
    const Normal first = f.fit();
    if (m.group == "path") {
        const Cloud &c = cloudFor(k);
        double plane[4];
        bench::loadedFit()(c.n, c.points(), c.vstride, c.weights(), c.wstride(), plane);
        const Normal lib{{plane[0], plane[1], plane[2]}};
        if (!sameBits(first, lib)) {
            state.SkipWithError("path normal differs from the library's bits");
            return;
        }
    }
    Normal last = first;
    for (auto _ : state) {
        last = f.fit();
        benchmark::DoNotOptimize(last);
        benchmark::ClobberMemory();
    }
    if (!sameBits(first, last)) state.SkipWithError("output changed while timing");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * k.n);
    state.counters["N"] = k.n;
}

// The fixed part of a fit: one 3x3 solve, on the scatter of a 100-point set.
void runSolve(benchmark::State &state, const bench::Solver &s)
{
    const Cloud c = bench::makeCloud(bench::timingFrame(), bench::kTimingSeed, 100, 24, false);
    double mean[3] = {0, 0, 0};
    for (std::uint32_t i = 0; i < c.n; ++i) {
        double p[3];
        c.point(i, p);
        for (int j = 0; j < 3; ++j) mean[j] += p[j] / c.n;
    }
    double m[3][3] = {};
    for (std::uint32_t i = 0; i < c.n; ++i) {
        double p[3];
        c.point(i, p);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) m[a][b] += (p[a] - mean[a]) * (p[b] - mean[b]) / c.n;
    }
    const Normal first = s.solve(m);
    Normal last = first;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        last = s.solve(m);
        benchmark::DoNotOptimize(last);
    }
    if (!sameBits(first, last)) state.SkipWithError("output changed while timing");
}

double minTimeFor(std::uint32_t n) { return n >= 1000000 ? 0.02 : 0.05; }

}  // namespace

int main(int argc, char **argv)
{
    static const std::vector<Method> methods = bench::allMethods();
    static const std::vector<bench::Solver> solvers = bench::allSolvers();

    for (const bench::Solver &s : solvers)
        benchmark::RegisterBenchmark(("solve/" + s.name).c_str(), runSolve, s)->MinTime(0.05);

    for (std::uint32_t n : kCounts)
        for (const Layout &l : kLayouts)
            for (bool weighted : {false, true}) {
                const CloudKey k{n, l.vstride, weighted};
                for (const Method &m : methods) {
                    if (weighted && !m.weights) continue;
                    if (l.vstride != 24 && !m.strides) continue;
                    const std::string name = "fit/" + m.name + "/" + l.name + "/" +
                                             (weighted ? "weighted" : "unweighted") + "/" + std::to_string(n);
                    benchmark::RegisterBenchmark(name.c_str(), runFit, m, k)
                        ->MinTime(minTimeFor(n))
                        ->UseRealTime()
                        ->Unit(benchmark::kNanosecond);
                }
            }

    benchmark::AddCustomContext("planefit_selected_path", planefit::selectedPointSumPath());
    benchmark::AddCustomContext("compiler", PLANEFIT_BENCH_COMPILER);
    benchmark::AddCustomContext("library_flags", PLANEFIT_BENCH_LIBRARY_FLAGS);
    benchmark::AddCustomContext("bench_flags", PLANEFIT_BENCH_FLAGS);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
