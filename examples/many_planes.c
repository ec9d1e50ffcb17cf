#include <stdint.h>
#include <stdio.h>
#include <planefit_batch.h>

int main(void) {
    const double pts[] = {0, 0, 0,   1, 0, 0,   0, 1, 0,   1, 1, 0.1,     /* points 0-3: near z = 0 */
                          0, 0, 5,   0, 1, 5,   0, 0, 6,   0.1, 1, 6};    /* points 4-7: near x = 0 */
    double planes[2][4];                        /* n.x n.y n.z d per set, 32 bytes apart */

    /* Consecutive runs: set s is points firsts[s] .. firsts[s+1]-1. */
    const uint32_t runs[] = {0, 4, 8};
    getBestFitPlanes(2, runs, NULL, pts, 3 * sizeof(double), NULL, 0, &planes[0][0], sizeof planes[0]);
    for (int s = 0; s < 2; ++s)
        printf("run %d: %.17g %.17g %.17g %.17g\n", s, planes[s][0], planes[s][1], planes[s][2], planes[s][3]);

    /* Index lists: set s is points indices[firsts[s]] .. indices[firsts[s+1]-1]; indices may repeat. */
    const uint32_t indices[] = {0, 1, 2, 4, 5, 6, 0};
    const uint32_t firsts[] = {0, 3, 7};
    getBestFitPlanes(2, firsts, indices, pts, 3 * sizeof(double), NULL, 0, &planes[0][0], sizeof planes[0]);
    for (int s = 0; s < 2; ++s)
        printf("list %d: %.17g %.17g %.17g %.17g\n", s, planes[s][0], planes[s][1], planes[s][2], planes[s][3]);
    return 0;
}
