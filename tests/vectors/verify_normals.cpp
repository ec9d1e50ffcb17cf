// Checks every expected plane of the known-answer file against an independent
// computation, so that the file records correct answers and not just the
// library's current ones.
//
//   verify_normals <known_answers.txt> [--verbose]
//
// For each finite case the weighted centroid c and the scatter
//   M = sum (w_i (p_i - c)) (w_i (p_i - c))^T / W
// are formed in long double (tests/support/reference_scatter.h) and M is
// solved by LAPACK's dsyev.  The library works in double, so its matrix is
// M + E with a perturbation E that is
// bounded elementwise by
//   - the rounding of its sums and products:  gamma(n+8) * sum |u_j u_k| / |W|
//   - its rounded centroid c' = c + dc, which moves the scatter by
//       -(a dc^T + dc a^T) / W + (sum w_i^2) dc dc^T / W,  a = sum w_i^2 (p_i - c)
//     with |dc_j| <= gamma(n+4) * (sum |w_i p_ij| + |c_j| sum |w_i|) / |W|
// plus the backward error of the two eigensolvers, taken as 64 eps ||M|| each.
// With e = ||E||_F + 128 eps ||M||_F and the exact eigenvalues l0 <= l1 <= l2:
//   - l1 - l0 > 4e: the normal is unique; by Davis-Kahan the angle between the
//     expected normal and LAPACK's v0 satisfies sin <= e / (l1 - l0 - e);
//   - else l2 - l1 > 4e: the two smallest eigenvalues are tied within e, the
//     normal is any unit vector of their plane; |n . v2| <= e / (l2 - l1 - e);
//   - else every direction is an eigenvector within e: nothing to compare.
// The check allows twice these first-order bounds.  In every finite case n
// must be a unit vector and d must equal -(n . c) within the centroid bound;
// every case with a non-finite input or a zero total weight must give four NaNs,
// each the pattern 0x7ff8000000000000.

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reference_scatter.h"
#include "vector_file.h"

extern "C" void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda, double *w,
                       double *work, const int *lwork, int *info, std::size_t jobzLen, std::size_t uploLen);

namespace {

using planefit_reference::Real;
using planefit_vectors::Case;

const Real kEps = 0x1p-53L;

Real gamma(std::size_t k) { return k * kEps / (1 - k * kEps); }

enum class Kind { NotFinite, Unique, TiedPair, AllTied };

struct Verdict {
    Kind kind = Kind::NotFinite;
    bool ok = true;
    std::string why;
    double ratio = 0;  // observed / allowed for the direction test
};

bool finiteInput(const Case &c)
{
    for (const auto &p : c.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    if (c.weighted)
        for (double w : c.weights)
            if (!std::isfinite(w)) return false;
    return true;
}

Verdict verify(const Case &c)
{
    Verdict v;
    const std::size_t n = c.points.size();
    const double *plane = c.plane;
    bool allNaN = true;  // each the one NaN the library writes
    for (int k = 0; k < 4; ++k) allNaN = allNaN && planefit_vectors::bitsOf(plane[k]) == planefit_vectors::kNaNBits;

    std::vector<double> xyz;
    for (const auto &p : c.points) xyz.insert(xyz.end(), {p.x, p.y, p.z});
    const planefit_reference::Scatter sc =
        planefit_reference::weightedScatter(xyz, c.weighted ? c.weights : std::vector<double>());
    const Real W = sc.W, Wabs = sc.Wabs;
    if (!finiteInput(c) || W == 0) {
        v.kind = Kind::NotFinite;
        if (!allNaN) {
            v.ok = false;
            v.why = "expected four NaNs";
        }
        return v;
    }
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(plane[k])) {
            v.ok = false;
            v.why = "non-finite output for a finite set";
            return v;
        }
    if (gamma(n + 4) * Wabs > 0.25L * std::fabs(W)) {
        v.ok = false;
        v.why = "total weight too ill-conditioned to bound";
        return v;
    }

    const Real *cen = sc.centroid;
    Real dc[3];
    for (int j = 0; j < 3; ++j) dc[j] = gamma(n + 4) * (sc.Sabs[j] + std::fabs(cen[j]) * Wabs) / std::fabs(W);
    Real M[3][3];
    const auto &Mabs = sc.Mabs;
    const Real *a = sc.a;
    const Real w2 = sc.w2;
    Real e2 = 0, m2 = 0;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            M[j][k] = sc.M[j][k] / W;
            const Real E = gamma(n + 8) * Mabs[j][k] / std::fabs(W) +
                           (std::fabs(a[j]) * dc[k] + dc[j] * std::fabs(a[k])) / std::fabs(W) +
                           w2 * dc[j] * dc[k] / std::fabs(W);
            e2 += E * E;
            m2 += M[j][k] * M[j][k];
        }
    const Real e = std::sqrt(e2) + 128 * kEps * std::sqrt(m2);

