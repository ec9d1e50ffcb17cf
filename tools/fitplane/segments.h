// Points split into segments by their labels: the points of one label, in
// the order the input holds them, for each label in ascending order.
#ifndef FITPLANE_SEGMENTS_H
#define FITPLANE_SEGMENTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fitplane {

struct Segment {
    std::int64_t label;
    std::size_t first;  // of its points in Segments::order
    std::size_t count;
};

struct Segments {
    // Every point index, sorted by label; within a label, in point order.
    std::vector<std::uint32_t> order;
    // One per label, ascending.
    std::vector<Segment> segments;
};

// Groups n points (n <= kMaxPoints) by labels[i].  A stable sort, so that
// each segment's points come in the order a file of that segment alone
// would hold them; input already grouped in ascending order is not sorted.
Segments groupByLabel(const std::int64_t *labels, std::size_t n);

}  // namespace fitplane

#endif  // FITPLANE_SEGMENTS_H
