/*
 * planefit normals: the plane of every point's neighbourhood in a cloud.
 *
 * A third library, libplanefit_normals (libplanefit_normals.so.1), with one C
 * function, usable from C99 (or later) and C++:
 *
 *   int getPointNormals(uint32_t pointCount, const double *points, uint32_t vstride,
 *                       uint32_t queryCount, const uint32_t *queries,
 *                       const struct PlanefitNormalsOptions *options,
 *                       double *planes, uint32_t pstride,
 *                       double *curvatures, uint32_t *counts, uint32_t *neighbours);
 *
 * For each query point it finds the point's neighbours in the cloud, fits
 * their plane, and reports the plane, the number of neighbours and the
 * surface variation.  It searches a k-d tree of its own, takes the queries
 * in the tree's order, and fits the neighbourhoods with the batch library's
 * fit (planefit_batch.h), whose code it carries: it needs neither
 * libplanefit nor libplanefit_batch and loads neither.
 *
 * Unlike the other two libraries it ALLOCATES (through the caller's
 * allocator or malloc) and may START THREADS (options->threads); it keeps no
 * global or static state, and the output is the same bits for every thread
 * count, every tree layout and every processor.
 *
 * THE NEIGHBOURHOOD OF A POINT
 *   Points whose three coordinates are all finite take part; a point with a
 *   NaN or an infinity is nobody's neighbour.  For a query point q and a
 *   finite point p of index i, the squared distance is, each operation a
 *   double operation rounded on its own, in this order:
 *       dx = q.x - p.x,  dy = q.y - p.y,  dz = q.z - p.z
 *       d2 = (dx*dx + dy*dy) + dz*dz
 *   (d2 may round to +infinity for far-apart finite points; it is never NaN).
 *   Candidates are ordered by the pair (d2, i): smaller d2 first, equal d2 by
 *   smaller index.  The set of q is, with r2 = radius*radius rounded to a
 *   double (+infinity for radius +infinity):
 *     - the finite points with d2 <= r2,
 *     - of those, the first k in the pair order (all of them when k is 0 or
 *       at least their number),
 *   listed in the pair order.  So q itself (d2 = 0) comes first unless an
 *   exact duplicate of lower index precedes it; duplicates are ordered by
 *   index (and give the same plane whichever of them is in the set).  k
 *   larger than the number of finite points gives every finite point within
 *   the radius.  Any search structure gives these same sets.
 *
 * PER QUERY (query j, in the caller's order)
 *   counts[j]       the set's size N.
 *   planes          at byte offset j*pstride, four doubles (n.x, n.y, n.z, d):
 *                   bit for bit what getBestFitPlanes writes for the set's
 *                   points in the set's order without weights -- that is
 *                   getBestFitPlane's plane of those N points (planefit.h).
 *   curvatures[j]   the surface variation A / B, where, with p_1 .. p_N the
 *                   set in its order and n the plane's normal (n.x, n.y, n.z):
 *                     S  = running sums ((0 + p_1) + p_2) + ... per coordinate
 *                     r  = 1.0 / N,  c = (r*S.x, r*S.y, r*S.z)
 *                     u_m = p_m - c per coordinate,
 *                     e_m = (n.x*u_m.x + n.y*u_m.y) + n.z*u_m.z
 *                     A  = running sum ((0 + e_1*e_1) + e_2*e_2) + ...
 *                     B  = running sum of (u_m.x*u_m.x + u_m.y*u_m.y) + u_m.z*u_m.z
 *                   each a double operation rounded on its own in that order.
 *                   c is the centroid the fit computes (planefit.h) for
 *                   unweighted points that need no rescaling.  In
 *                   exact arithmetic, with n the exact eigenvector of the
 *                   smallest eigenvalue l0 of the scatter about c, A / B is
 *                   l0 / (l0 + l1 + l2): 0 on a plane, at most 1/3.  It is
 *                   computed from the plane as written, before any flip
 *                   (flipping n changes no bit of it).
 *   neighbours      when not NULL: k indices per query, at neighbours[j*k]:
 *                   the set's point indices in order, then 0xFFFFFFFF up to k.
 *
 * ORIENTATION
 *   options->viewpoint NULL: the plane as the fit leaves it (either sign of
 *   n can come back).  Otherwise v = viewpoint[0..2] and, with q the query
 *   point and (n, d) the fitted plane,
 *       t = (n.x*(v.x - q.x) + n.y*(v.y - q.y)) + n.z*(v.z - q.z)
 *   in that order; when t < 0 all four doubles are negated (sign bit
 *   flipped, so +0.0 and -0.0 swap), so that n points toward v.  t == 0
 *   (either zero) or NaN leaves the plane as it is.
 *
 * NaN RESULTS (all NaNs written are the quiet NaN 0x7ff8000000000000)
 *   - A query point with a NaN or infinite coordinate: count 0, the NaN
 *     plane (four NaNs), curvature NaN, neighbours all 0xFFFFFFFF.
 *   - A set of fewer than three points (k of 1 or 2, a small radius, fewer
 *     than three finite points): the NaN plane and curvature NaN; the count
 *     and the neighbours are written as usual.
 *   - Any NaN the fit or the curvature would give (B == 0 for a set of equal
 *     points gives 0/0; a plane with a NaN in it gives the NaN plane) is
 *     written as that one pattern, so the bits are the same on every
 *     processor.  With coordinates so large that B overflows, the curvature
 *     is what the operations above give (possibly 0 or NaN).
 *
 * ARGUMENTS
 *   pointCount  number of points in the cloud.
 *   points      x of point 0; y and z follow as consecutive doubles.  Point i
 *               starts i*vstride BYTES after points; vstride is any value,
 *               as for getBestFitPlane.  NULL only when pointCount is 0.
 *   queryCount, queries
 *               queries NULL: every point is queried, and queryCount must
 *               equal pointCount (query j is point j).  Otherwise query j is
 *               point queries[j], each < pointCount; repeats are allowed.
 *   options     the neighbourhood and the run (below); not NULL.
 *   planes      queryCount planes at byte offsets j*pstride; pstride >= 32
 *               (any value when queryCount <= 1); aligned to 8 or not.
 *               NULL only when queryCount is 0.
 *   curvatures  queryCount doubles, or NULL for none.
 *   counts      queryCount uint32_t, or NULL for none.
 *   neighbours  queryCount * k uint32_t, or NULL for none; needs k > 0.
 *   Only these output arrays are written, only within the extents above;
 *   the outputs must not overlap each other or the points.  The points are
 *   only read.  The caller's points are read while the call runs only.
 *
 * OPTIONS (struct PlanefitNormalsOptions)
 *   k          at most k neighbours; 0: no limit by count (then radius must
 *              be finite).
 *   radius     neighbours within radius, as d2 <= radius*radius above; +INFINITY
 *              for no limit by distance.  Must be >= 0 (NaN and negative
 *              values are refused).
 *   viewpoint  NULL, or three finite doubles (see ORIENTATION).
 *   threads    the number of threads to compute with, the calling thread
 *              included; 0: as many as the machine has processors.  The work
 *              is split into blocks of queries, so small calls use fewer.  If a
 *              thread cannot be started the others do its work.
 *   allocator  NULL: malloc and free.  Otherwise every block of memory the
 *              call uses comes from allocator->allocate(context, bytes),
 *              which returns NULL on failure or memory aligned for any object
 *              (as malloc does), and goes back through allocator->release.
 *              Both may be called from several threads at once.  All memory is
 *              released before the call returns.
 *
 * RESULT
 *   PLANEFIT_NORMALS_OK (0) on success.
 *   PLANEFIT_NORMALS_INVALID_ARGUMENT: an argument above is out of its
 *     range; nothing is written.
 *   PLANEFIT_NORMALS_OUT_OF_MEMORY: an allocation failed (or a size does not
 *     fit the address space); the output arrays may hold some of the results,
 *     nothing outside them is written, and every block obtained is released.
 *   Arguments are checked before anything is allocated or written.
 *
 * MEMORY
 *   About 42 bytes a point for the tree (32 for a copy of the coordinates
 *   and index in tree order, 4 for the map back, 4 to 6 for the nodes), 8 a
 *   listed query for putting the queries in tree order, and per thread the
 *   index lists of one block of queries (about 130 kB, more when one set is
 *   larger than 32768 points).  The threads' stacks and the system's records
 *   of them are not taken from the allocator.
 *
 * FLOATING-POINT ENVIRONMENT
 *   Computed in round-to-nearest with subnormals kept and traps masked,
 *   whatever the calling thread has set; the caller's environment is put
 *   back on return.
 */
