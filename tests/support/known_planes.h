/* Known answers that more than one test checks: the points of a fit and the
 * plane getBestFitPlane gives for them, the same bits on every build.  The
 * planes are hex floats, so that each digit is a bit of the double; a change
 * here is a change of the library's behaviour.  Plain C99 as well as C++, for
 * the C hosts of the suite; tests/support/known_planes.py reads this file for
 * the Python tests, and tests/support/known_answer_copies.py checks the copies
 * that cannot include it (programs shown in the docs, CMake's expected output)
 * against it. */
#ifndef PLANEFIT_TEST_KNOWN_PLANES_H
#define PLANEFIT_TEST_KNOWN_PLANES_H

/* The first example: (0,0,0), (1,0,0), (0,1,0), (1,1,0.1), no weights; a
 * plane slightly tilted from z = 0. */
static const double kFirstExamplePoints[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.1};
/* The same points as a user types them for fitplane: one "x y z" a line. */
static const char kFirstExampleText[] = "0 0 0\n1 0 0\n0 1 0\n1 1 0.1\n";
/* (-0.04999922188921898, -0.049999221889218987, 0.99749694516872844, 0.025061798260000774) */
static const double kFirstExamplePlane[4] = {-0x1.9997f7dade5abp-5, -0x1.9997f7dade5acp-5, 0x1.feb7eb6ab81cbp-1,
                                             0x1.9a9cccf9f6382p-6};

/* The first example's points, each of weight -1: a negative total negates the
 * scatter, so the normal follows the largest spread, the long diagonal.
 * (-0.70533685414167746, -0.70533685414167024, -0.070709577703835194, 0.70710459358426969) */
static const double kNegativeTotalWeights[4] = {-1, -1, -1, -1};
static const double kNegativeTotalPlane[4] = {-0x1.6921e98267701p-1, -0x1.6921e982676cp-1, -0x1.21a05dbc07f55p-4,
                                              0x1.6a099d0097746p-1};

/* Six points in general position, unweighted. */
static const double kSixPoints[18] = {-2, 1, 0, 1, 1, 2, -1, -1, 0, -1, -2, 0, -2, -1, 2, 2, -1, 0};
/* (-0.027429448901848778, 0.51374872048000286, -0.85750211517995711, 0.81482771257571507) */
static const double kSixPointsPlane[4] = {-0x1.c167727ec480ep-6, 0x1.070a1281a59c4p-1, -0x1.b70a8469e5c16p-1,
                                          0x1.a1311912c63dp-1};

#endif /* PLANEFIT_TEST_KNOWN_PLANES_H */
