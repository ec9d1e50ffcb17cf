#include "fit/rescaled_fit.h"

#include <cmath>

#include "fit/normalised_scatter.h"
#include "fit/power_of_two.h"

namespace planefit {

namespace {

const double kBandLow = kTrustedBandLow;
const double kBandHigh = kTrustedBandHigh;
const double kSmallestNormal = kSmallestNormalDouble;

// Scaled weights lie in [2^960, 2^961) at the largest.  With coordinates
// below 2 and at most 2^32 points, every sum of the first pass stays below
// 2^994, so neither the total nor the weighted sums can overflow.
const int kLargestWeightExponent = 960;

// With weights of mixed sign the centroid can lie far beyond the points; the
// scaled points are moved further down until it lies within 2^512 of them.
const int kCentroidReach = 512;

// Largest magnitude seen, the smallest nonzero one, and whether every value
// was finite.
struct MagnitudeScan {
    double largest = 0.0;
    double smallest = 0.0;
    bool finite = true;

    void add(double v)
    {
        finite = finite && std::isfinite(v);
        const double a = std::fabs(v);
        if (a > largest) largest = a;
        if (a != 0.0 && (smallest == 0.0 || a < smallest)) smallest = a;
    }
};

// Multiplies by 2^k with one rounding: a single factor wherever 2^k is a
// normal double, so that a weight pushed below the normal range rounds once,
// the same way for every j when all weights come in scaled by 2^j.  Beyond
// 2^1023 the value only grows and PowerOfTwoScale is exact.
class SingleRoundingScale {
public:
    explicit SingleRoundingScale(int k)
        : single_(k >= -1022 && k <= 1023), factor_(single_ ? powerOfTwo(k) : 1.0), steps_(single_ ? 0 : k)
    {
    }
    double operator()(double v) const { return single_ ? v * factor_ : steps_(v); }

private:
    bool single_;
    double factor_;
    PowerOfTwoScale steps_;
};

// The exponents of the scaled input: a scaled coordinate is the caller's
// times 2^points, a scaled weight the caller's times 2^weights.
struct Exponents {
    int points;
    int weights;
};

// The caller's input read through its record, each value scaled on the way.
// Input: ContiguousPoints or IndexedPoints; every step below reads the
// elements only through it, so both records take the same operations.
template <class Input> class ScaledInput {
public:
    ScaledInput(const Input &in, const Exponents &x) : in_(in), point_(x.points), weight_(x.weights) {}

    std::uint32_t count() const { return in_.vcount; }
    double weight(std::uint32_t i) const { return weight_(in_.weight(i)); }
    DoublePrecision::Vec3 point(std::uint32_t i) const
    {
        const DoublePrecision::Vec3 p = in_.point(i);
        return DoublePrecision::Vec3(point_(p.x), point_(p.y), point_(p.z));
    }

private:
    const Input &in_;
    PowerOfTwoScale point_;
    SingleRoundingScale weight_;
};

// Step 1: the largest coordinate and weight magnitudes, and whether the input
// is finite at all.  A point of weight zero adds an exact zero to every sum,
// which leaves a sum that started at +0.0 unchanged: such points are left out
// of the scaled passes, so that one far away cannot set the scale of the rest.
struct InputScan {
    MagnitudeScan coordinates;  // of the points of nonzero weight
    MagnitudeScan weights;
    bool mixedSigns;  // some weight below zero and some above
    bool finite;
};

template <class Input> InputScan scanInput(const Input &in)
{
    InputScan scan;
    MagnitudeScan weightless;
    bool negative = false, positive = false;
    for (std::uint32_t i = 0; i < in.vcount; ++i) {
        const double w = in.weight(i);
        const DoublePrecision::Vec3 p = in.point(i);
        scan.weights.add(w);
        negative = negative || w < 0.0;
        positive = positive || w > 0.0;
        MagnitudeScan &coordinates = w != 0.0 ? scan.coordinates : weightless;
        coordinates.add(p.x);
        coordinates.add(p.y);
        coordinates.add(p.z);
    }
    scan.mixedSigns = negative && positive;
    scan.finite = scan.coordinates.finite && weightless.finite && scan.weights.finite;
    return scan;
}

// Step 2: points to a largest coordinate in [1, 2), weights to a largest
// weight in [2^960, 2^961).  The weights' scale depends only on their
// largest exponent, so all weights scaled by 2^j give the same scaled
// weights, and they round only if they lie more than 2^1982 below the
// largest.
//
// Such a spread is kept for weights of mixed sign: their total can be a
// small weight that survived cancellation, and scaling it below the normal
// range would lose it.  So when some nonzero weight would round and the
// signs are mixed, the first choice is the largest weight in
// [2^1023, 2^1024) and the points 2^63 lower instead -- still a function of
// the largest exponent alone -- and the one above only if the sums overflow
// with it (then the weights did not cancel).  It costs the centroid 63 bits
// of range below the largest coordinate, so it is not taken otherwise.
struct ExponentChoice {
    Exponents first;
    Exponents ifSumsOverflow;
};

ExponentChoice chooseExponents(const InputScan &scan)
{
    const int points = scan.coordinates.largest == 0.0 ? 0 : -binaryExponent(scan.coordinates.largest);
    const int largest = binaryExponent(scan.weights.largest);
    const Exponents canonical = {points, kLargestWeightExponent - largest};
    const bool smallestWouldRound = binaryExponent(scan.weights.smallest) + canonical.weights < -1022;
    if (!smallestWouldRound || !scan.mixedSigns) return {canonical, canonical};
    // Weights 2^63 above the canonical ones: points 2^63 below, so that no
    // product of the two exceeds 2^962.
    return {{points - 63, 1023 - largest}, canonical};
}

// Step 3: the fit's first pass, in the same order and grouping, on the
// scaled values.
template <class Input> WeightedSum scaledSums(const Input &in, const Exponents &x)
{
    const ScaledInput<Input> scaled(in, x);
    WeightedSum S = {0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t i = 0; i < scaled.count(); ++i) {
        const double w = scaled.weight(i);
        if (w == 0.0) continue;
        addWeightedPoint(S, scaled.point(i), w);
    }
    return S;
}

bool sumsAreFinite(const WeightedSum &S)
{
    return std::isfinite(S.sx) && std::isfinite(S.sy) && std::isfinite(S.sz) && std::isfinite(S.w);
}

// The sums with the exponents they were formed with: step 2's first choice,
// or its fallback when the first choice's sums overflow.
struct FirstPass {
    WeightedSum S;
    Exponents x;
};

template <class Input> FirstPass firstPass(const Input &in, const ExponentChoice &choice)
{
    const WeightedSum S = scaledSums(in, choice.first);
    if (sumsAreFinite(S)) return {S, choice.first};
    return {scaledSums(in, choice.ifSumsOverflow), choice.ifSumsOverflow};
}

// The centroid from the scaled sums.  A tiny total (weights that cancel)
// would overflow its reciprocal: the total and the sums are brought to a
// total in [1, 2) first.  In range this is the fit's own r * S, scaled
// exactly.  A zero total keeps r infinite, and the solve shows it as NaN.
struct ScaledCentroid {
    DoublePrecision::Vec3 c;  // centroid of the scaled points
    double r;                 // 1 / (total brought to [1, 2)), or 1 / 0
    Exponents x;              // step 2's, the points' lowered if the centroid lay far out
};

ScaledCentroid scaledCentroid(const FirstPass &pass)
{
    const WeightedSum &S = pass.S;
    const Exponents &x = pass.x;
    if (!(std::isfinite(S.w) && S.w != 0.0)) {
        const double r = 1.0 / S.w;
        return {DoublePrecision::Vec3(r * S.sx, r * S.sy, r * S.sz), r, x};
    }

    // Cancelling weights can put the centroid 2^1000 beyond the points
    // themselves: then the points are scaled down further, the sums with them,
    // so that the centroid stays below 2^512.
    MagnitudeScan sums;
    sums.add(S.sx);
    sums.add(S.sy);
    sums.add(S.sz);
    int beyond = 0;
    if (sums.finite && sums.largest != 0.0) {
        const int reach = binaryExponent(sums.largest) - binaryExponent(S.w) - kCentroidReach;
        if (reach > 0) beyond = reach;
    }
    const PowerOfTwoScale further(-beyond);
    const PowerOfTwoScale normaliseTotal(-binaryExponent(S.w));
    const double r = 1.0 / normaliseTotal(S.w);
    const DoublePrecision::Vec3 c(r * normaliseTotal(further(S.sx)), r * normaliseTotal(further(S.sy)),
                                  r * normaliseTotal(further(S.sz)));
    return {c, r, {x.points - beyond, x.weights}};
}

// Step 4: the fit's second pass.  The weighted difference u = (p - c) w of
// every point is formed as (p - c) 2^-e times w 2^(e+k), with 2^e the
// largest coordinate of that point's difference and k one exponent for all
// points, chosen so that the largest |u| lies in [1, 4).  Neither factor can
// overflow, and no point's u underflows unless it lies 2^1022 below the
// largest term, however the separate sizes of w and p - c are spread.  In
// range this is the fit's own u times 2^k, rounded once.
//
// Where the points' largest difference coordinates 2^e lie within 2^900 of
// one another -- nearly always -- e is taken as their largest for every
// point, so that the two factors are one scaling each for all points.  In
// the normal range both ways round the same single product.
//
// A difference exactly zero adds exact zeros, and is skipped; a centroid that
// is not finite (zero total) is used unscaled so that the NaN shows.
struct WeightedDifference {
    DoublePrecision::Vec3 d;  // p - c
    int exponent;             // of its largest coordinate
    bool zero;
};

WeightedDifference differenceOf(const DoublePrecision::Vec3 &p, const DoublePrecision::Vec3 &c)
{
    const DoublePrecision::Vec3 d(p.x - c.x, p.y - c.y, p.z - c.z);
    MagnitudeScan scan;
    scan.add(d.x);
    scan.add(d.y);
    scan.add(d.z);
    if (!scan.finite) return {d, 0, false};
    return {d, scan.largest == 0.0 ? 0 : binaryExponent(scan.largest), scan.largest == 0.0};
}

// The exponents of step 4: k, and the largest and smallest e of the points.
struct DifferenceExponents {
    int k = 0;
    int largest = 0;
    int smallest = 0;
};

template <class Input>
DifferenceExponents differenceExponents(const ScaledInput<Input> &scaled, const ScaledCentroid &centroid)
{
    DifferenceExponents x;
    bool any = false;
    int largestProduct = 0;
    for (std::uint32_t i = 0; i < scaled.count(); ++i) {
        const double w = scaled.weight(i);
        if (w == 0.0) continue;
        const WeightedDifference d = differenceOf(scaled.point(i), centroid.c);
        if (d.zero) continue;
        const int product = d.exponent + binaryExponent(w);
        if (!any || product > largestProduct) largestProduct = product;
        if (!any || d.exponent > x.largest) x.largest = d.exponent;
        if (!any || d.exponent < x.smallest) x.smallest = d.exponent;
        any = true;
    }
    x.k = -largestProduct;
    return x;
}

template <class Input> ScatterSums scaledScatter(const Input &in, const ScaledCentroid &centroid)
{
    const ScaledInput<Input> scaled(in, centroid.x);
    const bool finite = std::isfinite(centroid.c.x) && std::isfinite(centroid.c.y) && std::isfinite(centroid.c.z);
    const DifferenceExponents x = finite ? differenceExponents(scaled, centroid) : DifferenceExponents();
    const bool oneScale = x.largest - x.smallest <= 900;
    const PowerOfTwoScale commonDifference(-x.largest);
    const PowerOfTwoScale commonWeight(x.largest + x.k);
    ScatterSums s = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t i = 0; i < scaled.count(); ++i) {
        const double w = scaled.weight(i);
        if (w == 0.0) continue;
        const DoublePrecision::Vec3 p = scaled.point(i);
        const DoublePrecision::Vec3 d(p.x - centroid.c.x, p.y - centroid.c.y, p.z - centroid.c.z);
        if (d.x == 0.0 && d.y == 0.0 && d.z == 0.0) continue;
        if (oneScale) {
            const double v = commonWeight(w);
            addOuterProduct(s, DoublePrecision::Vec3(commonDifference(d.x) * v, commonDifference(d.y) * v,
                                                     commonDifference(d.z) * v));
            continue;
        }
        const int e = differenceOf(p, centroid.c).exponent;
        const PowerOfTwoScale scaleDifference(-e);
        const double v = PowerOfTwoScale(e + x.k)(w);
        addOuterProduct(
            s, DoublePrecision::Vec3(scaleDifference(d.x) * v, scaleDifference(d.y) * v, scaleDifference(d.z) * v));
    }
    return s;
}

// The reduction to tridiagonal form forms the length of (A01, A02) from the
// sum of their squares.  It is exact to the last bit only while that sum is a
// normal double; below, it is imprecise or zero and the reflection is lost.
bool couplingLengthIsNormal(const double (&m)[3][3])
{
    return m[0][2] == 0.0 || m[0][1] * m[0][1] + m[0][2] * m[0][2] >= kSmallestNormal;
}

// Step 5: the largest element into [1, 2), so that the solve has the whole
// range on both sides of it.  The matrix came from sums below 2^36 times a
// reciprocal in (1/2, 1] (its sign kept: a negative total still negates the
// scatter), so nothing here can overflow.
void bringNearOne(double (&m)[3][3])
{
    MagnitudeScan elements;
    for (const auto &row : m)
        for (double v : row) elements.add(v);
    if (!elements.finite || elements.largest == 0.0) return;
    const PowerOfTwoScale scaleMatrix(-binaryExponent(elements.largest));
    for (auto &row : m)
        for (double &v : row) v = scaleMatrix(v);

    // What is still below the normal range now lies more than 2^1022 below
    // the largest element, far under its rounding error: it is dropped,
    // since subnormal values can stall the QL iteration.  Likewise the
    // coupling of row 0, when it is too small for the reduction to form its
    // length: the matrix is then block diagonal to working precision.
    // A value dropped keeps its sign (v * 0.0): with a negative total the
    // direct fit's exact zeros are -0.0, and the solve carries signs of zero
    // into the normal.
    for (auto &row : m)
        for (double &v : row)
            if (std::fabs(v) < kSmallestNormal) v = v * 0.0;
    if (!couplingLengthIsNormal(m)) {
        m[0][1] = m[1][0] = m[0][1] * 0.0;
        m[0][2] = m[2][0] = m[0][2] * 0.0;
    }
}

}  // namespace

