// Points from a PLY file: the x, y, z of its vertex element, and the weights
// and the labels from the vertex properties the user named.
#ifndef FITPLANE_PLY_POINTS_H
#define FITPLANE_PLY_POINTS_H

#include <string>

#include "input_source.h"
#include "ply_header.h"
#include "point_set.h"

namespace fitplane {

// The first line is "ply"; reading starts on the line after it.  Elements
// before the vertex element are read past, anything after it is not read.
// ascii and binary_little_endian; every other property of any PLY type,
// lists included, is skipped (in ascii, still checked to be a number of its
// type).  A regular binary file whose x, y, z (and weight) are consecutive
// doubles is mapped and its records handed to the library in place.  The
// header's warning, if any, goes to warning.  Throws InputError.
PointSet readPlyPoints(InputSource &in, const ReadOptions &options, std::string &warning);

// A binary little-endian value of a PLY type as a double (64-bit integers
// rounded to nearest), and an integer of at most 32 bits as a label.
double decodeNumber(PlyType type, const unsigned char *b);
std::int64_t decodeLabel(PlyType type, const unsigned char *b);

// True for the first line of a PLY file.
bool isPlyMagic(std::string_view line);

}  // namespace fitplane

#endif  // FITPLANE_PLY_POINTS_H
