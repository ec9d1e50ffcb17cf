// Points from a PCD file, the point cloud format of point cloud libraries:
// a text header of FIELDS, SIZE, TYPE, COUNT, WIDTH, HEIGHT, POINTS and
// DATA lines, then the points, ascii or binary.
#ifndef FITPLANE_PCD_POINTS_H
#define FITPLANE_PCD_POINTS_H

#include <string>
#include <string_view>

#include "input_source.h"
#include "point_set.h"

namespace fitplane {

// Reads the header from its first line on, then the points: x, y and z from
// the fields of those names (TYPE F, SIZE 4 or 8, COUNT 1), the weight and
// the label from the fields the user named (the label an integer of at most
// 4 bytes); every other field is skipped, of any type and count.  DATA
// ascii has one point per line; DATA binary packed little-endian records.
// DATA binary_compressed is refused.  Throws InputError.
PointSet readPcdPoints(InputSource &in, const ReadOptions &options);

// True for a first line that starts a PCD header: its usual comment
// ("# .PCD v0.7 ...") or a VERSION or FIELDS line.
bool isPcdStart(std::string_view line);

}  // namespace fitplane

#endif  // FITPLANE_PCD_POINTS_H
