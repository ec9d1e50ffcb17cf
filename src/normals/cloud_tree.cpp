// Building the k-d tree: the finite points copied in, median splits on the
// widest side of each node's cell, tight boxes from the leaves up.  Every
// step runs on one team of threads: the copies in and out by blocks, the
// top levels' splits by chunks of a cell (while the cells are fewer than
// the threads) or by whole cells, the subtrees below them one per thread
// at a time.  Every node's place in the preorder array follows from the point
// counts alone, and every split's result from the points and fixed chunk
// sizes alone, so the tree is the same for every thread count.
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

// Cells of at least this many points are split by the chunked selection
// below; smaller ones by std::nth_element.  The choice depends on the
// cell's size alone, so the order the splits leave is the same however
// many threads run them.
constexpr std::uint32_t kChunkedSplit = 1u << 14;
// The most chunks a chunked selection cuts a cell into, and its sample.
constexpr std::uint32_t kMaxChunks = 1024;
constexpr std::uint32_t kSample = 2048;
// Sample ranks on each side of the median's: the median's rank in the cell
// lies outside them with a chance of about 1e-5 (4 standard deviations),
// and the cell is then still split exactly, only more slowly.
constexpr std::uint32_t kSampleMargin = 90;

// A chunked selection's working memory, one per thread.
struct Scratch {
    std::uint32_t count[kMaxChunks];
    std::uint32_t leftPrefix[kMaxChunks + 1], rightPrefix[kMaxChunks + 1];
    double sample[kSample];
};

// The threads a split may run on: none (the calling thread alone) or a team.
struct Runner {
    Team *team;
};

void forEach(const Runner &runner, std::uint32_t count, void (*fn)(void *, std::uint32_t, std::uint32_t), void *context)
{
    if (runner.team) {
        runner.team->forEach(count, fn, context);
    } else {
        for (std::uint32_t i = 0; i < count; ++i) fn(context, i, 0);
    }
}

// One pass of the chunked selection: [begin, end) partitioned by a
// predicate on one axis (coordinate < at, or <= at), chunk by chunk with
// std::partition, then the points on the wrong side of the whole range's
// split swapped pairwise, the m-th misplaced point on the left with the
// m-th on the right (both counted in chunk order).  Every step is fixed by
// the points and the chunk size, whichever thread takes a chunk.
struct Partition {
    TreePoint *points;
    std::uint32_t begin, end, chunk, chunkCount;
    int axis;
    bool orEqual;
    double at;
    Scratch *scratch;
    std::uint32_t split;  // begin + the points that satisfy the predicate

    std::uint32_t chunkBegin(std::uint32_t c) const { return begin + c * chunk; }
    std::uint32_t chunkEnd(std::uint32_t c) const { return c + 1 == chunkCount ? end : begin + (c + 1) * chunk; }
};

void partitionChunk(void *context, std::uint32_t c, std::uint32_t)
{
    Partition &p = *static_cast<Partition *>(context);
    TreePoint *first = p.points + p.chunkBegin(c), *last = p.points + p.chunkEnd(c);
    const int axis = p.axis;
    const double at = p.at;
    TreePoint *middle =
        p.orEqual ? std::partition(first, last, [axis, at](const TreePoint &q) { return coordinate(q, axis) <= at; })
                  : std::partition(first, last, [axis, at](const TreePoint &q) { return coordinate(q, axis) < at; });
    p.scratch->count[c] = static_cast<std::uint32_t>(middle - first);
}

// Chunk c's misplaced points: on the left of the split, those that fail
// the predicate; on the right, those that satisfy it.
void misplaced(const Partition &p, std::uint32_t c, std::uint32_t &leftFrom, std::uint32_t &leftCount,
               std::uint32_t &rightFrom, std::uint32_t &rightCount)
{
    const std::uint32_t b = p.chunkBegin(c), e = p.chunkEnd(c), yes = b + p.scratch->count[c];
    leftFrom = yes;
    const std::uint32_t leftTo = e < p.split ? e : p.split;
    leftCount = yes < leftTo ? leftTo - yes : 0;
    rightFrom = b > p.split ? b : p.split;
    rightCount = yes > rightFrom ? yes - rightFrom : 0;
}

