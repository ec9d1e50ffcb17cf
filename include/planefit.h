/*
 * planefit: least-squares plane through weighted 3-D points.
 *
 * One function, usable from C99 (or later) and C++.  The header needs C99's
 * <stdint.h> and bool, so C89/C90 compilers reject it.
 * planefit_version.h, which it includes, gives the version macros
 * (PLANEFIT_VERSION_MAJOR, PLANEFIT_VERSION, PLANEFIT_VERSION_NUMBER, ...).
 *
 *   bool getBestFitPlane(uint32_t vcount, const double *points, uint32_t vstride,
 *                        const double *weights, uint32_t wstride, double *plane);
 *
 * WHAT IT COMPUTES
 *   The weighted centroid c of the points, their weighted scatter matrix about c,
 *   and that symmetric 3x3 matrix's eigenvector n for the smallest eigenvalue.
 *   On return plane = (n.x, n.y, n.z, d) with d = 0 - ((c.x*n.x + c.y*n.y) + c.z*n.z),
 *   each operation rounded on its own, so a zero d is +0.0, never -0.0 (when
 *   the fit is redone on scaled input, see NUMERICS, this is computed on the
 *   scaled centroid and scaled back by a power of two).  A point p lies on
 *   the plane when  n.x*p.x + n.y*p.y + n.z*p.z + d == 0.
 *   n is a unit vector as the eigensolver leaves it: it is not renormalised and its
 *   sign is not chosen (either orientation can come back).
 *
 * HOW WEIGHTS ENTER -- read this, they are not the usual linear weights
 *   With w_i the weight of point i and W = sum w_i:
 *     centroid  c = (sum w_i * p_i) / W
 *     scatter   M = (sum (w_i (p_i - c)) (w_i (p_i - c))^T) / W
 *   The difference is scaled by the weight before the outer product, so each point
 *   enters the scatter with the SQUARE of its weight, and the sum is normalised by
 *   the total weight W (not by sum w_i^2).  Example: among points of weight 1, a
 *   point of weight 2 pulls the centroid as two copies of it would, but counts
 *   four times, not twice, in the scatter.  A uniform weight changes neither the
 *   centroid nor the normal mathematically; a power of two changes no bit
 *   (NUMERICS says how far).  weights == NULL gives every point the weight
 *   1.0, which is the ordinary unweighted least-squares plane.
 *   Weights of any finite size are fine, totals beyond 1.8e308 included: the
 *   normal is that of the exact weighted scatter about the centroid rounded to
 *   a double, to the accuracy that rounding allows.  That rounding is what a
 *   heavy point costs, and the cost grows with its weight from the first
 *   weights above the others', not past some threshold.  A point p of weight w
 *   among others of weight 1 enters the scatter as w (p - c), so the
 *   centroid's rounding (up to half an ulp of |c|, its largest coordinate)
 *   becomes an error of about w * 2^-53 * |c| against the others' spread
 *   (their typical distance from c): the normal turns by about
 *   w * 2^-58 * |c| / spread radians (the median of the sets below; the
 *   largest is 3 to 8 times that).  Nothing is lost when the heavy point is at the origin, where
 *   the rounded centroid's offset from it is exact.  Once the weight is so
 *   large that the centroid rounds onto the point itself (by 2^60 for most
 *   sets below), its term drops out; for points near one plane the normal is
 *   then the others' about that point, close to the exact one again.  Measured
 *   with tests/range/heavy_point.py (the library of commit 606548d on x86-64;
 *   the bits, hence the angles, are the same on every machine): one point of
 *   weight 2^k among 11 of weight 1 on a 20 x 20 patch (noise 1e-2), the
 *   largest angle in radians to the exact normal over 64 sets, with the patch
 *   about the origin (|c| ~ 5, spread ~ 8) and moved by 1000 (|c| ~ 1000):
 *       k              10       20       26       32       40       46       50       53       80
 *       origin    1.2e-14  1.6e-11  1.3e-09  5.4e-08  1.8e-05  1.2e-03  1.8e-02  5.7e-01  1.7e-03
 *       moved     1.8e-12  2.9e-09  1.6e-07  7.8e-06  1.9e-03  2.1e-01  1.5e+00  1.5e+00  2.5e-03
 *   A heavy point far from the origin is best fitted with the points
 *   translated so that it is at the origin.
 *
 * ARGUMENTS
 *   vcount   number of points; 0 is allowed (see TROUBLE).
 *   points   x of point 0; y and z follow as consecutive doubles.  Point i starts
 *            i*vstride BYTES after points.
 *   vstride  byte distance between consecutive points.  Any value: 24 for packed
 *            xyz triples, more to skip trailing fields, 0 to reuse one point, and
 *            values that are not multiples of 8 (unaligned doubles are read safely).
 *   weights  weight of point 0, or NULL.  Weight i is the double i*wstride bytes
 *            after weights.
 *   wstride  byte distance between weights; 0 reuses one weight; ignored for NULL.
 *   plane    four writable doubles for (n.x, n.y, n.z, d).
 *   Nothing is checked: pointers, counts and strides are trusted.  With vcount 0
 *   neither points nor weights is read, so both may be NULL.  Every read of the
 *   inputs happens before the first write to plane, so plane may overlap them.
 *   Only the four doubles of plane are written.
 *
 * RESULT
 *   false, always.  It carries no information: trouble shows in plane itself.
 *
 * TROUBLE
 *   A NaN or infinity in any coordinate or weight read, a total weight of zero
 *   (vcount 0, all weights zero, weights that cancel) all give four NaNs: test
 *   the output with isfinite().  Each NaN is the one pattern of NUMERICS.  A degenerate but finite set (one point, two
 *   points, collinear or coincident points) still gives some unit normal
 *   perpendicular to what the points span.  A negative total weight negates the
 *   scatter, so the "smallest" eigenvalue then belongs to the direction of
 *   LARGEST spread: do not use negative totals.
 *
 * NUMERICS
 *   IEEE-754 double precision, every operation rounded on its own in a fixed
 *   order (no fused multiply-add, no wider intermediates, no reassociation), so
 *   the four outputs are the same bits on every compiler, optimisation level,
 *   instruction-set level and architecture the library is built for, and in
 *   every floating-point environment of the caller (see below).
 *   NaN: each of the four outputs that is a NaN is written as the quiet NaN
 *   0x7ff8000000000000 (positive, no payload), on every path and
 *   architecture and in both libraries, whatever NaN the arithmetic made
 *   (x86 and ARM make default NaNs of opposite signs) and whatever sign or
 *   payload a NaN of the input had, signalling ones included.  No other
 *   output is changed: a finite or infinite output keeps its bits.
 *   Numeric range: the whole double range.  Where the sums, the scatter or the
 *   eigen-solve would leave the normal range (spreads below about 1e-77 or above
 *   about 1e77, coordinates near 1.7e308, subnormal coordinates, weights far
 *   from 1 or far apart), the fit is redone on the input scaled by powers of
 *   two, which is exact.  So scaling every coordinate by 2^k scales plane[3] by
 *   exactly 2^k and leaves the normal's bits unchanged while the scaled
 *   coordinates stay finite and normal; and scaling every weight by 2^j
 *   changes no bit of the four outputs for every j that keeps every weight
 *   finite and every nonzero weight normal, up to both ends of the range.
 *   Both hold where the fit forms no value far below the normal range at
 *   either scale: no nonzero coordinate more than 2^900, and no nonzero
 *   coordinate of the centroid more than 2^1000, below the largest
 *   coordinate, and no nonzero scatter term u_a u_b, u = w_i (p_i - c) with
 *   c the centroid as computed, more than 2^250 below the largest.  Values
 *   further down round to subnormals or zero at a scale that depends on k or
 *   j, and move the outputs by about as much as they are.
 *   The weighted differences w_i (p_i - c) are brought near 1 before they are
 *   squared, so weights and differences of very different sizes lose nothing.
 *   Finite points whose total weight, summed in point order, is positive give
 *   a finite unit normal wherever the weighted centroid is a double.
 *   The limits are those of the centroid, a double.  Weights of mixed sign
 *   that cancel leave a rounded total (exactly zero gives four NaNs) and a
 *   centroid about vcount * 2^-53 * sum|w_i p_i| / |W| from the exact one;
 *   beyond 1.8e308, plane[3] may be infinite.  Where the fit is rescaled,
 *   the centroid is resolved to 2^-1074 of the largest coordinate, so a
 *   heavy point's offset from it, which its weight magnifies, is kept only
 *   to that resolution.
 *   A nonzero weight more than 2^1982 below the largest is rounded (by less
 *   than 2^-2034 times the largest weight), except among weights of mixed
 *   sign whose sums stay finite with the largest weight near 1.8e308 (as
 *   when the largest weights cancel): there only weights more than 2^2045
 *   below the largest are rounded, and the centroid is resolved to 2^-1011
 *   of the largest coordinate.
 *   Input that needs no scaling costs no extra pass; input that does costs
 *   four more passes over the points (five when weights of mixed sign spread
 *   over more than 2^1982 and the largest do not cancel).
 *
 * FLOATING-POINT ENVIRONMENT
 *   The bits above are those of round-to-nearest with subnormals kept, whatever
 *   the calling thread has set.  When the caller's floating-point control
 *   register is not in its default state (another rounding direction,
 *   flush-to-zero or denormals-are-zero -- as in any program linked with
 *   -ffast-math --, unmasked exception traps, ARM's default-NaN mode), the call
 *   computes with the default control bits and puts the caller's back before it
 *   returns.  The sticky exception flags are not restored: those the caller had
 *   raised stay raised, and the fit may raise more (inexact always; invalid,
 *   overflow, underflow or divide-by-zero on NaN, infinite or extreme input),
 *   as any arithmetic of the caller's own would.  No exception traps inside
 *   the call.  (On ppc64le, where writing back an enabled trap would fire it
 *   for a flag already raised, the flags of the traps the caller enabled are
 *   cleared instead.)  The register is MXCSR on x86, FPCR on aarch64, FPSCR on 32-bit
 *   ARM and ppc64le, the FPC on s390x and frm on riscv64, read and written by
 *   single instructions (no library or system call); a caller in the default
 *   state pays one read and one compare.  The x87 control word is not
 *   touched: the library does no x87 arithmetic.
 *
 * MEMORY, STATE, THREADS
 *   No allocation, no global or static state, no system call, no I/O, nothing
 *   kept after return.  Any number of threads may call it at once provided no
 *   call's plane overlaps memory that another running call reads or writes.
 */