#ifndef PLANEFIT_NORMALS_H
#define PLANEFIT_NORMALS_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(PLANEFIT_BUILDING) /* exported by the DLL's module-definition file */
#    define PLANEFIT_NORMALS_API
#  else
#    define PLANEFIT_NORMALS_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define PLANEFIT_NORMALS_API __attribute__((visibility("default")))
#else
#  define PLANEFIT_NORMALS_API
#endif

#define PLANEFIT_NORMALS_OK 0
#define PLANEFIT_NORMALS_INVALID_ARGUMENT 1
#define PLANEFIT_NORMALS_OUT_OF_MEMORY 2

#ifdef __cplusplus
extern "C" {
#endif

struct PlanefitAllocator {
    void *(*allocate)(void *context, size_t bytes);
    void (*release)(void *context, void *block);
    void *context;
};

struct PlanefitNormalsOptions {
    uint32_t k;
    double radius;
    const double *viewpoint;
    uint32_t threads;
    const struct PlanefitAllocator *allocator;
};

PLANEFIT_NORMALS_API int getPointNormals(uint32_t pointCount, const double *points, uint32_t vstride,
                                         uint32_t queryCount, const uint32_t *queries,
                                         const struct PlanefitNormalsOptions *options, double *planes, uint32_t pstride,
                                         double *curvatures, uint32_t *counts, uint32_t *neighbours);

#ifdef __cplusplus
}
#endif

#endif /* PLANEFIT_NORMALS_H */
