// The neighbour sets of the header's selection rule, searched in the tree.
//
// A candidate is the pair (d2, index) with
//     d2 = (dx*dx + dy*dy) + dz*dz,  dx = q.x - p.x (and so on),
// every operation rounded on its own, and candidates are ordered by d2,
// then index.  The search keeps every point with d2 <= a limit and skips a
// node only when no point in its box can be within it: for a box [lo, hi]
// the gap on each axis, g = lo - q or q - hi (0 when q is inside), is
// rounded the same way as a point's difference, and rounding is monotonic,
// so |fl(q - p)| >= fl(g) for every point p of the box, and the bound
// b = (gx*gx + gy*gy) + gz*gz is at most the d2 of each.  A node is skipped
// only when b > limit (strictly: a point at the limit with a smaller index
// may still belong to the set).
//
// The limit starts at r2, or lower where the caller knows k points within
// less: any k distinct points, at their d2, bound the k-th of the set from
// above.  When the kept points grow past a threshold, the k first in the
// order stay and the limit becomes the d2 of the k-th; the points dropped
// come after k others, so none of them is in the set.  At the end the
// points kept are ordered and the first k are the set, for any tree.
#ifndef PLANEFIT_NORMALS_NEIGHBOUR_SEARCH_H
#define PLANEFIT_NORMALS_NEIGHBOUR_SEARCH_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "normals/cloud_tree.h"

namespace planefit {
namespace normals {

struct Candidate {
    double d2;
    std::uint32_t index;     // in the caller's array: the tie-break
    std::uint32_t position;  // in the tree
};

inline bool comesBefore(const Candidate &a, const Candidate &b)
{
    return a.d2 < b.d2 || (a.d2 == b.d2 && a.index < b.index);
}

inline double squaredDistance(double qx, double qy, double qz, const TreePoint &p)
{
    const double dx = qx - p.x, dy = qy - p.y, dz = qz - p.z;
    return (dx * dx + dy * dy) + dz * dz;
}

// The gap on an axis is the largest of lo - q, q - hi and 0: at most one of
// the first two is positive, and it is the rounded difference the rule
// needs (a gap of -0 squares to +0 like 0).  No branches.
inline double axisGap(double q, double lo, double hi)
{
    const double below = lo - q, above = q - hi;
    const double g = below > above ? below : above;
    return g > 0.0 ? g : 0.0;
}

inline double boxBound(double qx, double qy, double qz, const TreeNode &n)
{
    const double gx = axisGap(qx, n.lo[0], n.hi[0]);
    const double gy = axisGap(qy, n.lo[1], n.hi[1]);
    const double gz = axisGap(qz, n.lo[2], n.hi[2]);
    return (gx * gx + gy * gy) + gz * gz;
}

// Depth-first, nearer child first.  The tree has at most 2^32 points in
// leaves of at least one, so it is at most 33 levels deep, and the stack
// holds one deferred sibling per level.
constexpr int kStackSize = 64;

struct Pending {
    std::uint32_t node;
    double bound;
};

// The points a k search keeps, by tree position, with their d2 (filled by
// the leaf scan), and room to order them.  Sized by reserveFor.
class KeptPoints {
public:
    explicit KeptPoints(const Memory &memory)
        : d2_(memory), index_(memory), position_(memory), rank_(memory), order_(memory)
    {
    }

    // Room for a search of k: kept points are cut back to k once they
    // reach `threshold`, and a leaf's scan may add a leaf and a register.
    bool reserveFor(std::uint32_t k)
    {
        threshold_ = k < 32 ? 64 : 2 * k;
        const std::size_t room = std::size_t(threshold_) + kLeafSize + kScanPad;
        return d2_.reserve(room) && index_.reserve(room) && position_.reserve(room) && rank_.reserve(room) &&
               order_.reserve(room);
    }

