// fitplane --by: one plane for each segment of the points, printed as a
// table with one row per label.
#ifndef FITPLANE_SEGMENT_TABLE_H
#define FITPLANE_SEGMENT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "library_loader.h"
#include "point_set.h"
#include "set_shape.h"

namespace fitplane {

struct TableOutcome {
    std::size_t notFinite = 0;        // rows whose plane is not finite
    std::int64_t firstNotFinite = 0;  // the lowest label among them
    // Rows with a finite plane whose points do not define one (set_shape.h),
    // the lowest label among them and why.
    std::size_t degenerate = 0;
    std::int64_t firstDegenerate = 0;
    Degeneracy firstDegeneracy = Degeneracy::None;
    std::uint64_t negativeWeights = 0;  // in all rows with a finite plane
};

// Orders the points by their labels (points.labels, one per point), fits
// every segment with one getBestFitPlanes call per block of segments, and
// prints the table: a header row, then per label ascending
//     label count nx ny nz d rms
// where the plane and rms are those fitplane prints for a file holding only
// that segment's points (see plane_report.h): the batch call's plane s is
// the single call's plane of set s, whether its points are read in place,
// through indices or from a packed copy.  Labels that already ascend make
// every segment a run of the input, read where it lies.  Otherwise each
// block's points are gathered once, in label order, into packed copies of
// at most 2^15 points, which the fit, the rms and the check of the set's
// shape then read in the cache; a segment larger than that is read through
// the sorted indices.  Everything it allocates (the order, the copies, one
// block's positions and planes) is taken before the first line is printed,
// so std::bad_alloc leaves the output empty.
TableOutcome printSegmentTable(std::FILE *out, BatchFunction fitMany, const PointSet &points);

}  // namespace fitplane

#endif  // FITPLANE_SEGMENT_TABLE_H
