// A C++ host including the public header under strict warnings: the
// declaration must be extern "C" (the plain symbol links) and warning-free.
#include "planefit.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

int main()
{
    const double points[] = {0, 0, 5, 1, 0, 5, 0, 1, 5};
    const double expected[4] = {0.0, 0.0, 1.0, -5.0};
    double plane[4];
    int failures = 0;
    if (getBestFitPlane(3, points, 24, nullptr, 0, plane)) {
        std::fprintf(stderr, "result is true, expected false\n");
        ++failures;
    }
    for (int i = 0; i < 4; ++i) {
        std::uint64_t got, want;
        std::memcpy(&got, &plane[i], sizeof got);
        std::memcpy(&want, &expected[i], sizeof want);
        if (got != want) {
            std::fprintf(stderr, "plane[%d] is %a, expected %a\n", i, plane[i], expected[i]);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
