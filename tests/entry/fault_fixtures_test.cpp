// Fixtures that pin the grouping of the entry's own arithmetic where the
// known planes do not: each small point set was searched for so that one
// particular rewrite changes the plane's bits.  The expected bits come from a
// separate straightforward implementation of the same formulas.
#include <vector>

#include "bits.h"
#include "loaded_library.h"

namespace {

void expectPlane(const std::vector<double> &points, const std::vector<double> &weights, const double (&want)[4])
{
    const auto n = static_cast<std::uint32_t>(points.size() / 3);
    double plane[4];
    EXPECT_FALSE(planefit_test::loadedFit()(n, points.data(), 24, weights.empty() ? nullptr : weights.data(), 8,
                                            plane));
    for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(want[i], plane[i]) << "plane[" << i << "]";
}

// S := S + x*w with the product rounded first; a fused x*w + S moves the
// centroid by an ulp, which reaches the normal through the scatter.
TEST(EntryGrouping, CentroidSumsNotFused)
{
    expectPlane({-0.4, -0.9, 0.1, -0.2, -0.9, -0.1}, {1, 3},
                {-0.7071067811865475, 0.0, -0.7071067811865475, -0.21213203435596426});
}

// s := s + u*u' with the product rounded first.
TEST(EntryGrouping, ScatterSumsNotFused)
{
    expectPlane({-0.2, -0.2, 0.6, -0.1, -0.2, 0.3}, {}, {0.0, -1.0, -0.0, -0.2});
}

// The scatter is normalised by multiplying with r = 1/W, the same r as the
// centroid's, not by dividing by W: the two round differently for W = 7.
TEST(EntryGrouping, ScatterTimesReciprocalNotDividedByW)
{
    expectPlane({0.6, 0.0, -0.9, 0.1, -0.8, 0.7}, {3, 4},
                {0.1210347263194258, -0.9024651781192196, -0.41340923708478894, -0.4446891491679658});
}

// plane[3] = 0.0 - ((cx*nx + cy*ny) + cz*nz), every product rounded first:
// fusing either of the first two products, or the third into the sum, changes
// the offset.
TEST(EntryGrouping, OffsetDotNotFused)
{
    expectPlane({0.4, 1.0, 0.7, 0.2, 0.5, 0.3}, {3, 2},
                {0.9545214042184235, -0.23281009858985943, -0.18624807887188757, -0.01862480788718876});
}

}  // namespace
