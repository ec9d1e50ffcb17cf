// The k-d tree of a cloud's finite points.
//
// The points are copied, with their indices, into one array in tree order,
// 32 bytes a point, so that a leaf's points are consecutive in memory and a
// neighbour list can be fitted straight from the copy (x, y, z at a stride of
// 32 bytes).  Nodes are in preorder: a node's left child follows it, its
// right child is at `right`.  Each node holds the tight bounding box of its
// points.  The search reads a second copy of the coordinates, one array per
// axis, so that a leaf's distances fill vector registers.  The shape of the tree (median splits on the widest side of a
// node's cell) only decides how fast the search is: the neighbour sets are
// fixed by the selection rule, whatever the tree.
#ifndef PLANEFIT_NORMALS_CLOUD_TREE_H
#define PLANEFIT_NORMALS_CLOUD_TREE_H

#include <cstdint>

#include "normals/leaf_scan.h"
#include "normals/normals_memory.h"

namespace planefit {
namespace normals {

struct TreePoint {
    double x, y, z;
    std::uint32_t index;  // in the caller's array
    std::uint32_t unused;
};
static_assert(sizeof(TreePoint) == 32, "a tree point is 32 bytes");

struct TreeNode {
    double lo[3], hi[3];       // the tight bounding box of the node's points
    std::uint32_t begin, end;  // its points, in tree order
    std::uint32_t right;       // 0 for a leaf (the root is no one's child)
    std::uint32_t unused;
};
static_assert(sizeof(TreeNode) == 64, "a tree node is 64 bytes");

// The most points a leaf holds.
constexpr std::uint32_t kLeafSize = 32;

constexpr std::uint32_t kNotInTree = 0xFFFFFFFFu;

class CloudTree {
public:
    explicit CloudTree(const Memory &memory)
        : memory_(memory), points_(memory), nodes_(memory), position_(memory), axes_(memory)
    {
    }

    // False when memory runs out.  threads: how many may share the work (the
    // tree is the same for every number).
    bool build(std::uint32_t pointCount, const double *points, std::uint32_t vstride, std::uint32_t threads);

    std::uint32_t size() const { return size_; }
    const TreePoint *points() const { return points_.data(); }
    const TreeNode *nodes() const { return nodes_.data(); }
    // The coordinates by axis, in tree order (leaf_scan.h).
    const ScanPoints &scanPoints() const { return scan_; }
    // Tree position of the caller's point i, or kNotInTree for a point with
    // a NaN or an infinite coordinate.
    std::uint32_t position(std::uint32_t i) const { return position_[i]; }

private:
    const Memory &memory_;
    std::uint32_t size_ = 0;
    Buffer<TreePoint> points_;
    Buffer<TreeNode> nodes_;
    Buffer<std::uint32_t> position_;
    Buffer<double> axes_;  // x, then y, then z: size_ + kScanPad each
    ScanPoints scan_ = {nullptr, nullptr, nullptr};
};

// Nodes of a subtree over n points.
std::uint32_t treeNodeCount(std::uint32_t n);

}  // namespace normals
}  // namespace planefit

#endif  // PLANEFIT_NORMALS_CLOUD_TREE_H
