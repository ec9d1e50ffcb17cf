/* Fits a plane to four points and checks it against the bits every machine gives. */
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <planefit.h>

int main(void)
{
    const double points[] = {0, 0, 0,  1, 0, 0,  0, 1, 0,  1, 1, 0.1}; /* x y z, 24 bytes a point */
    double plane[4];                                  /* n.x n.y n.z d, with n.p + d == 0 */

    getBestFitPlane(4, points, 3 * sizeof(double), NULL, 0, plane); /* NULL: every weight 1 */
    printf("normal (%.17g, %.17g, %.17g)  offset %.17g\n", plane[0], plane[1], plane[2], plane[3]);

    /* Same bits on every compiler and machine, so the answer can be checked exactly. */
    const uint64_t expected[4] = {UINT64_C(0xbfa9997f7dade5ab), UINT64_C(0xbfa9997f7dade5ac),
                                  UINT64_C(0x3fefeb7eb6ab81cb), UINT64_C(0x3f99a9cccf9f6382)};
    for (int i = 0; i < 4; ++i) {
        uint64_t bits;
        memcpy(&bits, &plane[i], sizeof bits);
        if (bits != expected[i]) {
            fprintf(stderr, "plane[%d] is %016" PRIx64 ", expected %016" PRIx64 "\n", i, bits, expected[i]);
            return 1;
        }
    }
    return 0;
}
