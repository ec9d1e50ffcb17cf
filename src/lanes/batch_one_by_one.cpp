// The batch's portable path: each set through the single call's fit.

#include "fit/fit_plane.h"
#include "lanes/batch_input.h"

namespace planefit {

void fitSetAlone(const BatchInput &batch, std::uint32_t s)
{
    double plane[4];
    if (batch.indices) {
        (void)fitPlane(batch.indexedSet(s), plane);
    } else {
        (void)fitPlane(batch.runSet(s), plane);
    }
    batch.storePlane(s, plane);
}

void fitSetsOneByOne(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t endSet)
{
    for (std::uint32_t s = firstSet; s < endSet; ++s) fitSetAlone(batch, s);
}

}  // namespace planefit
