// The whole fit of consecutive points, one function per instruction set:
// the fit family's paths.  Each runs fitPlaneWith's steps on its own
// passes and gives the same bits as every other; fitPlane (fit_plane.h) is
// the one chosen for this processor, once, when the library is loaded
// (fit_plane_dispatch.cpp).
//
// The scalar and SSE2 paths call the point-sum path of that name
// (passes/point_sums_paths.h).  The AVX2 path compiles both AVX2 passes into
// its own fit, so that a small set's centroid and band verdict never leave
// the registers before the solve (fit_plane_avx2.cpp).  The AVX-512 path is
// the AVX2 one for sets of at most 384 points, which the AVX-512 passes
// would hand to the AVX2 ones too, and the eight-lane passes above that.
//
// Tests and benchmarks call each path directly through fitPlanePaths().
#ifndef PLANEFIT_FIT_FIT_PLANE_PATHS_H
#define PLANEFIT_FIT_FIT_PLANE_PATHS_H

#include "passes/point_sums_paths.h"
#include "platform/path_table.h"
#include "records/point_input.h"

namespace planefit {

using FitPlaneFn = bool (*)(const ContiguousPoints &in, double *plane);

bool fitPlaneScalar(const ContiguousPoints &in, double *plane);
#if defined(PLANEFIT_HAVE_SSE2_PATH)
bool fitPlaneSse2(const ContiguousPoints &in, double *plane);
#endif
#if defined(PLANEFIT_HAVE_AVX2_PATH)
bool fitPlaneAvx2(const ContiguousPoints &in, double *plane);  // only when cpuHasAvx2()
#endif
#if defined(PLANEFIT_HAVE_AVX512_PATH)
bool fitPlaneAvx512(const ContiguousPoints &in, double *plane);  // only when cpuHasAvx512f() and cpuHasAvx2()
#endif

struct FitPlanePath {
    const char *name;  // "scalar", "sse2", "avx2", "avx512": the point-sum path it runs
    bool usable;       // the running processor can execute it
    FitPlaneFn fit;
};

using FitPlanePaths = PathTable<FitPlanePath, 4>;

// Every path compiled into this build, the scalar one first, each with
// whether the running processor can execute it.
FitPlanePaths fitPlanePaths();

// The name of the path fitPlane runs on this processor.
const char *selectedFitPlanePath();

}  // namespace planefit

#endif  // PLANEFIT_FIT_FIT_PLANE_PATHS_H
