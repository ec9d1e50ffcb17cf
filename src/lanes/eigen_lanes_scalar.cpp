// The portable lane path: the scalar solver, one matrix after another.
#include "lanes/eigen_lanes.h"

namespace planefit {

void solveEigenScalar(std::size_t count, const SymmetricUpper *in, SolvedEigen *out)
{
    for (std::size_t j = 0; j < count; ++j) {
        DoublePrecision::Eigen &e = out[j].record;
        const SymmetricUpper &u = in[j];
        // clang-format off
        e.mat[0][0] = u.a00; e.mat[0][1] = u.a01; e.mat[0][2] = u.a02;
        e.mat[1][1] = u.a11; e.mat[1][2] = u.a12;
        // clang-format on
        e.mat[2][2] = u.a22;
        e.Tridiagonal();
        out[j].converged = e.QLAlgorithm();
        e.DecreasingSort();
    }
}

}  // namespace planefit
