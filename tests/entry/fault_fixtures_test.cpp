// Rerun: `cmake --build build/default --target planefit_regenerate_fault_fixtures` rewrites the table.
// Fixtures that pin the grouping of the entry's own arithmetic where the
// known planes do not.  Each small point set separates the straightforward
// reference in tests/support/fault_reference/ from one rewrite of it and was
// found by the search there; the expected bits are the reference's.
#include <ostream>
#include <string>
#include <vector>

#include "bits.h"
#include "loaded_library.h"

namespace {

struct Points {
    std::vector<double> xyz;      // packed triples
    std::vector<double> weights;  // empty: weights == NULL
};

struct EntryFault {
    const char *name;
    const char *why;
    Points input;
    double want[4];
};

// Written by the generator from tests/support/fault_reference/fault_list.cpp,
// which holds each fault's name, reason and input: change them there.
// clang-format off
const EntryFault kEntryFaults[] = {
    {"EntryGrouping_CentroidSumsNotFused",
     "S := S + x*w with the product rounded first; a fused x*w + S moves the centroid by an ulp, "
     "which reaches the normal through the scatter.",
     {{-0.4, -0.9, 0.1, -0.2, -0.9, -0.1}, {1.0, 3.0}},
     {-0.7071067811865475, 0.0, -0.7071067811865475, -0.21213203435596426}},
    {"EntryGrouping_ScatterSumsNotFused",
     "s := s + u*u' with the product rounded first.",
     {{-0.2, -0.2, 0.6, -0.1, -0.2, 0.3}, {}},
     {0.0, -1.0, -0.0, -0.2}},
    {"EntryGrouping_ScatterTimesReciprocalNotDividedByW",
     "The scatter is normalised by multiplying with r = 1/W, the same r as the centroid's, not by "
     "dividing by W: the two round differently for W = 7.",
     {{0.6, 0.0, -0.9, 0.1, -0.8, 0.7}, {3.0, 4.0}},
     {0.1210347263194258, -0.9024651781192196, -0.41340923708478894, -0.4446891491679658}},
    {"EntryGrouping_OffsetDotNotFused",
     "plane[3] = 0.0 - ((cx*nx + cy*ny) + cz*nz), every product rounded first: fusing either of "
     "the first two products, or the third into the sum, changes the offset.",
     {{0.4, 1.0, 0.7, 0.2, 0.5, 0.3}, {3.0, 2.0}},
     {0.9545214042184235, -0.23281009858985943, -0.18624807887188757, -0.01862480788718876}},
};
// clang-format on

// Test names carry the fault's name; print the same instead of raw bytes.
void PrintTo(const EntryFault &f, std::ostream *os) { *os << f.name; }

class EntryFaults : public ::testing::TestWithParam<EntryFault> {};

TEST_P(EntryFaults, KeepTheirBits)
{
    const EntryFault &f = GetParam();
    SCOPED_TRACE(f.why);
    const auto n = static_cast<std::uint32_t>(f.input.xyz.size() / 3);
    const double *weights = f.input.weights.empty() ? nullptr : f.input.weights.data();
    double plane[4];
    EXPECT_FALSE(planefit_test::loadedFit()(n, f.input.xyz.data(), 24, weights, 8, plane));
    EXPECT_SAME_PLANE(f.want, plane);
}

INSTANTIATE_TEST_SUITE_P(Pinned, EntryFaults, ::testing::ValuesIn(kEntryFaults),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
