#include "reference_fit.h"

#include <cmath>
#include <cstddef>

namespace fault_reference {

namespace {

// a*b + c, rounded twice, or once when this place is the rewritten one.
double productPlus(double a, double b, double c, bool fused) { return fused ? std::fma(a, b, c) : a * b + c; }

// c - a*b, likewise.
double minusProduct(double c, double a, double b, bool fused) { return fused ? std::fma(-a, b, c) : c - a * b; }

bool negligible(const Solve &s, int j)
{
    const double sigma = std::fabs(s.values[j]) + std::fabs(s.values[j + 1]);
    return std::fabs(s.coupling[j]) + sigma == sigma;
}

// First j >= k whose coupling to row j+1 is negligible, 2 when none is.
int firstNegligible(const Solve &s, int k)
{
    int j = k;
    while (j < 2 && !negligible(s, j)) ++j;
    return j;
}

// Column i and i+1 of the vectors turned by (c, s).
void turnColumns(Solve &s, int i, double c, double sn)
{
    for (int row = 0; row < 3; ++row) {
        const double left = s.vectors[row][i];
        const double right = s.vectors[row][i + 1];
        s.vectors[row][i + 1] = sn * left + c * right;
        s.vectors[row][i] = c * left - sn * right;
    }
}

// Rows k..m: one sweep with the shift from the 2x2 block at k.
void sweep(Solve &s, int k, int m, Rewrite r)
{
    double *d = s.values;
    double *e = s.coupling;

    const double theta = (d[k + 1] - d[k]) / (2.0 * e[k]);
    const double root = std::sqrt(productPlus(theta, theta, 1.0, r == Rewrite::ShiftRootFused));
    // theta < 0 picks the difference, everything else (also -0.0 and NaN) the sum.
    const double denominator = theta < 0.0 ? theta - root : theta + root;
    double x = (d[m] - d[k]) + e[k] / denominator;

    double sn = 1.0;
    double c = 1.0;
    double lastS = 0.0;  // the s and q whose product w the next step subtracts
    double lastQ = 0.0;
    double w = 0.0;
    for (int i = m - 1; i >= k; --i) {
        const double y = sn * e[i];
        const double z = c * e[i];
        if (std::fabs(y) >= std::fabs(x)) {
            const double ratio = x / y;
            const double h = std::sqrt(productPlus(ratio, ratio, 1.0, r == Rewrite::YRootFused));
            e[i + 1] = y * h;
            sn = 1.0 / h;
            c = ratio * sn;
        } else {
            const double ratio = y / x;
            const double h = std::sqrt(productPlus(ratio, ratio, 1.0, r == Rewrite::XRootFused));
            e[i + 1] = x * h;
            c = 1.0 / h;
            sn = ratio * c;
        }

        if (r == Rewrite::CarriedProductFused && i < m - 1) {
            x = minusProduct(d[i + 1], lastS, lastQ, true);
        } else {
            x = d[i + 1] - w;
        }

        const double diff = d[i] - x;
        const double twoZ = 2.0 * z;
        double q;
        if (r == Rewrite::QFirstFused) {
            q = std::fma(diff, sn, twoZ * c);
        } else if (r == Rewrite::QSecondFused) {
            q = std::fma(twoZ, c, diff * sn);
        } else if (r == Rewrite::QDoubledAfterProduct) {
            q = diff * sn + 2.0 * (z * c);
        } else {
            q = diff * sn + twoZ * c;
        }

        w = sn * q;
        d[i + 1] = r == Rewrite::NextDiagonalFused ? std::fma(sn, q, x) : x + w;
        x = r == Rewrite::NextXFused ? std::fma(c, q, -z) : c * q - z;
        lastS = sn;
        lastQ = q;

        turnColumns(s, i, c, sn);
    }

    d[k] = minusProduct(d[k], lastS, lastQ, r == Rewrite::LeadingDiagonalFused);  // d[k] - w
    e[k] = x;
    e[m] = 0.0;
}

}  // namespace

const char *rewriteName(Rewrite r)
{
    switch (r) {
    case Rewrite::None:
        return "none";
    case Rewrite::SumOfSquaresFirstFused:
        return "L = sqrt(fma(A01, A01, A02*A02))";
    case Rewrite::SumOfSquaresSecondFused:
        return "L = sqrt(fma(A02, A02, A01*A01))";
    case Rewrite::GFirstFused:
        return "g = fma(A22 - A11, b, (2a)*A12)";
    case Rewrite::GSecondFused:
        return "g = fma(2a, A12, (A22 - A11)*b)";
    case Rewrite::GDoubledAfterProduct:
        return "g = (A22 - A11)*b + 2*(a*A12)";
    case Rewrite::DiagonalOneFused:
        return "diag[1] = fma(g, b, A11)";
    case Rewrite::DiagonalTwoFused:
        return "diag[2] = fma(-g, b, A22)";
    case Rewrite::SubdiagonalFused:
        return "subd[1] = fma(-g, a, A12)";
    case Rewrite::ShiftRootFused:
        return "shift h = sqrt(fma(x, x, 1))";
    case Rewrite::YRootFused:
        return "rotation h = sqrt(fma(c, c, 1))";
    case Rewrite::XRootFused:
        return "rotation h = sqrt(fma(s, s, 1))";
    case Rewrite::QFirstFused:
        return "q = fma(diag[i] - x, s, (2z)*c)";
    case Rewrite::QSecondFused:
        return "q = fma(2z, c, (diag[i] - x)*s)";
    case Rewrite::QDoubledAfterProduct:
        return "q = (diag[i] - x)*s + 2*(z*c)";
    case Rewrite::NextDiagonalFused:
        return "diag[i+1] = fma(s, q, x)";
    case Rewrite::CarriedProductFused:
        return "x = fma(-s, q, diag[i+1]) across rotations";
    case Rewrite::NextXFused:
        return "x = fma(c, q, -z)";
    case Rewrite::LeadingDiagonalFused:
        return "diag[k] = fma(-s, q, diag[k])";
    case Rewrite::ScanAfterLastSweep:
        return "scan again after the 32nd sweep";
    case Rewrite::OneSweepCountForAll:
        return "one sweep count for all indices";
    case Rewrite::CentroidSumsFused:
        return "S = fma(p, w, S)";
    case Rewrite::ScatterSumsFused:
        return "s = fma(u, u', s)";
    case Rewrite::ScatterDividedByW:
        return "M = s / W";
    case Rewrite::OffsetFirstFused:
        return "d = 0 - (fma(cx, nx, cy*ny) + cz*nz)";
    case Rewrite::OffsetSecondFused:
        return "d = 0 - (fma(cy, ny, cx*nx) + cz*nz)";
    case Rewrite::OffsetThirdFused:
        return "d = 0 - fma(cz, nz, cx*nx + cy*ny)";
    }
    return "?";
}

Solve reduce(const Symmetric &a, Rewrite r)
{
    Solve s;
    s.values[0] = a.a00;
    s.coupling[2] = 0.0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) s.vectors[row][col] = row == col ? 1.0 : 0.0;

