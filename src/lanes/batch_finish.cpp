// The steps after the passes, shared by the vector batch paths: plain
// scalar code, the single call's own functions where it has them.

#include "fit/fit_plane.h"
#include "fit/normalised_scatter.h"
#include "fit/rescaled_fit.h"
#include "lanes/batch_lanes.h"
#include "solver/eigen.h"

namespace planefit {

void finishBlock(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t count, const SetSums *sums,
                 SolveEigenFn solve)
{
    // Only the first inBand entries are written and read (solve reads
    // count entries: SolveEigenFn): no zeroing, which compilers would turn
    // into a call to memset, outside the library.
    SymmetricUpper upper[kMaxBlockSets];
    std::uint32_t solvedSet[kMaxBlockSets];
    std::uint32_t inBand = 0;
    for (std::uint32_t j = 0; j < count; ++j) {
        DoublePrecision::Eigen e;
        storeNormalisedScatter(sums[j].s, sums[j].r, e);
        if (scatterInTrustedBand(sums[j].s, e)) {
            upper[inBand] = {e.mat[0][0], e.mat[0][1], e.mat[0][2], e.mat[1][1], e.mat[1][2], e.mat[2][2]};
            solvedSet[inBand++] = j;
        } else {
            // Out of the band, non-finite or empty: the single call's whole
            // fit, which rescales or gives the NaNs.
            fitSetAlone(batch, firstSet + j);
        }
    }
    SolvedEigen solved[kMaxBlockSets];
    solve(inBand, upper, solved);
    for (std::uint32_t k = 0; k < inBand; ++k) {
        const std::uint32_t j = solvedSet[k];
        const DoublePrecision::Vec3 n = fittedNormal(solved[k].record);
        double plane[4];
        storePlane(n, offsetThrough(sums[j].c, n), plane);
        batch.storePlane(firstSet + j, plane);
    }
}

}  // namespace planefit
