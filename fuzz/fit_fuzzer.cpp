// libFuzzer harness for getBestFitPlane and the batch entry getBestFitPlanes.
//
// The entry trusts its arguments, so its safety is that it does exactly what
// the contract says for every argument a caller may legally pass: it reads
// only the vcount points and weights described by the pointers and strides,
// writes only the four doubles of plane, and returns false.  The harness
// builds such arguments from the fuzzer's bytes and checks all of that:
//
//  * each array ends on the last byte before an inaccessible page (call A),
//    then starts on the first byte after one (call B), and is read-only for
//    both calls, so a read past either end or any write to an input faults;
//  * under AddressSanitizer the bytes between elements, which the stride
//    skips, are poisoned as well (to ASan's 8-byte granularity);
//  * the doubles on both sides of plane keep their bits;
//  * A and B, the same values at other addresses, give the same bits;
//  * call C writes plane into the points or the weights themselves, which the
//    contract allows because all reads come first: it gives the bits of A and
//    leaves every input byte outside plane untouched;
//  * for finite inputs with a positive, finite total weight the normal is a
//    finite unit vector, over the whole double range; for those of moderate
//    magnitude the plane also
//    passes through the weighted centroid, and the normal's Rayleigh quotient
//    is no larger than any diagonal entry of the scatter matrix (the smallest
//    eigenvalue is no larger than those);
//  * full range: scaling every weight by 2^j, to either end of the range,
//    changes no bit; and for finite input with a positive total the normal
//    lies within the angle its conditioning allows of the scatter formed and
//    solved in long double, wherever that angle is small;
//  * the batch entry on the same arrays (at the end of the pages, read-only):
//    sets drawn through index lists (the whole set nine times, so that a
//    full group of vector lanes and a remainder are used, its points
//    reversed, each point twice, prefixes of mixed sizes, an empty set) and
//    as consecutive runs; every plane is the single call's bits for its set
//    gathered into an array of its own.
//
// Input format (the corpus generator writes the same):
//   byte 0     vcount = byte % 65
//   byte 1     bit 0: weights present; bits 1-2: where plane goes in call C
//              (1 points, 2 weights, otherwise also points)
//   bytes 2-3  vstride, little endian; 0xFFF0..0xFFFF mean 2^32-16..2^32-1
//   bytes 4-5  wstride, the same way
//   byte 6     where in the array plane starts in call C, in doubles
//   then 3*vcount coordinates (x, y, z of each point), then vcount weights,
//   each one token:
//     0x00..0x3F  the integer byte-32
//     0x40..0x7F  the next 8 bytes, little endian, as the bits of the double
//     0x80..0xFF  entry (byte-0x80) % size of the table of special values
//   A missing token is 0.0.  vcount is lowered until the arrays fit the pages.
#include "planefit.h"
#include "planefit_batch.h"

#include "guarded_pages.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define PLANEFIT_FUZZ_ASAN 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#  define PLANEFIT_FUZZ_ASAN 1
#endif
#ifdef PLANEFIT_FUZZ_ASAN
#  include <sanitizer/asan_interface.h>
#  define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#  define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#  define POISON(p, n) ((void)(p), (void)(n))
#  define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

using planefit_safety::GuardedPages;
using planefit_safety::spanOf;

constexpr std::uint32_t kMaxPoints = 64;
constexpr std::size_t kArenaBytes = std::size_t(1) << 20;