void swapChunk(void *context, std::uint32_t c, std::uint32_t)
{
    Partition &p = *static_cast<Partition *>(context);
    std::uint32_t leftFrom, leftCount, rightFrom, rightCount;
    misplaced(p, c, leftFrom, leftCount, rightFrom, rightCount);
    if (leftCount == 0) return;
    // The partners: misplaced points on the right of ranks
    // leftPrefix[c], ..., found chunk by chunk from the right prefix.
    std::uint32_t rank = p.scratch->leftPrefix[c];
    const std::uint32_t *prefix = p.scratch->rightPrefix;
    std::uint32_t d =
        static_cast<std::uint32_t>(std::upper_bound(prefix, prefix + p.chunkCount + 1, rank) - prefix) - 1;
    for (std::uint32_t m = 0; m < leftCount;) {
        std::uint32_t from, count, partnerFrom, partnerCount;
        misplaced(p, d, from, count, partnerFrom, partnerCount);
        const std::uint32_t offset = rank - prefix[d];
        std::uint32_t take = partnerCount - offset;
        if (take > leftCount - m) take = leftCount - m;
        for (std::uint32_t j = 0; j < take; ++j)
            std::swap(p.points[leftFrom + m + j], p.points[partnerFrom + offset + j]);
        m += take;
        rank += take;
        ++d;
    }
}

// Returns the split: [begin, split) satisfies the predicate, the rest not.
std::uint32_t partitionRange(TreePoint *points, std::uint32_t begin, std::uint32_t end, int axis, bool orEqual,
                             double at, Scratch &scratch, const Runner &runner)
{
    Partition p;
    p.points = points;
    p.begin = begin;
    p.end = end;
    const std::uint32_t n = end - begin;
    p.chunk = n / kMaxChunks + 1 > 2048 ? n / kMaxChunks + 1 : 2048;
    p.chunkCount = (n + p.chunk - 1) / p.chunk;
    p.axis = axis;
    p.orEqual = orEqual;
    p.at = at;
    p.scratch = &scratch;
    forEach(runner, p.chunkCount, partitionChunk, &p);
    std::uint32_t yes = 0;
    for (std::uint32_t c = 0; c < p.chunkCount; ++c) yes += scratch.count[c];
    p.split = begin + yes;
    scratch.leftPrefix[0] = scratch.rightPrefix[0] = 0;
    for (std::uint32_t c = 0; c < p.chunkCount; ++c) {
        std::uint32_t leftFrom, leftCount, rightFrom, rightCount;
        misplaced(p, c, leftFrom, leftCount, rightFrom, rightCount);
        scratch.leftPrefix[c + 1] = scratch.leftPrefix[c] + leftCount;
        scratch.rightPrefix[c + 1] = scratch.rightPrefix[c] + rightCount;
    }
    if (scratch.leftPrefix[p.chunkCount] != 0) forEach(runner, p.chunkCount, swapChunk, &p);
    return p.split;
}

class Builder {
public:
    Builder(TreePoint *points, TreeNode *nodes) : points_(points), nodes_(nodes) {}

