// The shared fit: weighted centroid, scatter matrix, eigen-solve, plane.

#include "fit/fit_plane.h"

#include "fit/rescaled_fit.h"
#include "passes/point_sums.h"

using DoublePrecision::Eigen;
using DoublePrecision::Vec3;

namespace planefit {

template <class Passes, class Input> bool fitPlaneWith(const Passes &passes, const Input &in, double *plane)
{
    // Both passes, the centroid between them and the normalised matrix
    // (centreOn, normaliseScatter: point_sums.h).
    Eigen e;
    const CentredScatter m = passes.centred(in, e.mat);
    const Vec3 &c = m.c;

    // Out of the trusted range (or non-finite), the fit is redone on input
    // scaled by powers of two; in range this is one check and nothing more.
    bool rescaled = false;
    RescaledCentroid scaled;
    if (!sumsInTrustedBand(m.s, m.r)) {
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

template bool fitPlaneWith<PointSumPath, ContiguousPoints>(const PointSumPath &, const ContiguousPoints &, double *);

bool fitPlane(const ContiguousPoints &in, double *plane) { return fitPlaneWith(DispatchedPasses(), in, plane); }

bool fitPlane(const IndexedPoints &in, double *plane) { return fitPlaneWith(ScalarPasses(), in, plane); }

}  // namespace planefit