double bitsToDouble(std::uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

std::uint64_t doubleBits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Values where arithmetic changes character: signed zeros, the ends of the
// normal and subnormal ranges, the squaring limits of the tridiagonal
// reduction (about 1.3e154 and 1.5e-154), the edges of the moderate range
// the property checks use (2^-60, 2^60), infinities, and NaNs of both signs,
// quiet and signalling, with payloads.
const double kSpecial[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    2.0,
    0.5,
    -0.5,
    3.0,
    0.1,
    0.7,
    0.3,
    -2.25,
    1.5,
    1e-150,
    1e150,
    0x1p-528,
    0x1p-60,
    0x1p60,
    -0x1p60,
    -0x1p-60,
    0x1p-61,
    0x1p61,
    DBL_MIN,
    -DBL_MIN,
    DBL_TRUE_MIN,
    -DBL_TRUE_MIN,
    0x0.fffffffffffffp-1022,
    DBL_MAX,
    -DBL_MAX,
    1.3e154,
    1.5e-154,
    1e300,
    -1e-300,
    HUGE_VAL,
    -HUGE_VAL,
    bitsToDouble(0x7ff8000000000000),
    bitsToDouble(0xfff8000000000000),
    bitsToDouble(0x7ff0000000000001),
    bitsToDouble(0x7ff8deadbeef0001),
    1.0 + DBL_EPSILON,
    1.0 - DBL_EPSILON / 2,
    3.141592653589793,
    1.0 / 3.0,
    1e-5,
    12345.678,
    -7.0,
    0x1.fffffffffffffp+59,
    0x1p-59 * 1.5,
};
constexpr std::size_t kSpecialCount = sizeof kSpecial / sizeof kSpecial[0];

class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return pos_ < size_; }
    std::uint8_t byte() { return more() ? data_[pos_++] : 0; }
    std::uint16_t le16()
    {
        const unsigned lo = byte();
        return static_cast<std::uint16_t>(lo | (unsigned(byte()) << 8));
    }
    std::uint32_t stride()
    {
        const std::uint16_t raw = le16();
        return raw >= 0xFFF0 ? 0xFFFFFFFFu - (0xFFFFu - raw) : raw;
    }
    double value()
    {
        if (!more()) return 0.0;
        const std::uint8_t t = byte();
        if (t < 0x40) return double(int(t) - 32);
        if (t < 0x80) {
            std::uint64_t b = 0;
            for (int k = 0; k < 8; ++k) b |= std::uint64_t(byte()) << (8 * k);
            return bitsToDouble(b);
        }
        return kSpecial[(t - 0x80u) % kSpecialCount];
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

[[noreturn]] void finding(const char *what)
{
    std::fprintf(stderr, "planefit fuzz finding: %s\n", what);
    std::abort();
}

// NaNs too: every NaN the library writes is 0x7ff8000000000000.
bool sameBits(const double *a, const double *b)
{
    for (int k = 0; k < 4; ++k)
        if (doubleBits(a[k]) != doubleBits(b[k])) return false;
    return true;
}

void printPlane(const char *name, const double *p)
{
    std::fprintf(stderr, "%s = (%a, %a, %a, %a)\n", name, p[0], p[1], p[2], p[3]);
}

// The decoded call: element values and the layout they are written with.
struct Call {
    std::uint32_t vcount = 0;
    std::uint32_t vstride = 0;
    std::uint32_t wstride = 0;
    bool weighted = false;
    int planeOn = 0;  // 1 points, 2 weights
    std::uint32_t planeSlot = 0;
    std::vector<double> coords;  // 3 per point, in write order
    std::vector<double> weights;
};

// One array (points or weights) in its guarded pages.
class Array {
public:
    Array(std::size_t width) : pages_(kArenaBytes), width_(width)
    {
        // Everything is poisoned except the elements of the current call.
        POISON(pages_.begin(), pages_.size());
    }

    std::size_t span(std::uint32_t n, std::uint32_t stride) const { return spanOf(n, stride, width_); }
    bool fits(std::uint32_t n, std::uint32_t stride) const { return span(n, stride) <= pages_.size(); }

    // Writes the doubles of n elements, `per` doubles each, at the stride;
    // later elements overwrite the bytes they share with earlier ones, as
    // they would in a caller's array.
    unsigned char *fill(const std::vector<double> &v, std::uint32_t n, std::uint32_t stride, bool atEnd)
    {
        clear();
        n_ = n;
        stride_ = stride;
        base_ = pages_.place(span(n, stride), atEnd);
        for (std::uint32_t i = 0; i < n; ++i) UNPOISON(element(i), width_);
        for (std::uint32_t i = 0; i < n; ++i) std::memcpy(element(i), &v[std::size_t(i) * (width_ / 8)], width_);
        return base_;
    }

    // The doubles the library will read, in its order.
    std::vector<double> readBack() const
    {
        std::vector<double> out(std::size_t(n_) * (width_ / 8));
        for (std::uint32_t i = 0; i < n_; ++i) std::memcpy(&out[std::size_t(i) * (width_ / 8)], element(i), width_);
        return out;
    }

    // Every element byte, for the check that call C writes nothing but plane.
    std::vector<unsigned char> snapshot() const
    {
        std::vector<unsigned char> out(std::size_t(n_) * width_);
        for (std::uint32_t i = 0; i < n_; ++i) std::memcpy(&out[std::size_t(i) * width_], element(i), width_);
        return out;
    }

    // True when every element byte outside [plane, plane+32) is as before.
    bool unchangedOutside(const std::vector<unsigned char> &before, const unsigned char *plane) const
    {
        for (std::uint32_t i = 0; i < n_; ++i) {
            const unsigned char *e = element(i);
            for (std::size_t k = 0; k < width_; ++k) {
                const unsigned char *b = e + k;
                if (b >= plane && b < plane + 32) continue;
                if (*b != before[std::size_t(i) * width_ + k]) return false;
            }
        }
        return true;
    }

    // An 8-byte aligned place for plane's 32 bytes that overlaps the elements
    // (slot chooses where), inside the usable pages and unpoisoned.
    double *planeInside(std::uint32_t slot)
    {
        const std::size_t s = span(n_, stride_);
        std::uintptr_t p = reinterpret_cast<std::uintptr_t>(base_) + (s ? (std::size_t(slot) * 8) % s : 0);
        p &= ~std::uintptr_t(7);
        const std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(pages_.begin());
        const std::uintptr_t hi = reinterpret_cast<std::uintptr_t>(pages_.end()) - 32;
        if (p > hi) p = hi;
        if (p < lo) p = lo;
        planeBytes_ = reinterpret_cast<unsigned char *>(p);
        UNPOISON(planeBytes_, 32);
        return reinterpret_cast<double *>(planeBytes_);
    }

    // Only the pages under the elements change protection; all others stay
    // writable (and poisoned).
    void readOnly() { pages_.readOnly(base_, span(n_, stride_)); }
    void writable() { pages_.writable(base_, span(n_, stride_)); }
    unsigned char *guardAfter() const { return pages_.end(); }

private:
    unsigned char *element(std::uint32_t i) const { return base_ + std::size_t(i) * stride_; }
    void clear()
    {
        if (base_) writable();
        for (std::uint32_t i = 0; i < n_; ++i) POISON(element(i), width_);
        if (planeBytes_) POISON(planeBytes_, 32);
        planeBytes_ = nullptr;
        n_ = 0;
    }

    GuardedPages pages_;
    std::size_t width_;
    unsigned char *base_ = nullptr;
    std::uint32_t n_ = 0;
    std::uint32_t stride_ = 0;
    unsigned char *planeBytes_ = nullptr;
};

Call decode(const std::uint8_t *data, std::size_t size, const Array &points, const Array &weights)
{
    Reader in(data, size);
    Call c;
    c.vcount = in.byte() % (kMaxPoints + 1);
    const std::uint8_t flags = in.byte();
    c.weighted = flags & 1;
    c.planeOn = (flags >> 1) & 3;
    if (c.planeOn != 2 || !c.weighted) c.planeOn = 1;
    c.vstride = in.stride();
    c.wstride = in.stride();
    c.planeSlot = in.byte();
    while (c.vcount > 0 && !(points.fits(c.vcount, c.vstride) && (!c.weighted || weights.fits(c.vcount, c.wstride))))
        --c.vcount;
    c.coords.resize(std::size_t(c.vcount) * 3);
    for (double &v : c.coords) v = in.value();
    if (c.weighted) {
        c.weights.resize(c.vcount);
        for (double &v : c.weights) v = in.value();
    }
    return c;
}

// Values of moderate magnitude: the weighted differences, their squares and
// sums, and the squares the reduction forms stay far inside the normal range.
bool moderate(double v)
{
    const double a = std::fabs(v);
    return a == 0.0 || (a >= 0x1p-60 && a <= 0x1p60);
}

// Whether the weighted centroid is well defined and lies well inside the
// double range, judged in long double.  Weights of mixed sign can cancel to a
// total so small that the centroid, and so the plane's offset, is not a
// double at all; and the total the fit sums in point order can lose its
// leading digits to that cancellation (2^60 - 2^60 absorbing what lay
// between).  No unit normal "through the centroid" is owed then.  Where long
// double has no wider range than double, only moderate input is judged.
bool centroidRepresentable(const Call &c, const std::vector<double> &p, const std::vector<double> &w,
                           double totalInPointOrder)
{
    if (LDBL_MAX_EXP <= DBL_MAX_EXP) return false;
    long double S[3] = {0, 0, 0}, W = 0;
    for (std::uint32_t i = 0; i < c.vcount; ++i) {
        const long double wi = c.weighted ? w[i] : 1.0L;
        for (int k = 0; k < 3; ++k) S[k] += static_cast<long double>(p[3 * i + k]) * wi;
        W += wi;
    }
    if (!(W > 0)) return false;
    if (!(totalInPointOrder > 0.5L * W && totalInPointOrder < 2 * W)) return false;
    for (long double v : S)
        if (!(std::fabs(v / W) <= 0x1p1000L)) return false;
    return true;
}

// Properties of the plane, recomputed here in the library's own order of
// operations.  Any finite input whose total weight (summed in point order)
// is positive and finite must give a finite unit normal; the library
// rescales by powers of two wherever the sums would leave the normal range.
// Input of moderate magnitude must in addition give a plane through the
// weighted centroid whose normal is the direction of least spread.
void checkProperties(const Call &c, const std::vector<double> &p, const std::vector<double> &w, const double *plane)
{
    // A finding names the input it came from, as the library read it.
    auto fail = [&](const char *what) {
        for (std::uint32_t i = 0; i < c.vcount; ++i)
            std::fprintf(stderr, "point %u: (%a, %a, %a) weight %a\n", i, p[3 * i], p[3 * i + 1], p[3 * i + 2],
                         c.weighted ? w[i] : 1.0);
        finding(what);
    };
    if (c.vcount == 0) return;
    bool allModerate = true;
    for (double v : p) {
        if (!std::isfinite(v)) return;
        allModerate = allModerate && moderate(v);
    }
    for (double v : w) {
        if (!std::isfinite(v)) return;
        allModerate = allModerate && moderate(v);
    }
    auto weight = [&](std::uint32_t i) { return c.weighted ? w[i] : 1.0; };

    double sx = 0.0, sy = 0.0, sz = 0.0, W = 0.0;
    for (std::uint32_t i = 0; i < c.vcount; ++i) {
        sx = sx + p[3 * i] * weight(i);
        sy = sy + p[3 * i + 1] * weight(i);
        sz = sz + p[3 * i + 2] * weight(i);
        W = W + weight(i);
    }
    if (!(W > 0.0) || !std::isfinite(W)) return;
    if (!allModerate && !centroidRepresentable(c, p, w, W)) return;

    const double n[3] = {plane[0], plane[1], plane[2]};
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(n[k])) {
            printPlane("plane", plane);
            fail("finite input with positive total weight gave a non-finite normal");
        }

    // The eigensolver's columns are products of rotations: unit length to
    // rounding, a few ulps per rotation applied.
    const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (!(std::fabs(nn - 1.0) <= 64 * DBL_EPSILON)) {
        printPlane("plane", plane);
        std::fprintf(stderr, "|n|^2 - 1 = %a\n", nn - 1.0);
        fail("normal is not a unit vector");
    }

    if (!allModerate) return;
    const double r = 1.0 / W;
    const double cx = r * sx, cy = r * sy, cz = r * sz;
    double m[3][3] = {};
    for (std::uint32_t i = 0; i < c.vcount; ++i) {
        const double u[3] = {(p[3 * i] - cx) * weight(i), (p[3 * i + 1] - cy) * weight(i),
                             (p[3 * i + 2] - cz) * weight(i)};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) m[a][b] = m[a][b] + u[a] * u[b];
    }
    double norm = 0.0;
    for (auto &row : m)
        for (double &e : row) {
            e = e * r;
            norm += std::fabs(e);
        }
    if (!std::isfinite(plane[3])) {
        printPlane("plane", plane);
        fail("moderate input with positive total weight gave a non-finite offset");
    }

    // d = 0 - n.c with the library's centroid: the centroid lies on the plane
    // up to the rounding of one dot product.
    const double dot = (cx * n[0] + cy * n[1]) + cz * n[2];
    const double scale = std::fabs(cx) + std::fabs(cy) + std::fabs(cz);
    if (!(std::fabs(dot + plane[3]) <= 8 * DBL_EPSILON * scale)) {
        printPlane("plane", plane);
        std::fprintf(stderr, "centroid (%a, %a, %a), n.c + d = %a\n", cx, cy, cz, dot + plane[3]);
        fail("plane does not pass through the weighted centroid");
    }

    // n^T M n is within rounding of the smallest eigenvalue, which no
    // diagonal entry undercuts.  The slack is far above the solver's
    // eps*|M| accuracy and far below any wrong eigenvector's excess.
    double q = 0.0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) q += n[a] * m[a][b] * n[b];
    const double diagMin = std::fmin(m[0][0], std::fmin(m[1][1], m[2][2]));
    if (!(q <= diagMin + 1e-9 * norm)) {
        printPlane("plane", plane);
        std::fprintf(stderr, "n^T M n = %a, smallest diagonal entry %a, |M| %a\n", q, diagMin, norm);
        fail("normal is not the direction of least spread");
    }
}

