// The symmetric 3x3 solve of eigen.h for many matrices at once.
//
// solveEigenLanes runs, for every matrix, DoublePrecision::Eigen's
// Tridiagonal, QLAlgorithm and DecreasingSort and writes the record they
// leave (mat, diag, subd, isRotation) together with QLAlgorithm's result.
// Every path gives every record bit for bit as the scalar solver does,
// signed zeros included; only which NaN comes out may differ, since the
// hardware picks a NaN operand by its position.
//
// The vector paths put one matrix in each lane of an AVX2 (4 lanes) or
// AVX-512 (8 lanes) register.  A lane performs exactly the scalar operations
// on its own matrix, in the same grouping; where lanes take different
// branches, scan to a different row or need a different number of sweeps,
// both sides are computed and each lane keeps the side its own comparison
// chose.  A lane that has settled, or used up its 32 sweeps for an index,
// keeps its record unchanged while its neighbours go on.  Several groups of
// lanes are interleaved so that their independent chains of divisions and
// square roots overlap.
//
// No allocation, no state: one call works on the arrays it is given.
#ifndef PLANEFIT_LANES_EIGEN_LANES_H
#define PLANEFIT_LANES_EIGEN_LANES_H

#include <cstddef>

#include "platform/path_table.h"
#include "solver/eigen.h"

namespace planefit {

// The six elements the solve reads: the diagonal and the upper triangle.
struct SymmetricUpper {
    double a00, a01, a02, a11, a12, a22;
};

// What the solve of one matrix leaves.  record.mat's lower triangle, which
// the scalar solver overwrites before reading, holds its final values too.
struct SolvedEigen {
    DoublePrecision::Eigen record;
    bool converged;  // QLAlgorithm's result: false when an index used 32 sweeps
};

// A solve reads in[0 .. count) and no more.  gcc is told so (the access
// attribute), so that a caller may leave the rest of its array unwritten
// without a -Wmaybe-uninitialized for it, as finishBlock does.
#if defined(__has_attribute)
#  if __has_attribute(access)
#    define PLANEFIT_SOLVE_READS_COUNT __attribute__((access(read_only, 2, 1)))
#  endif
#endif
#if !defined(PLANEFIT_SOLVE_READS_COUNT)
#  define PLANEFIT_SOLVE_READS_COUNT
#endif
using SolveEigenFn = PLANEFIT_SOLVE_READS_COUNT void (*)(std::size_t count, const SymmetricUpper *in, SolvedEigen *out);

// The portable path: the scalar solver in a loop; it fixes the bits
// (eigen_lanes_scalar.cpp).
void solveEigenScalar(std::size_t count, const SymmetricUpper *in, SolvedEigen *out);

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#  define PLANEFIT_HAVE_EIGEN_LANES_X86 1
// Only callable when cpuHasAvx2() / cpuHasAvx512f().
void solveEigenAvx2(std::size_t count, const SymmetricUpper *in, SolvedEigen *out);
void solveEigenAvx512(std::size_t count, const SymmetricUpper *in, SolvedEigen *out);
#endif

struct EigenLanePath {
    const char *name;  // "scalar", "avx2", "avx512"
    bool usable;       // the running processor can execute it
    SolveEigenFn solve;
};

using EigenLanePaths = PathTable<EigenLanePath, 3>;

// Every path built into this library, the scalar one first, each with
// whether the running processor can execute it; tests and benchmarks call
// each directly (eigen_lanes_dispatch.cpp).
EigenLanePaths eigenLanePaths();

// The solve on the path chosen for the running processor, as the batch
// paths choose theirs.  in and out must not overlap.
void solveEigenLanes(std::size_t count, const SymmetricUpper *in, SolvedEigen *out);

}  // namespace planefit

#endif  // PLANEFIT_LANES_EIGEN_LANES_H
