#include "set_shape.h"

#include <cmath>
#include <cstring>

namespace fitplane {

namespace {

double load(const unsigned char *p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

SetShape examineSet(const PointSet &points, const std::uint32_t *indices, std::uint64_t first, std::uint64_t count,
                    const double plane[4])
{
    SetShape shape;
    // Two unit vectors u, v across the normal n: u = n x e for the axis e
    // along n's smallest component, v = n x u.
    const double n[3] = {plane[0], plane[1], plane[2]};
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
        if (std::fabs(n[k]) < std::fabs(n[axis])) axis = k;
    }
    double u[3] = {0, 0, 0};
    u[(axis + 1) % 3] = n[(axis + 2) % 3];
    u[(axis + 2) % 3] = -n[(axis + 1) % 3];
    const double ulen = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double &c : u) c = c / ulen;
    const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};

    // Which points count, the total weight, and the largest coordinate, by
    // whose power of two 2^e the coordinates are then scaled so that no
    // square below overflows or underflows.
    const auto indexOf = [&](std::uint64_t j) { return indices ? indices[first + j] : first + j; };
    const auto counts = [&](std::uint64_t i) {
        return !points.weights || load(points.weights + static_cast<std::size_t>(i) * points.wstride) != 0;
    };
    std::uint64_t used = 0;
    double largest = 0, total = 0;
    for (std::uint64_t j = 0; j < count; ++j) {
        const std::uint64_t i = indexOf(j);
        if (points.weights) {
            const double w = load(points.weights + static_cast<std::size_t>(i) * points.wstride);
            total = total + w;
            if (w < 0) ++shape.negativeWeights;
            if (w == 0) continue;
        }
        ++used;
        const unsigned char *p = points.points + static_cast<std::size_t>(i) * points.vstride;
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(load(p + 8 * k)) > largest) largest = std::fabs(load(p + 8 * k));
        }
    }
    int e = 0;
    if (largest > 0) (void)std::frexp(largest, &e);

    // The in-plane coordinates (a, b) of each point relative to the first
    // one counted, their sums and sums of products.
    bool firstPoint = true;
    double origin[3] = {0, 0, 0};
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (std::uint64_t j = 0; j < count; ++j) {
        const std::uint64_t i = indexOf(j);
        if (!counts(i)) continue;
        const unsigned char *p = points.points + static_cast<std::size_t>(i) * points.vstride;
        double x[3];
        for (int k = 0; k < 3; ++k) x[k] = std::ldexp(load(p + 8 * k), -e);
        if (firstPoint) {
            for (int k = 0; k < 3; ++k) origin[k] = x[k];
            firstPoint = false;
        }
        double a = 0, b = 0;
        for (int k = 0; k < 3; ++k) {
            const double dk = x[k] - origin[k];
            a = a + u[k] * dk;
            b = b + v[k] * dk;
        }
        sa = sa + a;
        sb = sb + b;
        saa = saa + a * a;
        sbb = sbb + b * b;
        sab = sab + a * b;
    }
    if (points.weights && total < 0) {
        shape.degeneracy = Degeneracy::NegativeTotalWeight;
        return shape;
    }
    if (used < 3) {
        shape.degeneracy = Degeneracy::TooFewPoints;
        return shape;
    }
    // The 2x2 scatter about the mean and its eigenvalues, largest and smallest.
    const double m = static_cast<double>(used);
    const double caa = saa - sa * sa / m, cbb = sbb - sb * sb / m, cab = sab - sa * sb / m;
    const double half = (caa + cbb) / 2;
    const double gap = std::sqrt((caa - cbb) * (caa - cbb) / 4 + cab * cab);
    const double along = half + gap;
    const double across = half - gap > 0 ? half - gap : 0;
    // As spreads (root mean squares), compared with the scale of the input.
    const double length = std::sqrt(along / m), width = std::sqrt(across / m);
    if (!(length > std::ldexp(std::ldexp(largest, -e), -40))) {
        shape.degeneracy = Degeneracy::Coincident;
    } else if (width <= std::ldexp(length, -30)) {
        shape.degeneracy = Degeneracy::Collinear;
    }
    return shape;
}

const char *describe(Degeneracy d)
{
    switch (d) {
    case Degeneracy::None:
        return "they define a plane";
    case Degeneracy::TooFewPoints:
        return "fewer than three points";
    case Degeneracy::Coincident:
        return "all points coincide";
    case Degeneracy::Collinear:
        return "all points lie on one line";
    case Degeneracy::NegativeTotalWeight:
        return "the weights sum to less than zero";
    }
    return "";
}

}  // namespace fitplane
