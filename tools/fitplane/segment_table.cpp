#include "segment_table.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "plane_report.h"
#include "segments.h"

namespace fitplane {

namespace {

// The records may lie unaligned in a mapped file.
double load(const unsigned char *p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool isFinitePlane(const double plane[4])
{
    return std::isfinite(plane[0]) && std::isfinite(plane[1]) && std::isfinite(plane[2]) && std::isfinite(plane[3]);
}

// True when the segment's points follow one another in the input: its
// indices ascend without repeats, so that holds when the first and the last
// are count - 1 apart.
bool isRun(const std::vector<std::uint32_t> &order, const Segment &s)
{
    return order[s.first + s.count - 1] - order[s.first] == s.count - 1;
}

// The points of one segment, as the library reads them.  A segment whose
// points follow one another in the input is read where it lies; any other
// is gathered into packed copies.  Neither changes a bit: the fit and the
// rms see the same doubles in the same order either way.
class SegmentView {
public:
    // Room for gathering every segment that is not a run, taken now so that
    // no allocation can fail once the table has begun.
    SegmentView(const PointSet &all, const Segments &groups) : all_(all)
    {
        std::size_t largest = 0;
        for (const Segment &s : groups.segments) {
            if (!isRun(groups.order, s) && s.count > largest) largest = s.count;
        }
        xyz_.reserve(3 * largest);
        if (all_.weights) w_.reserve(largest);
    }

    const PointSet &of(const std::vector<std::uint32_t> &order, const Segment &s)
    {
        const std::uint32_t *index = order.data() + s.first;
        view_.count = s.count;
        if (isRun(order, s)) {
            view_.points = all_.points + std::size_t(index[0]) * all_.vstride;
            view_.vstride = all_.vstride;
            view_.weights = all_.weights ? all_.weights + std::size_t(index[0]) * all_.wstride : nullptr;
            view_.wstride = all_.wstride;
            return view_;
        }
        xyz_.resize(3 * s.count);
        if (all_.weights) w_.resize(s.count);
        for (std::size_t j = 0; j < s.count; ++j) {
            const unsigned char *p = all_.points + std::size_t(index[j]) * all_.vstride;
            for (int k = 0; k < 3; ++k) xyz_[3 * j + k] = load(p + 8 * k);
            if (all_.weights) w_[j] = load(all_.weights + std::size_t(index[j]) * all_.wstride);
        }
        view_.points = reinterpret_cast<const unsigned char *>(xyz_.data());
        view_.vstride = 3 * sizeof(double);
        view_.weights = all_.weights ? reinterpret_cast<const unsigned char *>(w_.data()) : nullptr;
        view_.wstride = sizeof(double);
        return view_;
    }

private:
    const PointSet &all_;
    PointSet view_;
    std::vector<double> xyz_;
    std::vector<double> w_;
};

}  // namespace

TableOutcome printSegmentTable(std::FILE *out, FitFunction fit, const PointSet &points)
{
    const Segments groups = groupByLabel(points.labels.data(), static_cast<std::size_t>(points.count));
    SegmentView view(points, groups);
    TableOutcome outcome;
    printTableHeader(out);
    for (const Segment &s : groups.segments) {
        const PointSet &segment = view.of(groups.order, s);
        double plane[4];
        // Segments are no larger than the input, whose count the readers
        // keep within the library's uint32_t.
        fit(static_cast<std::uint32_t>(segment.count), reinterpret_cast<const double *>(segment.points),
            segment.vstride, reinterpret_cast<const double *>(segment.weights), segment.wstride, plane);
        printTableRow(out, s.label, segment.count, plane, rmsDistance(segment, plane));
        if (!isFinitePlane(plane) && outcome.notFinite++ == 0) outcome.firstNotFinite = s.label;
    }
    return outcome;
}

}  // namespace fitplane
