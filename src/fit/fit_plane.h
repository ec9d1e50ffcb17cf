// The plane fit that both libraries share: weighted centroid, scatter
// matrix, eigen-solve, plane; out of the trusted band the full-range path.
//
// fitPlaneWith takes its two passes over the points as a parameter, so that
// tests can run every point-sum path through the whole fit.  fitPlane is the
// fit the entries run: the chosen fit path for consecutive points
// (fit_plane_paths.h), the scalar passes (same bits) for a set read through
// an index list.
#ifndef PLANEFIT_FIT_FIT_PLANE_H
#define PLANEFIT_FIT_FIT_PLANE_H

#include <cstdint>
#include <cstring>

#include "passes/point_sums_paths.h"
#include "platform/attributes.h"
#include "records/point_input.h"
#include "records/vec3.h"
#include "solver/eigen.h"

namespace planefit {

// Passes: anything with passes.centred(in, matrix) for the Input record
// (both passes, point_sums.h); PointSumPath and ScalarPasses are such.
// Runs in the caller's floating-point environment.
template <class Passes, class Input> bool fitPlaneWith(const Passes &passes, const Input &in, double *plane);

extern template bool fitPlaneWith<PointSumPath, ContiguousPoints>(const PointSumPath &, const ContiguousPoints &,
                                                                  double *);

template <class Passes>
bool fitPlaneWith(const Passes &passes, std::uint32_t vcount, const double *points, std::uint32_t vstride,
                  const double *weights, std::uint32_t wstride, double *plane)
{
    const ContiguousPoints in = {vcount, points, vstride, weights, wstride};
    return fitPlaneWith(passes, in, plane);
}

// The fit with the path of this processor; the record picks it.  The one for
// consecutive points is chosen once, at load (fit_plane_dispatch.cpp); the
// one for an index list is compiled into the batch library only, which alone
// reads sets that way (lanes/indexed_fit.cpp).  The one for consecutive
// points is never inlined: the entry switches the floating-point control
// register around its call, and no arithmetic of the fit may move across the
// switch (an ifunc is never inlined anyway; where there is none, the
// attribute keeps it so under link-time optimisation too).
PLANEFIT_NOINLINE bool fitPlane(const ContiguousPoints &in, double *plane);
bool fitPlane(const IndexedPoints &in, double *plane);

// The steps of the fit that the batched paths share with it, so that the
// two cannot drift apart.  The normal is column 2 of the solved record: the
// eigenvector of the smallest eigenvalue.
inline DoublePrecision::Vec3 fittedNormal(const DoublePrecision::Eigen &e)
{
    return DoublePrecision::Vec3(e.mat[0][2], e.mat[1][2], e.mat[2][2]);
}

// The offset of the plane through the centroid c: 0 - dot rather than -dot,
// so that a zero of either sign gives +0.0.
inline double offsetThrough(const DoublePrecision::Vec3 &c, const DoublePrecision::Vec3 &n) { return 0.0 - c.dot(n); }

// The one NaN the library writes: positive, quiet, no payload.  What NaN
// the arithmetic makes depends on the hardware (x86 makes its default NaN
// negative, aarch64 and armhf positive), on the order of a commutative
// operation's operands, and on whether a signalling input's payload was
// carried through, so each output that is a NaN is written as this one.
constexpr std::uint64_t kCanonicalNaNBits = 0x7ff8000000000000u;

// A NaN told by its bits: exponent all ones and a nonzero fraction.  It
// leaves every other value as it is, so no finite or infinite output moves.
inline void storeOutput(double v, double *out)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    if ((b & 0x7fffffffffffffffu) > 0x7ff0000000000000u) b = kCanonicalNaNBits;
    std::memcpy(out, &b, sizeof b);
}

// The one step that writes a plane, in both libraries: normal n, offset d.
inline void storePlane(const DoublePrecision::Vec3 &n, double d, double *plane)
{
    storeOutput(n.x, plane + 0);
    storeOutput(n.y, plane + 1);
    storeOutput(n.z, plane + 2);
    storeOutput(d, plane + 3);
}

}  // namespace planefit

#endif  // PLANEFIT_FIT_FIT_PLANE_H
