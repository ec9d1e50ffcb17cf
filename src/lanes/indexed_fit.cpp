// The fit of a set read through an index list, which only the batch reads:
// the whole fit and its full-range path instantiated for IndexedPoints here,
// with the batch library's objects, so that the single call's library
// carries no code for index lists.  The arithmetic is the fit layer's own
// (fit/fit_plane_with.h, fit/rescaled_fit_steps.h), the passes the scalar
// ones.
#include "fit/fit_plane.h"
#include "fit/fit_plane_with.h"
#include "fit/rescaled_fit.h"
#include "fit/rescaled_fit_steps.h"

namespace planefit {

bool refitRescaled(const IndexedPoints &in, DoublePrecision::Eigen &e, RescaledCentroid &centroid)
{
    return full_range::refitRescaledOf(in, e, centroid);
}

bool fitPlane(const IndexedPoints &in, double *plane) { return fitPlaneWith(ScalarPasses(), in, plane); }

}  // namespace planefit
