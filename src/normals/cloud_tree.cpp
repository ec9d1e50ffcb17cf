// Building the k-d tree: the finite points copied in, median splits on the
// widest side of each node's cell, tight boxes from the leaves up.  The top
// levels are split on the calling thread; the subtrees below them are built
// in parallel.  Every node's place in the preorder array follows from the
// point counts alone, so the tree is the same for every thread count.
#include "normals/cloud_tree.h"
#include "platform/pinned_arithmetic.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "normals/normals_threads.h"

namespace planefit {
namespace normals {

namespace {

// The node counts of subtrees over n and n + 1 points: a node over n splits
// into floor(n/2) and ceil(n/2), so both follow from those of n/2 and n/2+1.
struct CountPair {
    std::uint32_t of, ofNext;
};

CountPair nodeCounts(std::uint32_t n)
{
    if (n < kLeafSize) return CountPair{1, 1};
    if (n == kLeafSize) return CountPair{1, 3};
    const CountPair half = nodeCounts(n / 2);
    if (n % 2 == 0) return CountPair{1 + 2 * half.of, 1 + half.of + half.ofNext};
    return CountPair{1 + half.of + half.ofNext, 1 + 2 * half.ofNext};
}

}  // namespace

std::uint32_t treeNodeCount(std::uint32_t n) { return nodeCounts(n).of; }

namespace {

struct Cell {
    double lo[3], hi[3];
};

inline double coordinate(const TreePoint &p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

void leafBox(const TreePoint *points, TreeNode &node)
{
    const TreePoint &first = points[node.begin];
    double lo[3] = {first.x, first.y, first.z}, hi[3] = {first.x, first.y, first.z};
    for (std::uint32_t i = node.begin + 1; i < node.end; ++i) {
        const double v[3] = {points[i].x, points[i].y, points[i].z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = v[a] < lo[a] ? v[a] : lo[a];
            hi[a] = v[a] > hi[a] ? v[a] : hi[a];
        }
    }
    for (int a = 0; a < 3; ++a) {
        node.lo[a] = lo[a];
        node.hi[a] = hi[a];
    }
}

void unionBox(TreeNode &node, const TreeNode &left, const TreeNode &right)
{
    for (int a = 0; a < 3; ++a) {
        node.lo[a] = left.lo[a] < right.lo[a] ? left.lo[a] : right.lo[a];
        node.hi[a] = left.hi[a] > right.hi[a] ? left.hi[a] : right.hi[a];
    }
}

struct Subtree {
    std::uint32_t node, begin, end;
    Cell cell;
};

class Builder {
public:
    Builder(TreePoint *points, TreeNode *nodes) : points_(points), nodes_(nodes) {}

    // Splits the top `depth` levels and lists the subtrees below them in
    // `deferred` (or builds everything with depth < 0).
    void split(std::uint32_t node, std::uint32_t begin, std::uint32_t end, const Cell &cell, int depth,
               Subtree *deferred, std::uint32_t &deferredCount)
    {
        TreeNode &n = nodes_[node];
        n.begin = begin;
        n.end = end;
        n.right = 0;
        n.unused = 0;
        if (end - begin <= kLeafSize) {
            orderLeaf(begin, end, cell);
            leafBox(points_, n);
            return;
        }
        if (depth == 0) {
            deferred[deferredCount++] = Subtree{node, begin, end, cell};
            return;
        }
        const std::uint32_t mid = begin + (end - begin) / 2;
        Cell left, right;
        splitAtMedian(begin, mid, end, cell, left, right);
        const std::uint32_t leftNode = node + 1, rightNode = node + 1 + treeNodeCount(mid - begin);
        n.right = rightNode;
        split(leftNode, begin, mid, left, depth - 1, deferred, deferredCount);
        split(rightNode, mid, end, right, depth - 1, deferred, deferredCount);
        if (depth < 0) unionBox(nodes_[node], nodes_[leftNode], nodes_[rightNode]);
    }

    // The median of [begin, end) on the widest side of the cell at mid, the
    // two halves' cells into left and right.
    void splitAtMedian(std::uint32_t begin, std::uint32_t mid, std::uint32_t end, const Cell &cell, Cell &left,
                       Cell &right)
    {
        int axis = 0;
        double widest = cell.hi[0] - cell.lo[0];
        for (int a = 1; a < 3; ++a) {
            const double side = cell.hi[a] - cell.lo[a];
            if (side > widest) {
                widest = side;
                axis = a;
            }
        }
        std::nth_element(points_ + begin, points_ + mid, points_ + end, [axis](const TreePoint &a, const TreePoint &b) {
            return coordinate(a, axis) < coordinate(b, axis);
        });
        const double at = coordinate(points_[mid], axis);
        left = cell;
        right = cell;
        left.hi[axis] = at;
        right.lo[axis] = at;
    }

    // A leaf's points in the order the splits would go on giving them, so
    // that queries taken one after another in tree order are close, and
    // each query's set bounds the next one's closely.  (The order within a
    // leaf changes no set: the sets are ordered by (d2, index).)
    void orderLeaf(std::uint32_t begin, std::uint32_t end, const Cell &cell)
    {
        if (end - begin <= 2) return;
        const std::uint32_t mid = begin + (end - begin) / 2;
        Cell left, right;
        splitAtMedian(begin, mid, end, cell, left, right);
        orderLeaf(begin, mid, left);
        orderLeaf(mid, end, right);
    }

    // The boxes of the top levels, once their subtrees are built.
    void finishBoxes(std::uint32_t node, int depth)
    {
        TreeNode &n = nodes_[node];
        if (n.right == 0 || depth == 0) return;
        finishBoxes(node + 1, depth - 1);
        finishBoxes(n.right, depth - 1);
        unionBox(n, nodes_[node + 1], nodes_[n.right]);
    }

    void buildDeferred(const Subtree &s)
    {
        std::uint32_t none = 0;
        split(s.node, s.begin, s.end, s.cell, -1, nullptr, none);
    }

private:
    TreePoint *points_;
    TreeNode *nodes_;
};

struct ParallelBuild {
    Builder *builder;
    const Subtree *subtrees;
    std::uint32_t count;
    std::atomic<std::uint32_t> next{0};
};

void buildSubtrees(void *context)
{
    ParallelBuild &job = *static_cast<ParallelBuild *>(context);
    for (;;) {
        const std::uint32_t s = job.next.fetch_add(1, std::memory_order_relaxed);
        if (s >= job.count) return;
        job.builder->buildDeferred(job.subtrees[s]);
    }
}

}  // namespace

bool CloudTree::build(std::uint32_t pointCount, const double *points, std::uint32_t vstride, std::uint32_t threads)
{
    if (!position_.reserve(pointCount)) return false;
    const unsigned char *base = reinterpret_cast<const unsigned char *>(points);
    std::uint32_t finite = 0;
    for (std::uint32_t i = 0; i < pointCount; ++i) {
        double v[3];
        std::memcpy(v, base + std::size_t(i) * vstride, sizeof v);
        const bool ok = std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
        position_[i] = ok ? finite++ : kNotInTree;
    }
    size_ = finite;
    if (finite == 0) return true;
    const std::uint32_t nodeCount = treeNodeCount(finite);
    if (!points_.reserve(finite) || !nodes_.reserve(nodeCount)) return false;

    Cell root;
    bool first = true;
    for (std::uint32_t i = 0; i < pointCount; ++i) {
        if (position_[i] == kNotInTree) continue;
        TreePoint &p = points_[position_[i]];
        std::memcpy(&p.x, base + std::size_t(i) * vstride, 3 * sizeof(double));
        p.index = i;
        p.unused = 0;
        const double v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            root.lo[a] = first || v[a] < root.lo[a] ? v[a] : root.lo[a];
            root.hi[a] = first || v[a] > root.hi[a] ? v[a] : root.hi[a];
        }
        first = false;
    }

