// The three floor kernels (floor_kernels.h).  Built with the library's
// pinned arithmetic (no contraction, no FMA or AVX-512 by default); the AVX2
// and AVX-512 kernels get their instruction set from a per-function target
// attribute, and every product and sum is its own intrinsic, so no fused
// instruction can form.
#include "floor_kernels.h"

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "solver/eigen.h"

#define FLOOR_AVX2 __attribute__((target("avx2")))
#define FLOOR_AVX512 __attribute__((target("avx512f")))
#define FLOOR_INLINE inline __attribute__((always_inline))

namespace floor_bench {

namespace {

using DoublePrecision::Eigen;

inline double loadAt(const unsigned char *p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline const unsigned char *bytes(const double *d) { return reinterpret_cast<const unsigned char *>(d); }

// The scatter sums times r into the solver's record, the lower triangle a
// copy of the upper one.
FLOOR_INLINE void storeMatrix(Eigen &e, double r, double xx, double xy, double xz, double yy, double yz, double zz)
{
    const double mxy = xy * r, mxz = xz * r, myz = yz * r;
    e.mat[0][0] = xx * r;
    e.mat[0][1] = mxy;
    e.mat[0][2] = mxz;
    e.mat[1][0] = mxy;
    e.mat[1][1] = yy * r;
    e.mat[1][2] = myz;
    e.mat[2][0] = mxz;
    e.mat[2][1] = myz;
    e.mat[2][2] = zz * r;
}

// The solve, then the normal (column 2) and the offset 0 - c.n with the
// x and y products summed first.
FLOOR_INLINE void solveAndStore(Eigen &e, double cx, double cy, double cz, double plane[4])
{
    e.Tridiagonal();
    (void)e.QLAlgorithm();
    e.DecreasingSort();
    const double nx = e.mat[0][2], ny = e.mat[1][2], nz = e.mat[2][2];
    plane[0] = nx;
    plane[1] = ny;
    plane[2] = nz;
    plane[3] = 0.0 - ((cx * nx + cy * ny) + cz * nz);
}

// How far ahead the loops prefetch: the points and the weights stream in
// order, and once they leave the caches the hardware prefetcher alone keeps
// too few lines in flight.  Only addresses the loop itself reads later are
// named.  384 points ahead, the loops unrolled four times, was the fastest
// of the distances (64 to 512) and unrollings (1 to 8) tried on the machine
// of the quoted run.  The plain loop after the prefetching one (all of a
// set of at most kAhead points) is unrolled four times as well, as the
// library's is: with one step per iteration the kernels ran 2-7 % behind the
// library's unrolled loop at 100 points and 3-10 % at 1000 in the same runs.
constexpr std::uint32_t kAhead = 384;
#define FLOOR_UNROLLED _Pragma("GCC unroll 4")

template <class Step> FLOOR_INLINE void eachPoint(const Input &in, Step step)
{
    const unsigned char *p = bytes(in.points);
    std::uint32_t i = 0;
    if (in.n > kAhead) {
        const std::size_t ahead = std::size_t(kAhead) * in.vstride;
        FLOOR_UNROLLED
        for (; i < in.n - kAhead; ++i, p += in.vstride) {
            _mm_prefetch(reinterpret_cast<const char *>(p + ahead), _MM_HINT_T0);
            step(p);
        }
    }
    FLOOR_UNROLLED
    for (; i < in.n; ++i, p += in.vstride) step(p);
}

template <class Step> FLOOR_INLINE void eachWeightedPoint(const Input &in, Step step)
{
    const unsigned char *p = bytes(in.points);
    const unsigned char *q = bytes(in.weights);
    std::uint32_t i = 0;
    if (in.n > kAhead) {
        const std::size_t ahead = std::size_t(kAhead) * in.vstride, aheadW = std::size_t(kAhead) * in.wstride;
        FLOOR_UNROLLED
        for (; i < in.n - kAhead; ++i, p += in.vstride, q += in.wstride) {
            _mm_prefetch(reinterpret_cast<const char *>(p + ahead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(q + aheadW), _MM_HINT_T0);
            step(p, q);
        }
    }
    FLOOR_UNROLLED
    for (; i < in.n; ++i, p += in.vstride, q += in.wstride) step(p, q);
}

// ---- plain doubles ----

template <bool Weighted> FLOOR_INLINE void scalarPasses(const Input &in, Eigen &e, double c[3])
{
    double sx = 0.0, sy = 0.0, sz = 0.0, sw = 0.0;
    if (Weighted) {
        eachWeightedPoint(in, [&](const unsigned char *p, const unsigned char *q) {
            const double w = loadAt(q);
            sx = sx + loadAt(p) * w;
            sy = sy + loadAt(p + 8) * w;
            sz = sz + loadAt(p + 16) * w;
            sw = sw + w;
        });
    } else {
        eachPoint(in, [&](const unsigned char *p) {
            sx = sx + loadAt(p);
            sy = sy + loadAt(p + 8);
            sz = sz + loadAt(p + 16);
        });
        sw = static_cast<double>(in.n);
    }
    const double r = 1.0 / sw;
    const double cx = r * sx, cy = r * sy, cz = r * sz;

    double xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;
    auto add = [&](double ux, double uy, double uz) {
        xx = xx + ux * ux;
        xy = xy + ux * uy;
        xz = xz + ux * uz;
        yy = yy + uy * uy;
        yz = yz + uy * uz;
        zz = zz + uz * uz;
    };
    if (Weighted) {
        eachWeightedPoint(in, [&](const unsigned char *p, const unsigned char *q) {
            const double w = loadAt(q);
            add((loadAt(p) - cx) * w, (loadAt(p + 8) - cy) * w, (loadAt(p + 16) - cz) * w);
        });
    } else {
        eachPoint(in, [&](const unsigned char *p) { add(loadAt(p) - cx, loadAt(p + 8) - cy, loadAt(p + 16) - cz); });
    }
    storeMatrix(e, r, xx, xy, xz, yy, yz, zz);
    c[0] = cx;
    c[1] = cy;
    c[2] = cz;
}

template <bool Weighted> FLOOR_INLINE void scalarFit(const Input &in, double plane[4])
{
    Eigen e;
    double c[3];
    scalarPasses<Weighted>(in, e, c);
    solveAndStore(e, c[0], c[1], c[2], plane);
}

// ---- AVX2: four lanes ----

// (x, y, z, z) from a 16-byte and an 8-byte load.
FLOOR_AVX2 FLOOR_INLINE __m256d pointXYZZ(const unsigned char *p)
{
    const __m256d xy = _mm256_castpd128_pd256(_mm_loadu_pd(reinterpret_cast<const double *>(p)));
    return _mm256_blend_pd(xy, _mm256_broadcast_sd(reinterpret_cast<const double *>(p + 16)), 0xC);
}

// (x, y, z, t): t in the top lane.
FLOOR_AVX2 FLOOR_INLINE __m256d pointXYZT(const unsigned char *p, __m128d t)
{
    const __m128d zt = _mm_loadl_pd(t, reinterpret_cast<const double *>(p + 16));
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(reinterpret_cast<const double *>(p))), zt, 1);
}

struct Four {
    double v[4];
};

FLOOR_AVX2 FLOOR_INLINE Four spill(__m256d v)
{
    Four f;
    _mm256_storeu_pd(f.v, v);
    return f;
}

// The first pass in (S_x, S_y, S_z, W): a weighted point enters as
// (x, y, z, 1) * w, whose top lane is w exactly.
template <bool Weighted> FLOOR_AVX2 FLOOR_INLINE Four firstPass4(const Input &in)
{
    __m256d s = _mm256_setzero_pd();
    if (Weighted) {
        const __m128d one = _mm_set1_pd(1.0);
        eachWeightedPoint(in, [&](const unsigned char *p, const unsigned char *q) FLOOR_AVX2 {
            const __m256d w = _mm256_broadcast_sd(reinterpret_cast<const double *>(q));
            s = _mm256_add_pd(s, _mm256_mul_pd(pointXYZT(p, one), w));
        });
        return spill(s);
    }
    const __m128d zero = _mm_setzero_pd();
    eachPoint(in, [&](const unsigned char *p) FLOOR_AVX2 { s = _mm256_add_pd(s, pointXYZT(p, zero)); });
    Four f = spill(s);
    f.v[3] = static_cast<double>(in.n);
    return f;
}

template <bool Weighted> FLOOR_AVX2 FLOOR_INLINE void avx2Fit(const Input &in, double plane[4])
{
    const Four S = firstPass4<Weighted>(in);
    const double r = 1.0 / S.v[3];
    const double cx = r * S.v[0], cy = r * S.v[1], cz = r * S.v[2];
    const __m256d c = _mm256_set_pd(cz, cz, cy, cx);

    // (xx, yy, zz, -) and (xy, yz, zx, -): u * u and u * (uy, uz, ux, uz).
    __m256d sq = _mm256_setzero_pd(), cross = _mm256_setzero_pd();
    auto add = [&](__m256d u) FLOOR_AVX2 {
        const __m256d turned = _mm256_permute4x64_pd(u, _MM_SHUFFLE(3, 0, 2, 1));
        sq = _mm256_add_pd(sq, _mm256_mul_pd(u, u));
        cross = _mm256_add_pd(cross, _mm256_mul_pd(u, turned));
    };
    if (Weighted) {
        eachWeightedPoint(in, [&](const unsigned char *p, const unsigned char *q) FLOOR_AVX2 {
            const __m256d w = _mm256_broadcast_sd(reinterpret_cast<const double *>(q));
            add(_mm256_mul_pd(_mm256_sub_pd(pointXYZZ(p), c), w));
        });
    } else {
        eachPoint(in, [&](const unsigned char *p) FLOOR_AVX2 { add(_mm256_sub_pd(pointXYZZ(p), c)); });
    }
    const Four a = spill(sq), b = spill(cross);
    Eigen e;
    storeMatrix(e, r, a.v[0], b.v[0], b.v[2], a.v[1], b.v[1], a.v[2]);
    solveAndStore(e, cx, cy, cz, plane);
}

// ---- AVX-512: the second pass in one eight-lane register ----

// Every product of a point in one register: (u, u) * (u, (uy, uz, ux, uz))
// = (xx, yy, zz, zz, xy, yz, zx, zz), so a point costs one add on the chain.
template <bool Weighted> FLOOR_AVX512 FLOOR_INLINE void avx512Fit(const Input &in, double plane[4])
{
    const Four S = firstPass4<Weighted>(in);
    const double r = 1.0 / S.v[3];
    const double cx = r * S.v[0], cy = r * S.v[1], cz = r * S.v[2];
    const __m256d c = _mm256_set_pd(cz, cz, cy, cx);

    const __m512i pairs = _mm512_set_epi64(3, 0, 2, 1, 3, 2, 1, 0);
    __m512d s = _mm512_setzero_pd();
    auto add = [&](__m256d u) FLOOR_AVX512 {
        // Masked forms with every lane selected: the plain instructions,
        // without gcc 12's maybe-uninitialized warning.
        const __m512d twice = _mm512_mask_broadcast_f64x4(_mm512_setzero_pd(), 0xff, u);
        s = _mm512_add_pd(s, _mm512_mul_pd(twice, _mm512_mask_permutexvar_pd(twice, 0xff, pairs, twice)));
    };
    if (Weighted) {
        eachWeightedPoint(in, [&](const unsigned char *p, const unsigned char *q) FLOOR_AVX512 {
            const __m256d w = _mm256_broadcast_sd(reinterpret_cast<const double *>(q));
            add(_mm256_mul_pd(_mm256_sub_pd(pointXYZZ(p), c), w));
        });
    } else {
        eachPoint(in, [&](const unsigned char *p) FLOOR_AVX512 { add(_mm256_sub_pd(pointXYZZ(p), c)); });
    }
    double l[8];
    _mm512_storeu_pd(l, s);
    Eigen e;
    storeMatrix(e, r, l[0], l[4], l[6], l[1], l[5], l[2]);
    solveAndStore(e, cx, cy, cz, plane);
}

}  // namespace

void floorScalar(const Input &in, double plane[4])
{
    if (in.weights)
        scalarFit<true>(in, plane);
    else
        scalarFit<false>(in, plane);
}

FLOOR_AVX2 void floorAvx2(const Input &in, double plane[4])
{
    if (in.weights)
        avx2Fit<true>(in, plane);
    else
        avx2Fit<false>(in, plane);
}

FLOOR_AVX512 void floorAvx512(const Input &in, double plane[4])
{
    if (in.weights)
        avx512Fit<true>(in, plane);
    else
        avx512Fit<false>(in, plane);
}

void floorMatrix(const Input &in, double m[3][3], double c[3])
{
    Eigen e;
    if (in.weights)
        scalarPasses<true>(in, e, c);
    else
        scalarPasses<false>(in, e, c);
    std::memcpy(m, e.mat, sizeof e.mat);
}

void solveOnly(const double m[3][3], const double c[3], double plane[4])
{
    Eigen e;
    std::memcpy(e.mat, m, sizeof e.mat);
    solveAndStore(e, c[0], c[1], c[2], plane);
}

}  // namespace floor_bench
