// The double-precision vector record of the plane fit: the centroid, the
// weighted difference of a point from it, and the final dot product.
#ifndef PLANEFIT_RECORDS_VEC3_H
#define PLANEFIT_RECORDS_VEC3_H

#include "platform/pinned_arithmetic.h"

namespace DoublePrecision {

struct Vec3 {
    double x;
    double y;
    double z;

    Vec3() {}  // deliberately leaves x, y, z unset
    Vec3(double _x, double _y, double _z) : x(_x), y(_y), z(_z) {}

    // (x*v.x + y*v.y) + z*v.z: the x and y products are summed first.
    double dot(const Vec3 &v) const { return (x * v.x + y * v.y) + z * v.z; }
};

}  // namespace DoublePrecision

#endif  // PLANEFIT_RECORDS_VEC3_H
