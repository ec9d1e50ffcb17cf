// libplanefit's entry, getBestFitPlane: the caller's arrays as one record,
// the fit in the default floating-point environment.

#include "planefit.h"

#include "fit/fit_plane.h"
#include "platform/fp_environment.h"

namespace planefit {

namespace {

// Not inlined: the switch of the floating-point control register around this
// call must not let the compiler move any of the fit's arithmetic across it.
PLANEFIT_NOINLINE bool fitDispatched(std::uint32_t vcount, const double *points, std::uint32_t vstride,
                                     const double *weights, std::uint32_t wstride, double *plane)
{
    const ContiguousPoints in = {vcount, points, vstride, weights, wstride};
    return fitPlane(in, plane);
}

}  // namespace

}  // namespace planefit

extern "C" PLANEFIT_API bool getBestFitPlane(uint32_t vcount, const double *points, uint32_t vstride,
                                             const double *weights, uint32_t wstride, double *plane)
{
    return planefit::callInDefaultFpEnvironment<planefit::fitDispatched>(vcount, points, vstride, weights, wstride,
                                                                         plane);
}
