/* The version macros of the public headers against the project() version of
 * this build (EXPECTED_MAJOR, EXPECTED_MINOR, EXPECTED_PATCH and
 * EXPECTED_VERSION come from CMake), through the one header HEADER, in the
 * language this file is compiled as (C99 or C++). */
#include HEADER

#include <stdio.h>
#include <string.h>

/* The numbers must be preprocessor integers: a program selects code with them. */
#if PLANEFIT_VERSION_NUMBER == EXPECTED_MAJOR * 1000000L + EXPECTED_MINOR * 1000L + EXPECTED_PATCH
static const int numberInIf = 1;
#else
static const int numberInIf = 0;
#endif

static int check(const char *name, long got, long expected)
{
    if (got == expected) return 0;
    fprintf(stderr, "%s is %ld, project() says %ld\n", name, got, expected);
    return 1;
}

int main(void)
{
    int failures = 0;
    failures += check("PLANEFIT_VERSION_MAJOR", PLANEFIT_VERSION_MAJOR, EXPECTED_MAJOR);
    failures += check("PLANEFIT_VERSION_MINOR", PLANEFIT_VERSION_MINOR, EXPECTED_MINOR);
    failures += check("PLANEFIT_VERSION_PATCH", PLANEFIT_VERSION_PATCH, EXPECTED_PATCH);
    failures += check("PLANEFIT_VERSION_NUMBER", PLANEFIT_VERSION_NUMBER,
                      EXPECTED_MAJOR * 1000000L + EXPECTED_MINOR * 1000L + EXPECTED_PATCH);
    if (!numberInIf) {
        fprintf(stderr, "PLANEFIT_VERSION_NUMBER differs in #if\n");
        ++failures;
    }
    /* A string literal, so that it concatenates with others. */
    if (strcmp("planefit " PLANEFIT_VERSION, "planefit " EXPECTED_VERSION) != 0) {
        fprintf(stderr, "PLANEFIT_VERSION is \"%s\", project() says \"%s\"\n", PLANEFIT_VERSION, EXPECTED_VERSION);
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
