// The exported entry: weighted centroid, scatter matrix, eigen-solve, plane.

#include "planefit.h"

#include "best_fit_plane.h"
#include "eigen.h"
#include "fp_environment.h"
#include "normalised_scatter.h"
#include "point_input.h"
#include "point_sums.h"
#include "power_of_two.h"
#include "rescaled_fit.h"
#include "vec3.h"

using DoublePrecision::Eigen;
using DoublePrecision::Vec3;

namespace planefit {

namespace {

// The passes the library chose for this processor when it was loaded.
struct DispatchedPasses {
    static WeightedSum weighted(const PointInput &in) { return sumWeightedPoints(in); }
    static ScatterSums scatter(const PointInput &in, const Vec3 &c) { return sumScatter(in, c); }
};

}  // namespace

template <class Passes> bool fitPlaneWith(const Passes &passes, const PointInput &in, double *plane)
{
    const WeightedSum S = passes.weighted(in);

    // The centroid is the sum times the reciprocal, not the sum divided by W:
    // the two differ in the last bit for some inputs.  W == 0 gives r = inf.
    const double r = 1.0 / S.w;
    const Vec3 c(r * S.sx, r * S.sy, r * S.sz);

    const ScatterSums s = passes.scatter(in, c);

    Eigen e;
    storeNormalisedScatter(s, r, e);

    // Out of the trusted range (or non-finite), the fit is redone on input
    // scaled by powers of two; in range this is one check and nothing more.
    bool rescaled = false;
    RescaledCentroid scaled;
    if (!scatterInTrustedBand(s, e)) {
        rescaled = refitRescaled(in, e, scaled);
    }

    // Every read of the caller's arrays is done: plane may overlap them.
    // GuaranteeRotation would change only column 0, which the plane never reads.
    e.Tridiagonal();
    (void)e.QLAlgorithm();
    e.DecreasingSort();

    const Vec3 n = fittedNormal(e);
    storeNormal(n, plane);
    if (rescaled) {
        plane[3] = rescaledOffset(scaled, n);
    } else {
        plane[3] = offsetThrough(c, n);
    }
    return false;
}

template bool fitPlaneWith<PointSumPath>(const PointSumPath &, const PointInput &, double *);

bool fitPlaneOfInput(const PointInput &in, double *plane)
{
    if (in.indices) {
        const PointSumPath scalar = {"scalar", true, sumWeightedPointsScalar, sumScatterScalar};
        return fitPlaneWith(scalar, in, plane);
    }
    return fitPlaneWith(DispatchedPasses(), in, plane);
}

namespace {

// Not inlined: the switch of the floating-point control register around this
// call must not let the compiler move any of the fit's arithmetic across it.
PLANEFIT_NOINLINE bool fitDispatched(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                                     const double *weights, std::uint32_t wstride, double *plane)
{
    const PointInput in = {vcount, points, vstride, weights, wstride};
    return fitPlaneWith(DispatchedPasses(), in, plane);
}

}  // namespace

}  // namespace planefit

extern "C" PLANEFIT_API bool getBestFitPlane(uint32_t vcount, const double *points, uint32_t vstride,
                                             const double *weights, uint32_t wstride, double *plane)
{
    return planefit::callInDefaultFpEnvironment<planefit::fitDispatched>(vcount, points, vstride, weights, wstride,
                                                                         plane);
}
