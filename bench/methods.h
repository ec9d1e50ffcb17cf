// Every way of fitting a plane the benchmark times: planefit through its
// shared library, each internal point-sum path, the floor kernels and the
// peers, each written the way its users write it.  A method is prepared for
// one cloud (conversion into a peer's own container is not timed), then fit()
// is the timed call.
#ifndef PLANEFIT_BENCH_METHODS_H
#define PLANEFIT_BENCH_METHODS_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"

namespace bench {

// A unit normal, or for the floor kernels whatever they compute (so the
// output can still be checked while timing).
struct Normal {
    double v[3];
};

class Fitter {
public:
    virtual ~Fitter() = default;
    virtual Normal fit() = 0;
};

struct Method {
    std::string name;   // e.g. "planefit", "path:avx2", "floor:latency", "eigen:compute"
    std::string group;  // "planefit", "path", "floor", "peer"
    bool weights;       // can fit weighted clouds
    bool strides;       // reads the caller's strided array (else a converted copy)
    std::function<std::unique_ptr<Fitter>(const Cloud &)> prepare;
};

void addPlanefitMethods(std::vector<Method> &out);  // the library, the paths, the floors
void addEigenMethods(std::vector<Method> &out);
void addPclMethods(std::vector<Method> &out);
void addCgalMethods(std::vector<Method> &out);

inline std::vector<Method> allMethods()
{
    std::vector<Method> m;
    addPlanefitMethods(m);
    addEigenMethods(m);
    addPclMethods(m);
    addCgalMethods(m);
    return m;
}

// Solvers of one symmetric 3x3 matrix (upper triangle read), returning the
// eigenvector of the smallest eigenvalue: the part of a fit that does not
// depend on N.
struct Solver {
    std::string name;
    std::function<Normal(const double m[3][3])> solve;
};

void addPlanefitSolvers(std::vector<Solver> &out);
void addEigenSolvers(std::vector<Solver> &out);
void addPclSolvers(std::vector<Solver> &out);

inline std::vector<Solver> allSolvers()
{
    std::vector<Solver> s;
    addPlanefitSolvers(s);
    addEigenSolvers(s);
    addPclSolvers(s);
    return s;
}

// The shared library's entry, resolved with dlopen so that it is the
// library's own code that runs, not a copy linked into the benchmark.
using FitFn = bool (*)(std::uint32_t, const double *, std::uint32_t, const double *, std::uint32_t, double *);
FitFn loadedFit();

}  // namespace bench

#endif  // PLANEFIT_BENCH_METHODS_H
