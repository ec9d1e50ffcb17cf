// One call of getPointNormals, its arguments checked: the tree, the queries
// in tree order, and the blocks of queries the threads search and fit.
#ifndef PLANEFIT_NORMALS_RUN_H
#define PLANEFIT_NORMALS_RUN_H

#include <cstdint>

#include "normals_memory.h"

namespace planefit {
namespace normals {

struct NormalsCall {
    std::uint32_t pointCount;
    const double *points;
    std::uint32_t vstride;
    std::uint32_t queryCount;
    const std::uint32_t *queries;  // NULL: every point
    std::uint32_t k;               // 0: no limit by count
    double radius;                 // +inf: no limit by distance
    const double *viewpoint;       // NULL: no orientation
    std::uint32_t threads;         // 0: all processors
    unsigned char *planes;
    std::uint32_t pstride;
    double *curvatures;
    std::uint32_t *counts;
    std::uint32_t *neighbours;
};

// PLANEFIT_NORMALS_OK or PLANEFIT_NORMALS_OUT_OF_MEMORY.  Computes in the
// floating-point environment it is called in (the entry sets the default).
int computeNormals(const NormalsCall &call, const Memory &memory);

}  // namespace normals
}  // namespace planefit

#endif  // PLANEFIT_NORMALS_RUN_H
