// The floor of the single call: the fit's two passes written again from the
// arithmetic alone, three times (plain doubles, AVX2, AVX-512), each followed
// by the library's own compiled 3x3 solve.  Every kernel performs, for every
// running sum, the rounded operations of the fit in point order:
//
//   first pass    S += p * w,  W += w         (unweighted: S += p, W = N)
//   centroid      r = 1 / W,  c = r * S
//   second pass   u = (p - c) * w             (unweighted: u = p - c)
//                 s_ab += u_a * u_b for the six distinct pairs
//   matrix        M_ab = s_ab * r
//
// so that, with the solve, it gives getBestFitPlane's bits on every input
// the library fits without rescaling (the benchmark checks that it does).
// The kernels take what the library's call also does -- the arrays at their
// byte strides, only the 24 bytes of a point and the 8 of a weight read --
// and nothing else: no rescaling check, no floating-point environment, no
// path dispatch, the passes, the centroid and the matrix in one function.
#ifndef PLANEFIT_BENCH_FLOOR_KERNELS_H
#define PLANEFIT_BENCH_FLOOR_KERNELS_H

#include <cstdint>

namespace floor_bench {

struct Input {
    std::uint32_t n;
    const double *points;  // point i at byte offset i * vstride
    std::uint32_t vstride;
    const double *weights;  // nullptr: unweighted
    std::uint32_t wstride;
};

// Writes the plane (n_x, n_y, n_z, d) as getBestFitPlane does.
using Kernel = void (*)(const Input &in, double plane[4]);

void floorScalar(const Input &in, double plane[4]);
void floorAvx2(const Input &in, double plane[4]);    // needs AVX2
void floorAvx512(const Input &in, double plane[4]);  // needs AVX-512F

// The normalised scatter matrix and the centroid of the plain-double kernel,
// and the library's solve alone on them: the part of a fit that does not
// grow with N.
void floorMatrix(const Input &in, double m[3][3], double c[3]);
void solveOnly(const double m[3][3], const double c[3], double plane[4]);

}  // namespace floor_bench

#endif  // PLANEFIT_BENCH_FLOOR_KERNELS_H
