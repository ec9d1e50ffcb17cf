/* The header as a strict C99 host sees it: the grid's corner point has three
 * neighbours within radius 1 and itself, on the plane z = 0. */
#include <stdio.h>

#include <planefit_normals.h>

int main(void)
{
    const double points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 5, 5, 0};
    const double viewpoint[3] = {0, 0, 10};
    struct PlanefitNormalsOptions options = {0, 1.0, NULL, 1, NULL};
    double planes[5][4];
    double curvatures[5];
    uint32_t counts[5];
    int result;
    options.viewpoint = viewpoint;
    result = getPointNormals(5, points, 3 * sizeof(double), 5, NULL, &options, &planes[0][0], sizeof planes[0],
                             curvatures, counts, NULL);
    if (result != PLANEFIT_NORMALS_OK || counts[0] != 3 || counts[4] != 1 || planes[0][2] != 1.0 ||
        curvatures[0] != 0.0) {
        fprintf(stderr, "result %d, counts %u %u, n.z %g, curvature %g\n", result, (unsigned)counts[0],
                (unsigned)counts[4], planes[0][2], curvatures[0]);
        return 1;
    }
    return 0;
}