// Full range, weights: every weight times 2^j, all of them finite and the
// nonzero ones normal before and after, must give the same bits.  Checked at
// both ends: the largest weight moved to [2^1023, 2^1024) (totals that
// overflow) and the smallest nonzero one to [2^-1022, 2^-1021).  The promise
// holds where no nonzero coordinate of the points, nor of the centroid,
// lies more than 2^900 (2^1000) below the largest coordinate, and every
// nonzero term u_a u_b of the scatter, u = w (p - c), lies within 2^250 of
// the largest: values further below can round into the subnormal range at a
// scale that depends on j.  The terms are judged in long double.
bool scalingIsExactHere(const Call &c, const std::vector<double> &p, const std::vector<double> &w)
{
    // The centroid as the library forms it, in double and in point order, on
    // the weights brought to a largest in [1, 2): where it rounds onto a
    // heavy point, the rounding itself is that point's difference.
    double largestWeight = 0.0;
    for (double v : w) largestWeight = std::max(largestWeight, std::fabs(v));
    const int e = std::ilogb(largestWeight);
    std::vector<double> ws(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        ws[i] = std::ldexp(w[i], -e);
        if (w[i] != 0.0 && !(std::fabs(ws[i]) >= DBL_MIN)) return false;  // spread beyond 2^1022
    }
    double sx = 0.0, sy = 0.0, sz = 0.0, W = 0.0;
    for (std::uint32_t i = 0; i < c.vcount; ++i) {
        sx = sx + p[3 * i] * ws[i];
        sy = sy + p[3 * i + 1] * ws[i];
        sz = sz + p[3 * i + 2] * ws[i];
        W = W + ws[i];
    }
    if (!(W != 0.0) || !std::isfinite(W) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sz))
        return false;
    const double r = 1.0 / W;
    const double cen[3] = {r * sx, r * sy, r * sz};
    // The rescaled fit resolves the centroid to 2^-1074 of the largest
    // coordinate: a centroid coordinate far below that is not kept exactly.
    double largestCoordinate = 0.0;
    for (double v : p) largestCoordinate = std::max(largestCoordinate, std::fabs(v));
    for (double v : cen)
        if (v != 0.0 && !(std::fabs(v) >= std::ldexp(largestCoordinate, -1000))) return false;
    long double largest = 0, smallest = 0;
    for (std::uint32_t i = 0; i < c.vcount; ++i) {
        long double u[3];
        for (int k = 0; k < 3; ++k) u[k] = static_cast<long double>(p[3 * i + k] - cen[k]) * w[i];
        for (int a = 0; a < 3; ++a)
            for (int b = a; b < 3; ++b) {
                const long double t = std::fabs(u[a] * u[b]);
                if (t == 0) continue;
                largest = std::max(largest, t);
                smallest = smallest == 0 ? t : std::min(smallest, t);
            }
    }
    return largest == 0 || smallest >= largest * 0x1p-250L;
}

