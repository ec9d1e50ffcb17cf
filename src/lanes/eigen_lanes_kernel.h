// The solve of eigen.cpp written once for lanes; included by each vector
// path after it has defined, for its registers (lanes/eigen_lanes_groups.h
// builds them from the operations on one register):
//   kLanes                 matrices per block (groups x register width)
//   Vec, Mask              kLanes doubles and kLanes comparison results
//   PLANEFIT_LANES_INLINE  the path's target attribute, always inlined
//   splat, loadLanes, storeLanes, storeMask,
//   add, sub, mul, div, sqrtv, absv, negv, blend(m, ifClear, ifSet),
//   cmpEq, cmpLt, cmpGe, cmpGt (ordered: false when either side is NaN,
//   as the scalar comparisons), mAnd, mOr, mAndNot(a, b) = a and not b,
//   mXor, noLanes, allLanes, anyOf.
// Every operation on a Vec is one rounded IEEE operation per lane, the same
// one the scalar code performs on that lane's matrix; absv and negv only
// clear or flip the sign bit, as fabs and unary minus do.  A branch of the
// scalar code becomes both sides computed and blend keeping, per lane, the
// side its own comparison chose, so the kept bits are the scalar ones.
#ifndef PLANEFIT_LANES_EIGEN_LANES_KERNEL_H
#define PLANEFIT_LANES_EIGEN_LANES_KERNEL_H

#include <cstddef>
#include <type_traits>

#include "lanes/eigen_lanes.h"
#include "platform/kernel_contract.h"

#if !defined(PLANEFIT_LANES_NAMESPACE) || !defined(PLANEFIT_LANES_INLINE)
#  error "define PLANEFIT_LANES_NAMESPACE and PLANEFIT_LANES_INLINE before including the lane solve kernel"
#endif

