// The two passes of the batched fit written once for lanes, and the block
// loop around them; included by each vector path after it has defined, for
// its registers:
//   kWidth, kBlockGroups      lanes per register, registers per block
//   Reg, Mask, Counts         kWidth doubles, lane flags, kWidth int64
//   PLANEFIT_BATCH_INLINE     the path's target attribute, always inlined
//   zeroR, splatR, add, sub, mul, div (one rounded IEEE operation per lane),
//   addIn(m, s, t)            s + t in the lanes of m, s elsewhere,
//   loadR, storeR             kWidth doubles from or to memory,
//   loadCounts, activeAt(n, i) the lanes whose count n is above i,
//   loadPoints(a, x, y, z)    lane j's point from address a[j], 24 bytes,
//   loadPointsInOrder         the same for points read in order (runs),
//                             in loads the hardware prefetcher follows,
//   kPointReach               the bytes from a point's address that
//                             loadPoints covers, whose cache lines it waits
//                             for,
//   loadScalars(a)            lane j's double at address a[j], 8 bytes.
// A lane's sums take, per point, the same rounded terms in the same order
// as sumWeightedPointsScalar and sumScatterScalar on its own set.
#ifndef PLANEFIT_LANES_BATCH_PASSES_KERNEL_H
#define PLANEFIT_LANES_BATCH_PASSES_KERNEL_H

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "lanes/batch_lanes.h"
#include "platform/kernel_contract.h"
#include "records/strided_read.h"

#if !defined(PLANEFIT_BATCH_NAMESPACE) || !defined(PLANEFIT_BATCH_INLINE)
#  error "define PLANEFIT_BATCH_NAMESPACE and PLANEFIT_BATCH_INLINE before including the batch passes kernel"
#endif

