#include "solver/eigen.h"

#include <cmath>

namespace DoublePrecision {

void Eigen::Tridiagonal()
{
    // All six reads come before the first write: mat is overwritten below.
    const double A00 = mat[0][0];
    const double A01 = mat[0][1];
    const double A02 = mat[0][2];
    const double A11 = mat[1][1];
    const double A12 = mat[1][2];
    const double A22 = mat[2][2];

    diag[0] = A00;
    subd[2] = 0.0;

    if (A02 == 0.0) {  // already tridiagonal; -0.0 passes, NaN does not
        diag[1] = A11;
        diag[2] = A22;
        subd[0] = A01;
        subd[1] = A12;

        // clang-format off
        mat[0][0] = 1.0; mat[0][1] = 0.0; mat[0][2] = 0.0;
        mat[1][0] = 0.0; mat[1][1] = 1.0; mat[1][2] = 0.0;
        mat[2][0] = 0.0; mat[2][1] = 0.0; mat[2][2] = 1.0;
        // clang-format on
        isRotation = true;
        return;
    }

    // The reflection H that maps (A01, A02) to (L, 0).  a and b are products
    // with the reciprocal u, not quotients by L: the two differ in the last bit.
    const double L = std::sqrt(A01 * A01 + A02 * A02);
    const double u = 1.0 / L;
    const double a = u * A01;
    const double b = u * A02;
    // (2a) first, then times A12.  Doubling is exact, so this agrees with
    // 2*(a*A12) wherever a*A12 is normal; where a*A12 is subnormal, rounding
    // it before the doubling loses the last bit of the subnormal grid.
    const double g = (A22 - A11) * b + (2.0 * a) * A12;
    const double t = g * b;

    diag[1] = A11 + t;
    diag[2] = A22 - t;
    subd[0] = L;
    subd[1] = A12 - g * a;

    // clang-format off
    mat[0][0] = 1.0; mat[0][1] = 0.0; mat[0][2] = 0.0;
    mat[1][0] = 0.0; mat[1][1] = a;   mat[1][2] = b;
    mat[2][0] = 0.0; mat[2][1] = b;   mat[2][2] = -a;
    // clang-format on
    isRotation = false;
}

void Eigen::QLSweep(int k, int m)
{
    // Wilkinson-style shift from the 2x2 block in rows k and k+1.
    double x = (diag[k + 1] - diag[k]) / (2.0 * subd[k]);
    double h = std::sqrt(x * x + 1.0);
    if (x < 0.0) {
        x = (diag[m] - diag[k]) + subd[k] / (x - h);
    } else {  // x >= 0, -0.0 and NaN
        x = (diag[m] - diag[k]) + subd[k] / (x + h);
    }

    double s = 1.0;
    double c = 1.0;
    double w = 0.0;
    for (int i = m - 1; i >= k; --i) {
        const double y = s * subd[i];
        const double z = c * subd[i];

        // Rotation that annihilates y against x; dividing by the larger of the
        // two keeps the ratio at most 1 in magnitude.
        if (std::fabs(y) >= std::fabs(x)) {
            c = x / y;
            h = std::sqrt(c * c + 1.0);
            subd[i + 1] = y * h;
            s = 1.0 / h;
            c = c * s;
        } else {  // |y| < |x|, or a NaN
            s = y / x;
            h = std::sqrt(s * s + 1.0);
            subd[i + 1] = x * h;
            c = 1.0 / h;
            s = s * c;
        }

        x = diag[i + 1] - w;
        // (2z) first, then times c: as for g in Tridiagonal, 2*(z*c) would
        // differ where z*c is subnormal.
        const double q = (diag[i] - x) * s + (2.0 * z) * c;
        w = s * q;
        diag[i + 1] = x + w;
        x = c * q - z;

        for (int r = 0; r < 3; ++r) {
            const double v = mat[r][i + 1];
            mat[r][i + 1] = s * mat[r][i] + c * v;
            mat[r][i] = c * mat[r][i] - s * v;
        }
    }

    diag[k] = diag[k] - w;
    subd[k] = x;
    subd[m] = 0.0;
}

bool Eigen::QLAlgorithm()
{
    const int maxSweeps = 32;

    for (int k = 0; k < 3; ++k) {
        int sweeps = 0;  // counted per index: each k gets its own 32
        for (;;) {
            // First m >= k whose coupling to row m+1 is negligible; m = 2 if none.
            int m = k;
            for (; m <= 1; ++m) {
                const double sigma = std::fabs(diag[m]) + std::fabs(diag[m + 1]);
                if (std::fabs(subd[m]) + sigma == sigma) {
                    break;
                }
            }
            if (m == k) {
                break;  // index k has settled
            }

            QLSweep(k, m);
            ++sweeps;
            if (sweeps == maxSweeps) {
                return false;  // no scan after the last sweep, no later index
            }
        }
    }
    return true;
}

void Eigen::DecreasingSort()
{
    for (int i = 0; i < 2; ++i) {
        // Strict > keeps the lowest index among equal values and never picks a NaN.
        int k = i;
        double v = diag[i];
        for (int j = i + 1; j < 3; ++j) {
            if (diag[j] > v) {
                k = j;
                v = diag[j];
            }
        }
        if (k == i) {
            continue;
        }

        diag[k] = diag[i];
        diag[i] = v;
        for (int r = 0; r < 3; ++r) {
            const double tmp = mat[r][i];
            mat[r][i] = mat[r][k];
            mat[r][k] = tmp;
        }
        isRotation = !isRotation;  // a column exchange flips the determinant
    }
}

void Eigen::GuaranteeRotation()
{
    if (!isRotation) {
        mat[0][0] = -mat[0][0];
        mat[1][0] = -mat[1][0];
        mat[2][0] = -mat[2][0];
    }
}

void Eigen::DecrSortEigenStuff()
{
    Tridiagonal();
    (void)QLAlgorithm();  // the order and pairing below hold either way
    DecreasingSort();
    GuaranteeRotation();
}

}  // namespace DoublePrecision