namespace planefit {
namespace PLANEFIT_LANES_NAMESPACE {

// The primitives above, checked: a missing or mistyped one stops the build here.
// The register types carry attributes that a template argument drops, which
// some targets' compilers point out; the checks compare the types only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
static_assert(std::is_same<decltype(kLanes), const std::size_t>::value, "kLanes: constexpr std::size_t");
static_assert(sizeof(Vec) == kLanes * sizeof(double), "Vec: kLanes doubles");
PLANEFIT_KERNEL_NEEDS(splat, Vec(double));
PLANEFIT_KERNEL_NEEDS(loadLanes, Vec(const double *));
PLANEFIT_KERNEL_NEEDS(storeLanes, void(double *, Vec));
PLANEFIT_KERNEL_NEEDS(storeMask, void(bool *, Mask));
PLANEFIT_KERNEL_NEEDS(add, Vec(Vec, Vec));
PLANEFIT_KERNEL_NEEDS(sub, Vec(Vec, Vec));
PLANEFIT_KERNEL_NEEDS(mul, Vec(Vec, Vec));
PLANEFIT_KERNEL_NEEDS(div, Vec(Vec, Vec));
PLANEFIT_KERNEL_NEEDS(sqrtv, Vec(Vec));
PLANEFIT_KERNEL_NEEDS(absv, Vec(Vec));
PLANEFIT_KERNEL_NEEDS(negv, Vec(Vec));
PLANEFIT_KERNEL_NEEDS(blend, Vec(Mask, Vec, Vec));
PLANEFIT_KERNEL_NEEDS(cmpEq, Mask(Vec, Vec));
PLANEFIT_KERNEL_NEEDS(cmpLt, Mask(Vec, Vec));
PLANEFIT_KERNEL_NEEDS(cmpGe, Mask(Vec, Vec));
PLANEFIT_KERNEL_NEEDS(cmpGt, Mask(Vec, Vec));
PLANEFIT_KERNEL_NEEDS(mAnd, Mask(Mask, Mask));
PLANEFIT_KERNEL_NEEDS(mOr, Mask(Mask, Mask));
PLANEFIT_KERNEL_NEEDS(mAndNot, Mask(Mask, Mask));
PLANEFIT_KERNEL_NEEDS(mXor, Mask(Mask, Mask));
PLANEFIT_KERNEL_NEEDS(noLanes, Mask());
PLANEFIT_KERNEL_NEEDS(allLanes, Mask());
PLANEFIT_KERNEL_NEEDS(anyOf, bool(Mask));
#pragma GCC diagnostic pop

// One record per lane.  subd[2] is not kept: Tridiagonal sets it to +0.0,
// and the only sweep that writes it (m == 2) ends by writing +0.0 again.
struct LaneRecord {
    Vec mat[3][3];
    Vec diag[3];
    Vec subd[2];
    Mask isRotation;
};

PLANEFIT_LANES_INLINE void tridiagonal(const Vec (&A)[6], LaneRecord &r)
{
    const Vec A00 = A[0], A01 = A[1], A02 = A[2], A11 = A[3], A12 = A[4], A22 = A[5];
    const Vec zero = splat(0.0), one = splat(1.0);
    // A02 == 0: already tridiagonal (-0.0 passes, NaN does not).
    const Mask identity = cmpEq(A02, zero);

    const Vec L = sqrtv(add(mul(A01, A01), mul(A02, A02)));
    const Vec u = div(one, L);
    const Vec a = mul(u, A01);
    const Vec b = mul(u, A02);
    // (2a) first, then times A12, as the scalar code groups it.
    const Vec g = add(mul(sub(A22, A11), b), mul(mul(splat(2.0), a), A12));
    const Vec t = mul(g, b);

    r.diag[0] = A00;
    r.diag[1] = blend(identity, add(A11, t), A11);
    r.diag[2] = blend(identity, sub(A22, t), A22);
    r.subd[0] = blend(identity, L, A01);
    r.subd[1] = blend(identity, sub(A12, mul(g, a)), A12);

    // clang-format off
    r.mat[0][0] = one;  r.mat[0][1] = zero; r.mat[0][2] = zero;
    r.mat[1][0] = zero; r.mat[2][0] = zero;
    // clang-format on
    r.mat[1][1] = blend(identity, a, one);
    r.mat[1][2] = blend(identity, b, zero);
    r.mat[2][1] = blend(identity, b, zero);
    r.mat[2][2] = blend(identity, negv(a), one);
    r.isRotation = identity;
}

// The rotation of rows i and i+1 in a sweep: one pass of the scalar loop,
// on the working copies of the record and the sweep's x, s, c and w.
struct SweepState {
    Vec x, s, c, w;
};

PLANEFIT_LANES_INLINE void rotate(int i, SweepState &t, Vec (&diag)[3], Vec (&subd)[3], Vec (&mat)[3][3])
{
    const Vec one = splat(1.0), two = splat(2.0);
    const Vec y = mul(t.s, subd[i]);
    const Vec z = mul(t.c, subd[i]);

    // |y| >= |x|: c = x/y, h from c, subd = y*h, s = 1/h, c = c*s.
    // Otherwise (or NaN): s = y/x, h from s, subd = x*h, c = 1/h, s = s*c.
    // Both are ratio = num/den, h, den*h, inv = 1/h, ratio*inv, with the
    // roles of x and y and of s and c exchanged.
    const Mask yLarger = cmpGe(absv(y), absv(t.x));
    const Vec num = blend(yLarger, y, t.x);
    const Vec den = blend(yLarger, t.x, y);
    const Vec ratio = div(num, den);
    const Vec h = sqrtv(add(mul(ratio, ratio), one));
    subd[i + 1] = mul(den, h);
    const Vec inv = div(one, h);
    const Vec scaled = mul(ratio, inv);
    t.s = blend(yLarger, scaled, inv);
    t.c = blend(yLarger, inv, scaled);

    t.x = sub(diag[i + 1], t.w);
    // (2z) first, then times c, as the scalar code groups it.
    const Vec q = add(mul(sub(diag[i], t.x), t.s), mul(mul(two, z), t.c));
    t.w = mul(t.s, q);
    diag[i + 1] = add(t.x, t.w);
    t.x = sub(mul(t.c, q), z);

    for (int row = 0; row < 3; ++row) {
        const Vec v = mat[row][i + 1];
        mat[row][i + 1] = add(mul(t.s, mat[row][i]), mul(t.c, v));
        mat[row][i] = sub(mul(t.c, mat[row][i]), mul(t.s, v));
    }
}

// The values rotate(i) writes, to give them back to the lanes it must not
// change.
struct RotationTouches {
    SweepState t;
    Vec diagNext, subdNext, colI[3], colNext[3];
};

PLANEFIT_LANES_INLINE RotationTouches touched(int i, const SweepState &t, const Vec (&diag)[3], const Vec (&subd)[3],
                                              const Vec (&mat)[3][3])
{
    RotationTouches k;
    k.t = t;
    k.diagNext = diag[i + 1];
    k.subdNext = subd[i + 1];
    for (int row = 0; row < 3; ++row) {
        k.colI[row] = mat[row][i];
        k.colNext[row] = mat[row][i + 1];
    }
    return k;
}

PLANEFIT_LANES_INLINE void keepOnly(Mask on, int i, const RotationTouches &before, SweepState &t, Vec (&diag)[3],
                                    Vec (&subd)[3], Vec (&mat)[3][3])
{
    t.x = blend(on, before.t.x, t.x);
    t.s = blend(on, before.t.s, t.s);
    t.c = blend(on, before.t.c, t.c);
    t.w = blend(on, before.t.w, t.w);
    diag[i + 1] = blend(on, before.diagNext, diag[i + 1]);
    subd[i + 1] = blend(on, before.subdNext, subd[i + 1]);
    for (int row = 0; row < 3; ++row) {
        mat[row][i] = blend(on, before.colI[row], mat[row][i]);
        mat[row][i + 1] = blend(on, before.colNext[row], mat[row][i + 1]);
    }
}

// One implicit-shift sweep in every running lane, each on its own rows
// k..m: (0, 1) for the lanes of shape01, (0, 2) for the other lanes at
// index 0, (1, 2) for the lanes at index 1.  The three shapes are one
// sweep with per-lane operands: the shift reads rows k, k+1 and m; the
// rotation of rows 1-2 runs where m == 2 and the one of rows 0-1 where
// k == 0, each entered with the x, s, c and w the scalar loop has there.
// Lanes outside a step get their values back, so a lane that is not
// running keeps its record.
PLANEFIT_LANES_INLINE void sweepRunning(LaneRecord &r, Mask atK0, Mask atK1, Mask shape01)
{
    const Vec one = splat(1.0), two = splat(2.0), zero = splat(0.0);
    Vec diag[3] = {r.diag[0], r.diag[1], r.diag[2]};
    Vec subd[3] = {r.subd[0], r.subd[1], zero};
    Vec mat[3][3];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) mat[row][col] = r.mat[row][col];

