// The fit's scalar and SSE2 paths (fit_plane_paths.h): fitPlaneWith's steps
// on the point-sum path of the same name, called directly.
#include "fit/fit_plane.h"

#include "fit/fit_plane_paths.h"
#include "fit/fit_plane_with.h"
#include "passes/point_sums.h"

namespace planefit {

template bool fitPlaneWith<PointSumPath, ContiguousPoints>(const PointSumPath &, const ContiguousPoints &, double *);

namespace {

// The passes of one point-sum path's fused call, as fitPlaneWith takes them.
template <CentredScatterFn Centred> struct PassesOf {
    static CentredScatter centred(const ContiguousPoints &in, double (&matrix)[3][3]) { return Centred(in, matrix); }
};

}  // namespace

bool fitPlaneScalar(const ContiguousPoints &in, double *plane)
{
    return fitPlaneWith(PassesOf<sumCentredScatterScalar>(), in, plane);
}

#if defined(PLANEFIT_HAVE_SSE2_PATH)
bool fitPlaneSse2(const ContiguousPoints &in, double *plane)
{
    return fitPlaneWith(PassesOf<sumCentredScatterSse2>(), in, plane);
}
#endif

}  // namespace planefit