    // Sets up node s; for a cell of more than a leaf's points, splits it at
    // its median and writes its two children to `children` (returns 2), else
    // orders and boxes the leaf (returns 0).  The split runs on the
    // runner's threads.
    std::uint32_t splitNode(const Subtree &s, Subtree *children, Scratch &scratch, const Runner &runner)
    {
        TreeNode &n = nodes_[s.node];
        n.begin = s.begin;
        n.end = s.end;
        n.right = 0;
        n.unused = 0;
        if (s.end - s.begin <= kLeafSize) {
            orderLeaf(s.begin, s.end, s.cell, scratch);
            leafBox(points_, n);
            return 0;
        }
        const std::uint32_t mid = s.begin + (s.end - s.begin) / 2;
        Cell left, right;
        splitAtMedian(s.begin, mid, s.end, s.cell, left, right, scratch, runner);
        const std::uint32_t leftNode = s.node + 1, rightNode = s.node + 1 + treeNodeCount(mid - s.begin);
        n.right = rightNode;
        children[0] = Subtree{leftNode, s.begin, mid, left};
        children[1] = Subtree{rightNode, mid, s.end, right};
        return 2;
    }

    // The whole subtree below s, on the calling thread.
    void build(const Subtree &s, Scratch &scratch)
    {
        Subtree children[2];
        if (splitNode(s, children, scratch, Runner{nullptr}) == 0) return;
        build(children[0], scratch);
        build(children[1], scratch);
        unionBox(nodes_[s.node], nodes_[children[0].node], nodes_[children[1].node]);
    }

