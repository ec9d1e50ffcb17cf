// The faults the fixtures pin: for each, its name, why it matters, the
// rewrites of the reference it must tell apart, the input the search found,
// and where the search draws candidates from.
#ifndef PLANEFIT_FAULT_REFERENCE_FAULT_LIST_H
#define PLANEFIT_FAULT_REFERENCE_FAULT_LIST_H

#include <vector>

#include "reference_fit.h"

namespace fault_reference {

// Candidate values k/10 (Tenths) or k times the smallest subnormal (Ulps),
// for integers k in [-range, range].
enum class Grid { Tenths, Ulps };
struct Axis {
    Grid grid;
    int range;
};

// Where the solver search draws the six elements: a00, a01, a02 from row0,
// a11, a12, a22 from rest; a02 is 0 for input that is already tridiagonal.
struct SolverSpace {
    Axis row0;
    Axis rest;
    bool tridiagonal;
};

struct SolverFault {
    const char *name;
    const char *why;
    bool throughQL;  // QLAlgorithm runs after the reduction
    std::vector<Rewrite> rewrites;
    SolverSpace space;
    Symmetric input;
};

// Where the entry search draws: two points with coordinates on the tenths
// grid in [-range, range], and weights 1..maxWeight (0: no weights).
struct EntrySpace {
    int range;
    int maxWeight;
};

struct EntryFault {
    const char *name;
    const char *why;
    std::vector<Rewrite> rewrites;
    EntrySpace space;
    std::vector<double> points;
    std::vector<double> weights;  // empty: weights == NULL
};

const std::vector<SolverFault> &solverFaults();
const std::vector<EntryFault> &entryFaults();

}  // namespace fault_reference

#endif  // PLANEFIT_FAULT_REFERENCE_FAULT_LIST_H
