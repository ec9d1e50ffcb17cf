// The work of a call: build the tree, put the queries in tree order, and let
// each thread take chunks of consecutive queries.  Queries next to each
// other in the tree have most of their neighbours in the same leaves, so a
// chunk's searches keep reading the same cache lines whatever order the
// caller's points are in.  A thread gathers the neighbour lists of a block
// of queries, fits them with one getBestFitPlanes call on the tree's copy of
// the points (the same coordinates, so the same bits), then writes each
// query's plane, count, curvature and neighbours to the query's own slots.
// Every output depends only on its query's set, so the bits are the same
// however the chunks fall to the threads.
#include "normals/normals_run.h"
#include "platform/pinned_arithmetic.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "normals/cloud_tree.h"
#include "normals/neighbour_search.h"
#include "normals/normals_threads.h"
#include "planefit_batch.h"
#include "planefit_normals.h"

namespace planefit {
namespace normals {

namespace {

// Queries a thread takes at a time, and the most a block fits at once.
constexpr std::uint32_t kChunk = 512;
constexpr std::uint32_t kBlock = 64;
// A block is fitted once its lists hold this many indices (a set larger
// than this is a block of its own).
constexpr std::size_t kBlockIndices = std::size_t(1) << 15;

constexpr std::uint32_t kNoNeighbour = 0xFFFFFFFFu;

double quietNaN()
{
    const std::uint64_t bits = 0x7ff8000000000000u;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

struct Shared {
    const NormalsCall *call;
    const CloudTree *tree;
    SearchKernels kernels;
    const Memory *memory;
    double r2;
    std::uint32_t kept;          // the most candidates a k search keeps: min(k, tree size); 0 without k
    const std::uint64_t *order;  // query lists: tree position << 32 | query slot, sorted
    std::uint32_t workCount;
    std::uint32_t chunkCount;
    std::atomic<std::uint32_t> nextChunk{0};
    std::atomic<bool> failed{false};
};

void writePlane(const NormalsCall &call, std::uint32_t slot, const double plane[4])
{
    std::memcpy(call.planes + std::size_t(slot) * call.pstride, plane, 4 * sizeof(double));
}

// The outputs of a query whose point is not finite.
void writeNoNeighbours(const NormalsCall &call, std::uint32_t slot)
{
    const double nan = quietNaN();
    const double plane[4] = {nan, nan, nan, nan};
    writePlane(call, slot, plane);
    if (call.curvatures) call.curvatures[slot] = nan;
    if (call.counts) call.counts[slot] = 0;
    if (call.neighbours) {
        std::uint32_t *list = call.neighbours + std::size_t(slot) * call.k;
        for (std::uint32_t m = 0; m < call.k; ++m) list[m] = kNoNeighbour;
    }
}

// A / B of the header, the set in its order.
double surfaceVariation(const TreePoint *points, const std::uint32_t *set, std::uint32_t count, const double n[3])
{
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (std::uint32_t m = 0; m < count; ++m) {
        const TreePoint &p = points[set[m]];
        sx = sx + p.x;
        sy = sy + p.y;
        sz = sz + p.z;
    }
    const double r = 1.0 / static_cast<double>(count);
    const double cx = r * sx, cy = r * sy, cz = r * sz;
    double a = 0.0, b = 0.0;
    for (std::uint32_t m = 0; m < count; ++m) {
        const TreePoint &p = points[set[m]];
        const double ux = p.x - cx, uy = p.y - cy, uz = p.z - cz;
        const double e = (n[0] * ux + n[1] * uy) + n[2] * uz;
        a = a + e * e;
        b = b + ((ux * ux + uy * uy) + uz * uz);
    }
    return a / b;
}

struct BlockItem {
    std::uint32_t slot, position, first, count;
};

class Worker {
public:
    explicit Worker(Shared &shared)
        : s_(shared), call_(*shared.call), tree_(*shared.tree), kept_(*shared.memory), found_(*shared.memory),
          scanD2_(*shared.memory), scanPosition_(*shared.memory), indices_(*shared.memory)
    {
    }

    void run()
    {
        if ((s_.kept > 0 && !kept_.reserveFor(s_.kept)) || !indices_.reserve(kBlockIndices + s_.kept)) {
            s_.failed.store(true);
            return;
        }
        for (;;) {
            if (s_.failed.load(std::memory_order_relaxed)) return;
            const std::uint32_t chunk = s_.nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= s_.chunkCount) return;
            const std::uint32_t begin = chunk * kChunk;
            const std::uint32_t end = std::min(s_.workCount, begin + kChunk);
            for (std::uint32_t w = begin; w < end; ++w) {
                std::uint32_t position, slot;
                if (s_.order) {
                    position = static_cast<std::uint32_t>(s_.order[w] >> 32);
                    slot = static_cast<std::uint32_t>(s_.order[w]);
                } else {
                    position = w;
                    slot = tree_.points()[w].index;
                }
                if (!add(slot, position)) {
                    s_.failed.store(true);
                    return;
                }
            }
            flush();
        }
    }

private:
    bool add(std::uint32_t slot, std::uint32_t position)
    {
        const TreePoint &q = tree_.points()[position];
        std::uint32_t count;
        const Candidate *set;
        if (call_.k > 0) {
            // The previous query's k-th, with room to spare: q's set has about
            // k points inside that on a surface of even density.
            const double guess = previousFull_ ? 1.25 * kept_.order()[s_.kept - 1].d2 : s_.r2;
            count = nearestNeighbours(tree_, s_.kernels, q, position, s_.kept, guess < s_.r2 ? guess : s_.r2, s_.r2,
                                      previousFull_, kept_, path_);
            set = kept_.order();
            previousFull_ = count == s_.kept;
        } else {
            if (!neighboursWithin(tree_, s_.kernels.scan, q, s_.r2, found_, scanD2_, scanPosition_, count))
                return false;
            set = found_.data();
        }
        if (!indices_.reserve(used_ + count, used_)) return false;
        for (std::uint32_t m = 0; m < count; ++m) indices_[used_ + m] = set[m].position;
        items_[itemCount_++] = BlockItem{slot, position, static_cast<std::uint32_t>(used_), count};
        used_ += count;
        if (itemCount_ == kBlock || used_ >= kBlockIndices) flush();
        return true;
    }

    void flush()
    {
        if (itemCount_ == 0) return;
        for (std::uint32_t i = 0; i < itemCount_; ++i) firsts_[i] = items_[i].first;
        firsts_[itemCount_] = static_cast<std::uint32_t>(used_);
        getBestFitPlanes(itemCount_, firsts_, indices_.data(), &tree_.points()[0].x, sizeof(TreePoint), nullptr, 0,
                         planes_, 4 * sizeof(double));
        for (std::uint32_t i = 0; i < itemCount_; ++i) finish(items_[i], planes_ + 4 * i);
        itemCount_ = 0;
        used_ = 0;
    }

    void finish(const BlockItem &item, const double *fitted)
    {
        const std::uint32_t *set = indices_.data() + item.first;
        const TreePoint *points = tree_.points();
        const double nan = quietNaN();
        double plane[4] = {fitted[0], fitted[1], fitted[2], fitted[3]};
        double curvature = nan;
        if (item.count < 3 || std::isnan(plane[0]) || std::isnan(plane[1]) || std::isnan(plane[2]) ||
            std::isnan(plane[3])) {
            plane[0] = plane[1] = plane[2] = plane[3] = nan;
        } else {
            curvature = surfaceVariation(points, set, item.count, plane);
            if (std::isnan(curvature)) curvature = nan;
            if (call_.viewpoint) {
                const TreePoint &q = points[item.position];
                const double *v = call_.viewpoint;
                const double t = (plane[0] * (v[0] - q.x) + plane[1] * (v[1] - q.y)) + plane[2] * (v[2] - q.z);
                if (t < 0.0) {
                    for (double &e : plane) e = -e;
                }
            }
        }
        writePlane(call_, item.slot, plane);
        if (call_.curvatures) call_.curvatures[item.slot] = curvature;
        if (call_.counts) call_.counts[item.slot] = item.count;
        if (call_.neighbours) {
            std::uint32_t *list = call_.neighbours + std::size_t(item.slot) * call_.k;
            for (std::uint32_t m = 0; m < item.count; ++m) list[m] = points[set[m]].index;
            for (std::uint32_t m = item.count; m < call_.k; ++m) list[m] = kNoNeighbour;
        }
    }

    Shared &s_;
    const NormalsCall &call_;
    const CloudTree &tree_;
    KeptPoints kept_;
    LeafPath path_;
    bool previousFull_ = false;
    Buffer<Candidate> found_;  // a radius search's set
    Buffer<double> scanD2_;
    Buffer<std::uint32_t> scanPosition_;
    Buffer<std::uint32_t> indices_;
    std::size_t used_ = 0;
    std::uint32_t itemCount_ = 0;
    BlockItem items_[kBlock];
    std::uint32_t firsts_[kBlock + 1];
    double planes_[4 * kBlock];
};

void work(void *context)
{
    Worker worker(*static_cast<Shared *>(context));
    worker.run();
}

}  // namespace

int computeNormals(const NormalsCall &call, const Memory &memory)
{
    const std::uint32_t threads = call.threads != 0 ? call.threads : processorCount();
    CloudTree tree(memory);
    if (!tree.build(call.pointCount, call.points, call.vstride, threads)) return PLANEFIT_NORMALS_OUT_OF_MEMORY;

    Shared shared;
    shared.call = &call;
    shared.tree = &tree;
    shared.kernels = chooseSearchKernels();
    shared.memory = &memory;
    shared.r2 = call.radius * call.radius;
    shared.kept = call.k < tree.size() ? call.k : tree.size();

    Buffer<std::uint64_t> order(memory);
    if (call.queries) {
        if (!order.reserve(call.queryCount)) return PLANEFIT_NORMALS_OUT_OF_MEMORY;
        std::uint32_t finite = 0;
        for (std::uint32_t j = 0; j < call.queryCount; ++j) {
            const std::uint32_t position = tree.position(call.queries[j]);
            if (position == kNotInTree) {
                writeNoNeighbours(call, j);
            } else {
                order[finite++] = std::uint64_t(position) << 32 | j;
            }
        }
        std::sort(order.data(), order.data() + finite);
        shared.order = order.data();
        shared.workCount = finite;
    } else {
        for (std::uint32_t i = 0; i < call.pointCount; ++i)
            if (tree.position(i) == kNotInTree) writeNoNeighbours(call, i);
        shared.order = nullptr;
        shared.workCount = tree.size();
    }
    shared.chunkCount = shared.workCount / kChunk + (shared.workCount % kChunk != 0);
    if (shared.chunkCount == 0) return PLANEFIT_NORMALS_OK;
    const std::uint32_t workers = std::min(threads, shared.chunkCount);
    runOnThreads(memory, workers, work, &shared);
    return shared.failed.load() ? PLANEFIT_NORMALS_OUT_OF_MEMORY : PLANEFIT_NORMALS_OK;
}

}  // namespace normals
}  // namespace planefit
