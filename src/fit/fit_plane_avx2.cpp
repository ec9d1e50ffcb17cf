// The fit's AVX2 and AVX-512 paths (fit_plane_paths.h).  The AVX2 path
// compiles the AVX2 passes (passes/point_sums_avx2_lanes.h) into the fit
// itself: the centroid and the band's verdict stay in registers, and the
// call, frame and record between the passes and the rest of the fit are
// gone, which shows at 10 points, where the solve is most of the call
// (docs/perf.md).  Both paths write the plane with one vector store.
// Compiled for AVX2 only -- never FMA; the fit's steps after the passes are
// fitPlaneWith's own (fitFromCentredScatter), forced inline.
#include "fit/fit_plane_paths.h"

#if defined(PLANEFIT_HAVE_AVX2_PATH)

#  include <immintrin.h>

#  include "records/strided_read.h"

#  define PLANEFIT_AVX2 __attribute__((target("avx2")))
#  define PLANEFIT_WALK_TARGET PLANEFIT_AVX2
#  include "fit/fit_plane_with.h"
#  include "passes/point_sums_avx2_lanes.h"

namespace planefit {

namespace {

// storePlane's bits in four lanes: each NaN output (an unordered compare of
// the lane with itself, which leaves every other value, -0.0 and the
// infinities included, as it is) replaced by the one NaN the library writes.
// The quiet compare raises nothing for the quiet NaNs that arithmetic
// makes.  Every read of the caller's arrays is done, so the one 32-byte
// store leaves the same bytes as four 8-byte ones, overlap or not.
struct VectorPlaneStore {
    PLANEFIT_AVX2 static void store(const DoublePrecision::Vec3 &n, double d, double *plane)
    {
        const __m256d v = _mm256_setr_pd(n.x, n.y, n.z, d);
        const __m256d canonical = _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(kCanonicalNaNBits)));
        _mm256_storeu_pd(plane, _mm256_blendv_pd(v, canonical, _mm256_cmp_pd(v, v, _CMP_UNORD_Q)));
    }
};

}  // namespace

PLANEFIT_AVX2 bool fitPlaneAvx2(const ContiguousPoints &in, double *plane)
{
    DoublePrecision::Eigen e;
    const CentredScatter m = centredScatter<SecondPass>(in, e.mat);
    return fitFromCentredScatter<VectorPlaneStore>(in, e, m, plane);
}

#  if defined(PLANEFIT_HAVE_AVX512_PATH)

namespace {

// The eight-lane passes are a call of their own; this fit runs no AVX-512
// instruction itself.
PLANEFIT_AVX2 PLANEFIT_NOINLINE bool fitPlaneEightLanes(const ContiguousPoints &in, double *plane)
{
    DoublePrecision::Eigen e;
    const CentredScatter m = sumCentredScatterAvx512(in, e.mat);
    return fitFromCentredScatter<VectorPlaneStore>(in, e, m, plane);
}

}  // namespace

// A set the AVX-512 passes would give to the AVX2 ones (at most kAhead
// points, point_sums_avx512.cpp) takes the AVX2 fit, with no frame of this
// function before it.
bool fitPlaneAvx512(const ContiguousPoints &in, double *plane)
{
    return in.vcount <= kAhead ? fitPlaneAvx2(in, plane) : fitPlaneEightLanes(in, plane);
}

#  endif

}  // namespace planefit

#endif  // PLANEFIT_HAVE_AVX2_PATH