    std::uint32_t threshold() const { return threshold_; }
    double *d2() const { return d2_.data(); }
    double *index() const { return index_.data(); }
    std::uint32_t *position() const { return position_.data(); }
    std::uint32_t *rank() const { return rank_.data(); }
    Candidate *order() const { return order_.data(); }

private:
    std::uint32_t threshold_ = 0;
    Buffer<double> d2_;
    Buffer<double> index_;
    Buffer<std::uint32_t> position_;
    Buffer<std::uint32_t> rank_;
    Buffer<Candidate> order_;
};

// The n kept points in (d2, index) order in kept.order(), at least the
// first `first` of them (the rest after them, unordered).  Up to kRankMost
// points, each is put at its rank; past that, selected and sorted.
inline void orderKept(const TreePoint *points, RankFn rank, const KeptPoints &kept, std::uint32_t n,
                      std::uint32_t first)
{
    Candidate *c = kept.order();
    double *d2 = kept.d2();
    const std::uint32_t *position = kept.position();
    const auto before = [](const Candidate &a, const Candidate &b) { return comesBefore(a, b); };
    if (n > kRankMost) {
        for (std::uint32_t m = 0; m < n; ++m) c[m] = Candidate{d2[m], points[position[m]].index, position[m]};
        if (first < n) std::nth_element(c, c + (first - 1), c + n, before);
        std::sort(c, c + (first < n ? first : n), before);
        return;
    }
    double *index = kept.index();
    std::uint32_t *at = kept.rank();
    for (std::uint32_t m = 0; m < n; ++m) index[m] = static_cast<double>(points[position[m]].index);
    const double inf = HUGE_VAL;
    for (std::uint32_t m = n; m % kScanPad != 0; ++m) d2[m] = index[m] = inf;
    rank(n, d2, index, at);
    for (std::uint32_t m = 0; m < n; ++m)
        c[at[m]] = Candidate{d2[m], static_cast<std::uint32_t>(index[m]), position[m]};
}

// The gap between two boxes on an axis, rounded like a point's difference:
// at most the gap from any point of the first to the second.
inline double boxGap(double lo, double hi, double otherLo, double otherHi)
{
    const double below = otherLo - hi, above = lo - otherHi;
    const double g = below > above ? below : above;
    return g > 0.0 ? g : 0.0;
}

// The nodes from the root down to the leaf that holds a tree position, and
// the siblings of the path's nodes.  A query is a point of the tree, so its
// leaf is the nearest node of all (box bound 0), and queries in tree order
// stay in one leaf for up to kLeafSize queries: the path is kept from one
// to the next and found again, by the positions alone, only when the query
// leaves its leaf.  With it, each sibling's bound from the leaf's box: for
// a query q in the leaf, fl(lo - q) >= fl(lo - hi') where hi' >= q is the
// leaf's side (rounding is monotonic), so the bound from the box is at most
// q's bound, and a sibling it puts past the limit is past it for q too.
class LeafPath {
public:
    void reach(const TreeNode *nodes, std::uint32_t position)
    {
        if (depth_ >= 0) {
            const TreeNode &leaf = nodes[node_[depth_]];
            if (position >= leaf.begin && position < leaf.end) return;
        }
        std::uint32_t node = 0;
        int depth = 0;
        node_[0] = 0;
        while (nodes[node].right != 0) {
            const std::uint32_t right = nodes[node].right;
            const bool left = position < nodes[right].begin;
            sibling_[depth] = left ? right : node + 1;
            node = left ? node + 1 : right;
            node_[++depth] = node;
        }
        depth_ = depth;
        const TreeNode &leaf = nodes[node];
        for (int level = 0; level < depth; ++level) {
            const TreeNode &s = nodes[sibling_[level]];
            const double gx = boxGap(leaf.lo[0], leaf.hi[0], s.lo[0], s.hi[0]);
            const double gy = boxGap(leaf.lo[1], leaf.hi[1], s.lo[1], s.hi[1]);
            const double gz = boxGap(leaf.lo[2], leaf.hi[2], s.lo[2], s.hi[2]);
            gap_[level] = (gx * gx + gy * gy) + gz * gz;
        }
    }

