/* One plane per segment: the segments are consecutive runs of one point
 * array, and all are fitted in one call. */
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <planefit_batch.h>

int main(void)
{
    const double points[] = {
        0, 0, 0,   1, 0, 0,   0, 1, 0,   1, 1, 0.1,     /* segment 0: points 0-3 */
        2, 0, 0,   2, 1, 0,   2, 0, 1,   2.1, 1, 1,     /* segment 1: points 4-7, a wall */
                                                        /* segment 2: empty */
        0, 0, 3,   1, 0, 3.5, 0, 1, 3,   1, 1, 3.5, 0.5, 0.5, 3.25, /* segment 3: points 8-12 */
    };
    const uint32_t firsts[] = {0, 4, 8, 8, 13};        /* segment s: points firsts[s] .. firsts[s+1]-1 */
    double planes[4][4];                               /* n.x n.y n.z d per segment */

    getBestFitPlanes(4, firsts, NULL, points, 3 * sizeof(double), NULL, 0, &planes[0][0], sizeof planes[0]);
    for (int s = 0; s < 4; ++s) {
        if (isnan(planes[s][0]))                       /* empty, zero weight, NaN or inf: four NaNs */
            printf("segment %d: no plane\n", s);
        else
            printf("segment %d: normal (%.17g, %.17g, %.17g)  offset %.17g\n", s, planes[s][0], planes[s][1],
                   planes[s][2], planes[s][3]);
    }

    /* Each plane is the single call's for that segment alone: segment 0 is
     * the four points of the single-plane example, with its bits. */
    const uint64_t expected[4] = {UINT64_C(0xbfa9997f7dade5ab), UINT64_C(0xbfa9997f7dade5ac),
                                  UINT64_C(0x3fefeb7eb6ab81cb), UINT64_C(0x3f99a9cccf9f6382)};
    for (int i = 0; i < 4; ++i) {
        uint64_t bits;
        memcpy(&bits, &planes[0][i], sizeof bits);
        if (bits != expected[i]) {
            fprintf(stderr, "plane[0][%d] is %016" PRIx64 ", expected %016" PRIx64 "\n", i, bits, expected[i]);
            return 1;
        }
    }
    if (!isnan(planes[2][0]) || !isnan(planes[2][3])) {
        fprintf(stderr, "the empty segment has a plane\n");
        return 1;
    }
    return 0;
}
