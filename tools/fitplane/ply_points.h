// Points from a PLY file: the x, y, z (and w or weight) of its vertex element.
#ifndef FITPLANE_PLY_POINTS_H
#define FITPLANE_PLY_POINTS_H

#include "input_source.h"
#include "point_set.h"

namespace fitplane {

// The first line is "ply"; reading starts on the line after it.  Elements
// before the vertex element are read past, anything after it is not read.
// ascii and binary_little_endian; every other property of any PLY type,
// lists included, is skipped.  Throws InputError.
PointSet readPlyPoints(InputSource &in);

// True for the first line of a PLY file.
bool isPlyMagic(const std::string &line);

}  // namespace fitplane

#endif  // FITPLANE_PLY_POINTS_H
