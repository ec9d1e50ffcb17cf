// libplanefit's entry, getBestFitPlane: the caller's arrays as one record,
// the fit in the default floating-point environment.

#include "planefit.h"

#include "fit/fit_plane.h"
#include "fit/fit_plane_paths.h"
#include "platform/fp_environment.h"

namespace planefit {

namespace {

// The chosen fit itself, called between the switches of the control
// register: it is never inlined (fit_plane.h), so none of its arithmetic can
// move across them, and no frame of the entry's own lies between the caller
// and the fit.
constexpr FitPlaneFn kFitConsecutive = fitPlane;

}  // namespace

}  // namespace planefit

extern "C" PLANEFIT_API bool getBestFitPlane(uint32_t vcount, const double *points, uint32_t vstride,
                                             const double *weights, uint32_t wstride, double *plane)
{
    const planefit::ContiguousPoints in = {vcount, points, vstride, weights, wstride};
    return planefit::callInDefaultFpEnvironment<planefit::kFitConsecutive>(in, plane);
}
