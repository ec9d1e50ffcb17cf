// Reduction to tridiagonal form: which branch is taken, and the exact bits of
// T (diag, subd) and of the transform left in mat.  Every case is run from
// several prior record contents, which must not matter.
#include <ostream>
#include <string>

#include "record_check.h"

namespace {

using namespace eigen_test;

struct TridiagonalCase {
    const char *name;
    Upper a;
    Record want;
};

// AlreadyDiagonal, NegativeZeroCorner, TiedLeadingBlock: mat[0][2] compares
// equal to zero (-0.0 included), so T is copied and mat is the identity.
// Reflection: 3, 4 give L = 5 and a = 0.2 * 3 = 0.6000000000000001, not 3 / 5.
// NaNCorner: NaN fails the zero test and spreads through L.
// SquareUnderflowsToZero: L = 0, u = inf, a = inf * 0 = NaN, b = inf.
// SquareOverflows: L = inf, u = 0, a = +0.0, b = -0.0.
// SumOfSquaresSubnormal: L rounds on the subnormal grid (not 5e-162).
// InfiniteReflection: L = 0 again, now with a = b = inf.
// clang-format off
const TridiagonalCase kCases[] = {
    {"AlreadyDiagonal", {1, 0, 0, 2, 0, 3},
     {{1.0, 2.0, 3.0},
      {0.0, 0.0, 0.0},
      {1.0, 0.0, 0.0,
       0.0, 1.0, 0.0,
       0.0, 0.0, 1.0},
      true}},
    {"NegativeZeroCorner", {1, 5, -0.0, 2, 7, 3},
     {{1.0, 2.0, 3.0},
      {5.0, 7.0, 0.0},
      {1.0, 0.0, 0.0,
       0.0, 1.0, 0.0,
       0.0, 0.0, 1.0},
      true}},
    {"TiedLeadingBlock", {2, 1, 0, 2, 0, 3},
     {{2.0, 2.0, 3.0},
      {1.0, 0.0, 0.0},
      {1.0, 0.0, 0.0,
       0.0, 1.0, 0.0,
       0.0, 0.0, 1.0},
      true}},
    {"Reflection", {2, 3, 4, 5, 6, 9},
     {{2.0, 13.320000000000002, 0.6799999999999979},
      {5.0, -0.240000000000002, 0.0},
      {1.0, 0.0, 0.0,
       0.0, 0.6000000000000001, 0.8,
       0.0, 0.8, -0.6000000000000001},
      false}},
    {"NaNCorner", {1, 0, NaN, 2, 0, 3},
     {{1.0, NaN, NaN},
      {NaN, NaN, 0.0},
      {1.0, 0.0, 0.0,
       0.0, NaN, NaN,
       0.0, NaN, NaN},
      false}},
    {"SquareUnderflowsToZero", {1, 0, 1e-170, 2, 0, 3},
     {{1.0, NaN, NaN},
      {0.0, NaN, 0.0},
      {1.0, 0.0, 0.0,
       0.0, NaN, inf,
       0.0, inf, NaN},
      false}},
    {"SquareOverflows", {1, 0, -5e156, 2, 0, 3},
     {{1.0, 2.0, 3.0},
      {inf, 0.0, 0.0},
      {1.0, 0.0, 0.0,
       0.0, 0.0, -0.0,
       0.0, -0.0, -0.0},
      false}},
    {"AllSubnormal", {0, 1e-310, 0, 0, 1e-310, 0},
     {{0.0, 0.0, 0.0},
      {1e-310, 1e-310, 0.0},
      {1.0, 0.0, 0.0,
       0.0, 1.0, 0.0,
       0.0, 0.0, 1.0},
      true}},
    {"SumOfSquaresSubnormal", {1, 3e-162, 4e-162, 2, 0, 3},
     {{1.0, 2.6476872105833937, 2.3523127894166063},
      {4.970239661431059e-162, -0.48576540793754547, 0.0},
      {1.0, 0.0, 0.0,
       0.0, 0.6035926241706066, 0.8047901655608087,
       0.0, 0.8047901655608087, -0.6035926241706066},
      false}},
    {"InfiniteReflection", {1, 1e-170, 1e-170, 2, 1, 3},
     kInfiniteReflection},
};
// clang-format on

// Test names carry the case name; print the same instead of raw bytes.
void PrintTo(const TridiagonalCase &c, std::ostream *os) { *os << c.name; }

class Tridiagonal : public ::testing::TestWithParam<TridiagonalCase> {};

TEST_P(Tridiagonal, RecordBits)
{
    expectRecordAfter(GetParam().a, GetParam().want, [](DoublePrecision::Eigen &e) { e.Tridiagonal(); });
}

INSTANTIATE_TEST_SUITE_P(Cases, Tridiagonal, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