    // The median of [begin, end) on the widest side of the cell at mid, the
    // two halves' cells into left and right.
    void splitAtMedian(std::uint32_t begin, std::uint32_t mid, std::uint32_t end, const Cell &cell, Cell &left,
                       Cell &right, Scratch &scratch, const Runner &runner)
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
        if (end - begin >= kChunkedSplit) {
            select(begin, mid, end, axis, scratch, runner);
        } else {
            nthElement(begin, mid, end, axis);
        }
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
    void orderLeaf(std::uint32_t begin, std::uint32_t end, const Cell &cell, Scratch &scratch)
    {
        if (end - begin <= 2) return;
        const std::uint32_t mid = begin + (end - begin) / 2;
        Cell left, right;
        splitAtMedian(begin, mid, end, cell, left, right, scratch, Runner{nullptr});
        orderLeaf(begin, mid, left, scratch);
        orderLeaf(mid, end, right, scratch);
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

private:
    void nthElement(std::uint32_t begin, std::uint32_t mid, std::uint32_t end, int axis)
    {
        std::nth_element(points_ + begin, points_ + mid, points_ + end, [axis](const TreePoint &a, const TreePoint &b) {
            return coordinate(a, axis) < coordinate(b, axis);
        });
    }

    // The median of a large cell in passes the threads can share: two
    // coordinates from an even sample bracket the median, two partitions
    // put the points below, between and above them in three runs, and
    // std::nth_element finishes in the run that holds the median's rank
    // (the middle one, about a tenth of the cell, unless the sample misled).
    void select(std::uint32_t begin, std::uint32_t mid, std::uint32_t end, int axis, Scratch &scratch,
                const Runner &runner)
    {
        const std::uint64_t n = end - begin;
        for (std::uint32_t j = 0; j < kSample; ++j)
            scratch.sample[j] = coordinate(points_[begin + (2 * j + 1) * n / (2 * kSample)], axis);
        std::sort(scratch.sample, scratch.sample + kSample);
        const std::uint32_t rank = static_cast<std::uint32_t>((mid - begin) * std::uint64_t(kSample) / n);
        const double lo = scratch.sample[rank - kSampleMargin], hi = scratch.sample[rank + kSampleMargin];
        const std::uint32_t below = partitionRange(points_, begin, end, axis, false, lo, scratch, runner);
        const std::uint32_t upTo = partitionRange(points_, below, end, axis, true, hi, scratch, runner);
        if (mid < below) {
            nthElement(begin, mid, below, axis);
        } else if (mid < upTo) {
            nthElement(below, mid, upTo, axis);
        } else {
            nthElement(upTo, mid, end, axis);
        }
    }

    TreePoint *points_;
    TreeNode *nodes_;
};

static_assert(kChunkedSplit / 2 > kSampleMargin + 1 && kSample / 2 > kSampleMargin, "the margins fit the sample");

// A level of the top of the tree whose cells outnumber the threads: each
// member takes whole cells and splits them (or builds their whole
// subtrees) on its own, with its own scratch.
struct LevelJob {
    Builder *builder;
    Scratch *scratch;  // one a member
    const Subtree *cells;
    Subtree *children;  // two a cell
    std::uint32_t *childCount;
};

void splitCell(void *context, std::uint32_t i, std::uint32_t member)
{
    LevelJob &job = *static_cast<LevelJob *>(context);
    job.childCount[i] =
        job.builder->splitNode(job.cells[i], job.children + 2 * i, job.scratch[member], Runner{nullptr});
}

void buildCell(void *context, std::uint32_t i, std::uint32_t member)
{
    LevelJob &job = *static_cast<LevelJob *>(context);
    job.builder->build(job.cells[i], job.scratch[member]);
}

// The finite points of a block of the caller's array: counted, then
// copied to their places in tree order.
constexpr std::uint32_t kCopyChunk = 1u << 15;

struct CopyBlock {
    std::uint32_t finite;
    std::uint32_t first;  // tree position of the block's first finite point
    double lo[3], hi[3];
};

struct Copy {
    const unsigned char *base;
    std::uint32_t vstride, pointCount;
    std::uint32_t *position;
    TreePoint *points;
    CopyBlock *blocks;
    std::uint32_t size;
    double *axes[3];
};

void countBlock(void *context, std::uint32_t b, std::uint32_t)
{
    Copy &c = *static_cast<Copy *>(context);
    const std::uint32_t begin = b * kCopyChunk, end = std::min(c.pointCount, begin + kCopyChunk);
    CopyBlock &block = c.blocks[b];
    std::uint32_t finite = 0;
    for (std::uint32_t i = begin; i < end; ++i) {
        double v[3];
        std::memcpy(v, c.base + std::size_t(i) * c.vstride, sizeof v);
        const bool ok = std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
        c.position[i] = ok ? 0 : kNotInTree;
        if (!ok) continue;
        // The first of equal values is kept (so -0.0 or 0.0, whichever
        // comes first), as one pass over all points would keep it.
        for (int a = 0; a < 3; ++a) {
            block.lo[a] = finite == 0 || v[a] < block.lo[a] ? v[a] : block.lo[a];
            block.hi[a] = finite == 0 || v[a] > block.hi[a] ? v[a] : block.hi[a];
        }
        ++finite;
    }
    block.finite = finite;
}

void copyBlock(void *context, std::uint32_t b, std::uint32_t)
{
    Copy &c = *static_cast<Copy *>(context);
    const std::uint32_t begin = b * kCopyChunk, end = std::min(c.pointCount, begin + kCopyChunk);
    std::uint32_t t = c.blocks[b].first;
    for (std::uint32_t i = begin; i < end; ++i) {
        if (c.position[i] == kNotInTree) continue;
        TreePoint &p = c.points[t++];
        std::memcpy(&p.x, c.base + std::size_t(i) * c.vstride, 3 * sizeof(double));
        p.index = i;
        p.unused = 0;
    }
}

// The splits moved the points: each finite point's final place, and the
// coordinates by axis.
void copyOut(void *context, std::uint32_t b, std::uint32_t)
{
    Copy &c = *static_cast<Copy *>(context);
    const std::uint32_t begin = b * kCopyChunk, end = std::min(c.size, begin + kCopyChunk);
    double *x = c.axes[0], *y = c.axes[1], *z = c.axes[2];
    for (std::uint32_t t = begin; t < end; ++t) {
        const TreePoint &p = c.points[t];
        c.position[p.index] = t;
        x[t] = p.x;
        y[t] = p.y;
        z[t] = p.z;
    }
}

std::uint32_t blocksOf(std::uint32_t n) { return n / kCopyChunk + (n % kCopyChunk != 0); }

}  // namespace

