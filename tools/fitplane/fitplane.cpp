// fitplane: fits a least-squares plane to the points of a file with the
// planefit library, which it loads at run time.
//
//   fitplane [FILE]        FILE is text "x y z [w]" lines or PLY; - or no
//                          FILE reads standard input
//
// Exit status: 0 a finite plane; 1 bad usage or input; 2 the library cannot
// be loaded; 3 the plane is not finite (printed all the same).

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "input_source.h"
#include "library_loader.h"
#include "plane_report.h"
#include "ply_points.h"
#include "point_set.h"
#include "text_points.h"

namespace {

const char kUsage[] =
    "usage: fitplane [FILE]\n"
    "Fits a least-squares plane to the points in FILE (standard input if FILE is - or absent).\n"
    "\n"
    "Input, one of:\n"
    "  text   one point per line, \"x y z\" or \"x y z w\" (w: weight), separated by blanks\n"
    "         or commas; '#' starts a comment; blank lines are skipped\n"
    "  PLY    ascii or binary_little_endian, vertex properties x, y, z (float or double)\n"
    "         and optionally w or weight; other properties and elements are skipped\n"
    "\n"
    "Output:\n"
    "  plane: nx ny nz d     the plane nx*x + ny*y + nz*z + d = 0, (nx, ny, nz) a unit normal\n"
    "  points: N\n"
    "  rms distance: R       sqrt(sum (w*dist)^2 / sum w), every w = 1 without weights\n"
    "\n"
    "Exit status: 0 plane found, 1 bad usage or input, 2 library not loadable,\n"
    "3 plane not finite (NaN or infinite input, or a total weight of zero).\n";

enum Status { kOk = 0, kBadInput = 1, kNoLibrary = 2, kNotFinite = 3 };

fitplane::PointSet readPoints(fitplane::InputSource &in)
{
    std::string first;
    if (in.readLine(first)) {
        if (fitplane::isPlyMagic(first)) return fitplane::readPlyPoints(in);
        in.unreadLine(first);
    }
    return fitplane::readTextPoints(in);
}

}  // namespace

int main(int argc, char **argv)
{
    std::string path;
    int inputs = 0;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsDone && (arg == "-h" || arg == "--help")) {
            std::fputs(kUsage, stdout);
            return kOk;
        }
        if (!optionsDone && arg == "--") {
            optionsDone = true;
            continue;
        }
        if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "fitplane: unknown option %s (see fitplane --help)\n", arg.c_str());
            return kBadInput;
        }
        path = arg;
        ++inputs;
    }
    if (inputs > 1) {
        std::fprintf(stderr, "fitplane: one input at a time, got %d (see fitplane --help)\n", inputs);
        return kBadInput;
    }
    if (inputs == 0) path = "-";

    std::string why;
    const fitplane::FitFunction fit = fitplane::loadPlanefit(why);
    if (!fit) {
        std::fprintf(stderr,
                     "fitplane: cannot load the planefit library; tried:\n%s"
                     "Install it, keep it next to fitplane or in its ../lib, or add its directory to the "
                     "loader path (LD_LIBRARY_PATH).\n",
                     why.c_str());
        return kNoLibrary;
    }

    fitplane::PointSet points;
    try {
        fitplane::InputSource in(path);
        points = readPoints(in);
    } catch (const fitplane::InputError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kBadInput;
    } catch (const std::bad_alloc &) {
        // Billions of points fit the library's count but perhaps not memory.
        std::fprintf(stderr, "fitplane: %s: out of memory while reading the points\n",
                     path == "-" ? "<stdin>" : path.c_str());
        return kBadInput;
    }

    double plane[4];
    const double *weights = points.weighted() ? points.weights.data() : nullptr;
    // Both readers stop at kMaxPoints, so the count fits the library's uint32_t.
    fit(static_cast<std::uint32_t>(points.count()), points.xyz.data(), 3 * sizeof(double), weights,
        sizeof(double), plane);
    fitplane::printReport(stdout, plane, points.count(), fitplane::rmsDistance(points, plane));

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "fitplane: cannot write the result: %s\n", std::strerror(errno));
        return kBadInput;
    }
    if (!(std::isfinite(plane[0]) && std::isfinite(plane[1]) && std::isfinite(plane[2]) &&
          std::isfinite(plane[3]))) {
        std::fprintf(stderr,
                     "fitplane: the plane is not finite: the input holds a NaN or an infinity, or its weights "
                     "sum to zero\n");
        return kNotFinite;
    }
    return kOk;
}
