// The neighbour sets of the header's selection rule, searched in the tree.
//
// A candidate is the pair (d2, index) with
//     d2 = (dx*dx + dy*dy) + dz*dz,  dx = q.x - p.x (and so on),
// every operation rounded on its own, and candidates are ordered by d2,
// then index.  The search keeps the best candidates so far and skips a
// node only when no point in its box can come before the last one kept:
// for a box [lo, hi] the gap on each axis, g = lo - q or q - hi (0 when q
// is inside), is rounded the same way as a point's difference, and rounding
// is monotonic, so |fl(q - p)| >= fl(g) for every point p of the box, and
// the bound b = (gx*gx + gy*gy) + gz*gz is at most the d2 of each.  A node is
// skipped only when b > the d2 of the last candidate kept (strictly: a point
// at that same distance with a smaller index would still come before it),
// or b > r2.  So the sets are exactly those of the rule, for any tree.
#ifndef PLANEFIT_NORMALS_NEIGHBOUR_SEARCH_H
#define PLANEFIT_NORMALS_NEIGHBOUR_SEARCH_H

#include <algorithm>
#include <cstdint>

#include "cloud_tree.h"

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

inline double boxBound(double qx, double qy, double qz, const TreeNode &n)
{
    const double gx = qx < n.lo[0] ? n.lo[0] - qx : qx > n.hi[0] ? qx - n.hi[0] : 0.0;
    const double gy = qy < n.lo[1] ? n.lo[1] - qy : qy > n.hi[1] ? qy - n.hi[1] : 0.0;
    const double gz = qz < n.lo[2] ? n.lo[2] - qz : qz > n.hi[2] ? qz - n.hi[2] : 0.0;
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

// The first k candidates (at most) with d2 <= r2, in order, into best;
// returns how many.  best holds k.
inline std::uint32_t nearestNeighbours(const CloudTree &tree, const TreePoint &q, std::uint32_t k, double r2,
                                       Candidate *best)
{
    const TreeNode *nodes = tree.nodes();
    const TreePoint *points = tree.points();
    const double qx = q.x, qy = q.y, qz = q.z;
    std::uint32_t count = 0;
    double limit = r2;  // no candidate beyond this can enter
    Pending stack[kStackSize];
    int top = 0;
    stack[top++] = Pending{0, 0.0};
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
        if (!reached) continue;
        const TreeNode &leaf = nodes[node];
        for (std::uint32_t i = leaf.begin; i < leaf.end; ++i) {
            const double d2 = squaredDistance(qx, qy, qz, points[i]);
            if (d2 > limit) continue;
            const Candidate c = {d2, points[i].index, i};
            if (count == k) {
                if (!comesBefore(c, best[k - 1])) continue;
            } else {
                ++count;
            }
            std::uint32_t at = count - 1;
            while (at > 0 && comesBefore(c, best[at - 1])) {
                best[at] = best[at - 1];
                --at;
            }
            best[at] = c;
            if (count == k) limit = best[k - 1].d2;
        }
    }
    return count;
}

// Every candidate with d2 <= r2, in order, appended to `found` (which grows
// as needed); false when it cannot grow.
inline bool neighboursWithin(const CloudTree &tree, const TreePoint &q, double r2, Buffer<Candidate> &found,
                             std::uint32_t &count)
{
    const TreeNode *nodes = tree.nodes();
    const TreePoint *points = tree.points();
    const double qx = q.x, qy = q.y, qz = q.z;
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
        if (!found.reserve(std::size_t(count) + (n.end - n.begin), count)) return false;
        for (std::uint32_t i = n.begin; i < n.end; ++i) {
            const double d2 = squaredDistance(qx, qy, qz, points[i]);
            if (d2 <= r2) found[count++] = Candidate{d2, points[i].index, i};
        }
    }
    std::sort(found.data(), found.data() + count, comesBefore);
    return true;
}

}  // namespace normals
}  // namespace planefit

#endif  // PLANEFIT_NORMALS_NEIGHBOUR_SEARCH_H
