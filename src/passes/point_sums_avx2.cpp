// The two passes with AVX2 registers of four doubles: (S_x, S_y, S_z, W) in
// the first pass, (s_xx, s_yy, s_zz, -) and (s_xy, s_yz, s_xz, -) in the
// second (point_sums_avx2_lanes.h).  Each lane takes the same rounded term per point, in point order,
// as the scalar path.  Compiled for AVX2 only -- never FMA, which would fuse
// the product into the sum and change the bits.
#include "passes/point_sums_paths.h"

#if defined(PLANEFIT_HAVE_AVX2_PATH)

#  include <immintrin.h>

#  include "records/strided_read.h"

#  define PLANEFIT_AVX2 __attribute__((target("avx2")))
#  define PLANEFIT_WALK_TARGET PLANEFIT_AVX2
#  include "passes/point_sums_avx2_lanes.h"

namespace planefit {

PLANEFIT_AVX2 WeightedSum sumWeightedPointsAvx2(const ContiguousPoints &in)
{
    const FirstPass f = firstPass(in);
    const Lanes l = lanes(f.s);
    return {l.v[0], l.v[1], l.v[2], f.w};
}

PLANEFIT_AVX2 ScatterSums sumScatterAvx2(const ContiguousPoints &in, const DoublePrecision::Vec3 &c)
{
    return scatterSums<SecondPass>(in, c);
}

PLANEFIT_AVX2 CentredScatter sumCentredScatterAvx2(const ContiguousPoints &in, double (&matrix)[3][3])
{
    return centredScatter<SecondPass>(in, matrix);
}

}  // namespace planefit

#endif  // PLANEFIT_HAVE_AVX2_PATH
