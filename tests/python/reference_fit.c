/* The C call the Python binding must reproduce: reads
 *   uint32 count, uint32 has_weights, count*3 doubles (x y z packed),
 *   count doubles (if has_weights)
 * in native byte order from stdin, calls getBestFitPlane on packed arrays and
 * prints the four results' bit patterns as hexadecimal, one per line. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <planefit.h>

static void read_exactly(void *to, size_t size)
{
    if (size != 0 && fread(to, 1, size, stdin) != size) {
        fprintf(stderr, "reference_fit: short input\n");
        exit(2);
    }
}

int main(void)
{
    uint32_t header[2];
    read_exactly(header, sizeof header);
    const size_t count = header[0];
    double *points = malloc(count * 3 * sizeof(double) + 1);
    double *weights = header[1] ? malloc(count * sizeof(double) + 1) : NULL;
    if (!points || (header[1] && !weights)) return 2;
    read_exactly(points, count * 3 * sizeof(double));
    if (weights) read_exactly(weights, count * sizeof(double));

    double plane[4];
    getBestFitPlane(header[0], points, 3 * sizeof(double), weights, sizeof(double), plane);
    for (int i = 0; i < 4; ++i) {
        uint64_t bits;
        memcpy(&bits, &plane[i], sizeof bits);
        printf("%016" PRIx64 "\n", bits);
    }
    free(points);
    free(weights);
    return 0;
}
