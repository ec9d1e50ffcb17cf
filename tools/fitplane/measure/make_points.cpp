// The inputs of tools/fitplane/measure/run.sh: 10^7 points (by default) of
// 1000 tilted planes (by default), double x y z and an int label, in random
// label order and the same records grouped by label.
//   make_points [N] [LABELS] [RANDOM.ply] [GROUPED.ply]
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

struct Rec {
    double x, y, z;
    std::int32_t label;
};
int main(int argc, char **argv)
{
    const std::uint32_t n = argc > 1 ? std::atoi(argv[1]) : 10000000, labels = argc > 2 ? std::atoi(argv[2]) : 1000;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, 0.01);
    std::vector<Rec> r(n);
    for (auto &p : r) {
        p.label = static_cast<std::int32_t>(rng() % labels);
        p.x = u(rng);
        p.y = u(rng);
        p.z = 0.001 * p.label * p.x - 0.4 * p.y + 2 + g(rng);
    }
    char head[512];
    const int h = std::snprintf(head, sizeof head,
                                "ply\nformat binary_little_endian 1.0\nelement vertex %u\nproperty double x\n"
                                "property double y\nproperty double z\nproperty int label\nend_header\n",
                                n);
    auto write = [&](const char *name) {
        FILE *f = std::fopen(name, "wb");
        std::fwrite(head, 1, h, f);
        for (const Rec &p : r) {
            unsigned char b[28];
            std::memcpy(b, &p.x, 24);
            std::memcpy(b + 24, &p.label, 4);
            std::fwrite(b, 1, 28, f);
        }
        std::fclose(f);
    };
    write(argc > 3 ? argv[3] : "points.ply");
    std::stable_sort(r.begin(), r.end(), [](const Rec &a, const Rec &b) { return a.label < b.label; });
    write(argc > 4 ? argv[4] : "grouped.ply");
}
