// The points a reader hands to the fit: packed x y z triples (stride 24) and,
// when the input has a weight column, one weight per point (stride 8).
#ifndef FITPLANE_POINT_SET_H
#define FITPLANE_POINT_SET_H

#include <cstdint>
#include <vector>

namespace fitplane {

// The library counts points in a uint32_t.
constexpr std::uint64_t kMaxPoints = UINT32_MAX;

struct PointSet {
    std::vector<double> xyz;
    std::vector<double> weights;  // empty when the input has no weights

    std::uint64_t count() const { return xyz.size() / 3; }
    bool weighted() const { return !weights.empty(); }
};

}  // namespace fitplane

#endif  // FITPLANE_POINT_SET_H
