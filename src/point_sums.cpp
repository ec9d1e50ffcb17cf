#include "point_sums.h"

#include "strided_read.h"

namespace planefit {

namespace {

inline DoublePrecision::Vec3 loadPoint(const double *points, std::uint32_t i, std::uint32_t vstride)
{
    const unsigned char *p = elementAt(points, i, vstride);
    return DoublePrecision::Vec3(loadDouble(p), loadDouble(p + 8), loadDouble(p + 16));
}

inline double loadWeight(const double *weights, std::uint32_t i, std::uint32_t wstride)
{
    return weights ? loadDouble(elementAt(weights, i, wstride)) : 1.0;
}

}  // namespace

WeightedSum sumWeightedPoints(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                              const double *weights, std::uint32_t wstride)
{
    WeightedSum s = {0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t i = 0; i < vcount; ++i) {
        const DoublePrecision::Vec3 p = loadPoint(points, i, vstride);
        const double w = loadWeight(weights, i, wstride);
        s.sx = s.sx + p.x * w;
        s.sy = s.sy + p.y * w;
        s.sz = s.sz + p.z * w;
        s.w = s.w + w;
    }
    return s;
}

ScatterSums sumScatter(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                       const double *weights, std::uint32_t wstride,
                       const DoublePrecision::Vec3 &c)
{
    ScatterSums s = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t i = 0; i < vcount; ++i) {
        const DoublePrecision::Vec3 p = loadPoint(points, i, vstride);
        const double w = loadWeight(weights, i, wstride);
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
