// The inner loops of the search: the squared distances from a query to a
// run of consecutive tree points, and which of them are within a limit; and
// the order of the points kept.
//
// Every path computes each point's
//     d2 = (dx*dx + dy*dy) + dz*dz,  dx = qx - x (and so on),
// one rounded operation at a time in that order, the lanes of a vector
// register being the same operations on other points, and keeps the points
// with d2 <= limit in tree order.  So every path keeps the same points with
// the same d2 bits; the paths only differ in how many they test at once.
// The vector paths are compiled per function for AVX2 or AVX-512F, never
// with FMA: a fused product-sum would round once where the rule rounds twice.
#ifndef PLANEFIT_NORMALS_LEAF_SCAN_H
#define PLANEFIT_NORMALS_LEAF_SCAN_H

#include <cstdint>

namespace planefit {
namespace normals {

// The tree's coordinates, one array per axis, in tree order, followed by
// kScanPad zeros: a vector path reads whole registers past a run's end (and
// drops those lanes).
struct ScanPoints {
    const double *x, *y, *z;
};

constexpr std::uint32_t kScanPad = 8;

// Appends to d2[] and position[] the points p of [begin, end) with
// d2(q, p) <= limit, in tree order, and returns how many.  Both arrays need
// room for (end - begin) + kScanPad entries: a vector path stores whole
// registers, of which only the returned count are meaningful.
using LeafScanFn = std::uint32_t (*)(const ScanPoints &points, std::uint32_t begin, std::uint32_t end,
                                     const double q[3], double limit, double *d2, std::uint32_t *position);

// The place of each of n kept points in (d2, index) order: rank[i] is how
// many j have d2[j] < d2[i], or d2[j] == d2[i] and index[j] < index[i]
// (indices as doubles, exact below 2^53; no two points share one, so the
// ranks are 0 .. n-1, each once).  d2 and index are read in whole
// registers: both hold +inf from n up to n rounded up to kScanPad, which
// come after every point.
using RankFn = void (*)(std::uint32_t n, const double *d2, const double *index, std::uint32_t *rank);

// Comparing every pair costs n^2: past this many, a sort is faster.
constexpr std::uint32_t kRankMost = 192;

struct SearchKernels {
    LeafScanFn scan;
    RankFn rank;
};

// The widest path the running processor executes.
SearchKernels chooseSearchKernels();

}  // namespace normals
}  // namespace planefit

#endif  // PLANEFIT_NORMALS_LEAF_SCAN_H
