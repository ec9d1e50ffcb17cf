// The caller's points and weights as one record: built once in the entry and
// handed to every pass, the full-range path's included, so that each reads
// the caller's memory the same way.
//
// A batched fit reads a set through a list of indices: element i of the set
// is then point indices[i] with weight indices[i].  The single call's passes
// read consecutive points and are only handed records without a list.
#ifndef PLANEFIT_POINT_INPUT_H
#define PLANEFIT_POINT_INPUT_H

#include <cstdint>

#include "strided_read.h"
#include "vec3.h"

namespace planefit {

struct PointInput {
    std::uint32_t vcount;
    const double *points;  // x of point 0; point i starts i*vstride bytes after it
    std::uint32_t vstride;
    const double *weights;  // nullptr: every weight is 1.0
    std::uint32_t wstride;
    const std::uint32_t *indices = nullptr;  // nullptr: element i is point i

    std::uint32_t pointIndex(std::uint32_t i) const { return indices ? indices[i] : i; }

    // Only the 24 bytes of the element's point and the 8 bytes of its weight are read.
    DoublePrecision::Vec3 point(std::uint32_t i) const
    {
        const unsigned char *p = elementAt(points, pointIndex(i), vstride);
        return DoublePrecision::Vec3(loadDouble(p), loadDouble(p + 8), loadDouble(p + 16));
    }
    double weight(std::uint32_t i) const
    {
        return weights ? loadDouble(elementAt(weights, pointIndex(i), wstride)) : 1.0;
    }
};

}  // namespace planefit

#endif  // PLANEFIT_POINT_INPUT_H
