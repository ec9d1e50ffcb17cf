// The definition of fitPlaneWith (fit_plane.h), for the files that
// instantiate it: fit_plane.cpp for consecutive points, and the batch
// library for sets read through index lists (lanes/indexed_fit.cpp), so
// that the single call's library carries no code for index lists.
#ifndef PLANEFIT_FIT_FIT_PLANE_WITH_H
#define PLANEFIT_FIT_FIT_PLANE_WITH_H

#include "fit/fit_plane.h"
#include "fit/normalised_scatter.h"
#include "fit/rescaled_fit.h"
#include "passes/point_sums.h"

namespace planefit {

template <class Passes, class Input> bool fitPlaneWith(const Passes &passes, const Input &in, double *plane)
{
    // Both passes, the centroid between them, the normalised matrix and the
    // band's verdict (centreOn, normaliseScatter, sumsInTrustedBand:
    // point_sums.h).
    DoublePrecision::Eigen e;
    const CentredScatter m = passes.centred(in, e.mat);
    const DoublePrecision::Vec3 &c = m.c;

    // Out of the trusted range (or non-finite), the fit is redone on input
    // scaled by powers of two; in range this is one check and nothing more.
    bool rescaled = false;
    RescaledCentroid scaled;
    if (!m.trusted) {
        rescaled = refitRescaled(in, e, scaled);
    }

    // Every read of the caller's arrays is done: plane may overlap them.
    // GuaranteeRotation would change only column 0, which the plane never reads.
    e.Tridiagonal();
    (void)e.QLAlgorithm();
    e.DecreasingSort();

    const DoublePrecision::Vec3 n = fittedNormal(e);
    storePlane(n, rescaled ? rescaledOffset(scaled, n) : offsetThrough(c, n), plane);
    return false;
}

}  // namespace planefit

#endif  // PLANEFIT_FIT_FIT_PLANE_WITH_H
