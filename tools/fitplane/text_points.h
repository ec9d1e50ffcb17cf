// Points as text: one point per line, "x y z" or "x y z w".
#ifndef FITPLANE_TEXT_POINTS_H
#define FITPLANE_TEXT_POINTS_H

#include "input_source.h"
#include "point_set.h"

namespace fitplane {

// Reads every remaining line of in.  Fields are separated by blanks or commas,
// '#' starts a comment, blank lines are skipped, and every point line must
// have the same number of columns as the first.  Throws InputError.
PointSet readTextPoints(InputSource &in);

}  // namespace fitplane

#endif  // FITPLANE_TEXT_POINTS_H