void checkWeightScaling(const Call &c, const std::vector<double> &p, const std::vector<double> &w, const double *plane)
{
    if (!c.weighted || c.vcount == 0 || LDBL_MAX_EXP < 16384) return;
    for (double v : p)
        if (!std::isfinite(v)) return;
    int largest = INT_MIN, smallest = INT_MAX;
    for (double v : w) {
        if (!std::isfinite(v)) return;
        if (v == 0.0) continue;
        if (std::fabs(v) < DBL_MIN) return;
        const int e = std::ilogb(v);
        largest = std::max(largest, e);
        smallest = std::min(smallest, e);
    }
    if (largest == INT_MIN || !scalingIsExactHere(c, p, w)) return;
    // Coordinates too far below the largest leave the normal range once the
    // rescaled fit brings the largest near 1.
    double largestCoordinate = 0.0, smallestCoordinate = 0.0;
    for (double v : p) {
        const double a = std::fabs(v);
        if (a == 0.0) continue;
        largestCoordinate = std::max(largestCoordinate, a);
        smallestCoordinate = smallestCoordinate == 0.0 ? a : std::min(smallestCoordinate, a);
    }
    if (smallestCoordinate != 0.0 && !(smallestCoordinate >= std::ldexp(largestCoordinate, -900))) return;
    std::vector<double> scaled(w.size());
    for (int j : {1023 - largest, -1022 - smallest}) {
        for (std::size_t i = 0; i < w.size(); ++i) scaled[i] = std::ldexp(w[i], j);
        double got[4];
        getBestFitPlane(c.vcount, p.data(), 24, scaled.data(), 8, got);
        if (!sameBits(plane, got)) {
            for (std::uint32_t i = 0; i < c.vcount; ++i)
                std::fprintf(stderr, "point %u: (%a, %a, %a) weight %a\n", i, p[3 * i], p[3 * i + 1], p[3 * i + 2],
                             w[i]);
            std::fprintf(stderr, "weights times 2^%d\n", j);
            printPlane("plane", plane);
            printPlane("scaled", got);
            finding("scaling every weight by a power of two changed the plane");
        }
    }
}