    if (a.a02 == 0.0) {
        s.values[1] = a.a11;
        s.values[2] = a.a22;
        s.coupling[0] = a.a01;
        s.coupling[1] = a.a12;
        s.proper = true;
        return s;
    }

    double squares;
    if (r == Rewrite::SumOfSquaresFirstFused) {
        squares = std::fma(a.a01, a.a01, a.a02 * a.a02);
    } else if (r == Rewrite::SumOfSquaresSecondFused) {
        squares = std::fma(a.a02, a.a02, a.a01 * a.a01);
    } else {
        squares = a.a01 * a.a01 + a.a02 * a.a02;
    }
    const double L = std::sqrt(squares);
    const double u = 1.0 / L;
    const double ca = u * a.a01;  // H = [[1, 0, 0], [0, ca, cb], [0, cb, -ca]]
    const double cb = u * a.a02;

    const double diff = a.a22 - a.a11;
    const double twoA = 2.0 * ca;
    double g;
    if (r == Rewrite::GFirstFused) {
        g = std::fma(diff, cb, twoA * a.a12);
    } else if (r == Rewrite::GSecondFused) {
        g = std::fma(twoA, a.a12, diff * cb);
    } else if (r == Rewrite::GDoubledAfterProduct) {
        g = diff * cb + 2.0 * (ca * a.a12);
    } else {
        g = diff * cb + twoA * a.a12;
    }

