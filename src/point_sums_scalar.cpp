// The two passes in plain doubles: the path of every architecture without a
// vector path, and the one whose bits the vector paths must match.
#include "point_sums_paths.h"

namespace planefit {

WeightedSum sumWeightedPointsScalar(const PointInput &in)
{
    WeightedSum s = {0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t i = 0; i < in.vcount; ++i) {
        const DoublePrecision::Vec3 p = in.point(i);
        const double w = in.weight(i);
        s.sx = s.sx + p.x * w;
        s.sy = s.sy + p.y * w;
        s.sz = s.sz + p.z * w;
        s.w = s.w + w;
    }
    return s;
}

ScatterSums sumScatterScalar(const PointInput &in, const DoublePrecision::Vec3 &c)
{
    ScatterSums s = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t i = 0; i < in.vcount; ++i) {
        const DoublePrecision::Vec3 p = in.point(i);
        const double w = in.weight(i);
        // The difference is weighted before any product: each point enters the
        // scatter with w^2, while the centroid and the normalisation use w.
        const DoublePrecision::Vec3 u((p.x - c.x) * w, (p.y - c.y) * w, (p.z - c.z) * w);
        s.xx = s.xx + u.x * u.x;
        s.xy = s.xy + u.x * u.y;
        s.xz = s.xz + u.x * u.z;
        s.yy = s.yy + u.y * u.y;
        s.yz = s.yz + u.y * u.z;
        s.zz = s.zz + u.z * u.z;
    }
    return s;
}

}  // namespace planefit
