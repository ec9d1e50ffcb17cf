// The fit's AVX2 and AVX-512 paths (fit_plane_paths.h).  The AVX2 path
// compiles the AVX2 passes (passes/point_sums_avx2_lanes.h) into the fit
// itself: the centroid and the band's verdict stay in registers, and the
// call, frame and record between the passes and the rest of the fit are
// gone, which shows at 10 points, where the solve is most of the call
// (docs/perf.md).  Compiled for AVX2 only -- never FMA; the fit's steps
// after the passes are fitPlaneWith's own (fitFromCentredScatter), forced
// inline.
#include "fit/fit_plane_paths.h"

#if defined(PLANEFIT_HAVE_AVX2_PATH)

#  include <immintrin.h>

#  include "records/strided_read.h"

#  define PLANEFIT_AVX2 __attribute__((target("avx2")))
#  define PLANEFIT_WALK_TARGET PLANEFIT_AVX2
#  include "fit/fit_plane_with.h"
#  include "passes/point_sums_avx2_lanes.h"

namespace planefit {

PLANEFIT_AVX2 bool fitPlaneAvx2(const ContiguousPoints &in, double *plane)
{
    DoublePrecision::Eigen e;
    const CentredScatter m = centredScatter<SecondPass>(in, e.mat);
    return fitFromCentredScatter(in, e, m, plane);
}

#  if defined(PLANEFIT_HAVE_AVX512_PATH)

namespace {

struct EightLanePasses {
    static CentredScatter centred(const ContiguousPoints &in, double (&matrix)[3][3])
    {
        return sumCentredScatterAvx512(in, matrix);
    }
};

}  // namespace

// A set the AVX-512 passes would give to the AVX2 ones (at most kAhead
// points, point_sums_avx512.cpp) takes the AVX2 fit; this function runs no
// AVX-512 instruction itself.
bool fitPlaneAvx512(const ContiguousPoints &in, double *plane)
{
    if (in.vcount <= kAhead) return fitPlaneAvx2(in, plane);
    return fitPlaneWith(EightLanePasses(), in, plane);
}

#  endif

}  // namespace planefit

#endif  // PLANEFIT_HAVE_AVX2_PATH
