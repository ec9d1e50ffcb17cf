// Every known answer under every floating-point mode a caller can leave set:
// each rounding direction, flush-to-zero and denormals-are-zero (or their
// equivalents), unmasked traps.  Each call must give the known bits, and
// must hand the caller's modes back as it found them.  Built a second time
// as a host linked with -ffast-math, whose start-up code turns on
// flush-to-zero for the whole process before main runs.  Built with
// PLANEFIT_CHECK_BATCH, it checks getBestFitPlanes instead: each case twice
// in one call, and both planes must have the known bits.
//
//   check_environment <known_answers.txt>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "caller_modes.h"
#include "loaded_library.h"
#include "vector_check.h"
#if defined(PLANEFIT_CHECK_BATCH)
#  include "planefit_batch.h"
#endif

namespace {

#if defined(PLANEFIT_CHECK_BATCH)
// The case as two sets of one batched call, both listing its points; the
// call's result is the first plane, and a second plane of other bits is
// reported as the entry returning true, which the checker counts as a
// mismatch.
bool fitTwiceInOneBatch(std::uint32_t n, const double *p, std::uint32_t vs, const double *w, std::uint32_t ws,
                        double *plane)
{
    static std::vector<std::uint32_t> indices;
    indices.resize(2 * std::size_t(n));
    for (std::uint32_t i = 0; i < n; ++i) indices[i] = indices[n + i] = i;
    const std::uint32_t firsts[] = {0, n, 2 * n};
    double planes[8];
    getBestFitPlanes(2, firsts, indices.data(), p, vs, w, ws, planes, 32);
    std::memcpy(plane, planes, 4 * sizeof(double));
    for (int k = 0; k < 4; ++k)
        if (!planefit_vectors::sameBits(planes[k], planes[4 + k])) return true;
    return false;
}
#endif

struct Tally {
    int calls = 0;
    int modesChanged = 0;  // calls after which the caller's modes differed
    int flagsCleared = 0;  // calls after which a flag raised before was gone
};

// Calls the library in the mode that enterMode() sets, checks what it hands
// back, and returns to the default environment for the checker's own work.
template <class Enter> int checkUnder(const char *path, const char *label, bool checkFlags, Enter enterMode)
{
#if defined(PLANEFIT_CHECK_BATCH)
    const auto fit = fitTwiceInOneBatch;
#else
    const planefit_test::FitFunction fit = planefit_test::loadedFit();
#endif
    Tally tally;
    auto call = [&](std::uint32_t n, const double *p, std::uint32_t vs, const double *w, std::uint32_t ws,
                    double *plane) {
        std::feclearexcept(FE_ALL_EXCEPT);
        enterMode();
        if (checkFlags) std::feraiseexcept(FE_DIVBYZERO);
        const std::uint64_t control = planefit_env::controlBits();
        const int rounding = std::fegetround();
        const bool result = fit(n, p, vs, w, ws, plane);
        const bool same = planefit_env::controlBits() == control && std::fegetround() == rounding;
        const bool flagKept = !checkFlags || std::fetestexcept(FE_DIVBYZERO);
        planefit_env::leave();
        ++tally.calls;
        if (!same) ++tally.modesChanged;
        if (!flagKept) ++tally.flagsCleared;
        return result;
    };
    int status = planefit_vectors::checkVectors(path, label, call);
    if (tally.modesChanged || tally.flagsCleared) {
        std::printf("MODES (%s): %d of %d calls changed the caller's modes, %d cleared a raised flag\n", label,
                    tally.modesChanged, tally.calls, tally.flagsCleared);
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <known_answers.txt>\n", argv[0]);
        return 2;
    }
#if defined(PLANEFIT_FAST_MATH_HOST)
    // The environment the -ffast-math runtime left, kept for the calls only:
    // the checker itself parses and compares in the default one.
    const std::uint64_t atStart = planefit_env::controlRegister();
    planefit_env::leave();
#  if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
    if ((atStart & planefit_env::kFlushToZero) == 0) {
        std::printf("the -ffast-math runtime did not turn on flush-to-zero: nothing tested\n");
        return 1;
    }
#  endif
    std::printf("environment at start: control register 0x%llx\n", static_cast<unsigned long long>(atStart));
    return checkUnder(argv[1], "linked with -ffast-math", true,
                      [atStart] { planefit_env::setControlRegister(atStart); });
#else
    int status = 0;
    for (const planefit_env::CallerMode &mode : planefit_env::callerModes()) {
        const bool supported = planefit_env::enter(mode);
        planefit_env::leave();
        if (!supported) {
            std::printf("mode %s: not available here, skipped\n", mode.name);
            continue;
        }
        // Raising a flag would trap in the trapping mode itself.
        const bool checkFlags = mode.traps == 0;
        const int s = checkUnder(argv[1], mode.name, checkFlags, [&mode] { planefit_env::enter(mode); });
        if (s != 0) status = s;
    }
    return status;
#endif
}
