// Single-precision counterparts of the solver records.  They fix the layout
// for a float build of the same algorithm; no operation of the library uses
// them, so they are declarations only; tests/eigen/single_precision_test.cpp
// compiles them and checks that they still mirror the double records.
#ifndef PLANEFIT_SOLVER_SINGLE_PRECISION_H
#define PLANEFIT_SOLVER_SINGLE_PRECISION_H

namespace SinglePrecision {

struct Vec3 {
    float x;
    float y;
    float z;
};

struct Eigen {
    float mat[3][3];
    float diag[3];
    float subd[3];
    bool isRotation;
};

}  // namespace SinglePrecision

#endif  // PLANEFIT_SOLVER_SINGLE_PRECISION_H
