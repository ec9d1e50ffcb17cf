// The two passes over the caller's points.  Each running sum starts at +0.0
// and takes one rounded term per point, in point order; that order is part of
// the result's bits, so the sums can be neither reassociated nor split.
#ifndef PLANEFIT_POINT_SUMS_H
#define PLANEFIT_POINT_SUMS_H

#include <cstdint>

#include "vec3.h"

namespace planefit {

// First pass: S = sum of p_i * w_i (per coordinate), W = sum of w_i.
struct WeightedSum {
    double sx, sy, sz;
    double w;
};

// Second pass: the six distinct sums of u_i u_i^T with u_i = (p_i - c) * w_i.
struct ScatterSums {
    double xx, xy, xz;
    double yy, yz;
    double zz;
};

// weights == nullptr means every weight is 1.0.  vcount 0 reads nothing.
WeightedSum sumWeightedPoints(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                              const double *weights, std::uint32_t wstride);

ScatterSums sumScatter(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                       const double *weights, std::uint32_t wstride,
                       const DoublePrecision::Vec3 &c);

}  // namespace planefit

#endif  // PLANEFIT_POINT_SUMS_H
