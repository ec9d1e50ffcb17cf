// Points and weights spread over more than 4 GiB: element i lies i * stride
// bytes on, an offset that needs more than 32 bits although both factors fit
// in 32.  A sparse mapping holds the three points; only the pages written
// are ever backed by memory.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "bits.h"
#include "loaded_library.h"

namespace {

TEST(WideSpan, OffsetsBeyondFourGiB)
{
    if (sizeof(void *) < 8) GTEST_SKIP() << "needs a 64-bit address space";

    // 2 * vstride wraps to 2^32 - 16 in 32 bits: point 2 would be read from
    // the zero bytes just before point 1, weight 2 from zero bytes as well.
    const std::uint32_t vstride = 0xfffffff8u;
    const std::uint32_t wstride = 0xfffffff0u;
    const std::size_t weightBase = 2048;
    const std::size_t length = 2 * static_cast<std::size_t>(vstride) + 2 * 4096 + weightBase;

    void *map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) GTEST_SKIP() << "cannot reserve " << length << " bytes of address space";
    unsigned char *base = static_cast<unsigned char *>(map);

    const double points[9] = {1, 2, 3, 4, 5, 6.5, 7, 8.5, 9};
    const double weights[3] = {1, 2, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        std::memcpy(base + i * vstride, points + 3 * i, 24);
        std::memcpy(base + weightBase + i * wstride, weights + i, 8);
    }

    double expected[4], actual[4];
    EXPECT_FALSE(planefit_test::loadedFit()(3, points, 24, weights, 8, expected));
    EXPECT_FALSE(planefit_test::loadedFit()(3, reinterpret_cast<const double *>(base), vstride,
                                            reinterpret_cast<const double *>(base + weightBase), wstride, actual));
    for (int j = 0; j < 4; ++j) EXPECT_SAME_BITS(expected[j], actual[j]) << "plane[" << j << "]";

    EXPECT_FALSE(planefit_test::loadedFit()(3, points, 24, nullptr, 0, expected));
    EXPECT_FALSE(planefit_test::loadedFit()(3, reinterpret_cast<const double *>(base), vstride, nullptr, 0, actual));
    for (int j = 0; j < 4; ++j) EXPECT_SAME_BITS(expected[j], actual[j]) << "plane[" << j << "], no weights";

    munmap(map, length);
}

}  // namespace
