// The tests of the entry call it the way a host does: the shared library is
// opened at run time by its plain file name (found through the loader path
// that CTest sets) and getBestFitPlane is resolved by its undecorated name.
#ifndef PLANEFIT_TEST_LOADED_LIBRARY_H
#define PLANEFIT_TEST_LOADED_LIBRARY_H

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace planefit_test {

using FitFunction = bool (*)(std::uint32_t, const double *, std::uint32_t, const double *, std::uint32_t, double *);

inline FitFunction loadedFit()
{
    static FitFunction fit = [] {
        const char *name = std::getenv("PLANEFIT_LIBRARY");
        if (!name) name = "libplanefit.so";
        void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "cannot load %s: %s\n", name, dlerror());
            std::abort();
        }
        void *sym = dlsym(handle, "getBestFitPlane");
        if (!sym) {
            std::fprintf(stderr, "no getBestFitPlane in %s: %s\n", name, dlerror());
            std::abort();
        }
        return reinterpret_cast<FitFunction>(sym);
    }();
    return fit;
}

}  // namespace planefit_test

#endif  // PLANEFIT_TEST_LOADED_LIBRARY_H
