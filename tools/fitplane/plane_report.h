// What fitplane prints: the plane, the number of points and how far they lie
// from it.
#ifndef FITPLANE_PLANE_REPORT_H
#define FITPLANE_PLANE_REPORT_H

#include <cstdint>
#include <cstdio>

#include "point_set.h"

namespace fitplane {

// The root mean square distance of the points to the plane, every point
// counted once whatever its weight:
//     R = sqrt( sum dist_i^2 / N ),   dist_i = n . p_i + d
// The coordinates and d are first scaled by the power of two 2^-e that
// brings the largest of them into [0.5, 1), and R is scaled back by 2^e: so
// no square overflows or underflows, R is finite for every finite plane of
// finite points, and for input of ordinary size the scaling is exact and R
// is the plain formula's bits.  A plane with a NaN or an infinity in it
// gives a NaN (printed "nan"), whatever the points.  The sums run in point order, one rounding
// per operation, in the library's pinned arithmetic, so R is the same bits
// wherever the library is.
double rmsDistance(const PointSet &points, const double plane[4]);

// The same for count of the points, read where they lie: the points
// indices[first], ..., indices[first + count - 1], or with indices null the
// points first, ..., first + count - 1.  The same bits as rmsDistance of a
// PointSet holding just those points in that order.
double rmsDistance(const PointSet &points, const std::uint32_t *indices, std::uint64_t first, std::uint64_t count,
                   const double plane[4]);

// Three lines, each a fixed label and %.17g numbers, which read back to the
// same doubles (a NaN of either sign prints as "nan"):
//     plane: nx ny nz d
//     points: N
//     rms distance: R
void printReport(std::FILE *out, const double plane[4], unsigned long long count, double rms);

// The table of fitplane --by: a header row, then one row per segment, the
// fields separated by single spaces and printed as printReport prints them:
//     label count nx ny nz d rms
//     3 120 -0.22586527634765913 0.36114696880250347 0.90474181060961212 -1.8097493144201175 0.0090162708337196418
void printTableHeader(std::FILE *out);
void printTableRow(std::FILE *out, long long label, unsigned long long count, const double plane[4], double rms);

}  // namespace fitplane

#endif  // FITPLANE_PLANE_REPORT_H
