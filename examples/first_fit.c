#include <math.h>
#include <stdio.h>
#include <planefit.h>

int main(void) {
    const double pts[] = {0, 0, 0,  1, 0, 0,  0, 1, 0,  1, 1, 0.1};   /* x y z per point */
    double plane[4];                                   /* n.x n.y n.z d: n.p + d = 0 */
    getBestFitPlane(4, pts, 3 * sizeof(double), NULL, 0, plane);     /* NULL: weights 1 */
    if (!isfinite(plane[0])) return 1;                 /* NaN: NaN/inf input or zero weight */
    printf("%.17g %.17g %.17g %.17g\n", plane[0], plane[1], plane[2], plane[3]);
    return 0;
}