// Full range, spreads: the normal against the eigenvector of the weighted
// scatter formed and solved in long double (64-bit significand, exponents to
// 2^16383, so nothing in it over- or underflows), for finite input with a
// positive total.  The library rounds the centroid to a double; the angle
// that allows, from the eigenvalue gap, is what the check grants (with a
// factor of 4), and where it is not small the input is not judged: one
// heavy point that the centroid rounds onto is ill-conditioned in double.
struct LongScatter {
    long double m[3][3];
};

// Cyclic Jacobi rotations to long double precision; columns of v are the
// eigenvectors of diag(m) afterwards.
void jacobi(long double (&m)[3][3], long double (&v)[3][3])
{
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) v[a][b] = a == b;
    for (int sweep = 0; sweep < 60; ++sweep) {
        long double off = 0, all = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                all += m[a][b] * m[a][b];
                if (a != b) off += m[a][b] * m[a][b];
            }
        if (off <= all * 0x1p-140L) return;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (m[p][q] == 0) continue;
                const long double theta = (m[q][q] - m[p][p]) / (2 * m[p][q]);
                const long double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const long double cs = 1 / std::sqrt(t * t + 1), sn = t * cs;
                for (int k = 0; k < 3; ++k) {
                    const long double mkp = m[k][p], mkq = m[k][q];
                    m[k][p] = cs * mkp - sn * mkq;
                    m[k][q] = sn * mkp + cs * mkq;
                }
                for (int k = 0; k < 3; ++k) {
                    const long double mpk = m[p][k], mqk = m[q][k];
                    m[p][k] = cs * mpk - sn * mqk;
                    m[q][k] = sn * mpk + cs * mqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const long double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = cs * vkp - sn * vkq;
                    v[k][q] = sn * vkp + cs * vkq;
                }
            }
    }
}

