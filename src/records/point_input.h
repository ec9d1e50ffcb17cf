// The caller's points and weights as one record: built once and handed to
// every pass, the full-range path's included, so that each reads the
// caller's memory the same way.  Two records, so that the way a set is
// stored is part of its type:
//
//   ContiguousPoints  element i is point i and weight i: what the single
//                     call is given, and a run of a batch's points;
//   IndexedPoints     element i is point indices[i] with weight indices[i]:
//                     a set of a batch given by a list of indices.
//
// The vector passes read consecutive points and take only ContiguousPoints;
// handing them an index list does not compile.  The scalar passes and the
// full-range path take either, with the same arithmetic on the elements.
#ifndef PLANEFIT_RECORDS_POINT_INPUT_H
#define PLANEFIT_RECORDS_POINT_INPUT_H

#include <cstdint>

#include "records/strided_read.h"
#include "records/vec3.h"

namespace planefit {

// Only the 24 bytes of the element's point and the 8 bytes of its weight are read.
inline DoublePrecision::Vec3 pointAt(const double *points, std::uint32_t k, std::uint32_t vstride)
{
    const unsigned char *p = elementAt(points, k, vstride);
    return DoublePrecision::Vec3(loadDouble(p), loadDouble(p + 8), loadDouble(p + 16));
}

inline double weightAt(const double *weights, std::uint32_t k, std::uint32_t wstride)
{
    return weights ? loadDouble(elementAt(weights, k, wstride)) : 1.0;
}

struct ContiguousPoints {
    std::uint32_t vcount;
    const double *points;  // x of point 0; point i starts i*vstride bytes after it
    std::uint32_t vstride;
    const double *weights;  // nullptr: every weight is 1.0
    std::uint32_t wstride;

    DoublePrecision::Vec3 point(std::uint32_t i) const { return pointAt(points, i, vstride); }
    double weight(std::uint32_t i) const { return weightAt(weights, i, wstride); }
};

struct IndexedPoints {
    // No aggregate: a brace list of the five fields of ContiguousPoints does
    // not make one of these, and indices cannot be left out.
    IndexedPoints(std::uint32_t n, const double *p, std::uint32_t vs, const double *w, std::uint32_t ws,
                  const std::uint32_t *list)
        : vcount(n), points(p), vstride(vs), weights(w), wstride(ws), indices(list)
    {
    }

    std::uint32_t vcount;
    const double *points;  // x of point 0; point k starts k*vstride bytes after it
    std::uint32_t vstride;
    const double *weights;  // nullptr: every weight is 1.0
    std::uint32_t wstride;
    const std::uint32_t *indices;  // vcount positions into points and weights

    DoublePrecision::Vec3 point(std::uint32_t i) const { return pointAt(points, indices[i], vstride); }
    double weight(std::uint32_t i) const { return weightAt(weights, indices[i], wstride); }
};

}  // namespace planefit

#endif  // PLANEFIT_RECORDS_POINT_INPUT_H
