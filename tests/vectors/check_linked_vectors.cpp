// Runs every case of the known-answer file through the entry linked into this
// program -- the static archive, or the library compiled into the same
// WebAssembly module -- and compares the four outputs bit for bit (see
// vector_check.h).  Hosts build it with their own flags (-ffast-math,
// -march=native, -flto): the library's objects must give the same bits inside
// any of them.
//
//   check_linked_vectors <known_answers.txt>

#include <cstdio>

#include "planefit.h"
#include "vector_check.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <known_answers.txt>\n", argv[0]);
        return 2;
    }
    return planefit_vectors::checkVectors(argv[1], "linked entry", getBestFitPlane);
}
