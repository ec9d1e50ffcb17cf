// The critical path of the library's 3x3 solve: the same operations as
// src/eigen.cpp (Tridiagonal, QLAlgorithm, DecreasingSort), in the same
// order, on values that carry the time at which an out-of-order processor
// could have them, given the latency of each kind of operation.  Branches are
// taken as predicted, loads and stores as free: what is left is the chain of
// dependent divisions, square roots, products and sums the solve cannot run
// faster than without changing its bits.  The benchmark checks that this copy
// gives the library's bits, so it cannot drift from eigen.cpp unnoticed.
#ifndef PLANEFIT_BENCH_SOLVE_DATAFLOW_H
#define PLANEFIT_BENCH_SOLVE_DATAFLOW_H

#include <algorithm>
#include <cmath>
#include <utility>

namespace bench {

struct Latencies {
    double add, mul, div, sqrt;  // of addsd/subsd, mulsd, divsd, sqrtsd
};

struct OpCounts {
    long add = 0, mul = 0, div = 0, sqrt = 0;
};

// A double with the time its value is ready and the operations on the
// longest chain that leads to it.
struct Timed {
    double v;
    double t;
    OpCounts chain;
};

class SolveDataflow {
public:
    explicit SolveDataflow(const Latencies &l) : l_(l) {}

    // Runs the solve on m (row-major, symmetric); afterwards column 2 of mat
    // is the normal the fit uses.
    void solve(const double (&m)[3][3])
    {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) mat[i][j] = {m[i][j], 0.0, {}};
        tridiagonal();
        ql();
        decreasingSort();
    }

    // The last output (eigenvalues, the normal) to be ready: its time is the
    // critical path, its chain the operations along it.
    const Timed &last() const
    {
        const Timed *l = &diag[0];
        for (int i = 0; i < 3; ++i) {
            if (mat[i][2].t > l->t) l = &mat[i][2];
            if (diag[i].t > l->t) l = &diag[i];
        }
        return *l;
    }

    Timed mat[3][3], diag[3], subd[3];
    int sweeps = 0;
    OpCounts ops;  // every operation of the solve, on the critical path or not

private:
    static Timed constant(double v) { return {v, 0.0, {}}; }
    // The result of one operation on a and b, ready latency after the later of the two.
    static Timed after(double v, const Timed &a, const Timed &b, double latency, long OpCounts::*kind)
    {
        Timed r{v, std::max(a.t, b.t) + latency, a.t >= b.t ? a.chain : b.chain};
        ++(r.chain.*kind);
        return r;
    }
    Timed add(Timed a, Timed b) { return ++ops.add, after(a.v + b.v, a, b, l_.add, &OpCounts::add); }
    Timed sub(Timed a, Timed b) { return ++ops.add, after(a.v - b.v, a, b, l_.add, &OpCounts::add); }
    Timed mul(Timed a, Timed b) { return ++ops.mul, after(a.v * b.v, a, b, l_.mul, &OpCounts::mul); }
    Timed div(Timed a, Timed b) { return ++ops.div, after(a.v / b.v, a, b, l_.div, &OpCounts::div); }
    Timed sqrt(Timed a) { return ++ops.sqrt, after(std::sqrt(a.v), a, a, l_.sqrt, &OpCounts::sqrt); }

    void identity()
    {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) mat[i][j] = constant(i == j ? 1.0 : 0.0);
    }

    void tridiagonal()
    {
        const Timed A00 = mat[0][0], A01 = mat[0][1], A02 = mat[0][2];
        const Timed A11 = mat[1][1], A12 = mat[1][2], A22 = mat[2][2];
        diag[0] = A00;
        subd[2] = constant(0.0);
        identity();
        if (A02.v == 0.0) {
            diag[1] = A11;
            diag[2] = A22;
            subd[0] = A01;
            subd[1] = A12;
            return;
        }
        const Timed L = sqrt(add(mul(A01, A01), mul(A02, A02)));
        const Timed u = div(constant(1.0), L);
        const Timed a = mul(u, A01);
        const Timed b = mul(u, A02);
        const Timed g = add(mul(sub(A22, A11), b), mul(mul(constant(2.0), a), A12));
        const Timed t = mul(g, b);
        diag[1] = add(A11, t);
        diag[2] = sub(A22, t);
        subd[0] = L;
        subd[1] = sub(A12, mul(g, a));
        mat[1][1] = a;
        mat[1][2] = b;
        mat[2][1] = b;
        mat[2][2] = {-a.v, a.t, a.chain};  // a sign flip, folded into the later products
    }

    void sweep(int k, int m)
    {
        Timed x = div(sub(diag[k + 1], diag[k]), mul(constant(2.0), subd[k]));
        Timed h = sqrt(add(mul(x, x), constant(1.0)));
        if (x.v < 0.0) {
            x = add(sub(diag[m], diag[k]), div(subd[k], sub(x, h)));
        } else {
            x = add(sub(diag[m], diag[k]), div(subd[k], add(x, h)));
        }
        Timed s = constant(1.0), c = constant(1.0), w = constant(0.0);
        for (int i = m - 1; i >= k; --i) {
            const Timed y = mul(s, subd[i]);
            const Timed z = mul(c, subd[i]);
            if (std::fabs(y.v) >= std::fabs(x.v)) {
                c = div(x, y);
                h = sqrt(add(mul(c, c), constant(1.0)));
                subd[i + 1] = mul(y, h);
                s = div(constant(1.0), h);
                c = mul(c, s);
            } else {
                s = div(y, x);
                h = sqrt(add(mul(s, s), constant(1.0)));
                subd[i + 1] = mul(x, h);
                c = div(constant(1.0), h);
                s = mul(s, c);
            }
            x = sub(diag[i + 1], w);
            const Timed q = add(mul(sub(diag[i], x), s), mul(mul(constant(2.0), z), c));
            w = mul(s, q);
            diag[i + 1] = add(x, w);
            x = sub(mul(c, q), z);
            for (int r = 0; r < 3; ++r) {
                const Timed v = mat[r][i + 1];
                mat[r][i + 1] = add(mul(s, mat[r][i]), mul(c, v));
                mat[r][i] = sub(mul(c, mat[r][i]), mul(s, v));
            }
        }
        diag[k] = sub(diag[k], w);
        subd[k] = x;
        subd[m] = constant(0.0);
    }

    // The negligibility scan only steers branches; its sums are not counted.
    void ql()
    {
        for (int k = 0; k < 3; ++k) {
            for (int count = 0;;) {
                int m = k;
                for (; m <= 1; ++m) {
                    const double sigma = std::fabs(diag[m].v) + std::fabs(diag[m + 1].v);
                    if (std::fabs(subd[m].v) + sigma == sigma) break;
                }
                if (m == k) break;
                sweep(k, m);
                ++sweeps;
                if (++count == 32) return;
            }
        }
    }

    void decreasingSort()
    {
        for (int i = 0; i < 2; ++i) {
            int k = i;
            double v = diag[i].v;
            for (int j = i + 1; j < 3; ++j)
                if (diag[j].v > v) {
                    k = j;
                    v = diag[j].v;
                }
            if (k == i) continue;
            std::swap(diag[k], diag[i]);
            for (int r = 0; r < 3; ++r) std::swap(mat[r][i], mat[r][k]);
        }
    }

    Latencies l_;
};

}  // namespace bench

#endif  // PLANEFIT_BENCH_SOLVE_DATAFLOW_H
