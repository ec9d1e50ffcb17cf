// Runs every case of the known-answer file through the whole fit once for
// each point-sum path compiled into this build (scalar, and the vector
// paths the processor can execute) and once for each of the fit's own paths,
// so that a path the dispatcher does not pick on this machine is held to the
// same bits.
//
//   check_vector_paths <known_answers.txt>

#include <cstdio>
#include <string>

#include "fit/fit_plane.h"
#include "fit/fit_plane_paths.h"
#include "passes/point_sums_paths.h"
#include "vector_check.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <known_answers.txt>\n", argv[0]);
        return 2;
    }
    const planefit::PointSumPaths paths = planefit::pointSumPaths();
    int status = 0, checked = 0;
    for (std::size_t k = 0; k < paths.count; ++k) {
        const planefit::PointSumPath &path = paths.path[k];
        if (!path.usable) {
            std::printf("path %s: not executable on this processor, skipped\n", path.name);
            continue;
        }
        const int s = planefit_vectors::checkVectors(
            argv[1], path.name,
            [&path](std::uint32_t vcount, const double *points, std::uint32_t vstride, const double *weights,
                    std::uint32_t wstride, double *plane) {
                return planefit::fitPlaneWith(path, vcount, points, vstride, weights, wstride, plane);
            });
        if (s > status) status = s;
        ++checked;
    }
    // The fit's own paths: the AVX2 one compiles its passes into the fit.
    const planefit::FitPlanePaths fits = planefit::fitPlanePaths();
    for (std::size_t k = 0; k < fits.count; ++k) {
        const planefit::FitPlanePath &path = fits.path[k];
        if (!path.usable) {
            std::printf("fit path %s: not executable on this processor, skipped\n", path.name);
            continue;
        }
        const std::string name = std::string("fit:") + path.name;
        const int s =
            planefit_vectors::checkVectors(argv[1], name.c_str(),
                                           [&path](std::uint32_t vcount, const double *points, std::uint32_t vstride,
                                                   const double *weights, std::uint32_t wstride, double *plane) {
                                               return path.fit({vcount, points, vstride, weights, wstride}, plane);
                                           });
        if (s > status) status = s;
        ++checked;
    }
    return checked > 0 ? status : 1;
}
