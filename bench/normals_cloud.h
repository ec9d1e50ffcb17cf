// The cloud of the normals benchmark and the accuracy of a pipeline's
// normals on it.
//
// 1000 x 1000 samples of a gently curved surface, each jittered and with
// noise across the surface, 10^6 units from the origin on every axis, in
// the order of a scanner's rows, or shuffled by a fixed permutation.
//
// Accuracy: for 300 fixed points, the 20 nearest (squared distance in
// doubles, ties by index: the rule of planefit_normals.h) by brute force,
// their exact normal by a two-pass centroid and scatter in __float128
// solved by Jacobi rotations in __float128, and the angle of each
// pipeline's normal to that line (pi/2 for a NaN normal).
#ifndef PLANEFIT_BENCH_NORMALS_CLOUD_H
#define PLANEFIT_BENCH_NORMALS_CLOUD_H

#include <quadmath.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace planefit_bench {

inline std::uint64_t splitmix(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

inline double unit(std::uint64_t &state) { return static_cast<double>(splitmix(state) >> 11) * 0x1p-53; }

inline std::vector<double> normalsCloud(bool shuffled, int side = 1000)
{
    const double offset = 1e6, spacing = 0.01;
    std::uint64_t state = 0x6e6f726d616c73ull;
    std::vector<double> xyz;
    xyz.reserve(3 * std::size_t(side) * side);
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) {
            const double u = spacing * (col + 0.4 * unit(state)), v = spacing * (row + 0.4 * unit(state));
            const double z = 0.3 * std::sin(0.5 * u) * std::cos(0.3 * v) + 0.001 * (unit(state) - 0.5);
            xyz.push_back(offset + u);
            xyz.push_back(offset + v);
            xyz.push_back(offset + z);
        }
    if (shuffled) {
        const std::size_t n = xyz.size() / 3;
        for (std::size_t i = n; i > 1; --i) {
            const std::size_t j = splitmix(state) % i;
            for (int a = 0; a < 3; ++a) std::swap(xyz[3 * (i - 1) + a], xyz[3 * j + a]);
        }
    }
    return xyz;
}

using f128 = __float128;

// The eigenvector of the smallest eigenvalue of the symmetric a.
inline void smallestEigenvector(f128 a[3][3], f128 out[3])
{
    f128 V[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int sweep = 0; sweep < 100; ++sweep) {
        const f128 off = fabsq(a[0][1]) + fabsq(a[0][2]) + fabsq(a[1][2]);
        const f128 diag = fabsq(a[0][0]) + fabsq(a[1][1]) + fabsq(a[2][2]);
        if (off == 0 || off <= diag * static_cast<f128>(1e-60)) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0) continue;
                const f128 theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const f128 t = (theta >= 0 ? 1 : -1) / (fabsq(theta) + sqrtq(theta * theta + 1));
                const f128 c = 1 / sqrtq(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const f128 akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const f128 apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const f128 vkp = V[k][p], vkq = V[k][q];
                    V[k][p] = c * vkp - s * vkq;
                    V[k][q] = s * vkp + c * vkq;
                }
            }
    }
    int m = 0;
    for (int k = 1; k < 3; ++k)
        if (a[k][k] < a[m][m]) m = k;
    for (int k = 0; k < 3; ++k) out[k] = V[k][m];
}

inline double &maxAngleSlot()
{
    static double v = 0;
    return v;
}

inline double lastMaxAngle() { return maxAngleSlot(); }

// The median angle over the sample (the largest is kept for lastMaxAngle);
// normals: 4 doubles a point, the normal first.
inline double medianAngle(const std::vector<double> &xyz, const std::vector<double> &normals)
{
    const std::uint32_t n = static_cast<std::uint32_t>(xyz.size() / 3);
    std::vector<double> angles;
    std::vector<std::pair<double, std::uint32_t>> d(n);
    for (int s = 0; s < 300; ++s) {
        const std::uint32_t q = static_cast<std::uint32_t>((std::uint64_t(s) * 2654435761u) % n);
        const double *a = &xyz[3 * std::size_t(q)];
        for (std::uint32_t i = 0; i < n; ++i) {
            const double *b = &xyz[3 * std::size_t(i)];
            const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
            d[i] = {(dx * dx + dy * dy) + dz * dz, i};
        }
        std::partial_sort(d.begin(), d.begin() + 20, d.end());
        f128 mean[3] = {0, 0, 0};
        for (int m = 0; m < 20; ++m)
            for (int k = 0; k < 3; ++k) mean[k] += xyz[3 * std::size_t(d[m].second) + k];
        for (int k = 0; k < 3; ++k) mean[k] /= 20;
        f128 M[3][3] = {};
        for (int m = 0; m < 20; ++m) {
            f128 u[3];
            for (int k = 0; k < 3; ++k) u[k] = xyz[3 * std::size_t(d[m].second) + k] - mean[k];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) M[r][c] += u[r] * u[c];
        }
        f128 e[3];
        smallestEigenvector(M, e);
        const double *b = &normals[4 * std::size_t(q)];
        const f128 cx = e[1] * b[2] - e[2] * b[1], cy = e[2] * b[0] - e[0] * b[2], cz = e[0] * b[1] - e[1] * b[0];
        const f128 dot = fabsq(e[0] * b[0] + e[1] * b[1] + e[2] * b[2]);
        angles.push_back(static_cast<double>(atan2q(sqrtq(cx * cx + cy * cy + cz * cz), dot)));
    }
    // A NaN normal (PCL's, where float coordinates collapse) counts as the
    // worst angle, pi/2: the median and the maximum stay defined.
    for (double &a : angles)
        if (std::isnan(a)) a = 1.5707963267948966;
    std::sort(angles.begin(), angles.end());
    maxAngleSlot() = angles.back();
    return angles[angles.size() / 2];
}

}  // namespace planefit_bench

#endif  // PLANEFIT_BENCH_NORMALS_CLOUD_H
