// QL iteration on the reduced form: the result and every bit of the record it
// leaves, after convergence and after giving up at the 32nd sweep of index 0.
#include <ostream>
#include <string>

#include "record_check.h"

namespace {

using namespace eigen_test;

struct QLCase {
    const char *name;
    Upper a;
    bool converged;
    Record want;
};

// AlreadyDiagonal: no sweep, nothing changes.
// TiedLeadingBlock: one rotation with |y| = |x| = 1 (the first branch); the
//   negligible subd[0] = -2^-52 is left in place, not cleared.
// Reflection: three sweeps for index 0, one for index 1.
// NaNCorner, SquareUnderflowsToZero, SquareOverflows: a NaN or an infinity in
//   T never passes the negligibility test; the call gives up at index 0's
//   32nd sweep and never visits index 1.
// AllSubnormal: subnormal sums are exact, so |subd| + sigma == sigma only for
//   subd == 0; gives up with every value finite.
// SumOfSquaresSubnormal: converges, to values that are not the eigenvalues
//   (about 1, 2, 3) because H has lost its orthogonality.
// InfiniteReflection: an infinite sigma makes every finite subd negligible,
//   so it converges without a sweep.
// clang-format off
// The record NaNCorner, SquareUnderflowsToZero and SquareOverflows leave
// alike when they give up: NaN throughout but subd[2].
constexpr Record kGaveUpAtIndex0 = {{NaN, NaN, NaN},
                                    {NaN, NaN, 0.0},
                                    {NaN, NaN, NaN,
                                     NaN, NaN, NaN,
                                     NaN, NaN, NaN},
                                    false};

const QLCase kCases[] = {
    {"AlreadyDiagonal", {1, 0, 0, 2, 0, 3},
     true, {{1.0, 2.0, 3.0},
      {0.0, 0.0, 0.0},
      {1.0, 0.0, 0.0,
       0.0, 1.0, 0.0,
       0.0, 0.0, 1.0},
      true}},
    {"NegativeZeroCorner", {1, 5, -0.0, 2, 7, 3},
     true, {{-6.495587326687372, 1.6795612939286118, 10.816026032758758},
      {1.4230153513872246e-19, 0.0, 0.0},
      {-0.47305483532856474, -0.8064508251933811, 0.35476215880104767,
       0.7091647657033945, -0.10960655325164231, 0.696470917245756,
       -0.5227852884857362, 0.5810537582954011, 0.6237564204989602},
      true}},
    {"TiedLeadingBlock", {2, 1, 0, 2, 0, 3},
     true, {{1.0000000000000002, 3.0, 3.0},
      {-2.220446049250313e-16, 0.0, 0.0},
      {0.7071067811865475, 0.7071067811865475, 0.0,
       -0.7071067811865475, 0.7071067811865475, 0.0,
       0.0, 0.0, 1.0},
      true}},
    {"Reflection", {2, 3, 4, 5, 6, 9},
     true, {{0.09539446318313, 0.6889474399283134, 15.215658096888557},
      {-9.926167350636332e-24, 0.0, 0.0},
      {0.9246758597433848, -0.14066821018523826, 0.35381776248672686,
       -0.3270183520692048, -0.7693647767060331, 0.5487593623565956,
       -0.19502192650513397, 0.6231294368005396, 0.7574141226402294},
      false}},
    {"NaNCorner", {1, 0, NaN, 2, 0, 3},
     false, kGaveUpAtIndex0},
    {"SquareUnderflowsToZero", {1, 0, 1e-170, 2, 0, 3},
     false, kGaveUpAtIndex0},
    {"SquareOverflows", {1, 0, -5e156, 2, 0, 3},
     false, kGaveUpAtIndex0},
    {"AllSubnormal", {0, 1e-310, 0, 0, 1e-310, 0},
     false, {{-1.41421356237313e-310, 2 * ulp, 1.41421356237303e-310},
      {6 * ulp, 7673 * ulp, 0.0},
      {0.5000000000001483, 0.7071067813204156, 0.49999999981053644,
       -0.7071067811865428, 1.8960583339159673e-10, 0.7071067811865533,
       0.4999999999998586, -0.7071067810526819, 0.5000000001894586},
      true}},
    {"SumOfSquaresSubnormal", {1, 3e-162, 4e-162, 2, 0, 3},
     true, {{1.0, 3.0077199461500737, 1.9922800538499263},
      {4.970239661431059e-162, 0.0, 0.0},
      {1.0, 0.0, 0.0,
       0.0, 0.005711832916458881, 1.0059714913958981,
       0.0, 1.0059714913958981, -0.005711832916458881},
      false}},
    {"InfiniteReflection", {1, 1e-170, 1e-170, 2, 1, 3},
     true, kInfiniteReflection},
};
// clang-format on

// Test names carry the case name; print the same instead of raw bytes.
void PrintTo(const QLCase &c, std::ostream *os) { *os << c.name; }

class QLAlgorithm : public ::testing::TestWithParam<QLCase> {};

TEST_P(QLAlgorithm, ResultAndRecordBits)
{
    const QLCase &c = GetParam();
    expectRecordAfter(c.a, c.want, [&](DoublePrecision::Eigen &e) {
        e.Tridiagonal();
        EXPECT_EQ(c.converged, e.QLAlgorithm());
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, QLAlgorithm, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
