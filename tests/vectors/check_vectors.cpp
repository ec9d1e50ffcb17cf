// Runs every case of the known-answer file through the shared library, opened
// at run time by its plain name as a host would, and compares the four outputs
// bit for bit (see vector_check.h).
//
//   check_vectors <known_answers.txt>
// Prints the first mismatches in hex and decimal and one summary line
// "vectors matched N/M"; exits 0 only when every case matched.

#include <cstdio>

#include "loaded_library.h"
#include "vector_check.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <known_answers.txt>\n", argv[0]);
        return 2;
    }
    return planefit_vectors::checkVectors(argv[1], "shared library", planefit_test::loadedFit());
}
