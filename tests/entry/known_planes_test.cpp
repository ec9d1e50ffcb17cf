#include "bits.h"
#include "loaded_library.h"

namespace {

TEST(KnownPlanes, FourPointsSlightlyOffPlane)
{
    const double pts[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.1};
    double plane[4];
    EXPECT_FALSE(planefit_test::loadedFit()(4, pts, 24, nullptr, 0, plane));
    EXPECT_SAME_BITS(-0.04999922188921898, plane[0]);
    EXPECT_SAME_BITS(-0.04999922188921899, plane[1]);
    EXPECT_SAME_BITS(0.9974969451687284, plane[2]);
    EXPECT_SAME_BITS(0.025061798260000774, plane[3]);
}

}  // namespace
