// The exported entry: the arguments checked, the default floating-point
// environment, one call.
#include "planefit_normals.h"
#include "platform/fp_environment.h"
#include "platform/pinned_arithmetic.h"

#include <cfenv>
#include <cmath>
#include <cstdint>

#include "normals/normals_run.h"

namespace planefit {
namespace normals {

namespace {

bool argumentsValid(const NormalsCall &c, const PlanefitNormalsOptions *options)
{
    if (!options) return false;
    if (c.pointCount > 0 && !c.points) return false;
    if (!c.queries && c.queryCount != c.pointCount) return false;
    if (c.queryCount > 0 && !c.planes) return false;
    if (c.queryCount > 1 && c.pstride < 4 * sizeof(double)) return false;
    if (std::uint64_t(c.queryCount) * c.pstride > SIZE_MAX) return false;
    if (!(c.radius >= 0.0)) return false;  // NaN too
    if (c.k == 0 && std::isinf(c.radius)) return false;
    if (c.neighbours && (c.k == 0 || std::uint64_t(c.queryCount) * c.k > SIZE_MAX / sizeof(std::uint32_t)))
        return false;
    if (c.viewpoint &&
        !(std::isfinite(c.viewpoint[0]) && std::isfinite(c.viewpoint[1]) && std::isfinite(c.viewpoint[2])))
        return false;
    if (options->allocator && (!options->allocator->allocate || !options->allocator->release)) return false;
    if (c.queries)
        for (std::uint32_t j = 0; j < c.queryCount; ++j)
            if (c.queries[j] >= c.pointCount) return false;
    return true;
}

// Not inlined: no arithmetic of the call may move across the switches of
// the floating-point environment around it.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
int computeInDefaultEnvironment(const NormalsCall &call, const PlanefitAllocator *allocator)
{
    const Memory memory(allocator);
    return computeNormals(call, memory);
}

}  // namespace

}  // namespace normals
}  // namespace planefit

extern "C" PLANEFIT_NORMALS_API int getPointNormals(uint32_t pointCount, const double *points, uint32_t vstride,
                                                    uint32_t queryCount, const uint32_t *queries,
                                                    const PlanefitNormalsOptions *options, double *planes,
                                                    uint32_t pstride, double *curvatures, uint32_t *counts,
                                                    uint32_t *neighbours)
{
    planefit::normals::NormalsCall call = {
        pointCount, points,     vstride, queryCount, queries,
        0,          0.0,        nullptr, 0,          reinterpret_cast<unsigned char *>(planes),
        pstride,    curvatures, counts,  neighbours};
    if (options) {
        call.k = options->k;
        call.radius = options->radius;
        call.viewpoint = options->viewpoint;
        call.threads = options->threads;
    }
    if (!planefit::normals::argumentsValid(call, options)) return PLANEFIT_NORMALS_INVALID_ARGUMENT;
    std::fenv_t caller;
    std::fegetenv(&caller);
    const planefit::SavedFpControl callerControl = planefit::saveFpControl();
    std::fesetenv(FE_DFL_ENV);
    planefit::setDefaultFpControl();
    const int result = planefit::normals::computeInDefaultEnvironment(call, options->allocator);
    std::fesetenv(&caller);
    planefit::restoreFpControl(callerControl);
    return result;
}