bool scatterInTrustedBand(const ScatterSums &s, const DoublePrecision::Eigen &e)
{
    // The sums and the normalised matrix differ by the factor r, so each
    // group must reach the band on its own.
    const double sums[6] = {s.xx, s.xy, s.xz, s.yy, s.yz, s.zz};
    const double elements[6] = {e.mat[0][0], e.mat[0][1], e.mat[0][2], e.mat[1][1], e.mat[1][2], e.mat[2][2]};
    const double *const groups[2] = {sums, elements};
    for (const double *group : groups) {
        double largest = 0.0;
        for (int k = 0; k < 6; ++k) {
            const double a = std::fabs(group[k]);
            if (!(a <= kBandHigh)) return false;  // too large, infinite or NaN
            if (a > largest) largest = a;
        }
        if (!(largest >= kBandLow)) return false;
    }
    return couplingLengthIsNormal(e.mat);
}

namespace {

template <class Input> bool refitRescaledOf(const Input &in, DoublePrecision::Eigen &e, RescaledCentroid &centroid)
{
    const InputScan scan = scanInput(in);
    if (!scan.finite || scan.weights.largest == 0.0) return false;
    const ScaledCentroid c = scaledCentroid(firstPass(in, chooseExponents(scan)));
    storeNormalisedScatter(scaledScatter(in, c), c.r, e);
    bringNearOne(e.mat);
    // The centroid brought near 1 as well: the offset's dot product then
    // cannot underflow where a centroid far below the largest coordinate
    // would have made it subnormal.  In range it is the same dot product,
    // scaled exactly.
    MagnitudeScan centre;
    centre.add(c.c.x);
    centre.add(c.c.y);
    centre.add(c.c.z);
    const int centreExponent = centre.finite && centre.largest != 0.0 ? binaryExponent(centre.largest) : 0;
    const PowerOfTwoScale nearOne(-centreExponent);
    centroid.c = DoublePrecision::Vec3(nearOne(c.c.x), nearOne(c.c.y), nearOne(c.c.z));
    centroid.exponent = centreExponent - c.x.points;
    return true;
}

}  // namespace

