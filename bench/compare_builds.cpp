// Times getBestFitPlane from two or more builds of the library in one
// process, the calls of all builds interleaved round by round, so that a
// change can be measured against the build before it on a noisy machine as a
// ratio.
//
//   planefit_compare_builds [-n 3,10,100] <base/libplanefit.so> <other/libplanefit.so>...
//
// Prints, for each point count (by default 10, 10^3 and 10^5), without and
// with weights, the median time per call of each build and its ratio to the
// first.  The points are the benchmarks' tilted patch (bench_data.h), packed.
// Every build must give the same bits on the data, which it checks: a timing
// of two different answers would mean nothing.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"

namespace {

using Fit = bool (*)(std::uint32_t, const double *, std::uint32_t, const double *, std::uint32_t, double *);

Fit open(const char *path)
{
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void *symbol = handle ? dlsym(handle, "getBestFitPlane") : nullptr;
    if (!symbol) {
        std::fprintf(stderr, "cannot load getBestFitPlane from %s: %s\n", path, dlerror());
        return nullptr;
    }
    Fit fit;
    std::memcpy(&fit, &symbol, sizeof fit);
    return fit;
}

double secondsPerCall(Fit fit, const bench::Cloud &c, int calls, double &sink)
{
    double plane[4];
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; ++k) {
        fit(c.n, c.points(), c.vstride, c.weights(), c.wstride(), plane);
        sink += plane[3];
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

std::vector<std::uint32_t> parseCounts(const char *list)
{
    std::vector<std::uint32_t> counts;
    for (const char *p = list; *p;) {
        char *end;
        const unsigned long n = std::strtoul(p, &end, 10);
        if (end == p || n == 0 || n > 0xFFFFFFFFul) return {};
        counts.push_back(static_cast<std::uint32_t>(n));
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') return {};
    }
    return counts;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::uint32_t> counts = {10, 1000, 100000};
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-n") == 0) {
        counts = parseCounts(argv[2]);
        first = 3;
    }
    if (argc - first < 2 || counts.empty()) {
        std::fprintf(stderr, "usage: %s [-n 3,10,100] <base library> <other library>...\n", argv[0]);
        return 2;
    }
    std::vector<Fit> fits;
    for (int k = first; k < argc; ++k) {
        const Fit fit = open(argv[k]);
        if (!fit) return 2;
        if (std::find(fits.begin(), fits.end(), fit) != fits.end()) {
            std::fprintf(stderr, "%s names a library already loaded\n", argv[k]);
            return 2;
        }
        fits.push_back(fit);
    }

    double sink = 0;
    for (std::uint32_t n : counts) {
        for (bool weighted : {false, true}) {
            const bench::Cloud c = bench::makeCloud(bench::timingFrame(), bench::kTimingSeed, n, 24, weighted);
            double base[4];
            fits[0](c.n, c.points(), c.vstride, c.weights(), c.wstride(), base);
            for (std::size_t b = 1; b < fits.size(); ++b) {
                double plane[4];
                fits[b](c.n, c.points(), c.vstride, c.weights(), c.wstride(), plane);
                if (std::memcmp(base, plane, sizeof base) != 0) {
                    std::fprintf(stderr, "N=%u: %s and %s give different planes\n", n, argv[first],
                                 argv[first + static_cast<int>(b)]);
                    return 1;
                }
            }
            const int calls = static_cast<int>(std::max<std::uint64_t>(4000000 / (n + 100), 2));
            std::vector<std::vector<double>> times(fits.size());
            for (int round = 0; round < 31; ++round)
                for (std::size_t b = 0; b < fits.size(); ++b)
                    times[b].push_back(secondsPerCall(fits[b], c, calls, sink));
            std::vector<double> median;
            for (std::vector<double> &t : times) {
                std::sort(t.begin(), t.end());
                median.push_back(t[t.size() / 2]);
            }
            std::printf("N=%-8u %-10s", n, weighted ? "weighted" : "unweighted");
            for (std::size_t b = 0; b < fits.size(); ++b) {
                std::printf("  %10.1f ns", median[b] * 1e9);
                if (b > 0) std::printf(" %.3f", median[b] / median[0]);
            }
            std::printf("\n");
        }
    }
    std::printf("(checksum %g)\n", sink);  // the results are used, so no call is optimised away
    return 0;
}
