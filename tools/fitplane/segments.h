// Points split into segments by their labels: the points of one label, in
// the order the input holds them, for each label in ascending order.
#ifndef FITPLANE_SEGMENTS_H
#define FITPLANE_SEGMENTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "point_set.h"

namespace fitplane {

// Every point index, sorted by label; within a label, in point order.  A
// segment is then a stretch of positions whose labels are equal.
struct LabelOrder {
    // Empty when the labels already ascend: position k is point k, and every
    // segment is a run of the input.
    std::vector<std::uint32_t> order;

    bool isIdentity() const { return order.empty(); }
    std::uint32_t pointAt(std::size_t k) const { return order.empty() ? static_cast<std::uint32_t>(k) : order[k]; }
};

// Orders n points (n <= kMaxPoints) by their labels.  Within a label the
// points keep the order of the input, so that each segment's points come in
// the order a file of that segment alone would hold them.  Input already
// grouped in ascending order is not sorted and takes no memory here.  The
// only memory taken is the order itself, 4 bytes a point, and a count per
// bucket of a counting sort, at most a quarter of the points (or 2^16):
// one bucket per label when the labels span no more values, else per
// range of labels, each range then sorted in place.
LabelOrder orderByLabel(const LabelColumn &labels, std::size_t n);

// The position just past the segment that starts at position k.
inline std::size_t segmentEnd(const LabelOrder &o, const LabelColumn &labels, std::size_t n, std::size_t k)
{
    const std::int64_t label = labels.at(o.pointAt(k));
    std::size_t end = k + 1;
    while (end < n && labels.at(o.pointAt(end)) == label) ++end;
    return end;
}

}  // namespace fitplane

#endif  // FITPLANE_SEGMENTS_H
