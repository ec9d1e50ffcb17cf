// The full solve: Tridiagonal, QLAlgorithm (result ignored), DecreasingSort,
// GuaranteeRotation, checked on the whole record.
#include <ostream>
#include <string>

#include "record_check.h"

namespace {

using namespace eigen_test;

struct FullSolveCase {
    const char *name;
    Upper a;
    Record want;
};

// AlreadyDiagonal: one exchange 0<->2 leaves a reflection, so column 0 is
//   negated: -0.0 where it held +0.0.
// DiagonalWithTie (1, 2, 2): two exchanges, columns c1 c2 c0, no negation.
// DiagonalWithLowTie (1, 1, 2): one exchange, the old column 0 ends in
//   column 2, and column 0 is negated.
// Identity, Zero: all ties, no exchange, nothing negated.
// AllSubnormal: the iteration gave up, yet the values are sorted and the
//   determinant still made positive.
// InfiniteReflection: infinities sort like any other value.
// clang-format off
const FullSolveCase kCases[] = {
    {"AlreadyDiagonal", {1, 0, 0, 2, 0, 3},
     {{3.0, 2.0, 1.0},
      {0.0, 0.0, 0.0},
      {-0.0, 0.0, 1.0,
       -0.0, 1.0, 0.0,
       -1.0, 0.0, 0.0},
      false}},
    {"TiedLeadingBlock", {2, 1, 0, 2, 0, 3},
     {{3.0, 3.0, 1.0000000000000002},
      {-2.220446049250313e-16, 0.0, 0.0},
      {0.7071067811865475, 0.0, 0.7071067811865475,
       0.7071067811865475, 0.0, -0.7071067811865475,
       0.0, 1.0, 0.0},
      true}},
    {"Reflection", {2, 3, 4, 5, 6, 9},
     {{15.215658096888557, 0.6889474399283134, 0.09539446318313},
      {-9.926167350636332e-24, 0.0, 0.0},
      {0.35381776248672686, -0.14066821018523826, 0.9246758597433848,
       0.5487593623565956, -0.7693647767060331, -0.3270183520692048,
       0.7574141226402294, 0.6231294368005396, -0.19502192650513397},
      true}},
    {"AllSubnormal", {0, 1e-310, 0, 0, 1e-310, 0},
     {{1.41421356237303e-310, 2 * ulp, -1.41421356237313e-310},
      {6 * ulp, 7673 * ulp, 0.0},
      {-0.49999999981053644, 0.7071067813204156, 0.5000000000001483,
       -0.7071067811865533, 1.8960583339159673e-10, -0.7071067811865428,
       -0.5000000001894586, -0.7071067810526819, 0.4999999999998586},
      false}},
    {"InfiniteReflection", {1, 1e-170, 1e-170, 2, 1, 3},
     {{inf, 1.0, -inf},
      {0.0, -inf, 0.0},
      {0.0, 1.0, 0.0,
       inf, 0.0, inf,
       inf, 0.0, -inf},
      true}},
    {"DiagonalWithTie", {1, 0, 0, 2, 0, 2},
     {{2.0, 2.0, 1.0},
      {0.0, 0.0, 0.0},
      {0.0, 0.0, 1.0,
       1.0, 0.0, 0.0,
       0.0, 1.0, 0.0},
      true}},
    {"DiagonalWithLowTie", {1, 0, 0, 1, 0, 2},
     {{2.0, 1.0, 1.0},
      {0.0, 0.0, 0.0},
      {-0.0, 0.0, 1.0,
       -0.0, 1.0, 0.0,
       -1.0, 0.0, 0.0},
      false}},
    {"Identity", {1, 0, 0, 1, 0, 1},
     {{1.0, 1.0, 1.0},
      {0.0, 0.0, 0.0},
      {1.0, 0.0, 0.0,
       0.0, 1.0, 0.0,
       0.0, 0.0, 1.0},
      true}},
    {"Zero", {0, 0, 0, 0, 0, 0},
     {{0.0, 0.0, 0.0},
      {0.0, 0.0, 0.0},
      {1.0, 0.0, 0.0,
       0.0, 1.0, 0.0,
       0.0, 0.0, 1.0},
      true}},
};
// clang-format on

// Test names carry the case name; print the same instead of raw bytes.
void PrintTo(const FullSolveCase &c, std::ostream *os) { *os << c.name; }

class DecrSortEigenStuff : public ::testing::TestWithParam<FullSolveCase> {};

TEST_P(DecrSortEigenStuff, RecordBits)
{
    expectRecordAfter(GetParam().a, GetParam().want, [](DoublePrecision::Eigen &e) { e.DecrSortEigenStuff(); });
}

INSTANTIATE_TEST_SUITE_P(Cases, DecrSortEigenStuff, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