bool CloudTree::build(std::uint32_t pointCount, const double *points, std::uint32_t vstride, std::uint32_t threads)
{
    Team team(memory_, threads);
    const Runner runner{team.size() > 1 ? &team : nullptr};
    if (!position_.reserve(pointCount)) return false;
    Buffer<CopyBlock> blocks(memory_);
    const std::uint32_t blockCount = blocksOf(pointCount);
    if (!blocks.reserve(blockCount)) return false;
    Copy copy;
    copy.base = reinterpret_cast<const unsigned char *>(points);
    copy.vstride = vstride;
    copy.pointCount = pointCount;
    copy.position = position_.data();
    copy.blocks = blocks.data();
    forEach(runner, blockCount, countBlock, &copy);
    Cell root = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    std::uint32_t finite = 0;
    for (std::uint32_t b = 0; b < blockCount; ++b) {
        const CopyBlock &block = blocks[b];
        blocks[b].first = finite;
        if (block.finite == 0) continue;
        for (int a = 0; a < 3; ++a) {
            root.lo[a] = finite == 0 || block.lo[a] < root.lo[a] ? block.lo[a] : root.lo[a];
            root.hi[a] = finite == 0 || block.hi[a] > root.hi[a] ? block.hi[a] : root.hi[a];
        }
        finite += block.finite;
    }
    size_ = finite;
    if (finite == 0) return true;
    const std::uint32_t nodeCount = treeNodeCount(finite);
    if (!points_.reserve(finite) || !nodes_.reserve(nodeCount)) return false;
    copy.points = points_.data();
    forEach(runner, blockCount, copyBlock, &copy);

    // The top levels: while a level has fewer cells than there are
    // members, each cell's split runs on all of them; then each member
    // splits whole cells, until there are enough subtrees for the members
    // to share out evenly.
    Builder builder(points_.data(), nodes_.data());
    const std::uint32_t members = team.size();
    int depth = 0;
    while (members > 1 && (1u << depth) < 4 * members && depth < 10) ++depth;
    Buffer<Subtree> lists(memory_);
    Buffer<std::uint32_t> childCounts(memory_);
    Buffer<Scratch> scratch(memory_);
    if (!lists.reserve(std::size_t(3) << depth) || !childCounts.reserve(std::size_t(1) << depth) ||
        !scratch.reserve(members))
        return false;
    Subtree *cells = lists.data();
    LevelJob job;
    job.builder = &builder;
    job.scratch = scratch.data();
    job.cells = cells;
    job.children = cells + (std::size_t(1) << depth);
    job.childCount = childCounts.data();
    std::uint32_t cellCount = 1;
    cells[0] = Subtree{0, 0, finite, root};
    for (int level = 0; level < depth && cellCount > 0; ++level) {
        if (cellCount < members) {
            for (std::uint32_t i = 0; i < cellCount; ++i)
                childCounts[i] = builder.splitNode(cells[i], job.children + 2 * i, scratch[0], runner);
        } else {
            forEach(runner, cellCount, splitCell, &job);
        }
        // The next level's cells, in order (leaves have none).
        std::uint32_t next = 0;
        for (std::uint32_t i = 0; i < cellCount; ++i)
            for (std::uint32_t c = 0; c < childCounts[i]; ++c) cells[next++] = job.children[2 * i + c];
        cellCount = next;
    }
    forEach(runner, cellCount, buildCell, &job);
    builder.finishBoxes(0, depth);

    const std::size_t span = std::size_t(finite) + kScanPad;
    if (!axes_.reserve(3 * span)) return false;
    double *x = axes_.data(), *y = x + span, *z = y + span;
    copy.size = finite;
    copy.axes[0] = x;
    copy.axes[1] = y;
    copy.axes[2] = z;
    forEach(runner, blocksOf(finite), copyOut, &copy);
    for (std::size_t t = finite; t < span; ++t) x[t] = y[t] = z[t] = 0.0;
    scan_ = ScanPoints{x, y, z};
    return true;
}

}  // namespace normals
}  // namespace planefit
