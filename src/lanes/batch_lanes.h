// The batched fit with sets side by side in vector lanes.
//
// A vector path fits sets in blocks, a block being one call of the lane
// solve (24 sets with AVX-512, 16 with AVX2).  Each register lane follows
// one set through both passes: the weighted sums and, after the centroid,
// the six scatter sums, every lane taking exactly the scalar path's rounded
// operations on its own set's points in point order.  A lane whose set has
// ended keeps its sums while its neighbours go on; where a block's sets
// differ in size they fill the lanes by size, so that the sets of one
// register end close together.  The points are loaded whole (24 bytes,
// nothing past them) and transposed in registers.  Then, per set, the
// single call's normalised scatter and trusted-band check: a set inside the
// band goes to the lane solve of eigen_lanes.h, any other is fitted again
// by the single call's whole fit (its full-range path).  The plane is
// written from the solved record as the single call writes it.  So every
// path gives every plane the bits of fitSetsOneByOne.  A last block of one
// or two sets is fitted one by one: the lane solve at full width for them
// is slower than the single call.
//
// The path is chosen once, when the library is loaded (an ifunc on x86 ELF),
// and the stack of one call holds, besides the single call's, the first 100
// transposed elements of a register and the block's sums and solve records
// (about 33 KB more than the single call with AVX-512).
#ifndef PLANEFIT_LANES_BATCH_LANES_H
#define PLANEFIT_LANES_BATCH_LANES_H

#include <cstddef>
#include <cstdint>

#include "lanes/batch_input.h"
#include "lanes/eigen_lanes.h"
#include "passes/point_sums.h"
#include "platform/path_table.h"
#include "records/vec3.h"

namespace planefit {

using FitSetsFn = void (*)(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t endSet);

#if defined(PLANEFIT_HAVE_EIGEN_LANES_X86)
#  define PLANEFIT_HAVE_BATCH_LANES_X86 1
// Only callable when cpuHasAvx2() / cpuHasAvx512f().
void fitSetsAvx2(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t endSet);
void fitSetsAvx512(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t endSet);
#endif

// What the two passes leave for one set: the reciprocal of its total weight,
// its centroid and its scatter sums.
struct SetSums {
    double r;
    DoublePrecision::Vec3 c;
    ScatterSums s;
};

// The most sets one block of a vector path holds.
constexpr std::uint32_t kMaxBlockSets = 32;

// The rest of the fit for the sets [firstSet, firstSet + count) of a block,
// whose passes left sums[0 .. count): the normalised scatter and the band
// check per set, the sets inside the band solved by solve in one call, the
// others fitted again whole, every plane stored.
void finishBlock(const BatchInput &batch, std::uint32_t firstSet, std::uint32_t count, const SetSums *sums,
                 SolveEigenFn solve);

struct BatchPath {
    const char *name;  // "scalar", "avx2", "avx512"
    bool usable;       // the running processor can execute it
    FitSetsFn fit;
};

using BatchPaths = PathTable<BatchPath, 3>;

// Every batch path built into this library, the scalar one (fitSetsOneByOne)
// first; tests and benchmarks call each directly (batch_dispatch.cpp).
BatchPaths batchPaths();

}  // namespace planefit

#endif  // PLANEFIT_LANES_BATCH_LANES_H
