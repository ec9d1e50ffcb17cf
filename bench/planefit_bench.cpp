// Time per fit for every method, point count, layout and weighting.  Each
// benchmark checks its output while timing: the last fit of the timed loop
// must have the bits of the first, and every internal path must have the
// shared library's bits on the same cloud.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "solver/eigen.h"
#include "methods.h"
#include "fit/fit_plane_paths.h"
#include "fit/normalised_scatter.h"
#include "passes/point_sums_paths.h"
#include "solve_dataflow.h"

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
void patchMatrix(double (&m)[3][3], std::uint64_t seed, std::uint32_t n)
{
    const Cloud c = bench::makeCloud(bench::timingFrame(), seed, n, 24, false);
    double mean[3] = {0, 0, 0};
    for (std::uint32_t i = 0; i < c.n; ++i) {
        double p[3];
        c.point(i, p);
        for (int j = 0; j < 3; ++j) mean[j] += p[j] / c.n;
    }
    std::memset(m, 0, sizeof m);
    for (std::uint32_t i = 0; i < c.n; ++i) {
        double p[3];
        c.point(i, p);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) m[a][b] += (p[a] - mean[a]) * (p[b] - mean[b]) / c.n;
    }
}

void timingMatrix(double (&m)[3][3]) { patchMatrix(m, bench::kTimingSeed, 100); }

void runSolve(benchmark::State &state, const bench::Solver &s)
{
    double m[3][3];
    timingMatrix(m);
    const Normal first = s.solve(m);
    Normal last = first;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        last = s.solve(m);
        benchmark::DoNotOptimize(last);
    }
    if (!sameBits(first, last)) state.SkipWithError("output changed while timing");
}

#if defined(__x86_64__) && defined(__GNUC__)
#  define PLANEFIT_BENCH_LATENCIES 1

// One dependent chain of 8 * rounds instructions of one kind, in nanoseconds
// per instruction.  The operands keep ordinary mantissas (no early-out
// divisions by 1, no square roots of 1): x = y / x alternates between two
// values, x = sqrt(x) * k settles on k^2 (the product is timed alone and
// taken off).
enum class Op { Add, Mul, Div, SqrtMul };

template <Op op> __attribute__((noinline)) double chain(long rounds, double x, double y)
{
    for (long i = 0; i < rounds; ++i)
        for (int j = 0; j < 8; ++j) {
            if (op == Op::Add) __asm__("addsd %1, %0" : "+x"(x) : "x"(y));
            if (op == Op::Mul) __asm__("mulsd %1, %0" : "+x"(x) : "x"(y));
            if (op == Op::Div) {
                double t = y;
                __asm__("divsd %1, %0" : "+x"(t) : "x"(x));
                x = t;
            }
            if (op == Op::SqrtMul) __asm__("sqrtsd %0, %0\n\tmulsd %1, %0" : "+x"(x) : "x"(y));
        }
    return x;
}

template <Op op> double nsPerInstruction(double x, double y)
{
    const long rounds = 1000000;
    double best = 1e9;
    for (int rep = 0; rep < 5; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        volatile double r = chain<op>(rounds, x, y);
        (void)r;
        const double ns = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9;
        best = std::min(best, ns / (8.0 * rounds));
    }
    return best;
}

bench::Latencies measureLatencies()
{
    bench::Latencies l;
    l.add = nsPerInstruction<Op::Add>(1.1, 1e-300);
    l.mul = nsPerInstruction<Op::Mul>(1.1, 1.0000000000000002);
    l.div = nsPerInstruction<Op::Div>(1.3, 2.3);
    l.sqrt = nsPerInstruction<Op::SqrtMul>(2.0, 1.7) - l.mul;
    return l;
}

// The latencies of this processor and the solve's critical path with them,
// on the matrix runSolve times, as context of the run.  The copy of the
// solve must give the library's bits.
bool addSolveCriticalPath(const std::vector<bench::Solver> &solvers)
{
    const bench::Latencies l = measureLatencies();
    double m[3][3];
    timingMatrix(m);
    bench::SolveDataflow d(l);
    d.solve(m);
    for (const bench::Solver &s : solvers) {
        if (s.name != "planefit") continue;
        const Normal n = s.solve(m);
        const Normal mirror{{d.mat[0][2].v, d.mat[1][2].v, d.mat[2][2].v}};
        if (!sameBits(n, mirror)) {
            std::fprintf(stderr, "solve_dataflow.h no longer gives the solver's bits\n");
            return false;
        }
    }
    char text[256];
    std::snprintf(text, sizeof text, "addsd %.3f mulsd %.3f divsd %.3f sqrtsd %.3f", l.add, l.mul, l.div, l.sqrt);
    benchmark::AddCustomContext("latency_ns", text);
    const bench::Timed &last = d.last();
    const bench::OpCounts &c = last.chain, &all = d.ops;
    std::snprintf(
        text, sizeof text,
        "%.1f ns, %d sweeps; on it %ld div %ld sqrt %ld mul %ld add/sub; in all %ld div %ld sqrt %ld mul %ld add/sub",
        last.t, d.sweeps, c.div, c.sqrt, c.mul, c.add, all.div, all.sqrt, all.mul, all.add);
    benchmark::AddCustomContext("planefit_solve_critical_path", text);
    // The same over other patches of 10 and 100 points: how the sweep count,
    // and with it the critical path, varies between plane-fit matrices.
    int fewest = 1000, most = 0, matrices = 0;
    double sweeps = 0.0, path = 0.0;
    for (std::uint32_t n : {10u, 100u})
        for (std::uint64_t seed = 1; seed <= 500; ++seed) {
            patchMatrix(m, seed, n);
            bench::SolveDataflow e(l);
            e.solve(m);
            fewest = std::min(fewest, e.sweeps);
            most = std::max(most, e.sweeps);
            sweeps += e.sweeps;
            path += e.last().t;
            ++matrices;
        }
    std::snprintf(text, sizeof text, "%d patches of 10 and 100 points: %d to %d sweeps, %.2f on average; mean %.1f ns",
                  matrices, fewest, most, sweeps / matrices, path / matrices);
    benchmark::AddCustomContext("planefit_solve_critical_path_spread", text);
    return true;
}

