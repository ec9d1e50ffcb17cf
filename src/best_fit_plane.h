// The plane fit with its two passes over the points as a parameter, so that
// tests can run every point-sum path through the whole fit.  The exported
// getBestFitPlane is fitPlaneWith(DispatchedPasses()), whose passes are
// called directly, not through pointers.
#ifndef PLANEFIT_BEST_FIT_PLANE_H
#define PLANEFIT_BEST_FIT_PLANE_H

#include <cstdint>

#include "eigen.h"
#include "point_sums_paths.h"
#include "vec3.h"

namespace planefit {

// Passes: anything with passes.weighted(in) and passes.scatter(in, c) taking
// the arguments of sumWeightedPoints and sumScatter.  PointSumPath is one.
template <class Passes> bool fitPlaneWith(const Passes &passes, const PointInput &in, double *plane);

extern template bool fitPlaneWith<PointSumPath>(const PointSumPath &, const PointInput &, double *);

template <class Passes>
bool fitPlaneWith(const Passes &passes, std::uint32_t vcount, const double *points, std::uint32_t vstride,
                  const double *weights, std::uint32_t wstride, double *plane)
{
    const PointInput in = {vcount, points, vstride, weights, wstride};
    return fitPlaneWith(passes, in, plane);
}

// The steps of the direct fit that the batched paths share with it, so that
// the two cannot drift apart.  The normal is column 2 of the solved record:
// the eigenvector of the smallest eigenvalue.
inline DoublePrecision::Vec3 fittedNormal(const DoublePrecision::Eigen &e)
{
    return DoublePrecision::Vec3(e.mat[0][2], e.mat[1][2], e.mat[2][2]);
}

// The offset of the plane through the centroid c: 0 - dot rather than -dot,
// so that a zero of either sign gives +0.0.
inline double offsetThrough(const DoublePrecision::Vec3 &c, const DoublePrecision::Vec3 &n) { return 0.0 - c.dot(n); }

inline void storeNormal(const DoublePrecision::Vec3 &n, double *plane)
{
    plane[0] = n.x;
    plane[1] = n.y;
    plane[2] = n.z;
}

// The fit of any input record with the passes of this processor: the single
// call's for consecutive points, the scalar passes (same bits) for a record
// that reads through an index list, which the vector passes do not follow.
// Runs in the caller's floating-point environment.
bool fitPlaneOfInput(const PointInput &in, double *plane);

}  // namespace planefit

#endif  // PLANEFIT_BEST_FIT_PLANE_H