    // Wilkinson-style shift from the 2x2 block in rows k and k+1.
    const Vec dk = blend(atK1, diag[0], diag[1]);
    const Vec dk1 = blend(atK1, diag[1], diag[2]);
    const Vec sk = blend(atK1, subd[0], subd[1]);
    const Vec dm = blend(shape01, diag[2], diag[1]);
    SweepState t;
    t.x = div(sub(dk1, dk), mul(two, sk));
    const Vec h = sqrtv(add(mul(t.x, t.x), one));
    // x < 0 takes x - h; x >= 0, -0.0 and NaN take x + h.
    const Vec shiftDen = blend(cmpLt(t.x, zero), add(t.x, h), sub(t.x, h));
    t.x = add(sub(dm, dk), div(sk, shiftDen));
    t.s = one;
    t.c = one;
    t.w = zero;

    // i = 1, where m == 2; at index 1 the sweep then ends.
    const Mask rowTwo = mOr(mAndNot(atK0, shape01), atK1);
    const RotationTouches before1 = touched(1, t, diag, subd, mat);
    rotate(1, t, diag, subd, mat);
    keepOnly(rowTwo, 1, before1, t, diag, subd, mat);
    diag[1] = blend(atK1, diag[1], sub(diag[1], t.w));
    subd[1] = blend(atK1, subd[1], t.x);