    // LAPACK: eigenvalues ascending, eigenvectors in the columns (column major).
    // M goes to double divided by its largest element, so that scatters far
    // outside the double range (the full-range cases) reach LAPACK intact.
    Real largest = 0;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) largest = std::fmax(largest, std::fabs(M[j][k]));
    const Real unit = largest > 0 ? largest : 1;
    double A[9], lambdaScaled[3], work[64];
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) A[j + 3 * k] = static_cast<double>(M[j][k] / unit);
    const int three = 3, lwork = 64;
    int info = 0;
    dsyev_("V", "U", &three, A, &three, lambdaScaled, work, &lwork, &info, 1, 1);
    if (info != 0) {
        v.ok = false;
        v.why = "dsyev failed";
        return v;
    }
    auto vec = [&](int col, int j) -> Real { return A[j + 3 * col]; };

    const Real nrm[3] = {plane[0], plane[1], plane[2]};
    const Real len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    if (std::fabs(len - 1) > 64 * kEps) {
        v.ok = false;
        v.why = "normal is not a unit vector";
        return v;
    }

    // d against the exact centroid: only the centroid's rounding separates them.
    Real dot = 0, dotAbs = 0, dcNorm = 0;
    for (int j = 0; j < 3; ++j) {
        dot += nrm[j] * cen[j];
        dotAbs += std::fabs(nrm[j] * cen[j]);
        dcNorm += dc[j] * dc[j];
    }
    const Real dAllowed = 2 * (std::sqrt(dcNorm) + 8 * kEps * dotAbs) + 0x1p-1000L;
    if (std::fabs(plane[3] + dot) > dAllowed) {
        v.ok = false;
        v.why = "d differs from -(n . c) by " + std::to_string(static_cast<double>(std::fabs(plane[3] + dot)));
        return v;
    }

    const Real l0 = lambdaScaled[0] * unit, l1 = lambdaScaled[1] * unit, l2 = lambdaScaled[2] * unit;
    if (l1 - l0 > 4 * e) {
        v.kind = Kind::Unique;
        // sin of the angle: |n x v0| / |n|.
        const Real x = nrm[1] * vec(0, 2) - nrm[2] * vec(0, 1);
        const Real y = nrm[2] * vec(0, 0) - nrm[0] * vec(0, 2);
        const Real z = nrm[0] * vec(0, 1) - nrm[1] * vec(0, 0);
        const Real sine = std::sqrt(x * x + y * y + z * z) / len;
        const Real allowed = 2 * e / (l1 - l0 - e) + 16 * kEps;
        v.ratio = static_cast<double>(sine / allowed);
        if (sine > allowed) {
            v.ok = false;
            v.why = "angle to the smallest eigenvector: sin " + std::to_string(static_cast<double>(sine)) + " > " +
                    std::to_string(static_cast<double>(allowed));
        }
    } else if (l2 - l1 > 4 * e) {
        v.kind = Kind::TiedPair;
        const Real off = std::fabs(nrm[0] * vec(2, 0) + nrm[1] * vec(2, 1) + nrm[2] * vec(2, 2)) / len;
        const Real allowed = 2 * e / (l2 - l1 - e) + 16 * kEps;
        v.ratio = static_cast<double>(off / allowed);
        if (off > allowed) {
            v.ok = false;
            v.why = "normal leaves the tied eigenspace: |n . v2| " + std::to_string(static_cast<double>(off)) + " > " +
                    std::to_string(static_cast<double>(allowed));
        }
    } else {
        v.kind = Kind::AllTied;
    }
    return v;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <known_answers.txt> [--verbose]\n", argv[0]);
        return 2;
    }
    const bool verbose = argc > 2 && std::strcmp(argv[2], "--verbose") == 0;
    planefit_vectors::Reader reader(argv[1]);
    if (!reader.opened()) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    static const char *const kindName[] = {"NaN expected", "unique normal", "tied pair", "all tied"};
    int count[4] = {0, 0, 0, 0}, failed = 0, total = 0;
    double worst[4] = {0, 0, 0, 0};
    Case c;
    while (reader.next(c)) {
        ++total;
        const Verdict v = verify(c);
        const int k = static_cast<int>(v.kind);
        ++count[k];
        if (v.ratio > worst[k]) worst[k] = v.ratio;
        if (!v.ok) {
            ++failed;
            std::printf("FAIL %s: %s\n", c.name.c_str(), v.why.c_str());
        } else if (verbose) {
            std::printf("ok   %-36s %-14s %.3g of the bound\n", c.name.c_str(), kindName[k], v.ratio);
        }
    }
    if (!reader.error().empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], reader.error().c_str());
        return 2;
    }
    for (int k = 0; k < 4; ++k) {
        std::printf("%-14s %4d cases", kindName[k], count[k]);
        if (k == 1 || k == 2) std::printf(", worst %.3g of the allowed deviation", worst[k]);
        std::printf("\n");
    }
    std::printf("normals verified %d/%d\n", total - failed, total);
    return failed == 0 && total > 0 ? 0 : 1;
}
