// Rerun: `cmake --build build/default --target planefit_regenerate_fault_fixtures` rewrites the table.
// Fixtures that pin the grouping of the solver's arithmetic and the shape of
// its iteration where the record tables do not.  Each input separates the
// straightforward reference in tests/support/fault_reference/ from one
// rewrite of it -- a fused multiply-add at one place, a product regrouped,
// the iteration cap checked in another order -- and was found by the search
// there; the expected bits are the reference's.
#include <ostream>
#include <string>

#include "record_check.h"

namespace {

using namespace eigen_test;

enum class QL { NotRun, Converges, GivesUp };

struct Want {
    QL ql;  // whether QLAlgorithm runs after Tridiagonal, and what it returns
    Record record;
};

struct SolverFault {
    const char *name;
    const char *why;
    Upper input;
    Want want;
};

// Written by the generator from tests/support/fault_reference/fault_list.cpp,
// which holds each fault's name, reason and input: change them there.  The
// QL fixtures are already tridiagonal (a02 = 0), so the reduction copies them
// and only the iteration is under test.
// clang-format off
const SolverFault kSolverFaults[] = {
    {"TridiagonalGrouping_SumOfSquaresNotFused",
     "A01*A01 + A02*A02: either product fused into the sum changes L, and with it every element "
     "of T and H.",
     {-0.8, -1.8, 0.9, 0.2, -0.5, -0.7},
     {QL::NotRun,
      {{-0.8, 0.41999999999999993, -0.9199999999999999},
       {2.012461179749811, -0.06000000000000011, 0.0},
       {1.0, 0.0, 0.0,
        0.0, -0.8944271909999157, 0.44721359549995787,
        0.0, 0.44721359549995787, 0.8944271909999157},
       false}}},
    {"TridiagonalGrouping_GNotFused",
     "g = (A22 - A11)*b + (2*a)*A12: either product fused changes g, so diag[1], diag[2] and "
     "subd[1].",
     {0.2, 0.1, 0.1, -0.2, -0.1, 0.0},
     {QL::NotRun,
      {{0.2, -0.2, 0.0},
       {0.14142135623730953, -0.1, 0.0},
       {1.0, 0.0, 0.0,
        0.0, 0.7071067811865475, 0.7071067811865475,
        0.0, 0.7071067811865475, -0.7071067811865475},
       false}}},
    {"TridiagonalGrouping_DiagonalOfTNotFused",
     "diag[1] = A11 + t and diag[2] = A22 - t with t = g*b rounded first.",
     {0.3, -0.3, -0.1, 0.1, -0.3, 0.1},
     {QL::NotRun,
      {{0.3, -0.07999999999999999, 0.28},
       {0.31622776601683794, 0.23999999999999982, 0.0},
       {1.0, 0.0, 0.0,
        0.0, -0.9486832980505137, -0.31622776601683794,
        0.0, -0.31622776601683794, 0.9486832980505137},
       false}}},
    {"TridiagonalGrouping_DiagonalOfTNotFusedAtBothEnds",
     "The same with the A22 - g*b side decisive.",
     {-0.3, 0.3, -0.3, 0.3, 0.0, -0.3},
     {QL::NotRun,
      {{-0.3, -5.551115123125783e-17, 5.551115123125783e-17},
       {0.4242640687119285, -0.30000000000000004, 0.0},
       {1.0, 0.0, 0.0,
        0.0, 0.7071067811865476, -0.7071067811865476,
        0.0, -0.7071067811865476, -0.7071067811865476},
       false}}},
    {"TridiagonalGrouping_SubdiagonalOfTNotFused",
     "subd[1] = A12 - g*a with g*a rounded first.",
     {-0.1, -0.3, -0.3, 0.1, 0.2, -0.2},
     {QL::NotRun,
      {{-0.1, 0.15000000000000002, -0.25},
       {0.4242640687119285, 0.15000000000000002, 0.0},
       {1.0, 0.0, 0.0,
        0.0, -0.7071067811865476, -0.7071067811865476,
        0.0, -0.7071067811865476, 0.7071067811865476},
       false}}},
    {"TridiagonalGrouping_DoubledAFormedBeforeA12",
     "(2*a)*A12, not 2*(a*A12): the two agree unless a*A12 is subnormal, where rounding before "
     "the doubling loses the last bit of the subnormal grid.",
     {-0.2, -0.1, 0.3, -1 * ulp, -2 * ulp, 3 * ulp},
     {QL::NotRun,
      {{-0.2, 4 * ulp, -2 * ulp},
       {0.31622776601683794, 0.0, 0.0},
       {1.0, 0.0, 0.0,
        0.0, -0.31622776601683794, 0.9486832980505137,
        0.0, 0.9486832980505137, 0.31622776601683794},
       false}}},
    {"QLGrouping_ShiftRootNotFused",
     "h = sqrt(x*x + 1) in the shift, x*x rounded first.",
     {0.2, -0.2, 0.0, 0.2, 0.3, 0.2},
     {QL::Converges,
      {{0.20000000000000007, 0.5605551275463991, -0.160555127546399},
       {5.048709793414476e-29, -2.7755575615628914e-17, 0.0},
       {0.8320502943378438, 0.39223227027636803, 0.3922322702763683,
        -1.592845910882751e-17, -0.7071067811865478, 0.7071067811865479,
        0.5547001962252291, -0.5883484054145524, -0.5883484054145522},
       true}}},
    {"QLGrouping_RotationRootNotFusedWhenYDominates",
     "h = sqrt(c*c + 1) in the |y| >= |x| branch of a rotation.",
     {0.2, -0.1, 0.0, 0.3, 0.3, 0.2},
     {QL::Converges,
      {{0.2, -0.07015621187164245, 0.5701562118716424},
       {2.5849394142282115e-26, -2.7755575615628914e-17, 0.0},
       {0.9486832980505137, -0.24043437377885532, 0.20540523826224516,
        3.171271047236062e-17, -0.649548396238261, -0.7603202489374483,
        0.31622776601683794, 0.7213031213365662, -0.6162157147867355},
       true}}},
    {"QLGrouping_RotationRootNotFusedWhenXDominates",
     "h = sqrt(s*s + 1) in the |y| < |x| branch.",
     {0.1, -0.3, 0.0, 0.1, -0.2, -0.1},
     {QL::Converges,
      {{0.43936367991975545, -0.029368435142249127, -0.3099952447775063},
       {-5.9164567891575885e-31, 6.938893903907228e-18, 0.0},
       {0.6381490492244833, 0.6111946891533276, 0.4681953042531021,
        -0.7218820322737128, 0.2635643350100645, 0.6398594945697659,
        0.2676791408650697, -0.7463075058321933, 0.6094037941170605},
       true}}},
    {"QLGrouping_QNotFused",
     "q = (diag[i] - x)*s + (2*z)*c: either product fused into the sum.",
     {0.3, 0.2, 0.0, 0.1, 0.2, 0.1},
     {QL::Converges,
      {{0.4603875471609676, 0.1890083735825257, -0.14939592074349334},
       {1.262177448353619e-29, 1.734723475976807e-18, 0.0},
       {-0.7369762290995783, 0.5910090485061036, 0.3279852776056816,
        -0.5910090485061036, -0.32798527760568186, -0.736976229099578,
        -0.3279852776056818, -0.736976229099578, 0.5910090485061037},
       true}}},
    {"QLGrouping_NextDiagonalNotFused",
     "diag[i+1] = x + w with w = s*q rounded first.",
     {0.2, 0.3, 0.0, 0.3, 0.2, 0.2},
     {QL::Converges,
      {{-0.11400549446402593, 0.2000000000000002, 0.6140054944640257},
       {0.0, -3.469446951953614e-18, 0.0},
       {0.627456559193181, 0.5547001962252291, 0.5464484958650229,
        -0.6567493570805042, -4.163336342344337e-17, 0.7541089324324068,
        0.41830437279545446, -0.8320502943378433, 0.36429899724334874},
       true}}},
    {"QLGrouping_LeadingDiagonalNotFused",
     "diag[k] = diag[k] - w at the end of a sweep, w = s*q rounded first.",
     {0.0, 0.1, 0.0, 0.2, -0.2, 0.0},
     {QL::Converges,
      {{7.5834990498721395e-19, -0.14494897427831782, 0.34494897427831783},
       {5.790264287871194e-24, -3.469446951953614e-18, 0.0},
       {0.8944271909999159, 0.3752663441429118, 0.24325947248486277,
        -5.3503656676485534e-17, -0.5439447166468928, 0.8391210551713809,
        0.447213595499958, -0.7505326882858236, -0.48651894496972553},
       true}}},
    {"QLGrouping_CarriedProductNotFused",
     "In a two-rotation sweep the second rotation starts from x = diag[i+1] - w with the first "
     "rotation's w = s*q: fusing that product changes it.",
     {-0.3, -0.1, 0.0, 0.1, -0.2, 0.1},
     {QL::Converges,
      {{-0.32970705443632753, -0.07868018150723333, 0.3083872359435608},
       {1.6543612251060553e-24, -3.469446951953614e-18, 0.0},
       {0.9502850750409823, -0.28825352330281095, 0.11776324748354383,
        0.28230170454272, 0.6379621745727861, -0.7164565663225072,
        0.13139263208654198, 0.7140827473884787, 0.6876203939060366},
       true}}},
    {"QLGrouping_NextXNotFused",
     "x = c*q - z with c*q rounded first.",
     {-0.3, -0.2, 0.0, -0.1, -0.3, -0.2},
     {QL::Converges,
      {{-0.5365367883238576, -0.2663744036787406, 0.20291119200259833},
       {3.7269449679189215e-20, 8.673617379884035e-19, 0.0},
       {-0.5337411249685876, -0.7891585420369156, -0.3038901233134051,
        -0.6312470574821627, 0.13267963284003456, 0.7641487207668054,
        -0.562714460394771, 0.5996873440048605, -0.5689705840401755},
       true}}},
    {"QLGrouping_DoubledZFormedBeforeC",
     "(2*z)*c, not 2*(z*c): they differ only where z*c is subnormal.",
     {0.0, -1 * ulp, 0.0, -1 * ulp, -3 * ulp, 3 * ulp},
     {QL::Converges,
      {{1 * ulp, -3 * ulp, 4 * ulp},
       {0.0, 0.0, 0.0},
       {0.7661501753891378, 0.6358762379286828, 0.09314139138352123,
        -0.44476286721363517, 0.6292428796226197, -0.637369116283602,
        -0.4638964331605705, 0.44689462794029927, 0.7649086813594168},
       true}}},
    {"QLIteration_NoScanAfterLastSweep",
     "Index 0 of this subnormal matrix would pass the scan right after its 32nd sweep.  The call "
     "must give up there all the same, before scanning again, so index 1 is never swept: scanning "
     "first would settle index 0, sweep index 1 twice more and report convergence.",
     {77 * ulp, 59 * ulp, 0.0, 85 * ulp, -13 * ulp, -86 * ulp},
     {QL::GivesUp,
      {{23 * ulp, 122 * ulp, -69 * ulp},
       {0.0, -69 * ulp, 0.0},
       {0.7431923068472066, 0.6303121508949853, -0.22443660012855093,
        -0.6659672136832998, 0.7291857493868306, -0.15740334554915789,
        0.06444272916341369, 0.2664483727203111, 0.9616924660891694},
       true}}},
    {"QLIteration_SweepCountPerIndex",
     "Index 0 settles after 31 sweeps, index 1 then takes 2: each index has its own 32, so the "
     "call converges.  One count shared by all indices would run out on index 1's first sweep and "
     "report failure with subd[1] not settled.",
     {-86 * ulp, 59 * ulp, 0.0, -100 * ulp, -14 * ulp, 74 * ulp},
     {QL::Converges,
      {{-35 * ulp, -156 * ulp, 79 * ulp},
       {0.0, 0.0, 0.0},
       {-0.751350890842668, 0.6580693038713443, -0.04915923242090306,
        -0.6499750626643236, -0.7508642253397999, -0.11719783709339353,
        -0.11403620804129734, -0.056104424131648824, 0.9918911416321936},
       true}}},
};
// clang-format on

// Test names carry the fault's name; print the same instead of raw bytes.
void PrintTo(const SolverFault &f, std::ostream *os) { *os << f.name; }

class SolverFaults : public ::testing::TestWithParam<SolverFault> {};

TEST_P(SolverFaults, KeepTheirBits)
{
    const SolverFault &f = GetParam();
    SCOPED_TRACE(f.why);
    DoublePrecision::Eigen e = prepared(f.input, Prior::NaNGarbage);
    e.Tridiagonal();
    if (f.want.ql != QL::NotRun) EXPECT_EQ(f.want.ql == QL::Converges, e.QLAlgorithm());
    expectRecord(f.want.record, e);
}

INSTANTIATE_TEST_SUITE_P(Pinned, SolverFaults, ::testing::ValuesIn(kSolverFaults), CaseName());

}  // namespace
