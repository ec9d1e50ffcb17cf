// The shared fit: weighted centroid, scatter matrix, eigen-solve, plane.

#include "fit/fit_plane.h"

#include "fit/normalised_scatter.h"
#include "fit/rescaled_fit.h"
#include "passes/point_sums.h"

using DoublePrecision::Eigen;
using DoublePrecision::Vec3;

namespace planefit {

template <class Passes, class Input> bool fitPlaneWith(const Passes &passes, const Input &in, double *plane)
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
    storePlane(n, rescaled ? rescaledOffset(scaled, n) : offsetThrough(c, n), plane);
    return false;
}

template bool fitPlaneWith<PointSumPath, ContiguousPoints>(const PointSumPath &, const ContiguousPoints &, double *);

bool fitPlane(const ContiguousPoints &in, double *plane) { return fitPlaneWith(DispatchedPasses(), in, plane); }

bool fitPlane(const IndexedPoints &in, double *plane) { return fitPlaneWith(ScalarPasses(), in, plane); }

}  // namespace planefit