    // i = 0, at index 0.
    const RotationTouches before0 = touched(0, t, diag, subd, mat);
    rotate(0, t, diag, subd, mat);
    keepOnly(atK0, 0, before0, t, diag, subd, mat);
    diag[0] = blend(atK0, diag[0], sub(diag[0], t.w));
    subd[0] = blend(atK0, subd[0], t.x);
    subd[1] = blend(shape01, subd[1], zero);  // subd[m] = 0 for m == 1; subd[2] is not kept

    for (int i = 0; i < 3; ++i) {
        r.diag[i] = diag[i];
        for (int row = 0; row < 3; ++row) r.mat[row][i] = mat[row][i];
    }
    r.subd[0] = subd[0];
    r.subd[1] = subd[1];
}

// |subd[m]| + sigma == sigma with sigma = |diag[m]| + |diag[m+1]|.
PLANEFIT_LANES_INLINE Mask negligible(const LaneRecord &r, int m)
{
    const Vec sigma = add(absv(r.diag[m]), absv(r.diag[m + 1]));
    return cmpEq(add(absv(r.subd[m]), sigma), sigma);
}

// QLAlgorithm per lane; the result is the lanes that returned true.
//
// A lane is at index 0, at index 1, or done (settled, or out of sweeps).
// The scalar scan for index k finds the first m >= k with a negligible
// coupling; index 2 settles at once.  Both couplings are tested on every
// round, and each lane reads them from its own index: advancing the index
// changes no number, so the flags of the round stay valid after it.  Every
// lane still at index 0 or 1 then runs one sweep of its own (k, m) shape,
// all of them in one pass.
PLANEFIT_LANES_INLINE Mask qlAlgorithm(LaneRecord &r)
{
    const int maxSweeps = 32;
    Mask atK0 = allLanes();
    Mask atK1 = noLanes();
    Mask gaveUp = noLanes();
    Vec sweeps = splat(0.0);  // counted per index, exact small integers
    for (;;) {
        const Mask n0 = negligible(r, 0);
        const Mask n1 = negligible(r, 1);
        const Mask advanced = mAnd(atK0, n0);
        atK0 = mAndNot(atK0, n0);
        atK1 = mAndNot(mOr(atK1, advanced), n1);
        sweeps = blend(advanced, sweeps, splat(0.0));
        const Mask running = mOr(atK0, atK1);
        if (!anyOf(running)) break;

        const Mask shape01 = mAnd(atK0, n1);
        sweepRunning(r, atK0, atK1, shape01);

        // The last sweep is not followed by a scan: the lane stops here.
        sweeps = blend(running, sweeps, add(sweeps, splat(1.0)));
        const Mask spent = mAnd(running, cmpEq(sweeps, splat(maxSweeps)));
        gaveUp = mOr(gaveUp, spent);
        atK0 = mAndNot(atK0, spent);
        atK1 = mAndNot(atK1, spent);
    }
    return mAndNot(allLanes(), gaveUp);
}

PLANEFIT_LANES_INLINE void exchangeColumns(LaneRecord &r, Mask on, int i, int j)
{
    for (int row = 0; row < 3; ++row) {
        const Vec a = r.mat[row][i];
        const Vec b = r.mat[row][j];
        r.mat[row][i] = blend(on, a, b);
        r.mat[row][j] = blend(on, b, a);
    }
}

// DecreasingSort per lane.  Strict >: the lowest index among equal values,
// never a NaN; every exchange flips isRotation.
PLANEFIT_LANES_INLINE void decreasingSort(LaneRecord &r)
{
    // i = 0: the largest of diag[1], diag[2] that beats diag[0].
    const Vec d0 = r.diag[0], d1 = r.diag[1], d2 = r.diag[2];
    const Mask take1 = cmpGt(d1, d0);
    const Vec v1 = blend(take1, d0, d1);
    const Mask take2 = cmpGt(d2, v1);
    const Mask only1 = mAndNot(take1, take2);
    r.diag[0] = blend(take2, v1, d2);
    r.diag[1] = blend(only1, d1, d0);
    r.diag[2] = blend(take2, d2, d0);
    exchangeColumns(r, only1, 0, 1);
    exchangeColumns(r, take2, 0, 2);
    r.isRotation = mXor(r.isRotation, mOr(only1, take2));

    // i = 1.
    const Mask swap12 = cmpGt(r.diag[2], r.diag[1]);
    const Vec e1 = r.diag[1], e2 = r.diag[2];
    r.diag[1] = blend(swap12, e1, e2);
    r.diag[2] = blend(swap12, e2, e1);
    exchangeColumns(r, swap12, 1, 2);
    r.isRotation = mXor(r.isRotation, swap12);
}

// Up to kLanes matrices; the lanes past n solve the zero matrix, which
// settles without a sweep, and are not written out.
PLANEFIT_LANES_INLINE void solveBlock(const SymmetricUpper *in, SolvedEigen *out, std::size_t n)
{
    alignas(64) double element[6][kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
        const SymmetricUpper u = j < n ? in[j] : SymmetricUpper{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        // clang-format off
        element[0][j] = u.a00; element[1][j] = u.a01; element[2][j] = u.a02;
        element[3][j] = u.a11; element[4][j] = u.a12; element[5][j] = u.a22;
        // clang-format on
    }
    Vec A[6];
    for (int e = 0; e < 6; ++e) A[e] = loadLanes(element[e]);

    LaneRecord r;
    tridiagonal(A, r);
    const Mask converged = qlAlgorithm(r);
    decreasingSort(r);

    alignas(64) double mat[3][3][kLanes];
    alignas(64) double diag[3][kLanes];
    alignas(64) double subd[2][kLanes];
    bool isRotation[kLanes];
    bool ok[kLanes];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) storeLanes(mat[row][col], r.mat[row][col]);
    for (int i = 0; i < 3; ++i) storeLanes(diag[i], r.diag[i]);
    for (int i = 0; i < 2; ++i) storeLanes(subd[i], r.subd[i]);
    storeMask(isRotation, r.isRotation);
    storeMask(ok, converged);
    for (std::size_t j = 0; j < n; ++j) {
        DoublePrecision::Eigen &e = out[j].record;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) e.mat[row][col] = mat[row][col][j];
        for (int i = 0; i < 3; ++i) e.diag[i] = diag[i][j];
        e.subd[0] = subd[0][j];
        e.subd[1] = subd[1][j];
        e.subd[2] = 0.0;
        e.isRotation = isRotation[j];
        out[j].converged = ok[j];
    }
}

// Every matrix of in, kLanes at a time.
PLANEFIT_LANES_INLINE void solveBlocks(std::size_t count, const SymmetricUpper *in, SolvedEigen *out)
{
    for (std::size_t i = 0; i < count; i += kLanes) {
        const std::size_t left = count - i;
        solveBlock(in + i, out + i, left < kLanes ? left : kLanes);
    }
}

}  // namespace PLANEFIT_LANES_NAMESPACE
}  // namespace planefit

#endif  // PLANEFIT_LANES_EIGEN_LANES_KERNEL_H