void checkAgainstLongDouble(const Call &c, const std::vector<double> &p, const std::vector<double> &w,
                            const double *plane)
{
    if (LDBL_MANT_DIG < 64 || LDBL_MAX_EXP < 16384 || c.vcount == 0) return;
    auto weight = [&](std::uint32_t i) -> long double { return c.weighted ? w[i] : 1.0L; };
    long double S[3] = {0, 0, 0}, W = 0, absS[3] = {0, 0, 0}, absW = 0, largestCoordinate = 0;
    for (std::uint32_t i = 0; i < c.vcount; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(p[3 * i + k])) return;
            S[k] += p[3 * i + k] * weight(i);
            absS[k] += std::fabs(p[3 * i + k] * weight(i));
            largestCoordinate = std::max(largestCoordinate, std::fabs((long double)p[3 * i + k]));
        }
        if (!std::isfinite((double)weight(i))) return;
        W += weight(i);
        absW += std::fabs(weight(i));
    }
    if (!(W > 0)) return;
    long double cen[3];
    for (int k = 0; k < 3; ++k) cen[k] = S[k] / W;

    // How far the library's double centroid may lie from this one.
    const long double u = 0x1p-53L, gamma = (c.vcount + 4) * u;
    long double dc = 0;
    for (int k = 0; k < 3; ++k) dc = std::max(dc, gamma * (absS[k] + std::fabs(cen[k]) * absW) / W);
    // Coordinates and the centroid are resolved to 2^-1074 of the largest
    // coordinate, or 2^-1011 where the rescaled fit moves the points 2^63
    // below 1 (weights of mixed sign spread over more than 2^1982).
    bool negative = false, positive = false;
    long double largestWeight = 0, smallestWeight = 0;
    for (std::uint32_t i = 0; i < c.vcount; ++i) {
        const long double a = std::fabs(weight(i));
        negative = negative || weight(i) < 0;
        positive = positive || weight(i) > 0;
        if (a == 0) continue;
        largestWeight = std::max(largestWeight, a);
        smallestWeight = smallestWeight == 0 ? a : std::min(smallestWeight, a);
    }
    const bool pointsLowered = negative && positive && smallestWeight < largestWeight * 0x1p-1981L;
    dc = 2 * dc + largestCoordinate * (pointsLowered ? 0x1p-1000L : 0x1p-1060L);

    // The reference's own centroid is rounded too (to 64 bits): it is exact
    // enough only where every point of nonzero weight lies far further from
    // it than that rounding.
    const long double dcLong =
        (c.vcount + 4) * 0x1p-64L *
        (absS[0] + absS[1] + absS[2] + (std::fabs(cen[0]) + std::fabs(cen[1]) + std::fabs(cen[2])) * absW) / W;

    long double m[3][3] = {}, err = 0;
    for (std::uint32_t i = 0; i < c.vcount; ++i) {
        const long double wi = weight(i);
        if (wi == 0) continue;
        long double d[3], dlen = 0;
        for (int k = 0; k < 3; ++k) {
            d[k] = p[3 * i + k] - cen[k];
            dlen = std::max(dlen, 2 * std::fabs(d[k]));
        }
        if (!(dlen >= 0x1p13L * dcLong)) return;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) m[a][b] += (wi * d[a]) * (wi * d[b]);
        const long double ulen = std::fabs(wi) * dlen, dulen = std::fabs(wi) * (dc + 2 * u * dlen);
        err += 2 * ulen * dulen + gamma * ulen * ulen;
    }
    long double top = 0;
    for (auto &row : m)
        for (long double v : row) top = std::max(top, std::fabs(v));
    if (!(top > 0) || !std::isfinite(top)) return;
    for (auto &row : m)
        for (long double &v : row) v /= top;
    err /= top;
    long double v[3][3];
    jacobi(m, v);
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return m[a][a] < m[b][b]; });
    const long double gap = m[order[1]][order[1]] - m[order[0]][order[0]];
    const long double largest = m[order[2]][order[2]];
    if (!(gap > 0)) return;
    const long double bound = 4 * (err + 16 * u * largest) / gap + 0x1p-40L;
    if (!(bound < 1e-3L)) return;

    const long double r[3] = {v[0][order[0]], v[1][order[0]], v[2][order[0]]};
    const long double x = plane[1] * r[2] - plane[2] * r[1], y = plane[2] * r[0] - plane[0] * r[2],
                      z = plane[0] * r[1] - plane[1] * r[0];
    const long double dot = plane[0] * r[0] + plane[1] * r[1] + plane[2] * r[2];
    const long double angle = std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(dot));
    if (!(angle <= bound)) {
        for (std::uint32_t i = 0; i < c.vcount; ++i)
            std::fprintf(stderr, "point %u: (%a, %a, %a) weight %a\n", i, p[3 * i], p[3 * i + 1], p[3 * i + 2],
                         (double)weight(i));
        printPlane("plane", plane);
        std::fprintf(stderr, "long double normal (%.17Lg, %.17Lg, %.17Lg), angle %Lg rad, bound %Lg rad\n", r[0], r[1],
                     r[2], angle, bound);
        finding("normal is not the long double scatter's within its conditioning");
    }
}

