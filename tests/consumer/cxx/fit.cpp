// Fits a plane to samples stored as records: the library reads the
// coordinates and the weights in place, through byte strides.
#include <planefit.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

struct Sample {
    double x, y, z;  // consecutive doubles, as the library reads them
    double weight;
};

int main()
{
    const Sample samples[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0.1, 1}};
    double plane[4];  // n.x n.y n.z d, with n.p + d == 0

    getBestFitPlane(4, &samples[0].x, sizeof(Sample), &samples[0].weight, sizeof(Sample), plane);
    std::printf("normal (%.17g, %.17g, %.17g)  offset %.17g\n", plane[0], plane[1], plane[2], plane[3]);

    // Same bits on every compiler and machine, so the answer can be checked exactly.
    const std::uint64_t expected[4] = {0xbfa9997f7dade5ab, 0xbfa9997f7dade5ac,
                                       0x3fefeb7eb6ab81cb, 0x3f99a9cccf9f6382};
    for (int i = 0; i < 4; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &plane[i], sizeof bits);
        if (bits != expected[i]) {
            std::fprintf(stderr, "plane[%d] is %016llx, expected %016llx\n", i,
                         static_cast<unsigned long long>(bits),
                         static_cast<unsigned long long>(expected[i]));
            return 1;
        }
    }
    return 0;
}
