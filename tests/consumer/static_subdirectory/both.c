/* Both archives in one program: each carries its own copy of the single fit,
 * all of it local but the entry, so neither copy may displace the other's
 * (in a Debug build the copies' inline functions would otherwise collide).
 * The batch's plane must be the single call's, bit for bit. */
#include <stdio.h>
#include <string.h>

#include <planefit.h>
#include <planefit_batch.h>

int main(void)
{
    const double points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.1};
    const uint32_t firsts[] = {0, 4};
    double single[4], batch[4];
    getBestFitPlane(4, points, 3 * sizeof(double), NULL, 0, single);
    getBestFitPlanes(1, firsts, NULL, points, 3 * sizeof(double), NULL, 0, batch, sizeof batch);
    if (memcmp(single, batch, sizeof single) != 0) {
        printf("the batch's plane differs from the single call's\n");
        return 1;
    }
    printf("both archives: the same plane\n");
    return 0;
}