    s.values[1] = productPlus(g, cb, a.a11, r == Rewrite::DiagonalOneFused);
    s.values[2] = minusProduct(a.a22, g, cb, r == Rewrite::DiagonalTwoFused);
    s.coupling[0] = L;
    s.coupling[1] = minusProduct(a.a12, g, ca, r == Rewrite::SubdiagonalFused);
    s.vectors[1][1] = ca;
    s.vectors[1][2] = cb;
    s.vectors[2][1] = cb;
    s.vectors[2][2] = -ca;
    s.proper = false;
    return s;
}

bool iterate(Solve &s, Rewrite r)
{
    const int limit = 32;
    int sweeps = 0;
    for (int k = 0; k < 3; ++k) {
        if (r != Rewrite::OneSweepCountForAll) sweeps = 0;
        for (;;) {
            const int m = firstNegligible(s, k);
            if (m == k) break;
            if (r == Rewrite::ScanAfterLastSweep && sweeps == limit) return false;
            sweep(s, k, m, r);
            ++sweeps;
            if (r != Rewrite::ScanAfterLastSweep && sweeps == limit) return false;
        }
    }
    return true;
}

void sortDecreasing(Solve &s)
{
    for (int i = 0; i < 2; ++i) {
        int largest = i;
        for (int j = i + 1; j < 3; ++j)
            if (s.values[j] > s.values[largest]) largest = j;
        if (largest == i) continue;
        const double v = s.values[largest];
        s.values[largest] = s.values[i];
        s.values[i] = v;
        for (int row = 0; row < 3; ++row) {
            const double t = s.vectors[row][i];
            s.vectors[row][i] = s.vectors[row][largest];
            s.vectors[row][largest] = t;
        }
        s.proper = !s.proper;
    }
}

Plane fitPlane(const std::vector<double> &points, const std::vector<double> &weights, Rewrite r)
{
    const std::size_t n = points.size() / 3;
    auto weight = [&](std::size_t i) { return weights.empty() ? 1.0 : weights[i]; };

    double S[3] = {0.0, 0.0, 0.0};
    double W = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (int j = 0; j < 3; ++j)
            S[j] = productPlus(points[3 * i + j], weight(i), S[j], r == Rewrite::CentroidSumsFused);
        W = W + weight(i);
    }
    const double reciprocal = 1.0 / W;
    const double c[3] = {reciprocal * S[0], reciprocal * S[1], reciprocal * S[2]};

    // Sums of u_j * u_k over the points, (j, k) = xx, xy, xz, yy, yz, zz.
    const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    double sums[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < n; ++i) {
        double u[3];
        for (int j = 0; j < 3; ++j) u[j] = (points[3 * i + j] - c[j]) * weight(i);
        for (int p = 0; p < 6; ++p)
            sums[p] = productPlus(u[pairs[p][0]], u[pairs[p][1]], sums[p], r == Rewrite::ScatterSumsFused);
    }
    double M[6];
    for (int p = 0; p < 6; ++p) M[p] = r == Rewrite::ScatterDividedByW ? sums[p] / W : sums[p] * reciprocal;

    Solve s = reduce({M[0], M[1], M[2], M[3], M[4], M[5]}, r);
    (void)iterate(s, r);
    sortDecreasing(s);

    Plane plane;
    for (int j = 0; j < 3; ++j) plane.n[j] = s.vectors[j][2];
    const double *nn = plane.n;
    double dot;
    if (r == Rewrite::OffsetFirstFused) {
        dot = std::fma(c[0], nn[0], c[1] * nn[1]) + c[2] * nn[2];
    } else if (r == Rewrite::OffsetSecondFused) {
        dot = std::fma(c[1], nn[1], c[0] * nn[0]) + c[2] * nn[2];
    } else if (r == Rewrite::OffsetThirdFused) {
        dot = std::fma(c[2], nn[2], c[0] * nn[0] + c[1] * nn[1]);
    } else {
        dot = (c[0] * nn[0] + c[1] * nn[1]) + c[2] * nn[2];
    }
    plane.d = 0.0 - dot;  // a zero of either sign gives +0.0
    return plane;
}

}  // namespace fault_reference
