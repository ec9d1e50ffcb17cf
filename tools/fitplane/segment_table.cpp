#include "segment_table.h"

#include <cmath>
#include <vector>

#include "plane_report.h"
#include "segments.h"

namespace fitplane {

namespace {

// Segments fitted per call: the block's positions and planes stay small
// (about 144 KiB) whatever the number of labels.
constexpr std::size_t kBlock = 4096;
// A block also ends once its segments hold this many points, so that the
// rms reads the points the batch call has just read while they are still in
// the cache: points in label order lie scattered over the whole input.
constexpr std::size_t kBlockPoints = std::size_t(1) << 17;

bool isFinitePlane(const double plane[4])
{
    return std::isfinite(plane[0]) && std::isfinite(plane[1]) && std::isfinite(plane[2]) && std::isfinite(plane[3]);
}

}  // namespace

TableOutcome printSegmentTable(std::FILE *out, BatchFunction fitMany, const PointSet &points)
{
    const std::size_t n = static_cast<std::size_t>(points.count);
    const std::int64_t *labels = points.labels.data();
    const LabelOrder byLabel = orderByLabel(labels, n);
    // Sets as getBestFitPlanes takes them: positions in the sorted indices,
    // or, when the labels already ascend, in the points themselves.
    const std::uint32_t *indices = byLabel.isIdentity() ? nullptr : byLabel.order.data();
    std::vector<std::uint32_t> firsts(kBlock + 1);
    std::vector<double> planes(4 * kBlock);

    TableOutcome outcome;
    printTableHeader(out);
    for (std::size_t k = 0; k < n;) {
        // The readers keep n within the library's uint32_t, so positions fit.
        std::uint32_t sets = 0;
        firsts[0] = static_cast<std::uint32_t>(k);
        while (sets < kBlock && k < n && k - firsts[0] < kBlockPoints) {
            k = segmentEnd(byLabel, labels, n, k);
            firsts[++sets] = static_cast<std::uint32_t>(k);
        }
        fitMany(sets, firsts.data(), indices, reinterpret_cast<const double *>(points.points), points.vstride,
                reinterpret_cast<const double *>(points.weights), points.wstride, planes.data(), 4 * sizeof(double));
        for (std::uint32_t s = 0; s < sets; ++s) {
            const double *plane = &planes[4 * s];
            const std::int64_t label = labels[byLabel.pointAt(firsts[s])];
            const std::uint32_t count = firsts[s + 1] - firsts[s];
            printTableRow(out, label, count, plane, rmsDistance(points, indices, firsts[s], count, plane));
            if (!isFinitePlane(plane)) {
                if (outcome.notFinite++ == 0) outcome.firstNotFinite = label;
                continue;
            }
            const SetShape shape = examineSet(points, indices, firsts[s], count, plane);
            outcome.negativeWeights += shape.negativeWeights;
            if (shape.degeneracy != Degeneracy::None && outcome.degenerate++ == 0) {
                outcome.firstDegenerate = label;
                outcome.firstDegeneracy = shape.degeneracy;
            }
        }
    }
    return outcome;
}

}  // namespace fitplane
