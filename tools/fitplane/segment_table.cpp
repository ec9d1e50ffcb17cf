#include "segment_table.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "plane_report.h"
#include "segments.h"

namespace fitplane {

namespace {

// Segments fitted per call: the block's positions and planes stay small
// (about 144 KiB) whatever the number of labels.
constexpr std::size_t kBlock = 4096;
// When the labels ascend, a block also ends once its segments hold this
// many points, so that the rms reads the points the batch call has just
// read while they are still in the cache.
constexpr std::size_t kBlockPoints = std::size_t(1) << 17;
// Otherwise each block's points lie scattered over the input: they are
// gathered once, in label order, into packed copies of this many points at
// most (1 MiB, or 1.25 MiB with weights), and the fit, the rms and the
// check of the set's shape read those copies, in the cache.  A segment of
// more points is read where its points lie, through the sorted indices.
constexpr std::size_t kGather = std::size_t(1) << 15;

bool isFinitePlane(const double plane[4])
{
    return std::isfinite(plane[0]) && std::isfinite(plane[1]) && std::isfinite(plane[2]) && std::isfinite(plane[3]);
}

double load(const unsigned char *p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

class Table {
public:
    Table(std::FILE *out, BatchFunction fitMany, const PointSet &points)
        : out_(out), fitMany_(fitMany), points_(points), n_(static_cast<std::size_t>(points.count)),
          byLabel_(orderByLabel(points.labels, n_)), firsts_(kBlock + 1), planes_(4 * kBlock)
    {
        // Taken now, with everything else, before the first line is printed.
        if (!byLabel_.isIdentity()) {
            const std::size_t room = n_ < kGather ? n_ : kGather;
            xyz_.resize(3 * room);
            if (points.weights) w_.resize(room);
            gathered_.points = reinterpret_cast<const unsigned char *>(xyz_.data());
            gathered_.weights = points.weights ? reinterpret_cast<const unsigned char *>(w_.data()) : nullptr;
        }
    }

    TableOutcome print()
    {
        printTableHeader(out_);
        for (std::size_t k = 0; k < n_;) k = byLabel_.isIdentity() ? runs(k) : gathered(k);
        return outcome_;
    }

private:
    // Segments from position k on that are runs of the input; the position
    // after the last one fitted.
    std::size_t runs(std::size_t k)
    {
        std::uint32_t sets = 0;
        firsts_[0] = static_cast<std::uint32_t>(k);
        while (sets < kBlock && k < n_ && k - firsts_[0] < kBlockPoints) {
            k = segmentEnd(byLabel_, points_.labels, n_, k);
            firsts_[++sets] = static_cast<std::uint32_t>(k);
        }
        fit(sets, points_, nullptr, 0);
        return k;
    }

    // Segments from position k on, their points gathered in label order;
    // a segment too large to gather alone is fitted through the indices.
    std::size_t gathered(std::size_t k)
    {
        const std::uint32_t *order = byLabel_.order.data();
        std::uint32_t sets = 0;
        std::size_t held = 0;  // points gathered
        const std::size_t start = k;
        firsts_[0] = 0;
        while (sets < kBlock && k < n_) {
            const std::int64_t label = points_.labels.at(order[k]);
            std::size_t end = k;
            // Gathered as the segment is walked; a segment that does not fit
            // after the others is left to the next block.
            while (end < n_ && held + (end - k) < xyz_.size() / 3 && points_.labels.at(order[end]) == label) {
                gather(order[end], held + (end - k));
                ++end;
            }
            if (end < n_ && points_.labels.at(order[end]) == label) {
                if (sets > 0) break;
                // Alone and larger than the copies: read where it lies.
                end = segmentEnd(byLabel_, points_.labels, n_, k);
                firsts_[1] = static_cast<std::uint32_t>(end - k);
                fit(1, points_, order + k, k);
                return end;
            }
            held += end - k;
            k = end;
            firsts_[++sets] = static_cast<std::uint32_t>(held);
        }
        gathered_.count = held;
        fit(sets, gathered_, nullptr, start);
        return k;
    }

    void gather(std::uint32_t i, std::size_t to)
    {
        const unsigned char *p = points_.points + static_cast<std::size_t>(i) * points_.vstride;
        for (int c = 0; c < 3; ++c) xyz_[3 * to + static_cast<std::size_t>(c)] = load(p + 8 * c);
        if (points_.weights) w_[to] = load(points_.weights + static_cast<std::size_t>(i) * points_.wstride);
    }

    // Fits the sets firsts_[s] ... firsts_[s + 1] - 1 of p (through
    // indices, unless null) and prints their rows; set s starts at position
    // base + firsts_[s] of the points in label order.
    void fit(std::uint32_t sets, const PointSet &p, const std::uint32_t *indices, std::size_t base)
    {
        fitMany_(sets, firsts_.data(), indices, reinterpret_cast<const double *>(p.points), p.vstride,
                 reinterpret_cast<const double *>(p.weights), p.wstride, planes_.data(), 4 * sizeof(double));
        for (std::uint32_t s = 0; s < sets; ++s) {
            const double *plane = &planes_[4 * s];
            const std::int64_t label = points_.labels.at(byLabel_.pointAt(base + firsts_[s]));
            const std::uint32_t count = firsts_[s + 1] - firsts_[s];
            printTableRow(out_, label, count, plane, rmsDistance(p, indices, firsts_[s], count, plane));
            if (!isFinitePlane(plane)) {
                if (outcome_.notFinite++ == 0) outcome_.firstNotFinite = label;
                continue;
            }
            const SetShape shape = examineSet(p, indices, firsts_[s], count, plane);
            outcome_.negativeWeights += shape.negativeWeights;
            if (shape.degeneracy != Degeneracy::None && outcome_.degenerate++ == 0) {
                outcome_.firstDegenerate = label;
                outcome_.firstDegeneracy = shape.degeneracy;
            }
        }
    }

    std::FILE *out_;
    BatchFunction fitMany_;
    const PointSet &points_;
    std::size_t n_;
    LabelOrder byLabel_;
    std::vector<std::uint32_t> firsts_;
    std::vector<double> planes_;
    std::vector<double> xyz_, w_;  // the gathered copies
    PointSet gathered_;
    TableOutcome outcome_;
};

}  // namespace

TableOutcome printSegmentTable(std::FILE *out, BatchFunction fitMany, const PointSet &points)
{
    return Table(out, fitMany, points).print();
}

}  // namespace fitplane
