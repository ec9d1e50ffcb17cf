/* A program as MSVC's toolchain builds it: compiled for the *-windows-msvc
 * target, linked by lld-link against planefit.lib and planefit_batch.lib
 * (and planefit_normals.lib with CHECK_NORMALS) only, with no C runtime
 * (hence its own entry point and _fltused).  The header's dllimport makes it
 * reference __imp_getBestFitPlane, which the import library must provide,
 * and the loader must then find the export in the DLL.  Exit status 0 when
 * both calls give the known plane's bits, and getPointNormals' planes are
 * getBestFitPlanes' on the sets it lists. */
#include "planefit.h"
#include "planefit_batch.h"
#ifdef CHECK_NORMALS
#  include "planefit_normals.h"
#endif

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
#ifdef CHECK_NORMALS
    {
        /* Each point's 6 nearest of 12, on two threads (the call's malloc
         * and threads are the DLL's own).  Tenths and thirds make sums that
         * round, so that a set's order shows in its plane's bits. */
        enum { kPoints = 12, kK = 6 };
        struct PlanefitNormalsOptions options;
        uint32_t neighbours[kPoints * kK], counts[kPoints], setFirsts[kPoints + 1];
        double cloud[kPoints * 3], normals[kPoints][4], fitted[kPoints][4];
        int j;
        for (j = 0; j < kPoints; ++j) {
            cloud[3 * j] = 0.1 * j;
            cloud[3 * j + 1] = (double)(5 * j % kPoints) / 3.0;
            cloud[3 * j + 2] = 0.01 * (j * j % 7);
        }
        options.k = kK;
        options.radius = __builtin_inf();
        options.viewpoint = 0;
        options.threads = 2;
        options.allocator = 0;
        for (j = 0; j <= kPoints; ++j) setFirsts[j] = (uint32_t)(j * kK);
        if (getPointNormals(kPoints, cloud, 3 * sizeof(double), kPoints, 0, &options, &normals[0][0], sizeof normals[0],
                            0, counts, neighbours) != PLANEFIT_NORMALS_OK)
            return failures | 256;
        getBestFitPlanes(kPoints, setFirsts, neighbours, cloud, 3 * sizeof(double), 0, 0, &fitted[0][0],
                         sizeof fitted[0]);
        for (j = 0; j < kPoints; ++j) {
            if (counts[j] != kK || neighbours[j * kK] != (uint32_t)j) failures |= 512;
            for (i = 0; i < 4; ++i)
                if (bits(normals[j][i]) != bits(fitted[j][i])) failures |= 1024;
        }
    }
#endif
    return failures;
}
