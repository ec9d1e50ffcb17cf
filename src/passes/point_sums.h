// The two passes over the caller's points.  Each running sum starts at +0.0
// and takes one rounded term per point, in point order; that order is part of
// the result's bits, so the sums can be neither reassociated nor split.
#ifndef PLANEFIT_PASSES_POINT_SUMS_H
#define PLANEFIT_PASSES_POINT_SUMS_H

#include "records/point_input.h"
#include "records/vec3.h"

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

// The passes on the path chosen for this processor (point_sums_dispatch.cpp).
// vcount 0 reads nothing.
WeightedSum sumWeightedPoints(const ContiguousPoints &in);
ScatterSums sumScatter(const ContiguousPoints &in, const DoublePrecision::Vec3 &c);

// The portable passes, for either record: plain doubles, used on every
// architecture without a vector path, and the ones that fix the bits the
// others must match.  Both records give the same bits for the same elements.
WeightedSum sumWeightedPointsScalar(const ContiguousPoints &in);
WeightedSum sumWeightedPointsScalar(const IndexedPoints &in);
ScatterSums sumScatterScalar(const ContiguousPoints &in, const DoublePrecision::Vec3 &c);
ScatterSums sumScatterScalar(const IndexedPoints &in, const DoublePrecision::Vec3 &c);

// The passes of a fit, as fitPlaneWith takes them (fit/fit_plane.h): the
// chosen path for consecutive points, the scalar one for an index list,
// which no vector path follows.  Called directly, not through pointers.
struct DispatchedPasses {
    static WeightedSum weighted(const ContiguousPoints &in) { return sumWeightedPoints(in); }
    static ScatterSums scatter(const ContiguousPoints &in, const DoublePrecision::Vec3 &c) { return sumScatter(in, c); }
};

struct ScalarPasses {
    template <class Input> static WeightedSum weighted(const Input &in) { return sumWeightedPointsScalar(in); }
    template <class Input> static ScatterSums scatter(const Input &in, const DoublePrecision::Vec3 &c)
    {
        return sumScatterScalar(in, c);
    }
};

}  // namespace planefit

#endif  // PLANEFIT_PASSES_POINT_SUMS_H
