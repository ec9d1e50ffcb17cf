/*
 * planefit batch: many least-squares planes in one call.
 *
 * A second library, libplanefit_batch (libplanefit_batch.so.1), with one C
 * function, usable from C99 (or later) and C++:
 *
 *   void getBestFitPlanes(uint32_t setCount, const uint32_t *firsts, const uint32_t *indices,
 *                         const double *points, uint32_t vstride,
 *                         const double *weights, uint32_t wstride,
 *                         double *planes, uint32_t pstride);
 *
 * It fits one plane to each of setCount point sets drawn from one array of
 * points: a normal for every point of a scan from its nearest neighbours, a
 * plane per segment or cluster.  It does not need libplanefit and does not
 * load it.
 *
 * WHAT IT COMPUTES
 *   Plane s is, bit for bit, what getBestFitPlane (planefit.h) writes for set
 *   s gathered into an array of its own: the same four doubles, with the same
 *   weighting, the same full double range and the same numerics, on every
 *   processor, path and platform.  planefit.h documents that plane; nothing
 *   here changes it.  Sets are fitted side by side where the processor has
 *   vector registers for it, which changes no bit: 8 sets to a register with
 *   AVX-512, 4 with AVX2 (x86, chosen once when the library is loaded), one
 *   by one elsewhere.  Each lane takes its own set's points in order through
 *   exactly the single call's operations; sets that need the full-range
 *   refit get the single call's whole fit.
 *
 * THE SETS
 *   firsts   setCount + 1 positions, non-decreasing.  Set s has
 *            firsts[s+1] - firsts[s] points (0 is allowed):
 *   indices  NULL: set s is the points firsts[s], ..., firsts[s+1] - 1 of the
 *            array (consecutive runs: segments, clusters, sorted labels).
 *            Otherwise set s is the points indices[firsts[s]], ...,
 *            indices[firsts[s+1] - 1], in that order (neighbour lists, CSR
 *            index lists; an index may repeat, within a set or across sets).
 *   points   x of point 0; y and z follow as consecutive doubles.  Point i
 *            starts i*vstride BYTES after points.  vstride is any value, as
 *            for getBestFitPlane (24 for packed xyz, 0, unaligned, ...).
 *   weights  NULL: every weight is 1.0.  Otherwise the weight of point i is
 *            the double i*wstride bytes after weights: weights belong to
 *            points, so a point listed in several sets has its one weight in
 *            each.
 *   planes   plane s is the four doubles (n.x, n.y, n.z, d) at byte offset
 *            s*pstride from planes; pstride 32 packs them.  Any pstride that
 *            keeps the planes apart, aligned to 8 or not.
 *   Nothing is checked: as for getBestFitPlane, the arguments are trusted.
 *   The caller makes sure that firsts is non-decreasing, that every index
 *   (or, without indices, every firsts entry) is at most the number of
 *   points, every index read strictly below it, and that planes overlaps
 *   neither another plane nor anything the call reads.  Only the points and
 *   weights of the sets are read (24 and 8 bytes each), firsts[0] to
 *   firsts[setCount], and indices[firsts[0]] to indices[firsts[setCount] - 1].
 *   With setCount 0 only firsts[0] is read and nothing is written.
 *
 * TROUBLE
 *   As for getBestFitPlane, per set: an empty set, a zero total weight, a NaN
 *   or infinity among a set's points or weights gives that set four NaNs and
 *   no other set anything different.
 *
 * NUMERICS
 *   Those of getBestFitPlane: plane s has the bits of the single call for set
 *   s, NaNs included.  Each output that is a NaN is the quiet NaN
 *   0x7ff8000000000000 (positive, no payload), on every path, whatever NaN
 *   the arithmetic or the input held; no other output is changed.
 *
 * FLOATING-POINT ENVIRONMENT
 *   As for getBestFitPlane: computed with the default control bits whatever
 *   the caller has set, the caller's control bits put back on return, once
 *   per call, not per set.
 *
 * MEMORY, STATE, THREADS
 *   No allocation, no system call, no I/O, no thread of its own.  No global
 *   or static state, except on x86 where the dynamic loader has no ifunc
 *   (Windows, musl, macOS): there the first call asks the processor which
 *   vector path it runs and keeps the answer in one pointer, which every
 *   thread writes with the same value (a relaxed atomic).  Stack: the vector paths keep a block of sets (24 with
 *   AVX-512, 16 with AVX2) and their points' first elements in the frame, so
 *   one call needs about 45 KiB of stack with AVX-512, 29 KiB with AVX2 and
 *   under 2 KiB one by one (gcc 12, -O3, x86-64): fine for the usual thread
 *   stacks (glibc's 8 MiB main and 2 MiB default), not for 16 KiB ones.
 *   Calls whose planes are disjoint may run at once on any number of
 *   threads.  To split one large job across T threads, give thread t the
 *   sets [s0, s1): setCount s1 - s0, firsts + s0, planes + s0 * pstride (in
 *   bytes), every other argument as it is.  firsts holds absolute
 *   positions, so nothing else moves, and each plane is the same bits
 *   however the sets are split or grouped.
 */
#ifndef PLANEFIT_BATCH_H
#define PLANEFIT_BATCH_H

#include <stdint.h>

#include "planefit_version.h"

/* PLANEFIT_STATIC: the caller links the static archive (libplanefit_batch.a),
 * so on Windows the name is an ordinary symbol; the CMake target
 * planefit::batch_static defines it for its users.  Otherwise, on Windows,
 * the name is imported from the DLL. */
#if defined(PLANEFIT_STATIC) && !defined(PLANEFIT_BUILDING)
#  define PLANEFIT_BATCH_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#  if defined(PLANEFIT_BUILDING) /* exported by the DLL's module-definition file */
#    define PLANEFIT_BATCH_API
#  else
#    define PLANEFIT_BATCH_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define PLANEFIT_BATCH_API __attribute__((visibility("default")))
#else
#  define PLANEFIT_BATCH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

PLANEFIT_BATCH_API void getBestFitPlanes(uint32_t setCount, const uint32_t *firsts, const uint32_t *indices,
                                         const double *points, uint32_t vstride, const double *weights,
                                         uint32_t wstride, double *planes, uint32_t pstride);

#ifdef __cplusplus
}
#endif

#endif /* PLANEFIT_BATCH_H */
