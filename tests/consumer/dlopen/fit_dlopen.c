/* Uses the library with no build-time dependency at all: it is opened by its
 * SONAME at run time, so only the runtime package needs to be installed. */
#include <dlfcn.h>
#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef bool (*fit_function)(uint32_t vcount, const double *points, uint32_t vstride,
                             const double *weights, uint32_t wstride, double *plane);

int main(void)
{
    void *library = dlopen("libplanefit.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    void *symbol = dlsym(library, "getBestFitPlane");
    if (!symbol) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    fit_function fit;
    memcpy(&fit, &symbol, sizeof fit); /* ISO C has no cast from object to function pointer */

    const double points[] = {0, 0, 0,  1, 0, 0,  0, 1, 0,  1, 1, 0.1};
    double plane[4];
    fit(4, points, 3 * sizeof(double), NULL, 0, plane);
    printf("normal (%.17g, %.17g, %.17g)  offset %.17g\n", plane[0], plane[1], plane[2], plane[3]);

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
    dlclose(library);
    return 0;
}
