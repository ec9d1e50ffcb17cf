// planefit through its shared library, the same fit run with each internal
// point-sum path, and the floor kernels those are measured against.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "fit/fit_plane.h"
#include "fit/fit_plane_paths.h"
#include "solver/eigen.h"
#include "methods.h"

namespace bench {

FitFn loadedFit()
{
    static FitFn fn = [] {
        void *h = dlopen(PLANEFIT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "cannot load %s: %s\n", PLANEFIT_LIBRARY_PATH, dlerror());
            std::exit(2);
        }
        return reinterpret_cast<FitFn>(dlsym(h, "getBestFitPlane"));
    }();
    return fn;
}

namespace {

class LibraryFitter : public Fitter {
public:
    explicit LibraryFitter(const Cloud &c) : c_(c), fit_(loadedFit()) {}
    Normal fit() override
    {
        double plane[4];
        fit_(c_.n, c_.points(), c_.vstride, c_.weights(), c_.wstride(), plane);
        return {{plane[0], plane[1], plane[2]}};
    }

private:
    const Cloud &c_;
    FitFn fit_;
};

// The library's whole fit on a chosen path of the fit's table, what a
// processor of that kind runs; its output must have the library's bits
// (checked by the benchmark).
class PathFitter : public Fitter {
public:
    PathFitter(const Cloud &c, planefit::FitPlanePath p) : c_(c), p_(p) {}
    Normal fit() override
    {
        double plane[4];
        p_.fit({c_.n, c_.points(), c_.vstride, c_.weights(), c_.wstride()}, plane);
        return {{plane[0], plane[1], plane[2]}};
    }

private:
    const Cloud &c_;
    planefit::FitPlanePath p_;
};

// Latency floor: 2N dependent additions, one per point and pass -- what any
// method bound by the fixed order of its sums cannot beat.
class LatencyFloor : public Fitter {
public:
    explicit LatencyFloor(const Cloud &c) : c_(c) {}
    Normal fit() override
    {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(c_.points());
        double s = 0.0;
        for (int pass = 0; pass < 2; ++pass)
            for (std::uint32_t i = 0; i < c_.n; ++i) {
                double x;
                std::memcpy(&x, p + std::size_t(i) * c_.vstride, 8);
                s = s + x;
            }
        return {{s, 0.0, 0.0}};
    }

private:
    const Cloud &c_;
};

// Memory floor: every cache line a fit reads, read twice, as fast as loads
// go -- the point array taken as one run of doubles (padding included: it
// shares the points' cache lines) and the weights, each summed into eight
// independent accumulators so no add latency limits it, with the same
// software prefetch the library's vector path issues.
class StreamFloor : public Fitter {
public:
    explicit StreamFloor(const Cloud &c) : c_(c) {}
    Normal fit() override
    {
        const std::size_t bytes = c_.n ? std::size_t(c_.n - 1) * c_.vstride + 24 : 0;
        __m128d s = _mm_setzero_pd();
        for (int pass = 0; pass < 2; ++pass) {
            s = _mm_add_pd(s, streamSum(c_.points(), bytes / 8));
            if (c_.weights()) s = _mm_add_pd(s, streamSum(c_.weights(), c_.n));
        }
        return {{_mm_cvtsd_f64(s), _mm_cvtsd_f64(_mm_unpackhi_pd(s, s)), 0.0}};
    }

private:
    static __m128d streamSum(const double *d, std::size_t count)
    {
        __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        std::size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            if (i + 16 + 128 <= count) {  // the two cache lines 1 KiB ahead
                _mm_prefetch(reinterpret_cast<const char *>(d + i + 128), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char *>(d + i + 136), _MM_HINT_T0);
            }
            a0 = _mm_add_pd(a0, _mm_loadu_pd(d + i));
            a1 = _mm_add_pd(a1, _mm_loadu_pd(d + i + 2));
            a2 = _mm_add_pd(a2, _mm_loadu_pd(d + i + 4));
            a3 = _mm_add_pd(a3, _mm_loadu_pd(d + i + 6));
            a4 = _mm_add_pd(a4, _mm_loadu_pd(d + i + 8));
            a5 = _mm_add_pd(a5, _mm_loadu_pd(d + i + 10));
            a6 = _mm_add_pd(a6, _mm_loadu_pd(d + i + 12));
            a7 = _mm_add_pd(a7, _mm_loadu_pd(d + i + 14));
        }
        for (; i < count; ++i) a0 = _mm_add_sd(a0, _mm_set_sd(d[i]));
        return _mm_add_pd(_mm_add_pd(_mm_add_pd(a0, a1), _mm_add_pd(a2, a3)),
                          _mm_add_pd(_mm_add_pd(a4, a5), _mm_add_pd(a6, a7)));
    }

    const Cloud &c_;
};

}  // namespace

void addPlanefitMethods(std::vector<Method> &out)
{
    out.push_back({"planefit", "planefit", true, true,
                   [](const Cloud &c) { return std::unique_ptr<Fitter>(new LibraryFitter(c)); }});
    const planefit::FitPlanePaths paths = planefit::fitPlanePaths();
    for (std::size_t k = 0; k < paths.count; ++k) {
        if (!paths.path[k].usable) continue;
        const planefit::FitPlanePath p = paths.path[k];
        out.push_back({std::string("path:") + p.name, "path", true, true,
                       [p](const Cloud &c) { return std::unique_ptr<Fitter>(new PathFitter(c, p)); }});
    }
    out.push_back({"floor:latency", "floor", true, true,
                   [](const Cloud &c) { return std::unique_ptr<Fitter>(new LatencyFloor(c)); }});
    out.push_back({"floor:stream", "floor", true, true,
                   [](const Cloud &c) { return std::unique_ptr<Fitter>(new StreamFloor(c)); }});
}

void addPlanefitSolvers(std::vector<Solver> &out)
{
    out.push_back({"planefit", [](const double m[3][3]) {
                       DoublePrecision::Eigen e;
                       for (int i = 0; i < 3; ++i)
                           for (int j = 0; j < 3; ++j) e.mat[i][j] = m[i][j];
                       e.Tridiagonal();
                       (void)e.QLAlgorithm();
                       e.DecreasingSort();
                       return Normal{{e.mat[0][2], e.mat[1][2], e.mat[2][2]}};
                   }});
}

}  // namespace bench
