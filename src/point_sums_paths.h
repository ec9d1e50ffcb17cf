// The implementations behind sumWeightedPoints and sumScatter, one per
// instruction set.  Every path performs, for every running sum, the same
// rounded operations in the same point order as the portable scalar path;
// the vector paths only let independent sums advance side by side in the
// lanes of one register.  So every path returns the same bits, and the
// library picks one once, when it is loaded (an ifunc on x86 ELF).
//
// Memory rule shared by every path: for point i only the 24 bytes
// [i*vstride, i*vstride + 24) are read, and for weight i only its 8 bytes;
// no load reaches a stride's padding or past the last point, so a point set
// that ends right before an unmapped page is read safely.
//
// Tests and benchmarks call each path directly through pointSumPaths().
#ifndef PLANEFIT_POINT_SUMS_PATHS_H
#define PLANEFIT_POINT_SUMS_PATHS_H

#include <cstddef>
#include <cstdint>

#include "point_sums.h"

namespace planefit {

using WeightedSumFn = WeightedSum (*)(const PointInput &in);
using ScatterFn = ScatterSums (*)(const PointInput &in, const DoublePrecision::Vec3 &c);

// The portable path: plain doubles, used on every architecture without a
// vector path and the one that fixes the bits the others must match.
WeightedSum sumWeightedPointsScalar(const PointInput &in);
ScatterSums sumScatterScalar(const PointInput &in, const DoublePrecision::Vec3 &c);

#if defined(__SSE2__)
#  define PLANEFIT_HAVE_SSE2_PATH 1
// Two-lane SSE2 registers; the x86-64 baseline.
WeightedSum sumWeightedPointsSse2(const PointInput &in);
ScatterSums sumScatterSse2(const PointInput &in, const DoublePrecision::Vec3 &c);
#endif

#if defined(__x86_64__) || defined(__i386__)
#  define PLANEFIT_HAVE_AVX2_PATH 1
// Four-lane AVX2 registers (no FMA); only callable when cpuHasAvx2().
WeightedSum sumWeightedPointsAvx2(const PointInput &in);
ScatterSums sumScatterAvx2(const PointInput &in, const DoublePrecision::Vec3 &c);
#endif

struct PointSumPath {
    const char *name;  // "scalar", "sse2", "avx2"
    bool usable;       // the running processor can execute it
    WeightedSumFn weighted;
    ScatterFn scatter;
};

struct PointSumPaths {
    PointSumPath path[3];
    std::size_t count;
};

// Every path compiled into this build, the scalar one first, each with
// whether the running processor can execute it.
PointSumPaths pointSumPaths();

// The path sumWeightedPoints and sumScatter dispatch to on this processor:
// the name of the path that choosePointSumPath() in point_sums.cpp picks.
const char *selectedPointSumPath();

}  // namespace planefit

#endif  // PLANEFIT_POINT_SUMS_PATHS_H
