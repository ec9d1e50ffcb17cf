/* A normal for every point of a small cloud from its 6 nearest neighbours,
 * oriented toward a viewpoint above it.  Each neighbour list is checked
 * against a brute-force search under the header's rule, and each plane
 * against the batch fit of that list, bit for bit. */
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <planefit_batch.h>
#include <planefit_normals.h>

enum { SIDE = 5, COUNT = SIDE * SIDE, K = 6 };

static int sameBits(double a, double b)
{
    uint64_t x, y;
    memcpy(&x, &a, sizeof x);
    memcpy(&y, &b, sizeof y);
    return x == y;
}

int main(void)
{
    double points[COUNT][3];
    for (int i = 0; i < COUNT; ++i) {                  /* a gently bent grid, spacing 1: many equal distances */
        points[i][0] = i % SIDE;
        points[i][1] = i / SIDE;
        points[i][2] = 0.03125 * (i % SIDE) * (i / SIDE);  /* exact squares: the same d2 under any flags */
    }
    const double viewpoint[3] = {2, 2, 10};
    struct PlanefitNormalsOptions options = {K, INFINITY, viewpoint, 2, NULL};
    double planes[COUNT][4], curvatures[COUNT];
    uint32_t counts[COUNT], neighbours[COUNT][K];
    int rc = getPointNormals(COUNT, &points[0][0], sizeof points[0], COUNT, NULL, &options, &planes[0][0],
                             sizeof planes[0], curvatures, counts, &neighbours[0][0]);
    if (rc != PLANEFIT_NORMALS_OK) {
        fprintf(stderr, "getPointNormals returned %d\n", rc);
        return 1;
    }
    printf("point 12: normal (%.17g, %.17g, %.17g)  offset %.17g  curvature %.3g\n", planes[12][0], planes[12][1],
           planes[12][2], planes[12][3], curvatures[12]);

    for (int q = 0; q < COUNT; ++q) {
        /* The K smallest (squared distance, index) pairs, by selection. */
        uint32_t expected[K];
        double d2[COUNT];
        for (int i = 0; i < COUNT; ++i) {
            double dx = points[q][0] - points[i][0], dy = points[q][1] - points[i][1];
            double dz = points[q][2] - points[i][2];
            d2[i] = (dx * dx + dy * dy) + dz * dz;
        }
        for (int j = 0; j < K; ++j) {
            int best = -1;
            for (int i = 0; i < COUNT; ++i) {
                int taken = 0;
                for (int m = 0; m < j; ++m) taken |= expected[m] == (uint32_t)i;
                if (!taken && (best < 0 || d2[i] < d2[best])) best = i;
            }
            expected[j] = (uint32_t)best;
        }
        if (counts[q] != K || memcmp(expected, neighbours[q], sizeof expected) != 0) {
            fprintf(stderr, "point %d: the neighbours differ from the brute-force search\n", q);
            return 1;
        }

        /* The plane is the batch fit of the list, negated where it faced away. */
        const uint32_t firsts[2] = {0, K};
        double plane[4];
        getBestFitPlanes(1, firsts, neighbours[q], &points[0][0], sizeof points[0], NULL, 0, plane, sizeof plane);
        double t = (plane[0] * (viewpoint[0] - points[q][0]) + plane[1] * (viewpoint[1] - points[q][1])) +
                   plane[2] * (viewpoint[2] - points[q][2]);
        for (int c = 0; c < 4; ++c) {
            if (!sameBits(planes[q][c], t < 0 ? -plane[c] : plane[c])) {
                fprintf(stderr, "point %d: plane[%d] is not the batch fit's\n", q, c);
                return 1;
            }
        }
        if (!(planes[q][2] > 0)) {
            fprintf(stderr, "point %d: the normal does not face the viewpoint\n", q);
            return 1;
        }
    }
    return 0;
}