#endif

#if defined(PLANEFIT_BENCH_LATENCIES)

// The part of a fit before the solve as one dependent chain: both passes of
// the selected path, the reciprocal of the total, the centroid and the
// normalised matrix, each round's points read at an address that depends on
// the previous round's matrix (through an instruction that adds zero), so
// that rounds cannot overlap.  Time per round: the latency the solve waits
// for in a call, hand-offs between the functions included.
void runChainedPasses(benchmark::State &state, planefit::PointSumPath path, CloudKey k)
{
    const Cloud &c = cloudFor(k);
    planefit::ContiguousPoints in = {c.n, c.points(), c.vstride, c.weights(), c.wstride()};
    DoublePrecision::Eigen e, first;
    const planefit::WeightedSum S0 = path.weighted(in);
    const double r0 = 1.0 / S0.w;
    planefit::storeNormalisedScatter(path.scatter(in, DoublePrecision::Vec3(r0 * S0.sx, r0 * S0.sy, r0 * S0.sz)), r0,
                                     first);
    for (auto _ : state) {
        const planefit::WeightedSum S = path.weighted(in);
        const double r = 1.0 / S.w;
        const DoublePrecision::Vec3 centre(r * S.sx, r * S.sy, r * S.sz);
        planefit::storeNormalisedScatter(path.scatter(in, centre), r, e);
        std::uintptr_t zero;
        __asm__ volatile("movq %1, %0\n\tand $0, %0" : "=r"(zero) : "x"(e.mat[2][2]));
        in.points = reinterpret_cast<const double *>(reinterpret_cast<std::uintptr_t>(in.points) + zero);
    }
    if (std::memcmp(e.mat, first.mat, sizeof e.mat) != 0) state.SkipWithError("matrix changed while timing");
    state.counters["N"] = k.n;
}

#endif

double minTimeFor(std::uint32_t n) { return n >= 1000000 ? 0.02 : 0.05; }

}  // namespace

int main(int argc, char **argv)
{
    static const std::vector<Method> methods = bench::allMethods();
    static const std::vector<bench::Solver> solvers = bench::allSolvers();

    for (const bench::Solver &s : solvers)
        benchmark::RegisterBenchmark(("solve/" + s.name).c_str(), runSolve, s)->MinTime(0.05);

#if defined(PLANEFIT_BENCH_LATENCIES)
    const planefit::PointSumPaths paths = planefit::pointSumPaths();
    for (std::size_t p = 0; p < paths.count; ++p) {
        if (std::strcmp(paths.path[p].name, planefit::selectedFitPlanePath()) != 0) continue;
        for (std::uint32_t n : {3u, 10u, 100u})
            for (bool weighted : {false, true}) {
                const std::string name = std::string("passes-chained/") + paths.path[p].name + "/packed/" +
                                         (weighted ? "weighted" : "unweighted") + "/" + std::to_string(n);
                benchmark::RegisterBenchmark(name.c_str(), runChainedPasses, paths.path[p], CloudKey{n, 24, weighted})
                    ->MinTime(0.05)
                    ->UseRealTime()
                    ->Unit(benchmark::kNanosecond);
            }
    }
#endif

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

#if defined(PLANEFIT_BENCH_LATENCIES)
    if (!addSolveCriticalPath(solvers)) return 1;
#endif
    benchmark::AddCustomContext("planefit_selected_path", planefit::selectedFitPlanePath());
    benchmark::AddCustomContext("compiler", PLANEFIT_BENCH_COMPILER);
    benchmark::AddCustomContext("library_flags", PLANEFIT_BENCH_LIBRARY_FLAGS);
    benchmark::AddCustomContext("bench_flags", PLANEFIT_BENCH_FLAGS);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