namespace planefit {
namespace PLANEFIT_BATCH_NAMESPACE {

// The primitives above, checked: a missing or mistyped one stops the build here.
// The register types carry attributes that a template argument drops, which
// some targets' compilers point out; the checks compare the types only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
static_assert(std::is_same<decltype(kWidth), const std::uint32_t>::value, "kWidth: constexpr std::uint32_t");
static_assert(std::is_same<decltype(kBlockGroups), const std::uint32_t>::value,
              "kBlockGroups: constexpr std::uint32_t");
static_assert(std::is_same<decltype(kPointReach), const std::uint32_t>::value && kPointReach >= 24,
              "kPointReach: constexpr std::uint32_t, at least the point");
static_assert(sizeof(Reg) == kWidth * sizeof(double), "Reg: kWidth doubles");
static_assert(sizeof(Counts) == kWidth * sizeof(std::int64_t), "Counts: kWidth int64 lanes");
PLANEFIT_KERNEL_NEEDS(zeroR, Reg());
PLANEFIT_KERNEL_NEEDS(splatR, Reg(double));
PLANEFIT_KERNEL_NEEDS(add, Reg(Reg, Reg));
PLANEFIT_KERNEL_NEEDS(sub, Reg(Reg, Reg));
PLANEFIT_KERNEL_NEEDS(mul, Reg(Reg, Reg));
PLANEFIT_KERNEL_NEEDS(div, Reg(Reg, Reg));
PLANEFIT_KERNEL_NEEDS(addIn, Reg(Mask, Reg, Reg));
PLANEFIT_KERNEL_NEEDS(loadR, Reg(const double *));
PLANEFIT_KERNEL_NEEDS(storeR, void(double *, Reg));
PLANEFIT_KERNEL_NEEDS(loadCounts, Counts(const std::int64_t *));
PLANEFIT_KERNEL_NEEDS(activeAt, Mask(Counts, std::uint32_t));
PLANEFIT_KERNEL_NEEDS(loadPoints, void(const unsigned char *const (&)[kWidth], Reg &, Reg &, Reg &));
PLANEFIT_KERNEL_NEEDS(loadPointsInOrder, void(const unsigned char *const (&)[kWidth], Reg &, Reg &, Reg &));
PLANEFIT_KERNEL_NEEDS(loadScalars, Reg(const unsigned char *const (&)[kWidth]));
#pragma GCC diagnostic pop

constexpr std::uint32_t kBlockSets = kWidth * kBlockGroups;
static_assert(kBlockSets <= kMaxBlockSets, "a block holds at most kMaxBlockSets sets");

// Where each lane of one register finds element i of its set.  Lanes past
// the block's sets have no elements.  An element a lane's set does not have
// is read from zeros, whose terms addIn then leaves out of the lane's sums.
template <bool Indexed, bool Weighted> struct GroupReader {
    const unsigned char *points;
    std::uint32_t vstride;
    const unsigned char *weights;
    std::uint32_t wstride;
    const std::uint32_t *index[kWidth];  // Indexed: the set's index list
    const unsigned char *run[kWidth];    // runs: the set's first point
    const unsigned char *runW[kWidth];   // runs with weights: its first weight
    std::uint32_t count[kWidth];
    std::uint32_t shortest, longest;
    alignas(64) std::int64_t count64[kWidth];
    alignas(64) double countD[kWidth];
    const unsigned char *zeros;

    // Lane j reads set firstSet + lane[j] for j < sets.
    PLANEFIT_BATCH_INLINE GroupReader(const BatchInput &b, std::uint32_t firstSet, const std::uint32_t *lane,
                                      std::uint32_t sets, const unsigned char *zeroElement)
        : points(reinterpret_cast<const unsigned char *>(b.points)), vstride(b.vstride),
          weights(reinterpret_cast<const unsigned char *>(b.weights)), wstride(b.wstride), zeros(zeroElement)
    {
        shortest = 0xffffffffu;
        longest = 0;
        for (std::uint32_t j = 0; j < kWidth; ++j) {
            const std::uint32_t s = j < sets ? firstSet + lane[j] : 0;
            const std::uint32_t n = j < sets ? b.setSize(s) : 0;
            const std::uint32_t first = j < sets ? b.firsts[s] : 0;
            count[j] = n;
            count64[j] = n;
            countD[j] = static_cast<double>(n);
            index[j] = Indexed && j < sets ? b.indices + first : nullptr;
            run[j] = !Indexed && j < sets ? elementAt(b.points, first, vstride) : nullptr;
            runW[j] = !Indexed && Weighted && j < sets ? elementAt(b.weights, first, wstride) : nullptr;
            if (n < shortest) shortest = n;
            if (n > longest) longest = n;
        }
    }

    // The addresses of element i's point and weight in every lane.
    template <bool Tail>
    PLANEFIT_BATCH_INLINE void addresses(std::uint32_t i, const unsigned char *(&p)[kWidth],
                                         const unsigned char *(&w)[kWidth]) const
    {
        const std::size_t offsetP = static_cast<std::size_t>(i) * vstride;
        const std::size_t offsetW = static_cast<std::size_t>(i) * wstride;
        for (std::uint32_t j = 0; j < kWidth; ++j) {
            if (Tail && !(i < count[j])) {
                p[j] = zeros;
                w[j] = zeros;
            } else if (Indexed) {
                const std::uint32_t k = index[j][i];
                p[j] = elementAt(reinterpret_cast<const double *>(points), k, vstride);
                w[j] = Weighted ? elementAt(reinterpret_cast<const double *>(weights), k, wstride) : nullptr;
            } else {
                p[j] = run[j] + offsetP;
                w[j] = Weighted ? runW[j] + offsetW : nullptr;
            }
        }
    }
};

// Index lists scatter a set's points over the cloud, and each register
// waits on kWidth of them at once.  Prefetches kAhead elements ahead in the
// first pass, and of the next register's first elements during the second
// pass (whose points the first brought in), keep loads in flight between
// the passes and the solve.  A prefetch names the first and the last byte
// that a point's loads cover (kPointReach), and a weight's first byte; a
// prefetch never faults, wherever it points.
constexpr std::uint32_t kAhead = 8;

template <bool Weighted, bool Checked = true>
PLANEFIT_BATCH_INLINE void prefetchElement(const GroupReader<true, Weighted> &rd, std::uint32_t i)
{
    for (std::uint32_t j = 0; j < kWidth; ++j) {
        if (!Checked || i < rd.count[j]) {
            const std::uint32_t k = rd.index[j][i];
            const char *p =
                reinterpret_cast<const char *>(elementAt(reinterpret_cast<const double *>(rd.points), k, rd.vstride));
            _mm_prefetch(p, _MM_HINT_T0);
            _mm_prefetch(p + (kPointReach - 1), _MM_HINT_T0);
            if (Weighted)
                _mm_prefetch(reinterpret_cast<const char *>(
                                 elementAt(reinterpret_cast<const double *>(rd.weights), k, rd.wstride)),
                             _MM_HINT_T0);
        }
    }
}

// The index lists of the next register's sets, a cache line (16 indices)
// per lane at step i of this register's first pass, the last line reaching
// the list's last index: the prefetches of that register's points then find
// their indices near, instead of waiting on the list first and on the point
// after it.
template <bool Weighted>
PLANEFIT_BATCH_INLINE void prefetchIndices(const GroupReader<true, Weighted> &next, std::uint32_t i)
{
    constexpr std::uint32_t kLine = 64 / sizeof(std::uint32_t);
    // Past the longest list's last line: one test for every lane.
    if (next.longest == 0 || i > (next.longest - 1) / kLine + 1) return;
    const std::size_t at = std::size_t(kLine) * i;
    for (std::uint32_t j = 0; j < kWidth; ++j) {
        const std::uint32_t n = next.count[j];
        if (n > 0 && i <= (n - 1) / kLine + 1)
            _mm_prefetch(reinterpret_cast<const char *>(next.index[j] + (at < n ? at : n - 1)), _MM_HINT_T0);
    }
}

template <bool Weighted> PLANEFIT_BATCH_INLINE void prefetchIndices(const GroupReader<false, Weighted> &, std::uint32_t)
{
}

// Runs are read in order: the hardware prefetcher follows them.
template <bool Weighted, bool Checked = true>
PLANEFIT_BATCH_INLINE void prefetchElement(const GroupReader<false, Weighted> &, std::uint32_t)
{
}

// Element i of every lane's set, transposed: lane j holds set j's point and
// weight (1.0 without weights; never multiplied then).
struct Element {
    Reg x, y, z, w;
};

template <bool Indexed, bool Weighted, bool Tail>
PLANEFIT_BATCH_INLINE Element loadElement(const GroupReader<Indexed, Weighted> &rd, std::uint32_t i)
{
    const unsigned char *p[kWidth];
    const unsigned char *w[kWidth];
    rd.template addresses<Tail>(i, p, w);
    Element e;
    if (Indexed)
        loadPoints(p, e.x, e.y, e.z);
    else
        loadPointsInOrder(p, e.x, e.y, e.z);
    e.w = Weighted ? loadScalars(w) : splatR(1.0);
    return e;
}

// The first kKept elements of every lane, as the first pass loaded them,
// for the second pass: it then reads three (or four) registers per element
// instead of loading and transposing the points again.  A hundred covers the
// usual neighbourhoods whole (k up to 100), so that their second pass reads
// no point; measured beside 32 (bench/README.md, many planes per call), at
// 25.6 KB of stack with AVX-512 and 12.8 KB with AVX2.
constexpr std::uint32_t kKept = 100;

struct KeptElements {
    alignas(64) double x[kKept][kWidth];
    alignas(64) double y[kKept][kWidth];
    alignas(64) double z[kKept][kWidth];
    alignas(64) double w[kKept][kWidth];
};

template <bool Weighted> PLANEFIT_BATCH_INLINE void keep(KeptElements &k, std::uint32_t i, const Element &e)
{
    storeR(k.x[i], e.x);
    storeR(k.y[i], e.y);
    storeR(k.z[i], e.z);
    if (Weighted) storeR(k.w[i], e.w);
}

template <bool Weighted> PLANEFIT_BATCH_INLINE Element kept(const KeptElements &k, std::uint32_t i)
{
    return {loadR(k.x[i]), loadR(k.y[i]), loadR(k.z[i]), Weighted ? loadR(k.w[i]) : splatR(1.0)};
}

struct FirstSums {
    Reg x, y, z, w;
};

// s + t in every lane; at the tail (Tail), only in the lanes of m, the
// lanes whose sets have element i.
template <bool Tail> PLANEFIT_BATCH_INLINE Reg addTerm(Mask m, Reg s, Reg t)
{
    if (Tail) return addIn(m, s, t);
    return add(s, t);
}

// s = s + p*w per coordinate and W = W + w; without weights the products
// by 1.0, which are exact, are left out and W is the count.
template <bool Weighted, bool Tail>
PLANEFIT_BATCH_INLINE void addFirst(Counts n, std::uint32_t i, const Element &e, FirstSums &s)
{
    Reg x = e.x, y = e.y, z = e.z;
    if (Weighted) {
        x = mul(x, e.w);
        y = mul(y, e.w);
        z = mul(z, e.w);
    }
    const Mask m = activeAt(n, i);  // read at the tail only
    if (Weighted) s.w = addTerm<Tail>(m, s.w, e.w);
    s.x = addTerm<Tail>(m, s.x, x);
    s.y = addTerm<Tail>(m, s.y, y);
    s.z = addTerm<Tail>(m, s.z, z);
}

struct Centroids {
    Reg x, y, z;
};

struct SecondSums {
    Reg xx, xy, xz, yy, yz, zz;
};

// u = (p - c) * w, then the six products of u added one each; without
// weights the product by 1.0 is left out.
template <bool Weighted, bool Tail>
PLANEFIT_BATCH_INLINE void addSecond(Counts n, std::uint32_t i, const Element &e, const Centroids &c, SecondSums &s)
{
    Reg ux = sub(e.x, c.x), uy = sub(e.y, c.y), uz = sub(e.z, c.z);
    if (Weighted) {
        ux = mul(ux, e.w);
        uy = mul(uy, e.w);
        uz = mul(uz, e.w);
    }
    const Reg xx = mul(ux, ux), xy = mul(ux, uy), xz = mul(ux, uz);
    const Reg yy = mul(uy, uy), yz = mul(uy, uz), zz = mul(uz, uz);
    const Mask m = activeAt(n, i);  // read at the tail only
    s.xx = addTerm<Tail>(m, s.xx, xx);
    s.xy = addTerm<Tail>(m, s.xy, xy);
    s.xz = addTerm<Tail>(m, s.xz, xz);
    s.yy = addTerm<Tail>(m, s.yy, yy);
    s.yz = addTerm<Tail>(m, s.yz, yz);
    s.zz = addTerm<Tail>(m, s.zz, zz);
}

// Step i of the first pass: the prefetches ahead (Checked: some set may
// end within kAhead elements), element i loaded, kept and added (Tail: some
// set has ended).
template <bool Indexed, bool Weighted, bool Tail, bool Checked>
PLANEFIT_BATCH_INLINE void firstPassStep(const GroupReader<Indexed, Weighted> &rd,
                                         const GroupReader<Indexed, Weighted> &next, Counts n, std::uint32_t i,
                                         KeptElements &k, FirstSums &S)
{
    prefetchElement<Weighted, Checked>(rd, i + kAhead);
    prefetchIndices(next, i);
    const Element e = loadElement<Indexed, Weighted, Tail>(rd, i);
    if (i < kKept) keep<Weighted>(k, i, e);
    addFirst<Weighted, Tail>(n, i, e, S);
}

// Both passes for up to kWidth sets, one per lane; every lane runs while
// the shortest set lasts, then only the lanes whose sets go on.  Lane j's
// sums go to out[lane[j]].
template <bool Indexed, bool Weighted>
PLANEFIT_BATCH_INLINE void groupPasses(const GroupReader<Indexed, Weighted> &rd,
                                       const GroupReader<Indexed, Weighted> &next, const std::uint32_t *lane,
                                       std::uint32_t sets, SetSums *out)
{
    const Counts n = loadCounts(rd.count64);

    FirstSums S = {zeroR(), zeroR(), zeroR(), zeroR()};
    std::uint32_t i = 0;
    KeptElements k;
    // While every lane's set reaches kAhead elements further, the
    // prefetches need no check of the sizes.
    const std::uint32_t allAhead = rd.shortest > kAhead ? rd.shortest - kAhead : 0;
    for (; i < allAhead; ++i) firstPassStep<Indexed, Weighted, false, false>(rd, next, n, i, k, S);
    for (; i < rd.shortest; ++i) firstPassStep<Indexed, Weighted, false, true>(rd, next, n, i, k, S);
    for (; i < rd.longest; ++i) firstPassStep<Indexed, Weighted, true, true>(rd, next, n, i, k, S);
    // Unit weights: 1.0 added once per point is the count, exactly.
    const Reg W = Weighted ? S.w : loadR(rd.countD);

    // The centroid is the sum times the reciprocal, as the single call has it.
    const Reg r = div(splatR(1.0), W);
    const Centroids c = {mul(r, S.x), mul(r, S.y), mul(r, S.z)};

    SecondSums s = {zeroR(), zeroR(), zeroR(), zeroR(), zeroR(), zeroR()};
    for (i = 0; i < rd.shortest; ++i) {
        if (i < kAhead) prefetchElement(next, i);
        const Element e = i < kKept ? kept<Weighted>(k, i) : loadElement<Indexed, Weighted, false>(rd, i);
        addSecond<Weighted, false>(n, i, e, c, s);
    }
    for (; i < rd.longest; ++i) {
        if (i < kAhead) prefetchElement(next, i);
        const Element e = i < kKept ? kept<Weighted>(k, i) : loadElement<Indexed, Weighted, true>(rd, i);
        addSecond<Weighted, true>(n, i, e, c, s);
    }

    alignas(64) double v[10][kWidth];
    storeR(v[0], r);
    storeR(v[1], c.x);
    storeR(v[2], c.y);
    storeR(v[3], c.z);
    storeR(v[4], s.xx);
    storeR(v[5], s.xy);
    storeR(v[6], s.xz);
    storeR(v[7], s.yy);
    storeR(v[8], s.yz);
    storeR(v[9], s.zz);
    for (std::uint32_t j = 0; j < sets; ++j) {
        SetSums &o = out[lane[j]];
        o.r = v[0][j];
        o.c = DoublePrecision::Vec3(v[1][j], v[2][j], v[3][j]);
        o.s = {v[4][j], v[5][j], v[6][j], v[7][j], v[8][j], v[9][j]};
    }
}

// The order in which the sets of a block fill the lanes: as they come when
// they all have one size (k nearest neighbours), otherwise by size, so that
// the sets sharing a register end close together and few lanes idle while
// the longest set of their register goes on.  An insertion sort of at most
// kBlockSets sizes, stable; the order decides only which lane fits which
// set, never a bit of any plane.
PLANEFIT_BATCH_INLINE void laneOrder(const BatchInput &b, std::uint32_t firstSet, std::uint32_t count,
                                     std::uint32_t *order)
{
    std::uint32_t size[kBlockSets];
    bool same = true;
    for (std::uint32_t k = 0; k < count; ++k) {
        order[k] = k;
        size[k] = b.setSize(firstSet + k);
        same = same && size[k] == size[0];
    }
    if (same) return;
    for (std::uint32_t k = 1; k < count; ++k) {
        const std::uint32_t n = size[k], o = order[k];
        std::uint32_t m = k;
        for (; m > 0 && size[m - 1] > n; --m) {
            size[m] = size[m - 1];
            order[m] = order[m - 1];
        }
        size[m] = n;
        order[m] = o;
    }
}

// A block runs the lane solve at its full width whatever number of its
// lanes hold a set: for one or two sets the single call's fit, one after
// the other, is faster (measured with one AVX-512 block: one set 2.2 times
// slower than alone, two even, three faster).
constexpr std::uint32_t kFewestLaneSets = 3;

template <bool Indexed, bool Weighted>
PLANEFIT_BATCH_INLINE void fitBlocks(const BatchInput &b, std::uint32_t firstSet, std::uint32_t endSet,
                                     SolveEigenFn solve)
{
    const double zeroElement[3] = {0.0, 0.0, 0.0};
    const unsigned char *zeros = reinterpret_cast<const unsigned char *>(zeroElement);
    static_assert(kBlockSets % kWidth == 0, "a block is whole registers");
    SetSums sums[kBlockSets];
    // This block's lane order and the next block's, known before this
    // block's last register, so that its prefetches name the sets the next
    // block's first register will read.
    std::uint32_t orders[2][kBlockSets];
    std::uint32_t *order = orders[0], *nextOrder = orders[1];
    {
        const std::uint32_t all = endSet - firstSet;
        laneOrder(b, firstSet, all < kBlockSets ? all : kBlockSets, order);
    }
    for (std::uint32_t s0 = firstSet; s0 < endSet; s0 += kBlockSets) {
        const std::uint32_t left = endSet - s0;
        const std::uint32_t count = left < kBlockSets ? left : kBlockSets;
        if (count < kFewestLaneSets) {
            fitSetsOneByOne(b, s0, s0 + count);
            break;  // only the last block is short
        }
        const std::uint32_t afterBlock = left - count;
        const std::uint32_t nextCount = afterBlock < kBlockSets ? afterBlock : kBlockSets;
        // s0 + kBlockSets is a set only when afterBlock > 0; it may wrap past
        // 2^32 - 1 otherwise, and is then never read.
        const std::uint32_t nextFirst = afterBlock > 0 ? s0 + kBlockSets : s0;
        if (afterBlock > 0) laneOrder(b, nextFirst, nextCount, nextOrder);
        for (std::uint32_t g = 0; g < count; g += kWidth) {
            const std::uint32_t sets = count - g < kWidth ? count - g : kWidth;
            const GroupReader<Indexed, Weighted> rd(b, s0, order + g, sets, zeros);
            // The register after this one, across blocks; none after the last.
            const bool inBlock = g + kWidth < count;
            const std::uint32_t nextSets = inBlock ? (count - g - kWidth < kWidth ? count - g - kWidth : kWidth)
                                                   : (nextCount < kWidth ? nextCount : kWidth);
            const GroupReader<Indexed, Weighted> next(b, inBlock ? s0 : nextFirst,
                                                      inBlock ? order + g + kWidth : nextOrder, nextSets, zeros);
            groupPasses<Indexed, Weighted>(rd, next, order + g, sets, sums);
        }
        finishBlock(b, s0, count, sums, solve);
        if (left <= kBlockSets) break;  // s0 + kBlockSets may wrap past 2^32 - 1
        std::uint32_t *const done = order;
        order = nextOrder;
        nextOrder = done;
    }
}

// Every set of [firstSet, endSet), the passes' shape chosen once.
PLANEFIT_BATCH_INLINE void fitSetsInLanes(const BatchInput &b, std::uint32_t firstSet, std::uint32_t endSet,
                                          SolveEigenFn solve)
{
    if (b.indices) {
        if (b.weights) return fitBlocks<true, true>(b, firstSet, endSet, solve);
        return fitBlocks<true, false>(b, firstSet, endSet, solve);
    }
    if (b.weights) return fitBlocks<false, true>(b, firstSet, endSet, solve);
    fitBlocks<false, false>(b, firstSet, endSet, solve);
}

}  // namespace PLANEFIT_BATCH_NAMESPACE
}  // namespace planefit

#endif  // PLANEFIT_LANES_BATCH_PASSES_KERNEL_H
