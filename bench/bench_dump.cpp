// Writes the timing clouds for the numpy side, packed little-endian doubles:
//   DIR/points_<N>.f64 (N x 3) and DIR/weights_<N>.f64 (N).
#include <cstdio>
#include <string>

#include "bench_data.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (std::uint32_t n : {3u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u}) {
        const bench::Cloud c = bench::makeCloud(bench::timingFrame(), bench::kTimingSeed, n, 24, true);
        const std::string dir = argv[1];
        std::FILE *p = std::fopen((dir + "/points_" + std::to_string(n) + ".f64").c_str(), "wb");
        std::FILE *w = std::fopen((dir + "/weights_" + std::to_string(n) + ".f64").c_str(), "wb");
        if (!p || !w || std::fwrite(c.points(), 24, n, p) != n || std::fwrite(c.weights(), 8, n, w) != n) return 3;
        std::fclose(p);
        std::fclose(w);
    }
    return 0;
}
