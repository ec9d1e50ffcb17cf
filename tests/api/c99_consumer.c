/* A C99 host: the public header must compile cleanly as strict C99 (bool from
 * <stdbool.h>, no C++ in sight), and the function it declares must link and
 * give a known plane to the bit. */
#include "planefit.h"

#include "known_planes.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

static uint64_t bits(double v)
{
    uint64_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

int main(void)
{
    const double *points = kFirstExamplePoints;
    const double *expected = kFirstExamplePlane;
    double plane[4];
    int failures = 0;
    int i;

    if (getBestFitPlane(4, points, 3 * sizeof(double), NULL, 0, plane) != false) {
        fprintf(stderr, "result is true, expected false\n");
        ++failures;
    }
    for (i = 0; i < 4; ++i) {
        if (bits(plane[i]) != bits(expected[i])) {
            fprintf(stderr, "plane[%d] is %a (%.17g), expected %a (%.17g)\n", i, plane[i], plane[i], expected[i],
                    expected[i]);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