// The single call on the elements of one set, gathered into packed arrays.
void fitGathered(const Call &c, const std::vector<double> &p, const std::vector<double> &w, const std::uint32_t *set,
                 std::uint32_t count, double *plane)
{
    std::vector<double> gp, gw;
    for (std::uint32_t j = 0; j < count; ++j) {
        gp.insert(gp.end(), p.begin() + 3 * std::size_t(set[j]), p.begin() + 3 * std::size_t(set[j]) + 3);
        if (c.weighted) gw.push_back(w[set[j]]);
    }
    (void)getBestFitPlane(count, gp.data(), 24, c.weighted ? gw.data() : nullptr, 8, plane);
}

void checkBatch(const Call &c, const unsigned char *pa, const unsigned char *wa, const std::vector<double> &p,
                const std::vector<double> &w, const double *planeA)
{
    const int copies = 9;  // the whole set, as call A fitted it
    const std::uint32_t n = c.vcount;
    std::vector<std::uint32_t> firsts{0}, indices;
    const auto endSet = [&] { firsts.push_back(static_cast<std::uint32_t>(indices.size())); };
    for (int copy = 0; copy < copies; ++copy) {
        for (std::uint32_t i = 0; i < n; ++i) indices.push_back(i);
        endSet();
    }
    for (std::uint32_t i = n; i-- > 0;) indices.push_back(i);
    endSet();
    for (std::uint32_t i = 0; i < n; ++i) indices.insert(indices.end(), {i, i});
    endSet();
    endSet();  // empty
    if (n > 0) {
        for (std::uint32_t m = 1; m <= n; m += 1 + m / 3) {
            for (std::uint32_t i = 0; i < m; ++i) indices.push_back((7 * i + m) % n);
            endSet();
        }
    }
    const std::uint32_t sets = static_cast<std::uint32_t>(firsts.size() - 1);
    std::vector<double> planes(4 * std::size_t(sets));
    const double *points = reinterpret_cast<const double *>(pa);
    const double *weights = reinterpret_cast<const double *>(wa);
    getBestFitPlanes(sets, firsts.data(), indices.data(), points, c.vstride, weights, c.wstride, planes.data(), 32);
    for (std::uint32_t s = 0; s < sets; ++s) {
        double expected[4];
        if (s < copies) {
            std::memcpy(expected, planeA, sizeof expected);
        } else {
            fitGathered(c, p, w, indices.data() + firsts[s], firsts[s + 1] - firsts[s], expected);
        }
        if (!sameBits(expected, &planes[4 * std::size_t(s)])) {
            std::fprintf(stderr, "set %u of %u (%u points, through indices)\n", s, sets, firsts[s + 1] - firsts[s]);
            printPlane("single call", expected);
            printPlane("batch", &planes[4 * std::size_t(s)]);
            finding("a plane of getBestFitPlanes is not the single call's");
        }
    }

    // Consecutive runs: the first half, the second half, then everything.
    const std::uint32_t runs[] = {0, n / 2, n};
    const std::uint32_t starts[] = {0, n / 2, 0};
    double runPlanes[3][4];
    for (int r = 0; r < 2; ++r) {
        getBestFitPlanes(1, runs + r, nullptr, points, c.vstride, weights, c.wstride, runPlanes[r], 32);
    }
    const std::uint32_t whole[] = {0, n};
    getBestFitPlanes(1, whole, nullptr, points, c.vstride, weights, c.wstride, runPlanes[2], 32);
    double twoRuns[2][4];
    getBestFitPlanes(2, runs, nullptr, points, c.vstride, weights, c.wstride, &twoRuns[0][0], 32);
    std::vector<std::uint32_t> all(n);
    for (std::uint32_t i = 0; i < n; ++i) all[i] = i;
    for (int r = 0; r < 3; ++r) {
        const std::uint32_t count = r == 2 ? n : runs[r + 1] - runs[r];
        double expected[4];
        fitGathered(c, p, w, all.data() + starts[r], count, expected);
        if (!sameBits(expected, runPlanes[r]) || (r < 2 && !sameBits(expected, twoRuns[r]))) {
            std::fprintf(stderr, "run %d (%u points)\n", r, count);
            printPlane("single call", expected);
            printPlane("batch", runPlanes[r]);
            finding("a plane of getBestFitPlanes over a run is not the single call's");
        }
    }
}

