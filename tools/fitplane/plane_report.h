// What fitplane prints: the plane, the number of points and how far they lie
// from it.
#ifndef FITPLANE_PLANE_REPORT_H
#define FITPLANE_PLANE_REPORT_H

#include <cstdio>

#include "point_set.h"

namespace fitplane {

// The root mean square distance of the points to the plane, weighted as the
// library weights them:
//     R = sqrt( sum (w_i * dist_i)^2 / sum w_i ),   dist_i = n . p_i + d
// Each weight enters squared and the sum is divided by the plain total
// weight, as in the library's scatter matrix, so R^2 is, up to rounding, the
// smallest eigenvalue the fit found: the quantity the plane minimises.  With
// no weight column every w_i is 1 and R is the ordinary RMS distance.  The
// sums run in point order, one rounding per operation, in the library's
// pinned arithmetic, so R is the same bits wherever the library is.
double rmsDistance(const PointSet &points, const double plane[4]);

// Three lines, each a fixed label and %.17g numbers, which read back to the
// same doubles:
//     plane: nx ny nz d
//     points: N
//     rms distance: R
void printReport(std::FILE *out, const double plane[4], unsigned long long count, double rms);

}  // namespace fitplane

#endif  // FITPLANE_PLANE_REPORT_H