bool refitRescaled(const ContiguousPoints &in, DoublePrecision::Eigen &e, RescaledCentroid &centroid)
{
    return refitRescaledOf(in, e, centroid);
}

bool refitRescaled(const IndexedPoints &in, DoublePrecision::Eigen &e, RescaledCentroid &centroid)
{
    return refitRescaledOf(in, e, centroid);
}

double rescaledOffset(const RescaledCentroid &centroid, const DoublePrecision::Vec3 &n)
{
    const double c[3] = {centroid.c.x, centroid.c.y, centroid.c.z};
    const double m[3] = {n.x, n.y, n.z};
    // Exponents are those of the factors, so a product's may be one more;
    // the margins keep every product and the sum of three inside the range.
    const PowerOfTwoScale back(centroid.exponent);
    bool ownScale = true;
    for (int i = 0; i < 3 && ownScale; ++i) {
        if (c[i] - c[i] != 0.0 || m[i] - m[i] != 0.0) {  // NaN or infinity
            ownScale = false;
        } else if (c[i] != 0.0) {
            const int ce = binaryExponent(c[i]) + centroid.exponent;
            ownScale = ce >= -1022 && ce <= 1021 && (m[i] == 0.0 || ce + binaryExponent(m[i]) >= -1021);
        }
    }
    if (!ownScale) return back(0.0 - centroid.c.dot(n));
    const DoublePrecision::Vec3 own(back(c[0]), back(c[1]), back(c[2]));
    return 0.0 - own.dot(n);
}

}  // namespace planefit
