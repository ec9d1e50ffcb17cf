// The arguments of a batched fit as one record, and how set s is read from
// them: as the single call's records, so that every pass reads a set's
// points as it would read them gathered into an array.  A set of an index
// list is an IndexedPoints record, a run of consecutive points a
// ContiguousPoints one.
#ifndef PLANEFIT_LANES_BATCH_INPUT_H
#define PLANEFIT_LANES_BATCH_INPUT_H

#include <cstdint>
#include <cstring>

#include "records/point_input.h"
#include "records/strided_read.h"

namespace planefit {

struct BatchInput {
    std::uint32_t setCount;
    const std::uint32_t *firsts;   // setCount + 1 positions
    const std::uint32_t *indices;  // nullptr: set s is the run firsts[s] .. firsts[s+1]-1
    const double *points;
    std::uint32_t vstride;
    const double *weights;
    std::uint32_t wstride;
    double *planes;
    std::uint32_t pstride;

    std::uint32_t setSize(std::uint32_t s) const { return firsts[s + 1] - firsts[s]; }

    // Set s of an index list (indices != nullptr).
    IndexedPoints indexedSet(std::uint32_t s) const
    {
        return IndexedPoints{setSize(s), points, vstride, weights, wstride, indices + firsts[s]};
    }

    // Set s of consecutive points (indices == nullptr): the run's first
    // point and weight as the arrays' start.
    ContiguousPoints runSet(std::uint32_t s) const
    {
        const std::uint32_t first = firsts[s];
        const double *runWeights =
            weights ? reinterpret_cast<const double *>(elementAt(weights, first, wstride)) : nullptr;
        return ContiguousPoints{setSize(s), reinterpret_cast<const double *>(elementAt(points, first, vstride)),
                                vstride, runWeights, wstride};
    }

    // Planes may sit at any byte stride, so each is stored as bytes.
    void storePlane(std::uint32_t s, const double plane[4]) const
    {
        unsigned char *out = reinterpret_cast<unsigned char *>(planes) + static_cast<std::size_t>(s) * pstride;
        std::memcpy(out, plane, 4 * sizeof(double));
    }
};

// Set s through the single call's fit, its plane stored (batch_one_by_one.cpp).
void fitSetAlone(const BatchInput &batch, std::uint32_t s);

// Sets [firstSet, endSet) through the single call's fit, one after another:
// the portable path, and the one whose bits every other path must match.
void fitSetsOneByOne(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t endSet);

// Sets [firstSet, endSet) on the batch path chosen for the running
// processor (batch_dispatch.cpp).
void fitSetsOnChosenPath(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t endSet);

// Every set, on the chosen path.
inline void fitSets(const BatchInput &batch) { fitSetsOnChosenPath(batch, 0, batch.setCount); }

}  // namespace planefit

#endif  // PLANEFIT_LANES_BATCH_INPUT_H