struct Fixture {
    Array points{24};
    Array weights{8};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Fixture f;
    const Call c = decode(data, size, f.points, f.weights);

    // Call A: arrays end at the trailing guard pages, read-only, plane
    // separate between canaries.
    const unsigned char *pa = f.points.fill(c.coords, c.vcount, c.vstride, true);
    const unsigned char *wa = c.weighted ? f.weights.fill(c.weights, c.vcount, c.wstride, true) : nullptr;
    const std::vector<double> p = f.points.readBack();
    const std::vector<double> w = c.weighted ? f.weights.readBack() : std::vector<double>();
    if (c.vcount == 0) {  // nothing may be read: hand over the guard page itself
        pa = f.points.guardAfter();
        if (c.weighted) wa = f.weights.guardAfter();
    }
    f.points.readOnly();
    f.weights.readOnly();

    // The canaries are a signalling NaN's bits, set and compared as bits: a
    // double copied through x87 registers would come back quiet.
    const std::uint64_t canary = 0x7ff4c0ffee15c0deu;
    double bufferA[12];
    for (double &v : bufferA) std::memcpy(&v, &canary, sizeof v);
    double *planeA = bufferA + 4;
    if (getBestFitPlane(c.vcount, reinterpret_cast<const double *>(pa), c.vstride, reinterpret_cast<const double *>(wa),
                        c.wstride, planeA))
        finding("result is true");
    for (int k : {0, 1, 2, 3, 8, 9, 10, 11})
        if (std::memcmp(&bufferA[k], &canary, sizeof canary) != 0) finding("a double next to plane was written");
    for (int k = 0; k < 4; ++k)
        if (std::isnan(planeA[k]) && doubleBits(planeA[k]) != 0x7ff8000000000000u) {
            printPlane("plane", planeA);
            finding("a NaN output is not 0x7ff8000000000000");
        }

    // Call B: the same values starting at the first byte after the leading
    // guard pages.
    const unsigned char *pb = f.points.fill(c.coords, c.vcount, c.vstride, false);
    const unsigned char *wb = c.weighted ? f.weights.fill(c.weights, c.vcount, c.wstride, false) : nullptr;
    f.points.readOnly();
    f.weights.readOnly();
    double planeB[4];
    if (getBestFitPlane(c.vcount, reinterpret_cast<const double *>(pb), c.vstride, reinterpret_cast<const double *>(wb),
                        c.wstride, planeB))
        finding("result is true");
    if (!sameBits(planeA, planeB)) {
        printPlane("at the end of the pages", planeA);
        printPlane("at the start of the pages", planeB);
        finding("the same values at other addresses gave other bits");
    }

    // Call C: plane inside the points or the weights, writable.
    if (c.vcount > 0) {
        f.points.writable();
        f.weights.writable();
        Array &host = c.planeOn == 2 ? f.weights : f.points;
        double *planeC = host.planeInside(c.planeSlot);
        const std::vector<unsigned char> before = host.snapshot();
        if (getBestFitPlane(c.vcount, reinterpret_cast<const double *>(pb), c.vstride,
                            reinterpret_cast<const double *>(wb), c.wstride, planeC))
            finding("result is true");
        double got[4];
        std::memcpy(got, planeC, sizeof got);
        if (!sameBits(planeA, got)) {
            printPlane("separate plane", planeA);
            printPlane("overlapping plane", got);
            finding("a plane overlapping the inputs gave other bits");
        }
        if (!host.unchangedOutside(before, reinterpret_cast<unsigned char *>(planeC)))
            finding("an input byte outside plane was written");
    }

    // The arrays of call A again, read-only, for the batch entry.
    if (c.vcount > 0) {
        pa = f.points.fill(c.coords, c.vcount, c.vstride, true);
        if (c.weighted) wa = f.weights.fill(c.weights, c.vcount, c.wstride, true);
        f.points.readOnly();
        f.weights.readOnly();
    }
    checkBatch(c, pa, wa, p, w, planeA);

    checkProperties(c, p, w, planeA);
    checkWeightScaling(c, p, w, planeA);
    checkAgainstLongDouble(c, p, w, planeA);
    return 0;
}
