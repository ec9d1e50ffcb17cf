// The implementations behind sumWeightedPoints and sumScatter, one per
// instruction set.  Every path performs, for every running sum, the same
// rounded operations in the same point order as the portable scalar path;
// the vector paths only let independent sums advance side by side in the
// lanes of one register.  So every path returns the same bits; the library
// runs them through the fit's paths, one of which it picks once, when it is
// loaded (an ifunc on x86 ELF: fit/fit_plane_paths.h).
//
// Memory rule shared by every path: for point i only the 24 bytes
// [i*vstride, i*vstride + 24) are read, and for weight i only its 8 bytes;
// no load reaches a stride's padding or past the last point, so a point set
// that ends right before an unmapped page is read safely.
//
// The vector paths take ContiguousPoints only: they step through the points
// by the stride and cannot follow an index list.
//
// Tests and benchmarks call each path directly through pointSumPaths().
#ifndef PLANEFIT_PASSES_POINT_SUMS_PATHS_H
#define PLANEFIT_PASSES_POINT_SUMS_PATHS_H

#include <cstddef>
#include <cstdint>

#include "passes/point_sums.h"
#include "platform/path_table.h"

namespace planefit {

using WeightedSumFn = WeightedSum (*)(const ContiguousPoints &in);
using ScatterFn = ScatterSums (*)(const ContiguousPoints &in, const DoublePrecision::Vec3 &c);
using CentredScatterFn = CentredScatter (*)(const ContiguousPoints &in, double (&matrix)[3][3]);

#if defined(__SSE2__)
#  define PLANEFIT_HAVE_SSE2_PATH 1
// Two-lane SSE2 registers; the x86-64 baseline.
WeightedSum sumWeightedPointsSse2(const ContiguousPoints &in);
ScatterSums sumScatterSse2(const ContiguousPoints &in, const DoublePrecision::Vec3 &c);
CentredScatter sumCentredScatterSse2(const ContiguousPoints &in, double (&matrix)[3][3]);
#endif

#if defined(__x86_64__) || defined(__i386__)
#  define PLANEFIT_HAVE_AVX2_PATH 1
// Four-lane AVX2 registers (no FMA); only callable when cpuHasAvx2().
WeightedSum sumWeightedPointsAvx2(const ContiguousPoints &in);
ScatterSums sumScatterAvx2(const ContiguousPoints &in, const DoublePrecision::Vec3 &c);
CentredScatter sumCentredScatterAvx2(const ContiguousPoints &in, double (&matrix)[3][3]);
#endif

#if defined(__x86_64__) || defined(__i386__)
#  define PLANEFIT_HAVE_AVX512_PATH 1
// The second pass in one eight-lane AVX-512 register (no FMA); the first
// pass is the AVX2 path's.  Only callable when cpuHasAvx512f().
ScatterSums sumScatterAvx512(const ContiguousPoints &in, const DoublePrecision::Vec3 &c);
CentredScatter sumCentredScatterAvx512(const ContiguousPoints &in, double (&matrix)[3][3]);
#endif

struct PointSumPath {
    const char *name;  // "scalar", "sse2", "avx2", "avx512"
    bool usable;       // the running processor can execute it
    WeightedSumFn weighted;
    ScatterFn scatter;
    // Both passes in one call, the same bits as weighted, centreOn, scatter
    // and normaliseScatter one after the other (point_sums.h), and the
    // band's verdict, sumsInTrustedBand's answer.
    CentredScatterFn centred;
};

using PointSumPaths = PathTable<PointSumPath, 4>;

// Every path compiled into this build, the scalar one first, each with
// whether the running processor can execute it.
PointSumPaths pointSumPaths();

}  // namespace planefit

#endif  // PLANEFIT_PASSES_POINT_SUMS_PATHS_H
