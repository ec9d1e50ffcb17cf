// The portable lane path and the choice among the paths.
#include "eigen_lanes.h"

#include "cpu_features.h"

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

std::size_t eigenLanePathCount()
{
#if defined(PLANEFIT_HAVE_EIGEN_LANES_X86)
    return 3;
#else
    return 1;
#endif
}

EigenLanePath eigenLanePath(std::size_t i)
{
    switch (i) {
#if defined(PLANEFIT_HAVE_EIGEN_LANES_X86)
    case 1:
        return {"avx2", cpuHasAvx2(), solveEigenAvx2};
    case 2:
        return {"avx512", cpuHasAvx512f(), solveEigenAvx512};
#endif
    default:
        return {"scalar", true, solveEigenScalar};
    }
}

void solveEigenLanes(std::size_t count, const SymmetricUpper *in, SolvedEigen *out)
{
#if defined(PLANEFIT_HAVE_EIGEN_LANES_X86)
    if (cpuHasAvx512f()) return solveEigenAvx512(count, in, out);
    if (cpuHasAvx2()) return solveEigenAvx2(count, in, out);
#endif
    solveEigenScalar(count, in, out);
}

}  // namespace planefit
