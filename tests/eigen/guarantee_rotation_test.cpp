// The sign fix: column 0 negated exactly when isRotation is false, by a sign
// change (so +0.0 becomes -0.0), and nothing else touched.
#include <cstring>

#include "record_check.h"

namespace {

using namespace eigen_test;
using planefit_test::bitsOf;

DoublePrecision::Eigen sortedRecord(bool isRotation)
{
    DoublePrecision::Eigen e;
    const double m[3][3] = {{0.0, 2.5, -3.0}, {-0.0, -inf, 1e-310}, {NaN, 0.75, -0.0}};
    std::memcpy(e.mat, m, sizeof m);
    const double d[3] = {3, 2, 1}, s[3] = {-1e-20, 0.0, -0.0};
    std::memcpy(e.diag, d, sizeof d);
    std::memcpy(e.subd, s, sizeof s);
    e.isRotation = isRotation;
    return e;
}

void expectUntouchedExceptColumn0(const DoublePrecision::Eigen &before, const DoublePrecision::Eigen &after)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 1; c < 3; ++c)
            EXPECT_EQ(bitsOf(before.mat[r][c]), bitsOf(after.mat[r][c])) << "mat[" << r << "][" << c << "]";
    EXPECT_EQ(0, std::memcmp(before.diag, after.diag, sizeof after.diag));
    EXPECT_EQ(0, std::memcmp(before.subd, after.subd, sizeof after.subd));
    EXPECT_EQ(before.isRotation, after.isRotation);
}

TEST(GuaranteeRotation, ProperRotationLeftAlone)
{
    const DoublePrecision::Eigen before = sortedRecord(true);
    DoublePrecision::Eigen e = before;
    e.GuaranteeRotation();
    for (int r = 0; r < 3; ++r) EXPECT_EQ(bitsOf(before.mat[r][0]), bitsOf(e.mat[r][0])) << "row " << r;
    expectUntouchedExceptColumn0(before, e);
}

TEST(GuaranteeRotation, ReflectionNegatesColumn0Only)
{
    const DoublePrecision::Eigen before = sortedRecord(false);
    DoublePrecision::Eigen e = before;
    e.GuaranteeRotation();
    EXPECT_SAME_BITS(-0.0, e.mat[0][0]);
    EXPECT_SAME_BITS(0.0, e.mat[1][0]);
    EXPECT_TRUE(std::isnan(e.mat[2][0]));
    expectUntouchedExceptColumn0(before, e);  // isRotation stays false
}

}  // namespace
