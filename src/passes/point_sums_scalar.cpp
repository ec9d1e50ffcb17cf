// The two passes in plain doubles: the path of every architecture without a
// vector path, and the one whose bits the vector paths must match.  One
// template for both records, so that a set read through an index list takes
// the very operations of the same points stored one after another.
#include "passes/point_sums_paths.h"

namespace planefit {

namespace {

template <class Input> inline WeightedSum weightedSumOf(const Input &in)
{
    WeightedSum s = {0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t i = 0; i < in.vcount; ++i) {
        addWeightedPoint(s, in.point(i), in.weight(i));
    }
    return s;
}

template <class Input> inline ScatterSums scatterOf(const Input &in, const DoublePrecision::Vec3 &c)
{
    ScatterSums s = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t i = 0; i < in.vcount; ++i) {
        const DoublePrecision::Vec3 p = in.point(i);
        const double w = in.weight(i);
        // The difference is weighted before any product: each point enters the
        // scatter with w^2, while the centroid and the normalisation use w.
        addOuterProduct(s, DoublePrecision::Vec3((p.x - c.x) * w, (p.y - c.y) * w, (p.z - c.z) * w));
    }
    return s;
}

}  // namespace

WeightedSum sumWeightedPointsScalar(const ContiguousPoints &in) { return weightedSumOf(in); }
WeightedSum sumWeightedPointsScalar(const IndexedPoints &in) { return weightedSumOf(in); }

ScatterSums sumScatterScalar(const ContiguousPoints &in, const DoublePrecision::Vec3 &c) { return scatterOf(in, c); }
ScatterSums sumScatterScalar(const IndexedPoints &in, const DoublePrecision::Vec3 &c) { return scatterOf(in, c); }

CentredScatter sumCentredScatterScalar(const ContiguousPoints &in, double (&matrix)[3][3])
{
    // Lambdas, not function pointers: a call through a pointer stays indirect
    // in an unoptimised build, and the library makes no indirect call.
    return centredScatterOf(
        in, matrix, [](const ContiguousPoints &i) { return weightedSumOf(i); },
        [](const ContiguousPoints &i, const DoublePrecision::Vec3 &c) { return scatterOf(i, c); });
}

}  // namespace planefit
