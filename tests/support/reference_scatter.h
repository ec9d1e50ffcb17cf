// The weighted centroid and scatter of a point set in long double, for the
// tests that check a result against the mathematics rather than against the
// library: it includes nothing of the library and shares none of its order of
// operations.  With the doubles p_i as given (scaled by 2^exponent first,
// which is exact, so that sets near the ends of the double range stay inside
// a long double that is only a double) and weights w_i (1 when none are given):
//     W = sum w_i,   S = sum w_i p_i,   c = S / W,
//     u_i = w_i (p_i - c),   M = sum u_i u_i^T   (not yet divided by W),
// beside the sums of magnitudes that bound what rounding the same terms to
// doubles can do.  Where long double is wider than double these are closer to
// the exact values than the library's; the callers allow for either.
#ifndef PLANEFIT_TEST_REFERENCE_SCATTER_H
#define PLANEFIT_TEST_REFERENCE_SCATTER_H

#include <cmath>
#include <cstddef>
#include <vector>

namespace planefit_reference {

using Real = long double;

struct Scatter {
    std::size_t n = 0;
    Real W = 0, Wabs = 0;          // sum w_i, sum |w_i|
    Real S[3] = {0, 0, 0};         // sum w_i p_i
    Real Sabs[3] = {0, 0, 0};      // sum |w_i p_i|
    Real centroid[3] = {0, 0, 0};  // S / W
    Real M[3][3] = {};             // sum u_j u_k
    Real Mabs[3][3] = {};          // sum |u_j u_k|
    Real a[3] = {0, 0, 0};         // sum w_i u_i
    Real w2 = 0;                   // sum w_i^2
};

// xyz: x, y, z of each point; weights: empty for all ones.  A zero or
// non-finite total leaves a centroid and scatter that are not numbers; the
// caller looks at W first.
inline Scatter weightedScatter(const std::vector<double> &xyz, const std::vector<double> &weights, int exponent = 0)
{
    Scatter s;
    s.n = xyz.size() / 3;
    auto weight = [&](std::size_t i) -> Real { return weights.empty() ? 1.0L : weights[i]; };
    auto coord = [&](std::size_t i, int j) -> Real { return std::ldexp(static_cast<Real>(xyz[3 * i + j]), exponent); };

    for (std::size_t i = 0; i < s.n; ++i) {
        s.W += weight(i);
        s.Wabs += std::fabs(weight(i));
        for (int j = 0; j < 3; ++j) {
            s.S[j] += weight(i) * coord(i, j);
            s.Sabs[j] += std::fabs(weight(i) * coord(i, j));
        }
    }
    for (int j = 0; j < 3; ++j) s.centroid[j] = s.S[j] / s.W;
    for (std::size_t i = 0; i < s.n; ++i) {
        const Real wi = weight(i);
        Real u[3];
        for (int j = 0; j < 3; ++j) {
            u[j] = wi * (coord(i, j) - s.centroid[j]);
            s.a[j] += wi * u[j];
        }
        s.w2 += wi * wi;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) {
                s.M[j][k] += u[j] * u[k];
                s.Mabs[j][k] += std::fabs(u[j] * u[k]);
            }
    }
    return s;
}

}  // namespace planefit_reference

#endif  // PLANEFIT_TEST_REFERENCE_SCATTER_H
