// Points as text: one point per line, x y z in the first three columns.
#ifndef FITPLANE_TEXT_POINTS_H
#define FITPLANE_TEXT_POINTS_H

#include <cstddef>
#include <string>

#include "input_source.h"
#include "point_set.h"

namespace fitplane {

// Reads every remaining line of in.  Fields are separated by blanks or commas,
// '#' starts a comment, blank lines are skipped.  x, y and z are the first
// three columns; further columns (normals, colours, intensities) are allowed
// and not read, except the weight column (options.weights) and the label
// column, an integer (options.by), each named by its number, counted from 1.
// A first line of data none of whose fields is a number is a header line,
// CSV style: it names the columns, the options may name them too, and
// columns named x, y and z (in any case) are the coordinates wherever they
// are.  Throws InputError.
// A line that separates its fields by blanks and also has a comma between
// two digits ("1,5 2,5 3") reads as more numbers than it means: the first
// such line goes to warning, with the count of the others.
PointSet readTextPoints(InputSource &in, const ReadOptions &options, std::string &warning);

// The column number a --weights or --by value names for text input: 4 or
// more; 0 when text is not a column number.
std::size_t extraColumnOf(const std::string &text);

}  // namespace fitplane

#endif  // FITPLANE_TEXT_POINTS_H
