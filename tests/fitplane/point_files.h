// Point sets for the host tests and the files that spell them: xyz text and
// PLY, ascii or binary, with any property layout.
#ifndef FITPLANE_TEST_POINT_FILES_H
#define FITPLANE_TEST_POINT_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace fitplane_test {

struct Points {
    std::vector<double> xyz;
    std::vector<double> weights;    // empty or one per point
    std::vector<long long> labels;  // empty or one per point

    std::uint32_t count() const { return static_cast<std::uint32_t>(xyz.size() / 3); }
};

// A noisy tilted patch whose coordinates use all 53 bits, so that a reader
// that drops precision anywhere (float, short decimals) changes the plane.
// With weights, each point also gets a weight in [0.5, 2).
Points samplePoints(int count, bool weighted);

// The plane the library gives for the points.
void expectedPlane(const Points &points, double plane[4]);

// %.17g: reads back to the same double.
std::string num(double v);

// A PLY file: elements in order, the one named "vertex" takes its x, y, z,
// its weight (a property named w, weight or intensity) and its label (a
// property named label) from the points, every other property gets filler
// values.
// A property is "type name" or "list countType itemType name".
struct PlyElementLayout {
    std::string name;
    std::uint64_t count;  // ignored for "vertex": the number of points
    std::vector<std::string> properties;
};

struct PlyFile {
    std::string bytes;
    Points points;  // what a correct reader gets: float properties rounded to float
};

PlyFile plyFile(const std::string &format, const std::vector<PlyElementLayout> &elements, const Points &points);

// A PCD file, "DATA ascii" or "DATA binary": each field is
// "name TYPE SIZE COUNT" ("x F 4 1", "normal F 4 3", "label U 4 1").  Fields
// x, y, z take the points' coordinates, w, weight or intensity their weight,
// label their label; every other field gets filler values.
PlyFile pcdFile(const std::string &data, const std::vector<std::string> &fields, const Points &points);

}  // namespace fitplane_test

#endif  // FITPLANE_TEST_POINT_FILES_H
