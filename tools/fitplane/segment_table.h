// fitplane --by: one plane for each segment of the points, printed as a
// table with one row per label.
#ifndef FITPLANE_SEGMENT_TABLE_H
#define FITPLANE_SEGMENT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "library_loader.h"
#include "point_set.h"

namespace fitplane {

struct TableOutcome {
    std::size_t notFinite = 0;        // rows whose plane is not finite
    std::int64_t firstNotFinite = 0;  // the lowest label among them
};

// Groups the points by their labels (points.labels, one per point), fits
// each segment with fit on its own points in point order, and prints the
// table: a header row, then per label ascending
//     label count nx ny nz d rms
// where the plane and rms are those fitplane prints for a file holding only
// that segment's points (see plane_report.h).  Everything it allocates (the
// grouping, room to gather a segment) is taken before the first line is
// printed, so std::bad_alloc leaves the output empty.
TableOutcome printSegmentTable(std::FILE *out, FitFunction fit, const PointSet &points);

}  // namespace fitplane

#endif  // FITPLANE_SEGMENT_TABLE_H
