// The definition of fitPlaneWith (fit_plane.h) and of the fit's steps after
// its passes (fitFromCentredScatter), for the files that instantiate them:
// the fit's paths for consecutive points (fit_plane.cpp; fit_plane_avx2.cpp,
// whose fits run their passes themselves and then those steps), and the
// batch library for sets read through index lists (lanes/indexed_fit.cpp),
// so that the single call's library carries no code for index lists.
#ifndef PLANEFIT_FIT_FIT_PLANE_WITH_H
#define PLANEFIT_FIT_FIT_PLANE_WITH_H

#include "fit/fit_plane.h"
#include "fit/normalised_scatter.h"
#include "fit/rescaled_fit.h"
#include "passes/point_sums.h"
#include "platform/attributes.h"

namespace planefit {

// How a fit writes its plane: storePlane (fit_plane.h), one output at a
// time.  A vector path may write all four at once instead, with the same
// bits (fit_plane_avx2.cpp).
struct ScalarPlaneStore {
    static void store(const DoublePrecision::Vec3 &n, double d, double *plane) { storePlane(n, d, plane); }
};

// The fit after both passes: m is what they gave (centreOn, normaliseScatter,
// sumsInTrustedBand: point_sums.h), e.mat the normalised matrix.  Forced
// inline, so that a path compiling its passes into its own fit
// (fit_plane_avx2.cpp) keeps the centroid and the band's verdict in
// registers.
template <class PlaneStore = ScalarPlaneStore, class Input>
PLANEFIT_ALWAYS_INLINE bool fitFromCentredScatter(const Input &in, DoublePrecision::Eigen &e, const CentredScatter &m,
                                                  double *plane)
{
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
    PlaneStore::store(n, rescaled ? rescaledOffset(scaled, n) : offsetThrough(m.c, n), plane);
    return false;
}

template <class Passes, class Input> bool fitPlaneWith(const Passes &passes, const Input &in, double *plane)
{
    // Both passes, the centroid between them, the normalised matrix and the
    // band's verdict.
    DoublePrecision::Eigen e;
    const CentredScatter m = passes.centred(in, e.mat);
    return fitFromCentredScatter(in, e, m, plane);
}

}  // namespace planefit

#endif  // PLANEFIT_FIT_FIT_PLANE_WITH_H
