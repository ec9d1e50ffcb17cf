// The arguments of a batched fit as one record, and how set s is read from
// them: the same PointInput record the single call builds, so that every
// pass reads a set's points as it would read them gathered into an array.
#ifndef PLANEFIT_BATCH_SETS_H
#define PLANEFIT_BATCH_SETS_H

#include <cstdint>
#include <cstring>

#include "point_input.h"
#include "strided_read.h"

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

    // Set s as the single call's input: a list of indices, or the run's
    // first point and weight as the arrays' start.
    PointInput set(std::uint32_t s) const
    {
        const std::uint32_t first = firsts[s];
        if (indices) {
            return PointInput{setSize(s), points, vstride, weights, wstride, indices + first};
        }
        const double *runWeights =
            weights ? reinterpret_cast<const double *>(elementAt(weights, first, wstride)) : nullptr;
        return PointInput{setSize(s), reinterpret_cast<const double *>(elementAt(points, first, vstride)), vstride,
                          runWeights, wstride};
    }

    // Planes may sit at any byte stride, so each is stored as bytes.
    void storePlane(std::uint32_t s, const double plane[4]) const
    {
        unsigned char *out = reinterpret_cast<unsigned char *>(planes) + static_cast<std::size_t>(s) * pstride;
        std::memcpy(out, plane, 4 * sizeof(double));
    }
};

// Sets [firstSet, endSet) through the single call's fit, one after another:
// the portable path, and the one whose bits every other path must match.
void fitSetsOneByOne(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t endSet);

// Every set, on the widest path the running processor can execute.
void fitSets(const BatchInput &batch);

}  // namespace planefit

#endif  // PLANEFIT_BATCH_SETS_H
