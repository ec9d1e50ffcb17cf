// Eigen-decomposition of one real symmetric 3x3 matrix, in place.
//
// Usage: store the matrix in mat (only the diagonal and upper triangle are
// read), then run Tridiagonal, QLAlgorithm, DecreasingSort and, for a proper
// rotation, GuaranteeRotation -- or DecrSortEigenStuff, which runs all four.
// Afterwards diag[0] >= diag[1] >= diag[2] and column j of mat is the unit
// eigenvector of diag[j].
//
// The arithmetic is written in the grouping that fixes its bits: no scaling
// against overflow, no hypot, no tolerance other than the exact negligibility
// test of the QL scan.  One record is used by one thread at a time.
#ifndef PLANEFIT_SOLVER_EIGEN_H
#define PLANEFIT_SOLVER_EIGEN_H

#include "platform/pinned_arithmetic.h"

namespace DoublePrecision {

struct Eigen {
    double mat[3][3];  // mat[row][column]; input, then transform, then eigenvectors
    double diag[3];    // diagonal of the tridiagonal form, then the eigenvalues
    double subd[3];    // subd[0] couples rows 0-1, subd[1] rows 1-2; subd[2] is a spare 0
    // Determinant of mat +1 (true) or -1 (false), kept up to date by
    // Tridiagonal and DecreasingSort.  GuaranteeRotation does not touch it:
    // afterwards it still holds the value the sort left, so false then says
    // that column 0 was negated, not that mat is a reflection.
    bool isRotation;

    // One Householder reflection on rows/columns 1 and 2 (or the identity when
    // mat[0][2] is already zero); writes mat, diag, subd and isRotation.
    void Tridiagonal();

    // QL iteration with implicit shifts on the tridiagonal form, rotations
    // accumulated into mat.  False when an index used up its 32 sweeps; the
    // record then holds what the last sweep left.
    bool QLAlgorithm();

    // Eigenvalues into decreasing order, each column of mat moved with its
    // value, isRotation inverted once per exchange.
    void DecreasingSort();

    // Negates column 0 when isRotation is false, so mat has determinant +1.
    // isRotation keeps its value: it is false exactly when column 0 was negated.
    void GuaranteeRotation();

    // Tridiagonal, QLAlgorithm (result ignored), DecreasingSort, GuaranteeRotation.
    void DecrSortEigenStuff();

private:
    // One implicit-shift sweep on rows k..m of the tridiagonal form.
    void QLSweep(int k, int m);
};

}  // namespace DoublePrecision

#endif  // PLANEFIT_SOLVER_EIGEN_H