    int depth() const { return depth_; }
    std::uint32_t leaf() const { return node_[depth_]; }
    // The sibling of the path's node below `level`, and its bound from the
    // leaf's box.
    std::uint32_t sibling(int level) const { return sibling_[level]; }
    double gap(int level) const { return gap_[level]; }

private:
    int depth_ = -1;
    std::uint32_t node_[kStackSize];
    std::uint32_t sibling_[kStackSize];
    double gap_[kStackSize];
};

// Every point with d2 <= limit into kept (in no order), cut back to the
// first k of them, the limit lowered to the k-th's d2, whenever they reach
// the threshold; returns how many are kept (all of them when fewer than k
// are within the limit).  The search starts in the query's own leaf and
// climbs `path`: at each level the sibling of the path's node is searched,
// depth-first, nearer child first, unless its box bound exceeds the limit.
// Every node of the tree is either searched or skipped by its own bound or
// an ancestor's, so the points kept are those of any order of search: the
// near ones first only lower the limit sooner.
inline std::uint32_t collect(const CloudTree &tree, LeafScanFn scan, const TreePoint &q, const LeafPath &path,
                             std::uint32_t k, double limit, const KeptPoints &kept)
{
    const TreeNode *nodes = tree.nodes();
    const TreePoint *points = tree.points();
    const ScanPoints &axes = tree.scanPoints();
    const double qx = q.x, qy = q.y, qz = q.z;
    const double query[3] = {qx, qy, qz};
    double *d2 = kept.d2();
    std::uint32_t *position = kept.position();
    std::uint32_t count = 0;
    const auto take = [&](const TreeNode &leaf) {
        count += scan(axes, leaf.begin, leaf.end, query, limit, d2 + count, position + count);
        if (count >= kept.threshold() && count > k) {
            // Cut back to the first k; the k-th's d2 is the new limit.
            Candidate *c = kept.order();
            for (std::uint32_t m = 0; m < count; ++m) c[m] = Candidate{d2[m], points[position[m]].index, position[m]};
            std::nth_element(c, c + (k - 1), c + count,
                             [](const Candidate &x, const Candidate &y) { return comesBefore(x, y); });
            for (std::uint32_t m = 0; m < k; ++m) {
                d2[m] = c[m].d2;
                position[m] = c[m].position;
            }
            count = k;
            limit = c[k - 1].d2;
        }
    };
    Pending stack[kStackSize];
    const auto search = [&](std::uint32_t start, double bound) {
        int top = 0;
        stack[top++] = Pending{start, bound};
        while (top > 0) {
            const Pending p = stack[--top];
            if (p.bound > limit) continue;
            std::uint32_t node = p.node;
            bool reached = true;
            // Down to a leaf, the farther child deferred.
            while (nodes[node].right != 0) {
                const std::uint32_t left = node + 1, right = nodes[node].right;
                const double bl = boxBound(qx, qy, qz, nodes[left]), br = boxBound(qx, qy, qz, nodes[right]);
                const bool leftFirst = bl <= br;
                const std::uint32_t nearNode = leftFirst ? left : right, farNode = leftFirst ? right : left;
                const double nearBound = leftFirst ? bl : br, farBound = leftFirst ? br : bl;
                if (farBound <= limit) stack[top++] = Pending{farNode, farBound};
                if (nearBound > limit) {
                    reached = false;
                    break;
                }
                node = nearNode;
            }
            if (reached) take(nodes[node]);
        }
    };
    // The query's leaf holds the query: its bound is 0, never above a limit.
    take(nodes[path.leaf()]);
    for (int level = path.depth() - 1; level >= 0; --level) {
        if (path.gap(level) > limit) continue;
        const std::uint32_t sibling = path.sibling(level);
        const double bound = boxBound(qx, qy, qz, nodes[sibling]);
        if (bound <= limit) search(sibling, bound);
    }
    return count;
}

// The first k candidates (at most) with d2 <= r2, in order, into
// kept.order(); returns how many.  q: the point at tree position `at`.
// The limit that surely holds k points: r2, or, when `previous` (the last
// search's k points, in kept.order()) is set, the largest d2 from q to
// those k points, if less; it is often the tighter one for a query next to
// the last.  guess: a limit that is likely to hold k points; the search
// takes the lower of the two, and is done again with the sure one when the
// guess holds fewer than k.  Either way the set is the rule's: a limit
// within which k points lie holds the whole set.
inline std::uint32_t nearestNeighbours(const CloudTree &tree, const SearchKernels &kernels, const TreePoint &q,
                                       std::uint32_t at, std::uint32_t k, double guess, double r2, bool previous,
                                       const KeptPoints &kept, LeafPath &path)
{
    path.reach(tree.nodes(), at);
    double sure = r2;
    if (previous) {
        const Candidate *set = kept.order();
        double most = 0.0;
        for (std::uint32_t m = 0; m < k; ++m) {
            const double d2 = squaredDistance(q.x, q.y, q.z, tree.points()[set[m].position]);
            most = d2 > most ? d2 : most;
        }
        sure = most < r2 ? most : r2;
    }
    if (guess > sure) guess = sure;
    std::uint32_t count = collect(tree, kernels.scan, q, path, k, guess, kept);
    if (count < k && guess < sure) count = collect(tree, kernels.scan, q, path, k, sure, kept);
    orderKept(tree.points(), kernels.rank, kept, count, k);
    return count < k ? count : k;
}

// Every candidate with d2 <= r2, in order, into `found` (which grows as
// needed), `d2` and `position` the leaf scan's scratch (grown alike); false
// when they cannot grow.
inline bool neighboursWithin(const CloudTree &tree, LeafScanFn scan, const TreePoint &q, double r2,
                             Buffer<Candidate> &found, Buffer<double> &d2, Buffer<std::uint32_t> &position,
                             std::uint32_t &count)
{
    const TreeNode *nodes = tree.nodes();
    const TreePoint *points = tree.points();
    const double qx = q.x, qy = q.y, qz = q.z;
    const double query[3] = {qx, qy, qz};
    count = 0;
    std::uint32_t stack[kStackSize];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const std::uint32_t node = stack[--top];
        const TreeNode &n = nodes[node];
        if (boxBound(qx, qy, qz, n) > r2) continue;
        if (n.right != 0) {
            stack[top++] = n.right;
            stack[top++] = node + 1;
            continue;
        }
        const std::size_t room = std::size_t(count) + (n.end - n.begin) + kScanPad;
        if (!d2.reserve(room, count) || !position.reserve(room, count)) return false;
        count += scan(tree.scanPoints(), n.begin, n.end, query, r2, d2.data() + count, position.data() + count);
    }
    if (!found.reserve(count)) return false;
    for (std::uint32_t m = 0; m < count; ++m) found[m] = Candidate{d2[m], points[position[m]].index, position[m]};
    std::sort(found.data(), found.data() + count, comesBefore);
    return true;
}

}  // namespace normals
}  // namespace planefit

#endif  // PLANEFIT_NORMALS_NEIGHBOUR_SEARCH_H
