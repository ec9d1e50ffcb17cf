// The single call against its floor, in one run: for N = 10 to 10^7 points,
// unweighted and weighted, the time of getBestFitPlane over the time of the
// fastest floor kernel with the library's solve (floor_kernels.h), on the
// path the library chose for this processor and on its AVX2 path.
//
//   planefit_floor_bench [-r ROUNDS] [-n 10,100,...]
//
// The library's own choice is timed through its shared library (dlopen, as a
// program calls it).  The AVX2 path is forced without asking the processor:
// the library's objects, linked into this program, run the fit path table's
// AVX2 entry (fitPlaneAvx2, what an AVX2 processor without AVX-512 runs), and
// are compared with the floor kernels an AVX2 processor can run (plain
// doubles and AVX2).
//
// Before any timing every method must give the shared library's plane, all
// four doubles bit for bit, on the set it is timed on, and after the timing
// the last plane each method wrote must still be that plane; a failed check
// stops the run.  Each round times every method once, in an order shuffled
// per round, over enough consecutive calls to last about a millisecond; the
// time tables give medians over the rounds.  A ratio is the median of the
// per-round ratios, each of two timings taken within milliseconds of each
// other: the machine's speed moves between two states from round to round
// (other work on the other CPUs, the memory bus shared with them), and the
// median time of each method can fall on either side, so a ratio of two
// medians can compare a slow state with a fast one -- at 10^6 points such a
// ratio once came out at 1.15 while three rounds in four had the library
// under 1.053 times the floor.  Pin the process to one CPU (run_floor.sh
// does, with taskset).
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "fit/fit_plane.h"
#include "floor_kernels.h"
#include "fit/fit_plane_paths.h"

