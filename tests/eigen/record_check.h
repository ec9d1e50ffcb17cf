// Shared by the solver tests: how a record is filled before an operation runs
// and how its contents are compared afterwards, every field by its bits.
#ifndef PLANEFIT_TEST_RECORD_CHECK_H
#define PLANEFIT_TEST_RECORD_CHECK_H

#include <cstring>
#include <limits>
#include <string>

#include "bits.h"
#include "solver/eigen.h"

namespace eigen_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double ulp = 0x1p-1074;  // smallest subnormal; n * ulp is exact

// The six elements the reduction reads: diagonal and upper triangle.
struct Upper {
    double a00, a01, a02, a11, a12, a22;
};

// Record contents after an operation; mat row by row.
struct Record {
    double diag[3];
    double subd[3];
    double mat[9];
    bool isRotation;
};

// The reduction's record for the upper triangle {1, 1e-170, 1e-170, 2, 1, 3}
// (L = 0, a = b = inf), which QL iteration then leaves as it is: its infinite
// sigma makes every finite subd negligible.  Both tables' InfiniteReflection.
// clang-format off
constexpr Record kInfiniteReflection = {{1.0, inf, -inf},
                                        {0.0, -inf, 0.0},
                                        {1.0, 0.0, 0.0,
                                         0.0, inf, inf,
                                         0.0, inf, -inf},
                                        false};
// clang-format on

// What the record holds besides the upper triangle when the solve starts.
// None of it may reach a result: the lower triangle is never read and diag,
// subd and isRotation are written before they are read.
enum class Prior { Mirrored, NaNGarbage, WrongNumbers };
constexpr Prior kPriors[] = {Prior::Mirrored, Prior::NaNGarbage, Prior::WrongNumbers};

inline const char *priorName(Prior p)
{
    switch (p) {
    case Prior::Mirrored:
        return "lower triangle mirrored, diag/subd +0.0, isRotation false";
    case Prior::NaNGarbage:
        return "lower triangle, diag and subd NaN, isRotation true";
    case Prior::WrongNumbers:
        return "lower triangle, diag and subd unrelated numbers, isRotation false";
    }
    return "?";
}

inline DoublePrecision::Eigen prepared(const Upper &u, Prior p)
{
    DoublePrecision::Eigen e;
    const double fill[] = {0.0, NaN, -7.5e300};
    const double f = fill[static_cast<int>(p)];
    for (double &d : e.diag) d = f;
    for (double &s : e.subd) s = f;
    e.isRotation = (p == Prior::NaNGarbage);
    // clang-format off
    e.mat[0][0] = u.a00; e.mat[0][1] = u.a01; e.mat[0][2] = u.a02;
    e.mat[1][1] = u.a11; e.mat[1][2] = u.a12;
    // clang-format on
    e.mat[2][2] = u.a22;
    switch (p) {
    case Prior::Mirrored:
        // clang-format off
        e.mat[1][0] = u.a01; e.mat[2][0] = u.a02; e.mat[2][1] = u.a12;
        // clang-format on
        break;
    case Prior::NaNGarbage:
        e.mat[1][0] = e.mat[2][0] = e.mat[2][1] = NaN;
        break;
    case Prior::WrongNumbers:
        // clang-format off
        e.mat[1][0] = 3.25; e.mat[2][0] = -inf; e.mat[2][1] = 1e-310;
        // clang-format on
        break;
    }
    return e;
}

// The solver's record is internal: a NaN in it matches any NaN (bits.h).
inline void expectRecord(const Record &want, const DoublePrecision::Eigen &got)
{
    for (int i = 0; i < 3; ++i) EXPECT_SAME_BITS_ANY_NAN(want.diag[i], got.diag[i]) << "diag[" << i << "]";
    for (int i = 0; i < 3; ++i) EXPECT_SAME_BITS_ANY_NAN(want.subd[i], got.subd[i]) << "subd[" << i << "]";
    for (int i = 0; i < 9; ++i)
        EXPECT_SAME_BITS_ANY_NAN(want.mat[i], got.mat[i / 3][i % 3]) << "mat[" << i / 3 << "][" << i % 3 << "]";
    EXPECT_EQ(want.isRotation, got.isRotation);
}

// Runs operation on the record prepared from a under each prior in turn and
// compares every field it leaves with want.
template <class Operation> void expectRecordAfter(const Upper &a, const Record &want, Operation operation)
{
    for (Prior p : kPriors) {
        SCOPED_TRACE(priorName(p));
        DoublePrecision::Eigen e = prepared(a, p);
        operation(e);
        expectRecord(want, e);
    }
}

// The tables' test names: each case's own name.
struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return info.param.name;
    }
};

}  // namespace eigen_test

#endif  // PLANEFIT_TEST_RECORD_CHECK_H