#ifndef PLANEFIT_H
#define PLANEFIT_H

#include <stdint.h>
#ifndef __cplusplus
#  include <stdbool.h>
#endif

#include "planefit_version.h"

/* PLANEFIT_STATIC: the caller links the static archive (libplanefit.a), so on
 * Windows the name is an ordinary symbol, not one imported from the DLL
 * (__imp_getBestFitPlane).  The CMake target planefit::planefit_static defines
 * it for its users; a build by hand passes -DPLANEFIT_STATIC. */
#if defined(PLANEFIT_STATIC) && !defined(PLANEFIT_BUILDING)
#  define PLANEFIT_API
#elif defined(_WIN32) || defined(__CYGWIN__)
/* The library's objects carry no export directive of their own: each DLL
 * names its one export in a module-definition file, so the batch DLL, which
 * holds the same objects, exports only getBestFitPlanes. */
#  if defined(PLANEFIT_BUILDING)
#    define PLANEFIT_API
#  else
#    define PLANEFIT_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define PLANEFIT_API __attribute__((visibility("default")))
#else
#  define PLANEFIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

PLANEFIT_API bool getBestFitPlane(uint32_t vcount, const double *points, uint32_t vstride, const double *weights,
                                  uint32_t wstride, double *plane);

#ifdef __cplusplus
}
#endif

#endif /* PLANEFIT_H */
