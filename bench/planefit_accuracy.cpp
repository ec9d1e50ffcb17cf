// Accuracy beside speed: the angle between each method's normal and a
// reference normal on hard point sets.  The reference is a two-pass centroid
// and scatter in __float128 (113-bit significand), solved by cyclic Jacobi
// rotations in __float128.  Solvers alone are judged on the scatter matrix
// rounded to double, against the __float128 solve of that same matrix.
//
//   planefit_accuracy OUT.json DATA_DIR
// writes the table to OUT.json and each set's points (packed little-endian
// doubles) to DATA_DIR/<set>.f64 for the numpy side.
#include <quadmath.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "methods.h"

namespace {

using f128 = __float128;

struct Vec {
    f128 v[3];
};

// Eigenvector of the smallest eigenvalue of the symmetric a, by cyclic Jacobi
// sweeps until the off-diagonal part is below 1e-60 of the diagonal.
Vec jacobiSmallest(f128 a[3][3])
{
    f128 V[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int sweep = 0; sweep < 100; ++sweep) {
        const f128 off = fabsq(a[0][1]) + fabsq(a[0][2]) + fabsq(a[1][2]);
        const f128 diag = fabsq(a[0][0]) + fabsq(a[1][1]) + fabsq(a[2][2]);
        if (off <= diag * static_cast<f128>(1e-60) || off == 0) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0) continue;
                const f128 theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const f128 t = (theta >= 0 ? 1 : -1) / (fabsq(theta) + sqrtq(theta * theta + 1));
                const f128 c = 1 / sqrtq(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) {  // columns p, q of a
                    const f128 akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {  // rows p, q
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
    return {{V[0][m], V[1][m], V[2][m]}};
}

// atan2(|a x b|, |a . b|): the angle between the two lines, either orientation.
double angle(const Vec &a, const bench::Normal &b)
{
    const f128 bx = b.v[0], by = b.v[1], bz = b.v[2];
    const f128 cx = a.v[1] * bz - a.v[2] * by, cy = a.v[2] * bx - a.v[0] * bz, cz = a.v[0] * by - a.v[1] * bx;
    const f128 cross = sqrtq(cx * cx + cy * cy + cz * cz);
    const f128 dot = fabsq(a.v[0] * bx + a.v[1] * by + a.v[2] * bz);
    if (!(cross == cross) || !(dot == dot)) return NAN;
    return static_cast<double>(atan2q(cross, dot));
}

std::string hex(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%a", v);
    return b;
}

std::string num(double v)
{
    if (std::isnan(v)) return "null";
    char b[40];
    std::snprintf(b, sizeof b, "%.6e", v);
    return b;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT.json DATA_DIR\n", argv[0]);
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out) return 2;
    const std::vector<bench::Method> methods = bench::allMethods();
    const std::vector<bench::Solver> solvers = bench::allSolvers();
    std::fprintf(out, "{\n  \"sets\": [\n");
    const std::vector<bench::HardSet> sets = bench::hardSets();
    for (std::size_t si = 0; si < sets.size(); ++si) {
        const bench::HardSet &h = sets[si];
        std::fprintf(stderr, "accuracy: %s\n", h.name.c_str());
        const bench::Cloud c = bench::makeCloud(h.frame, h.seed, h.n, 24, false);
        {
            const std::string path = std::string(argv[2]) + "/" + h.name + ".f64";
            std::FILE *f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(c.points(), 24, c.n, f) != c.n) return 3;
            std::fclose(f);
        }
        // Reference: two passes in __float128.
        f128 mean[3] = {0, 0, 0};
        for (std::uint32_t i = 0; i < c.n; ++i) {
            double p[3];
            c.point(i, p);
            for (int j = 0; j < 3; ++j) mean[j] += p[j];
        }
        for (int j = 0; j < 3; ++j) mean[j] /= c.n;
        f128 M[3][3] = {};
        for (std::uint32_t i = 0; i < c.n; ++i) {
            double p[3];
            c.point(i, p);
            const f128 d[3] = {p[0] - mean[0], p[1] - mean[1], p[2] - mean[2]};
            for (int a = 0; a < 3; ++a)
                for (int b = a; b < 3; ++b) M[a][b] += d[a] * d[b];
        }
        double Md[3][3];
        f128 Mr[3][3];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                Md[a][b] = static_cast<double>((a <= b ? M[a][b] : M[b][a]) / c.n);
                Mr[a][b] = Md[a][b];
                M[a][b] = a <= b ? M[a][b] : M[b][a];
            }
        const Vec ref = jacobiSmallest(M);
        const Vec refRounded = jacobiSmallest(Mr);

        std::fprintf(out, "    {\"name\": \"%s\", \"what\": \"%s\", \"n\": %u,\n", h.name.c_str(), h.what.c_str(), h.n);
        std::fprintf(out, "     \"reference\": [\"%s\", \"%s\", \"%s\"],\n", hex(static_cast<double>(ref.v[0])).c_str(),
                     hex(static_cast<double>(ref.v[1])).c_str(), hex(static_cast<double>(ref.v[2])).c_str());
        std::fprintf(out, "     \"fit\": {");
        bool firstOut = true;
        for (const bench::Method &m : methods) {
            if (m.group == "floor" || m.group == "path") continue;
            std::unique_ptr<bench::Fitter> f = m.prepare(c);
            const double a = angle(ref, f->fit());
            std::fprintf(out, "%s\"%s\": %s", firstOut ? "" : ", ", m.name.c_str(), num(a).c_str());
            firstOut = false;
        }
        std::fprintf(out, "},\n     \"solve\": {");
        firstOut = true;
        for (const bench::Solver &s : solvers) {
            const double a = angle(refRounded, s.solve(Md));
            std::fprintf(out, "%s\"%s\": %s", firstOut ? "" : ", ", s.name.c_str(), num(a).c_str());
            firstOut = false;
        }
        std::fprintf(out, "}}%s\n", si + 1 < sets.size() ? "," : "");
    }
    std::fprintf(out, "  ]\n}\n");
    std::fclose(out);
    return 0;
}
