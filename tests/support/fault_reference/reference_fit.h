// A second, straightforward implementation of the fit, written from the
// formulas of the public header and the solver's documented groupings, for
// the fault fixtures: it gives their expected bits, and each Rewrite below
// turns it into the implementation that fixture must tell apart from it.
//
// It shares no code with the library.  Every operation is one rounded double
// operation in the documented order; a rewrite changes exactly one place
// (a product fused into the sum beside it, a product regrouped, or the shape
// of the iteration), so that a fixture input separating the two proves the
// library does not contain that rewrite.
#ifndef PLANEFIT_FAULT_REFERENCE_FIT_H
#define PLANEFIT_FAULT_REFERENCE_FIT_H

#include <vector>

namespace fault_reference {

enum class Rewrite {
    None,
    // Reduction to tridiagonal form.
    SumOfSquaresFirstFused,   // L = sqrt(fma(A01, A01, A02*A02))
    SumOfSquaresSecondFused,  // L = sqrt(fma(A02, A02, A01*A01))
    GFirstFused,              // g = fma(A22 - A11, b, (2a)*A12)
    GSecondFused,             // g = fma(2a, A12, (A22 - A11)*b)
    GDoubledAfterProduct,     // g = (A22 - A11)*b + 2*(a*A12)
    DiagonalOneFused,         // diag[1] = fma(g, b, A11)
    DiagonalTwoFused,         // diag[2] = fma(-g, b, A22)
    SubdiagonalFused,         // subd[1] = fma(-g, a, A12)
    // One QL sweep.
    ShiftRootFused,        // h = sqrt(fma(x, x, 1)) in the shift
    YRootFused,            // h = sqrt(fma(c, c, 1)) where |y| >= |x|
    XRootFused,            // h = sqrt(fma(s, s, 1)) where |y| < |x|
    QFirstFused,           // q = fma(diag[i] - x, s, (2z)*c)
    QSecondFused,          // q = fma(2z, c, (diag[i] - x)*s)
    QDoubledAfterProduct,  // q = (diag[i] - x)*s + 2*(z*c)
    NextDiagonalFused,     // diag[i+1] = fma(s, q, x)
    CarriedProductFused,   // x = fma(-s, q, diag[i+1]) with the previous rotation's s, q
    NextXFused,            // x = fma(c, q, -z)
    LeadingDiagonalFused,  // diag[k] = fma(-s, q, diag[k]) after the sweep
    // The shape of the QL iteration.
    ScanAfterLastSweep,   // scan once more after the 32nd sweep before giving up
    OneSweepCountForAll,  // one count of 32 sweeps for all indices together
    // The entry's sums and plane.
    CentroidSumsFused,  // S = fma(p, w, S)
    ScatterSumsFused,   // s = fma(u, u', s)
    ScatterDividedByW,  // M = s / W instead of s * (1/W)
    OffsetFirstFused,   // fma(cx, nx, cy*ny) + cz*nz
    OffsetSecondFused,  // fma(cy, ny, cx*nx) + cz*nz
    OffsetThirdFused,   // fma(cz, nz, cx*nx + cy*ny)
};

// What a rewrite changes, in words, for the generator's messages.
const char *rewriteName(Rewrite r);

// The solver's state; vectors[row][column], column j the vector of values[j].
struct Solve {
    double vectors[3][3];
    double values[3];    // the diagonal of the tridiagonal form, then eigenvalues
    double coupling[3];  // coupling[j] joins rows j and j+1; coupling[2] is 0
    bool proper;         // the determinant of vectors is +1
};

// The upper triangle a00, a01, a02, a11, a12, a22 of a symmetric matrix.
struct Symmetric {
    double a00, a01, a02, a11, a12, a22;
};

// One Householder reflection on rows and columns 1 and 2, or none when a02
// is already zero.
Solve reduce(const Symmetric &a, Rewrite r);

// Implicit-shift QL sweeps until every coupling is negligible; false when an
// index needed more than 32 sweeps.
bool iterate(Solve &s, Rewrite r);

// Values into decreasing order, vectors with them, proper flipped per swap.
void sortDecreasing(Solve &s);

// The plane through weighted points (x, y, z triples; weights empty for all
// ones) as getBestFitPlane gives it for input that needs no rescaling.
struct Plane {
    double n[3];
    double d;
};
Plane fitPlane(const std::vector<double> &points, const std::vector<double> &weights, Rewrite r);

}  // namespace fault_reference

#endif  // PLANEFIT_FAULT_REFERENCE_FIT_H
