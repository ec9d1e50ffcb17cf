// The path table of the lane solve and the choice of the path that
// solveEigenLanes runs.  The paths live in eigen_lanes_scalar.cpp,
// eigen_lanes_avx2.cpp and eigen_lanes_avx512.cpp; a new instruction set is
// a file of its own and one add() below.  (Each batch path calls the solve
// of its own instruction set directly; solveEigenLanes is for callers that
// hold matrices only.)
#include "lanes/eigen_lanes.h"
#include "platform/chosen_path_cache.h"
#include "platform/cpu_features.h"

namespace planefit {

namespace {

template <class Processor> PLANEFIT_PATH_INLINE EigenLanePaths eigenLanePathTable()
{
    EigenLanePaths t;
    fill(t)
        .add({"scalar", true, solveEigenScalar})
#if defined(PLANEFIT_HAVE_EIGEN_LANES_X86)
        .add({"avx2", Processor::hasAvx2(), solveEigenAvx2})
        .add({"avx512", Processor::hasAvx512f(), solveEigenAvx512})
#endif
        ;
    return t;
}

}  // namespace

EigenLanePaths eigenLanePaths() { return eigenLanePathTable<RunningProcessor>(); }

// The policy of the batch paths: the table's chosen path, asked of the
// processor once, through an ifunc where the platform has one, elsewhere on
// x86 on the first call (chosen_path_cache.h); off x86 there is one path.
#if defined(PLANEFIT_CHOOSE_AT_LOAD)

PLANEFIT_RESOLVER SolveEigenFn planefit_resolve_solve_eigen_lanes()
{
    return eigenLanePathTable<RunningProcessor>().chosen().solve;
}

void solveEigenLanes(std::size_t count, const SymmetricUpper *in, SolvedEigen *out)
    __attribute__((ifunc("planefit_resolve_solve_eigen_lanes")));

#elif defined(PLANEFIT_HAVE_EIGEN_LANES_X86)

namespace {
SolveEigenFn chooseSolveEigen() { return eigenLanePathTable<RunningProcessor>().chosen().solve; }
ChosenPathCache<SolveEigenFn, chooseSolveEigen> chosenSolveEigen;
}  // namespace

void solveEigenLanes(std::size_t count, const SymmetricUpper *in, SolvedEigen *out)
{
    chosenSolveEigen.get()(count, in, out);
}

#else

// One path: the table folds to it and nothing is asked.
void solveEigenLanes(std::size_t count, const SymmetricUpper *in, SolvedEigen *out)
{
    eigenLanePathTable<RunningProcessor>().chosen().solve(count, in, out);
}

#endif

}  // namespace planefit
