// The two passes over the caller's points.  Each running sum starts at +0.0
// and takes one rounded term per point, in point order; that order is part of
// the result's bits, so the sums can be neither reassociated nor split.
#ifndef PLANEFIT_POINT_SUMS_H
#define PLANEFIT_POINT_SUMS_H

#include "point_input.h"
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

// One point's terms, one rounded operation each, as every pass adds them:
// the scalar path, and the full-range path on scaled values.
inline void addWeightedPoint(WeightedSum &s, const DoublePrecision::Vec3 &p, double w)
{
    s.sx = s.sx + p.x * w;
    s.sy = s.sy + p.y * w;
    s.sz = s.sz + p.z * w;
    s.w = s.w + w;
}

inline void addOuterProduct(ScatterSums &s, const DoublePrecision::Vec3 &u)
{
    s.xx = s.xx + u.x * u.x;
    s.xy = s.xy + u.x * u.y;
    s.xz = s.xz + u.x * u.z;
    s.yy = s.yy + u.y * u.y;
    s.yz = s.yz + u.y * u.z;
    s.zz = s.zz + u.z * u.z;
}

// The passes on the path chosen for this processor.  vcount 0 reads nothing.
WeightedSum sumWeightedPoints(const PointInput &in);
ScatterSums sumScatter(const PointInput &in, const DoublePrecision::Vec3 &c);

}  // namespace planefit

#endif  // PLANEFIT_POINT_SUMS_H