    Builder builder(points_.data(), nodes_.data());
    // Enough subtrees for the threads to share out evenly.
    int depth = 0;
    while (threads > 1 && (1u << depth) < 4 * threads && depth < 10) ++depth;
    Subtree deferred[1u << 10];
    std::uint32_t deferredCount = 0;
    builder.split(0, 0, finite, root, depth, deferred, deferredCount);
    ParallelBuild job;
    job.builder = &builder;
    job.subtrees = deferred;
    job.count = deferredCount;
    std::uint32_t workers = threads < deferredCount ? threads : deferredCount;
    if (workers < 1) workers = 1;
    runOnThreads(memory_, workers, buildSubtrees, &job);
    builder.finishBoxes(0, depth);
    // The splits moved the points: each finite point's final place, and the
    // coordinates by axis, the padding zero.
    const std::size_t span = std::size_t(finite) + kScanPad;
    if (!axes_.reserve(3 * span)) return false;
    double *x = axes_.data(), *y = x + span, *z = y + span;
    for (std::uint32_t t = 0; t < finite; ++t) {
        const TreePoint &p = points_[t];
        position_[p.index] = t;
        x[t] = p.x;
        y[t] = p.y;
        z[t] = p.z;
    }
    for (std::size_t t = finite; t < span; ++t) x[t] = y[t] = z[t] = 0.0;
    scan_ = ScanPoints{x, y, z};
    return true;
}

}  // namespace normals
}  // namespace planefit
