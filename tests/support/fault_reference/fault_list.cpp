#include "fault_list.h"

namespace fault_reference {

namespace {

constexpr double ulp = 0x1p-1074;
constexpr Axis tenths3 = {Grid::Tenths, 3};
constexpr Axis tenths20 = {Grid::Tenths, 20};
constexpr Axis ulps3 = {Grid::Ulps, 3};
constexpr Axis ulps100 = {Grid::Ulps, 100};
using R = Rewrite;

}  // namespace

const std::vector<SolverFault> &solverFaults()
{
    static const std::vector<SolverFault> faults = {
        {"TridiagonalGrouping_SumOfSquaresNotFused",
         "A01*A01 + A02*A02: either product fused into the sum changes L, and with it every element "
         "of T and H.",
         false,
         {R::SumOfSquaresFirstFused, R::SumOfSquaresSecondFused},
         {tenths20, tenths20, false},
         {-0.8, -1.8, 0.9, 0.2, -0.5, -0.7}},
        {"TridiagonalGrouping_GNotFused",
         "g = (A22 - A11)*b + (2*a)*A12: either product fused changes g, so diag[1], diag[2] and subd[1].",
         false,
         {R::GFirstFused, R::GSecondFused},
         {tenths3, tenths3, false},
         {0.2, 0.1, 0.1, -0.2, -0.1, 0.0}},
        {"TridiagonalGrouping_DiagonalOfTNotFused",
         "diag[1] = A11 + t and diag[2] = A22 - t with t = g*b rounded first.",
         false,
         {R::DiagonalOneFused},
         {tenths3, tenths3, false},
         {0.3, -0.3, -0.1, 0.1, -0.3, 0.1}},
        {"TridiagonalGrouping_DiagonalOfTNotFusedAtBothEnds",
         "The same with the A22 - g*b side decisive.",
         false,
         {R::DiagonalTwoFused},
         {tenths3, tenths3, false},
         {-0.3, 0.3, -0.3, 0.3, 0.0, -0.3}},
        {"TridiagonalGrouping_SubdiagonalOfTNotFused",
         "subd[1] = A12 - g*a with g*a rounded first.",
         false,
         {R::SubdiagonalFused},
         {tenths3, tenths3, false},
         {-0.1, -0.3, -0.3, 0.1, 0.2, -0.2}},
        {"TridiagonalGrouping_DoubledAFormedBeforeA12",
         "(2*a)*A12, not 2*(a*A12): the two agree unless a*A12 is subnormal, where rounding before the "
         "doubling loses the last bit of the subnormal grid.",
         false,
         {R::GDoubledAfterProduct},
         {tenths3, ulps3, false},
         {-0.2, -0.1, 0.3, -1 * ulp, -2 * ulp, 3 * ulp}},
        {"QLGrouping_ShiftRootNotFused",
         "h = sqrt(x*x + 1) in the shift, x*x rounded first.",
         true,
         {R::ShiftRootFused},
         {tenths3, tenths3, true},
         {0.2, -0.2, 0, 0.2, 0.3, 0.2}},
        {"QLGrouping_RotationRootNotFusedWhenYDominates",
         "h = sqrt(c*c + 1) in the |y| >= |x| branch of a rotation.",
         true,
         {R::YRootFused},
         {tenths3, tenths3, true},
         {0.2, -0.1, 0, 0.3, 0.3, 0.2}},
        {"QLGrouping_RotationRootNotFusedWhenXDominates",
         "h = sqrt(s*s + 1) in the |y| < |x| branch.",
         true,
         {R::XRootFused},
         {tenths3, tenths3, true},
         {0.1, -0.3, 0, 0.1, -0.2, -0.1}},
        {"QLGrouping_QNotFused",
         "q = (diag[i] - x)*s + (2*z)*c: either product fused into the sum.",
         true,
         {R::QFirstFused, R::QSecondFused},
         {tenths3, tenths3, true},
         {0.3, 0.2, 0, 0.1, 0.2, 0.1}},
        {"QLGrouping_NextDiagonalNotFused",
         "diag[i+1] = x + w with w = s*q rounded first.",
         true,
         {R::NextDiagonalFused},
         {tenths3, tenths3, true},
         {0.2, 0.3, 0, 0.3, 0.2, 0.2}},
        {"QLGrouping_LeadingDiagonalNotFused",
         "diag[k] = diag[k] - w at the end of a sweep, w = s*q rounded first.",
         true,
         {R::LeadingDiagonalFused},
         {tenths3, tenths3, true},
         {0.0, 0.1, 0, 0.2, -0.2, 0.0}},
        {"QLGrouping_CarriedProductNotFused",
         "In a two-rotation sweep the second rotation starts from x = diag[i+1] - w with the first "
         "rotation's w = s*q: fusing that product changes it.",
         true,
         {R::CarriedProductFused},
         {tenths3, tenths3, true},
         {-0.3, -0.1, 0, 0.1, -0.2, 0.1}},
        {"QLGrouping_NextXNotFused",
         "x = c*q - z with c*q rounded first.",
         true,
         {R::NextXFused},
         {tenths3, tenths3, true},
         {-0.3, -0.2, 0, -0.1, -0.3, -0.2}},
        {"QLGrouping_DoubledZFormedBeforeC",
         "(2*z)*c, not 2*(z*c): they differ only where z*c is subnormal.",
         true,
         {R::QDoubledAfterProduct},
         {ulps3, ulps3, true},
         {0, -1 * ulp, 0, -1 * ulp, -3 * ulp, 3 * ulp}},
        {"QLIteration_NoScanAfterLastSweep",
         "Index 0 of this subnormal matrix would pass the scan right after its 32nd sweep.  The call must "
         "give up there all the same, before scanning again, so index 1 is never swept: scanning first "
         "would settle index 0, sweep index 1 twice more and report convergence.",
         true,
         {R::ScanAfterLastSweep},
         {ulps100, ulps100, true},
         {77 * ulp, 59 * ulp, 0, 85 * ulp, -13 * ulp, -86 * ulp}},
        {"QLIteration_SweepCountPerIndex",
         "Index 0 settles after 31 sweeps, index 1 then takes 2: each index has its own 32, so the call "
         "converges.  One count shared by all indices would run out on index 1's first sweep and report "
         "failure with subd[1] not settled.",
         true,
         {R::OneSweepCountForAll},
         {ulps100, ulps100, true},
         {-86 * ulp, 59 * ulp, 0, -100 * ulp, -14 * ulp, 74 * ulp}},
    };
    return faults;
}

const std::vector<EntryFault> &entryFaults()
{
    static const std::vector<EntryFault> faults = {
        {"EntryGrouping_CentroidSumsNotFused",
         "S := S + x*w with the product rounded first; a fused x*w + S moves the centroid by an ulp, which "
         "reaches the normal through the scatter.",
         {R::CentroidSumsFused},
         {10, 4},
         {-0.4, -0.9, 0.1, -0.2, -0.9, -0.1},
         {1, 3}},
        {"EntryGrouping_ScatterSumsNotFused",
         "s := s + u*u' with the product rounded first.",
         {R::ScatterSumsFused},
         {10, 0},
         {-0.2, -0.2, 0.6, -0.1, -0.2, 0.3},
         {}},
        {"EntryGrouping_ScatterTimesReciprocalNotDividedByW",
         "The scatter is normalised by multiplying with r = 1/W, the same r as the centroid's, not by "
         "dividing by W: the two round differently for W = 7.",
         {R::ScatterDividedByW},
         {10, 4},
         {0.6, 0.0, -0.9, 0.1, -0.8, 0.7},
         {3, 4}},
        {"EntryGrouping_OffsetDotNotFused",
         "plane[3] = 0.0 - ((cx*nx + cy*ny) + cz*nz), every product rounded first: fusing either of the "
         "first two products, or the third into the sum, changes the offset.",
         {R::OffsetFirstFused, R::OffsetSecondFused, R::OffsetThirdFused},
         {10, 4},
         {0.4, 1.0, 0.7, 0.2, 0.5, 0.3},
         {3, 2}},
    };
    return faults;
}

}  // namespace fault_reference
