// Selection sort of the eigenvalues: which exchanges happen, that each column
// of mat moves whole with its value, that isRotation flips once per exchange,
// and that subd is left alone.
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "record_check.h"

namespace {

using namespace eigen_test;
using planefit_test::bitsOf;

struct SortCase {
    const char *name;
    double before[3];
    double after[3];
    int from[3];    // new column j is old column from[j]
    bool inverted;  // isRotation ends inverted (one exchange)
};

// Strict ordered greater-than: a tie keeps the lower index, +0.0 and -0.0 tie,
// and a NaN is neither chosen nor replaced.
// clang-format off
const SortCase kCases[] = {
    {"AlreadyDecreasing", {3, 2, 1}, {3, 2, 1}, {0, 1, 2}, false},
    {"Increasing", {1, 2, 3}, {3, 2, 1}, {2, 1, 0}, true},
    {"MiddleLargest", {1, 3, 2}, {3, 2, 1}, {1, 2, 0}, false},
    {"LastLargest", {2, 1, 3}, {3, 2, 1}, {2, 0, 1}, false},
    {"TieAtTop", {1, 2, 2}, {2, 2, 1}, {1, 2, 0}, false},
    {"TieAtBottom", {1, 1, 2}, {2, 1, 1}, {2, 1, 0}, true},
    {"AllEqual", {2, 2, 2}, {2, 2, 2}, {0, 1, 2}, false},
    {"NaNInMiddle", {1, NaN, 3}, {3, NaN, 1}, {2, 1, 0}, true},
    {"NaNFirst", {NaN, 1, 3}, {NaN, 3, 1}, {0, 2, 1}, true},
    {"NaNLast", {3, 1, NaN}, {3, 1, NaN}, {0, 1, 2}, false},
    {"SignedZerosTie", {-0.0, 0.0, -1}, {-0.0, 0.0, -1}, {0, 1, 2}, false},
    {"SignedZerosKeepOrder", {-1, -0.0, 0.0}, {-0.0, 0.0, -1}, {1, 2, 0}, false},
};
// clang-format on

// Every element distinct in its bits, signed zeros and a subnormal included,
// so that a column split or a value rewritten on the way shows.
const double kColumns[3][3] = {
    {0.5, -0.0, 7e-310},  // column 0, rows 0..2
    {-2.25, 1e300, 0.0},  // column 1
    {3.0, -inf, 0.125},   // column 2
};

// subd is neither read nor written: a NaN with a payload and signed zeros
// must survive byte for byte.
const std::uint64_t kSubdBits[3] = {0x7ff8000000012345u, 0x8000000000000000u, 0x3ff0000000000001u};

// Test names carry the case name; print the same instead of raw bytes.
void PrintTo(const SortCase &c, std::ostream *os) { *os << c.name; }

class DecreasingSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(DecreasingSort, MovesColumnsWithValues)
{
    const SortCase &c = GetParam();
    for (bool startRotation : {false, true}) {
        SCOPED_TRACE(startRotation ? "isRotation true before" : "isRotation false before");
        DoublePrecision::Eigen e;
        for (int j = 0; j < 3; ++j) {
            e.diag[j] = c.before[j];
            for (int r = 0; r < 3; ++r) e.mat[r][j] = kColumns[j][r];
        }
        std::memcpy(e.subd, kSubdBits, sizeof e.subd);
        e.isRotation = startRotation;

        e.DecreasingSort();

        for (int j = 0; j < 3; ++j) {
            EXPECT_SAME_BITS(c.after[j], e.diag[j]) << "diag[" << j << "]";
            for (int r = 0; r < 3; ++r)
                EXPECT_EQ(bitsOf(kColumns[c.from[j]][r]), bitsOf(e.mat[r][j]))
                    << "mat[" << r << "][" << j << "] should be old column " << c.from[j];
        }
        EXPECT_EQ(startRotation != c.inverted, e.isRotation);
        EXPECT_EQ(0, std::memcmp(kSubdBits, e.subd, sizeof e.subd)) << "subd changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecreasingSort, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
