// Runs every case of the known-answer file through the shared library, opened
// at run time by its plain name as a host would, and compares the four outputs
// bit for bit (see vector_check.h).
//
//   check_vectors <known_answers.txt>
// Prints the first mismatches in hex and decimal and one summary line
// "vectors matched N/M"; exits 0 only when every case matched.
// The library's file name comes from PLANEFIT_LIBRARY, else the platform's
// name for it (libplanefit.so, or the DLL that MinGW builds).

#include <cstdio>

#include "vector_check.h"

#ifdef _WIN32

#  include <windows.h>

#  include <cstdint>
#  include <cstdlib>

namespace {

using FitFunction = bool (*)(std::uint32_t, const double *, std::uint32_t, const double *, std::uint32_t, double *);

FitFunction loadedFit()
{
    const char *name = std::getenv("PLANEFIT_LIBRARY");
    if (!name) name = "libplanefit.dll";
    HMODULE module = LoadLibraryA(name);
    if (!module) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", name, static_cast<unsigned long>(GetLastError()));
        std::exit(2);
    }
    FARPROC entry = GetProcAddress(module, "getBestFitPlane");
    if (!entry) {
        std::fprintf(stderr, "no getBestFitPlane in %s\n", name);
        std::exit(2);
    }
    return reinterpret_cast<FitFunction>(reinterpret_cast<void (*)()>(entry));
}

}  // namespace

#else

#  include "loaded_library.h"

using planefit_test::loadedFit;

#endif

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <known_answers.txt>\n", argv[0]);
        return 2;
    }
    return planefit_vectors::checkVectors(argv[1], "shared library", loadedFit());
}
