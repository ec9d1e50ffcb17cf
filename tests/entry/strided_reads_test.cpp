// The caller's arrays are read at any byte offset and any byte stride: the
// doubles found there, and only they, decide the result.  Each strided call
// is compared with a packed call on copies of the same doubles.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bits.h"
#include "loaded_library.h"
#include "splitmix64.h"

namespace {

constexpr std::uint32_t kCount = 9;

// Bytes 0x3e..0x41 only: any eight of them, at any alignment and in either
// byte order, form a finite normal double between about 1e-8 and 1e6, so
// points that overlap one another (stride < 24) are still ordinary numbers.
std::vector<unsigned char> byteSoup(std::size_t size, unsigned seed)
{
    planefit_test::SplitMix64 rng(seed);
    std::vector<unsigned char> bytes(size);
    for (unsigned char &b : bytes) b = static_cast<unsigned char>(0x3e + rng.below(4));
    return bytes;
}

double readAt(const unsigned char *p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

const double *asDoubles(const unsigned char *p) { return reinterpret_cast<const double *>(p); }

TEST(StridedReads, OddOffsetsAndStridesMatchPacked)
{
    const std::uint32_t offsets[] = {1, 7, 13, 25};
    const std::uint32_t vstrides[] = {1, 7, 13, 25, 31, 49};
    const std::uint32_t wstrides[] = {0, 1, 7, 13, 25};
    const std::vector<unsigned char> pointBytes = byteSoup(64 + 49 * kCount + 24, 1);
    const std::vector<unsigned char> weightBytes = byteSoup(64 + 25 * kCount + 8, 2);

    for (std::uint32_t voff : offsets)
        for (std::uint32_t vstride : vstrides) {
            const unsigned char *points = pointBytes.data() + voff;
            double packedPoints[3 * kCount];
            for (std::uint32_t i = 0; i < kCount; ++i)
                for (int k = 0; k < 3; ++k) packedPoints[3 * i + k] = readAt(points + i * vstride + 8 * k);

            double expected[4], actual[4];
            EXPECT_FALSE(planefit_test::loadedFit()(kCount, packedPoints, 24, nullptr, 0, expected));
            EXPECT_FALSE(planefit_test::loadedFit()(kCount, asDoubles(points), vstride, nullptr, 0, actual));
            for (int j = 0; j < 4; ++j)
                EXPECT_SAME_BITS(expected[j], actual[j])
                    << "plane[" << j << "], point offset " << voff << " vstride " << vstride << ", no weights";

            for (std::uint32_t woff : offsets)
                for (std::uint32_t wstride : wstrides) {
                    const unsigned char *weights = weightBytes.data() + woff;
                    double packedWeights[kCount];
                    for (std::uint32_t i = 0; i < kCount; ++i) packedWeights[i] = readAt(weights + i * wstride);
                    EXPECT_FALSE(planefit_test::loadedFit()(kCount, packedPoints, 24, packedWeights, 8, expected));
                    EXPECT_FALSE(planefit_test::loadedFit()(kCount, asDoubles(points), vstride, asDoubles(weights),
                                                            wstride, actual));
                    for (int j = 0; j < 4; ++j)
                        EXPECT_SAME_BITS(expected[j], actual[j])
                            << "plane[" << j << "], point offset " << voff << " vstride " << vstride
                            << ", weight offset " << woff << " wstride " << wstride;
                }
        }
}

// With no points nothing is read: pointers into an inaccessible page would
// fault on the first read.
TEST(StridedReads, EmptySetReadsNothing)
{
    const long page = sysconf(_SC_PAGESIZE);
    void *guard = mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (guard == MAP_FAILED) GTEST_SKIP() << "cannot map a guard page";
    const double *nowhere = static_cast<const double *>(guard);
    double plane[4] = {0, 0, 0, 0};
    EXPECT_FALSE(planefit_test::loadedFit()(0, nowhere, 24, nowhere, 8, plane));
    for (double v : plane) EXPECT_SAME_BITS(planefit_test::kNaN, v);
    munmap(guard, static_cast<std::size_t>(page));
}

}  // namespace
