/* A program as MSVC's toolchain builds it: compiled for the *-windows-msvc
 * target, linked by lld-link against planefit.lib and planefit_batch.lib
 * only, with no C runtime (hence its own entry point and _fltused).  The
 * header's dllimport makes it reference __imp_getBestFitPlane, which the
 * import library must provide, and the loader must then find the export in
 * the DLL.  Exit status 0 when both calls give the known plane's bits. */
#include "planefit.h"
#include "planefit_batch.h"

#include "known_planes.h"

#include <stdint.h>

int _fltused = 0;

static uint64_t bits(double v)
{
    union {
        double d;
        uint64_t u;
    } pun;
    pun.d = v;
    return pun.u;
}

int mainCRTStartup(void)
{
    static const uint32_t firsts[2] = {0, 4};
    double single[4], batched[4];
    int failures = 0;
    int i;
    getBestFitPlane(4, kFirstExamplePoints, 3 * sizeof(double), 0, 0, single);
    getBestFitPlanes(1, firsts, 0, kFirstExamplePoints, 3 * sizeof(double), 0, 0, batched, sizeof batched);
    for (i = 0; i < 4; ++i) {
        if (bits(single[i]) != bits(kFirstExamplePlane[i])) failures |= 1 << i;
        if (bits(batched[i]) != bits(kFirstExamplePlane[i])) failures |= 16 << i;
    }
    return failures;
}