namespace {

using floor_bench::Input;
using Fit = bool (*)(std::uint32_t, const double *, std::uint32_t, const double *, std::uint32_t, double *);

Fit loadLibrary()
{
    void *handle = dlopen(PLANEFIT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    void *symbol = handle ? dlsym(handle, "getBestFitPlane") : nullptr;
    if (!symbol) {
        std::fprintf(stderr, "cannot load getBestFitPlane from %s: %s\n", PLANEFIT_LIBRARY_PATH, dlerror());
        std::exit(2);
    }
    Fit fit;
    std::memcpy(&fit, &symbol, sizeof fit);
    return fit;
}

// What a method is given: the set, and its own context.
struct Method {
    std::string name;
    enum Kind { Library, Path, Floor, Solve } kind;
    void (*run)(const void *context, const Input &in, double plane[4]);
    const void *context;
};

Fit gLibrary;

void runLibrary(const void *, const Input &in, double plane[4])
{
    gLibrary(in.n, in.points, in.vstride, in.weights, in.wstride, plane);
}

void runPath(const void *context, const Input &in, double plane[4])
{
    const planefit::FitPlanePath &path = *static_cast<const planefit::FitPlanePath *>(context);
    path.fit({in.n, in.points, in.vstride, in.weights, in.wstride}, plane);
}

void runFloor(const void *context, const Input &in, double plane[4])
{
    (*static_cast<const floor_bench::Kernel *>(context))(in, plane);
}

// The solve alone on the set's matrix and centroid, computed before timing.
struct SolveInput {
    double m[3][3];
    double c[3];
};
SolveInput gSolveInput;

void runSolve(const void *, const Input &, double plane[4])
{
    floor_bench::solveOnly(gSolveInput.m, gSolveInput.c, plane);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

std::string timeText(double seconds)
{
    char b[32];
    if (seconds < 1e-6)
        std::snprintf(b, sizeof b, "%.1f ns", seconds * 1e9);
    else if (seconds < 1e-3)
        std::snprintf(b, sizeof b, "%.2f us", seconds * 1e6);
    else
        std::snprintf(b, sizeof b, "%.2f ms", seconds * 1e3);
    return b;
}

std::string countText(std::uint32_t n)
{
    int e = 0;
    std::uint32_t m = n;
    while (m >= 10 && m % 10 == 0) m /= 10, ++e;
    if (m == 1 && e >= 3) return "10^" + std::to_string(e);
    return std::to_string(n);
}

std::string modelName()
{
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

std::vector<std::uint32_t> parseCounts(const char *list)
{
    std::vector<std::uint32_t> counts;
    for (const char *p = list; *p;) {
        char *end;
        const unsigned long n = std::strtoul(p, &end, 10);
        if (end == p || n == 0 || n > 0xFFFFFFFFul || (*end && *end != ',')) return {};
        counts.push_back(static_cast<std::uint32_t>(n));
        p = *end ? end + 1 : end;
    }
    return counts;
}

// One row of results: median seconds per call of every method.
struct Row {
    std::uint32_t n;
    bool weighted;
    std::vector<double> seconds;
    double widest, widestLow, widestHigh;  // library / fastest floor, with the quartiles of the per-round ratio
    double avx2, avx2Low, avx2High;        // AVX2 path / fastest AVX2-or-scalar floor
    std::string widestFloor, avx2Floor;
};

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::uint32_t> counts = {10, 100, 1000, 10000, 100000, 1000000, 10000000};
    int rounds = 61;
    for (int a = 1; a + 1 < argc; a += 2) {
        if (std::strcmp(argv[a], "-n") == 0) {
            counts = parseCounts(argv[a + 1]);
        } else if (std::strcmp(argv[a], "-r") == 0) {
            rounds = std::atoi(argv[a + 1]);
        } else {
            counts.clear();
        }
    }
    if (counts.empty() || rounds < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s [-r ROUNDS] [-n 10,100,...]\n", argv[0]);
        return 2;
    }
    gLibrary = loadLibrary();

    // The methods.  Every usable path of the table is timed; the AVX2 entry
    // is the forced one of the second ratio.
    const planefit::FitPlanePaths table = planefit::fitPlanePaths();
    std::vector<planefit::FitPlanePath> paths;
    for (std::size_t k = 0; k < table.count; ++k)
        if (table.path[k].usable) paths.push_back(table.path[k]);
    static const floor_bench::Kernel scalar = floor_bench::floorScalar, avx2 = floor_bench::floorAvx2,
                                     avx512 = floor_bench::floorAvx512;
    __builtin_cpu_init();
    const bool haveAvx2 = __builtin_cpu_supports("avx2"), haveAvx512 = __builtin_cpu_supports("avx512f");

    std::vector<Method> methods;
    methods.push_back({"planefit", Method::Library, runLibrary, nullptr});
    for (const planefit::FitPlanePath &p : paths)
        methods.push_back({std::string("path:") + p.name, Method::Path, runPath, &p});
    methods.push_back({"floor:scalar", Method::Floor, runFloor, &scalar});
    if (haveAvx2) methods.push_back({"floor:avx2", Method::Floor, runFloor, &avx2});
    if (haveAvx512) methods.push_back({"floor:avx512", Method::Floor, runFloor, &avx512});
    methods.push_back({"solve", Method::Solve, runSolve, nullptr});
    std::size_t avx2Path = methods.size();
    for (std::size_t k = 0; k < methods.size(); ++k)
        if (methods[k].name == "path:avx2") avx2Path = k;

    std::uint64_t shuffleState = 0x5eed;
    std::vector<Row> rows;
    volatile double sink = 0.0;
    for (std::uint32_t n : counts) {
        for (bool weighted : {false, true}) {
            const bench::Cloud cloud = bench::makeCloud(bench::timingFrame(), bench::kTimingSeed, n, 24, weighted);
            const Input in = {cloud.n, cloud.points(), cloud.vstride, cloud.weights(), cloud.wstride()};
            floor_bench::floorMatrix(in, gSolveInput.m, gSolveInput.c);

            double expected[4];
            gLibrary(in.n, in.points, in.vstride, in.weights, in.wstride, expected);
            std::vector<std::vector<double>> planes(methods.size(), std::vector<double>(4));
            for (std::size_t k = 0; k < methods.size(); ++k) {
                methods[k].run(methods[k].context, in, planes[k].data());
                if (std::memcmp(planes[k].data(), expected, sizeof expected) != 0) {
                    std::fprintf(stderr, "N=%u %s: %s does not give getBestFitPlane's plane\n", n,
                                 weighted ? "weighted" : "unweighted", methods[k].name.c_str());
                    return 1;
                }
            }

            const int calls = static_cast<int>(std::max<std::uint64_t>(1, 1000000 / (std::uint64_t(n) * 4 + 400)));
            std::vector<std::vector<double>> samples(methods.size());
            std::vector<std::size_t> order(methods.size());
            for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
            for (int round = -1; round < rounds; ++round) {  // round -1 warms up and is dropped
                for (std::size_t k = order.size(); k > 1; --k) {
                    shuffleState = shuffleState * 6364136223846793005ull + 1442695040888963407ull;
                    std::swap(order[k - 1], order[(shuffleState >> 33) % k]);
                }
                for (std::size_t k : order) {
                    const Method &m = methods[k];
                    double *plane = planes[k].data();
                    const auto start = std::chrono::steady_clock::now();
                    for (int c = 0; c < calls; ++c) m.run(m.context, in, plane);
                    const auto stop = std::chrono::steady_clock::now();
                    sink = sink + plane[3];
                    if (round >= 0) samples[k].push_back(std::chrono::duration<double>(stop - start).count() / calls);
                }
            }
            for (std::size_t k = 0; k < methods.size(); ++k) {
                if (std::memcmp(planes[k].data(), expected, sizeof expected) != 0) {
                    std::fprintf(stderr, "N=%u: %s changed its plane while timed\n", n, methods[k].name.c_str());
                    return 1;
                }
            }

            Row row{n, weighted, {}, 0, 0, 0, 0, 0, 0, "", ""};
            for (const std::vector<double> &s : samples) row.seconds.push_back(median(s));
            // The fastest floor overall, and the fastest an AVX2 processor runs.
            std::size_t best = 0, bestAvx2 = 0;
            for (std::size_t k = 0; k < methods.size(); ++k) {
                if (methods[k].kind != Method::Floor) continue;
                if (!best || row.seconds[k] < row.seconds[best]) best = k;
                if (methods[k].name != "floor:avx512" && (!bestAvx2 || row.seconds[k] < row.seconds[bestAvx2]))
                    bestAvx2 = k;
            }
            auto ratio = [&](std::size_t num, std::size_t den, double &mid, double &low, double &high) {
                std::vector<double> r;
                for (std::size_t i = 0; i < samples[num].size(); ++i) r.push_back(samples[num][i] / samples[den][i]);
                mid = median(r);
                low = quantile(r, 0.25);
                high = quantile(r, 0.75);
            };
            ratio(0, best, row.widest, row.widestLow, row.widestHigh);
            row.widestFloor = methods[best].name.substr(6);
            if (avx2Path < methods.size()) {
                ratio(avx2Path, bestAvx2, row.avx2, row.avx2Low, row.avx2High);
                row.avx2Floor = methods[bestAvx2].name.substr(6);
            }
            rows.push_back(row);
            std::fprintf(stderr, "N=%u %s: %.3f (%s) %.3f (%s)\n", n, weighted ? "weighted" : "unweighted", row.widest,
                         row.widestFloor.c_str(), row.avx2, row.avx2Floor.c_str());
        }
    }

    std::printf("| | |\n|---|---|\n");
    std::printf("| processor | %s |\n", modelName().c_str());
    std::printf("| path the library chose | %s |\n", planefit::selectedFitPlanePath());
    std::printf("| rounds | %d, the methods in an order shuffled per round, medians |\n", rounds);
    std::printf("| checks | passed: every method gave getBestFitPlane's plane, bit for bit, on every set |\n\n");

    std::printf("Library time over the fastest floor kernel with the solve, the median of the per-round ratio\n"
                "(in brackets: that kernel, the fastest by median time; the quartiles of the per-round ratio):\n\n");
    std::printf("| N | unweighted, %s | weighted, %s | unweighted, AVX2 forced | weighted, AVX2 forced |\n",
                planefit::selectedFitPlanePath(), planefit::selectedFitPlanePath());
    std::printf("|---|---|---|---|---|\n");
    for (std::size_t i = 0; i + 1 < rows.size(); i += 2) {
        const Row &u = rows[i], &w = rows[i + 1];
        std::printf(
            "| %s | %.3f (%s; %.3f-%.3f) | %.3f (%s; %.3f-%.3f) | %.3f (%s; %.3f-%.3f) | %.3f (%s; %.3f-%.3f) |\n",
            countText(u.n).c_str(), u.widest, u.widestFloor.c_str(), u.widestLow, u.widestHigh, w.widest,
            w.widestFloor.c_str(), w.widestLow, w.widestHigh, u.avx2, u.avx2Floor.c_str(), u.avx2Low, u.avx2High,
            w.avx2, w.avx2Floor.c_str(), w.avx2Low, w.avx2High);
    }

    for (bool weighted : {false, true}) {
        std::printf("\nTime per call, %s (median):\n\n| N |", weighted ? "weighted" : "unweighted");
        for (const Method &m : methods) std::printf(" %s |", m.name.c_str());
        std::printf("\n|---|");
        for (std::size_t k = 0; k < methods.size(); ++k) std::printf("---|");
        std::printf("\n");
        for (const Row &r : rows) {
            if (r.weighted != weighted) continue;
            std::printf("| %s |", countText(r.n).c_str());
            for (double s : r.seconds) std::printf(" %s |", timeText(s).c_str());
            std::printf("\n");
        }
    }
    return sink == 12345.678 ? 3 : 0;  // the planes are used
}
