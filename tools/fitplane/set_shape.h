// Whether a set of points defines a plane at all.  The library fits every
// finite set, and gives some unit normal for one that does not span a
// plane; fitplane says so, on standard error and in its exit status.
#ifndef FITPLANE_SET_SHAPE_H
#define FITPLANE_SET_SHAPE_H

#include <cstdint>
#include <string>

#include "point_set.h"

namespace fitplane {

enum class Degeneracy {
    None,
    TooFewPoints,         // fewer than three points of nonzero weight
    Coincident,           // all of them at one place
    Collinear,            // all of them on one line
    NegativeTotalWeight,  // the plane is then the direction of largest spread
};

struct SetShape {
    Degeneracy degeneracy = Degeneracy::None;
    std::uint64_t negativeWeights = 0;  // points whose weight is below zero
};

// The shape of count points read as rmsDistance reads them (indices null:
// the points first, ..., first + count - 1), for a finite plane fitted to
// them.  Only points of nonzero weight count.  Coincident: their spread is
// below 2^-40 of their largest coordinate; collinear: their spread across
// the widest direction in the plane is below 2^-30 of the spread along it.
// The thresholds lie far above the rounding of exactly collinear input and
// far below any plane a measurement defines.
SetShape examineSet(const PointSet &points, const std::uint32_t *indices, std::uint64_t first, std::uint64_t count,
                    const double plane[4]);

// What a degeneracy means, for messages: "fewer than three points", ...
const char *describe(Degeneracy d);

}  // namespace fitplane

#endif  // FITPLANE_SET_SHAPE_H
