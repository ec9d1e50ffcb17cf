// Times getBestFitPlane from two builds of the library in one process, the
// calls of the two interleaved round by round, so that a change can be
// measured against the build before it on a noisy machine as a ratio.
//
//   planefit_compare_builds <before/libplanefit.so> <after/libplanefit.so>
//
// Prints, for a few point counts, without and with weights, the median time
// per call of each build and after/before.  Both builds must give the same bits on the data, which it
// checks: a timing of two different answers would mean nothing.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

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

double secondsPerCall(Fit fit, const std::vector<double> &xyz, const double *weights, int calls, double &sink)
{
    const auto n = static_cast<std::uint32_t>(xyz.size() / 3);
    double plane[4];
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; ++k) {
        fit(n, xyz.data(), 24, weights, 8, plane);
        sink += plane[3];
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <before library> <after library>\n", argv[0]);
        return 2;
    }
    const Fit before = open(argv[1]);
    const Fit after = open(argv[2]);
    if (!before || !after) return 2;
    if (before == after) {
        std::fprintf(stderr, "both paths name the same loaded library\n");
        return 2;
    }

    double sink = 0;
    for (std::uint32_t n : {10u, 1000u, 100000u}) {
        std::vector<double> xyz(3 * static_cast<std::size_t>(n)), w(n);
        std::uint64_t s = 1;
        auto next = [&s] {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<double>(s >> 11) * 0x1p-53;
        };
        for (double &v : xyz) v = next();
        for (double &v : w) v = 0.5 + next();
        for (const double *weights : {static_cast<const double *>(nullptr), static_cast<const double *>(w.data())}) {
            double a[4], b[4];
            before(n, xyz.data(), 24, weights, 8, a);
            after(n, xyz.data(), 24, weights, 8, b);
            if (std::memcmp(a, b, sizeof a) != 0) {
                std::fprintf(stderr, "N=%u: the two builds give different planes\n", n);
                return 1;
            }
            const int calls = static_cast<int>(20000000 / (n + 100));
            std::vector<double> tb, ta;
            for (int round = 0; round < 15; ++round) {
                tb.push_back(secondsPerCall(before, xyz, weights, calls, sink));
                ta.push_back(secondsPerCall(after, xyz, weights, calls, sink));
            }
            std::sort(tb.begin(), tb.end());
            std::sort(ta.begin(), ta.end());
            const double mb = tb[tb.size() / 2], ma = ta[ta.size() / 2];
            std::printf("N=%-7u %-10s before %10.1f ns  after %10.1f ns  after/before %.3f\n", n,
                        weights ? "weighted" : "unweighted", mb * 1e9, ma * 1e9, ma / mb);
        }
    }
    std::printf("(checksum %g)\n", sink);  // the results are used, so no call is optimised away
    return 0;
}
