// fitplane: fits a least-squares plane to the points of a file with the
// planefit library, which it loads at run time.
//
//   fitplane [--weights COLUMN] [--by COLUMN] [FILE]
//
// With --by, one plane for each segment of the points that share a label,
// printed as a table; those planes come from the batch library,
// libplanefit_batch, loaded the same way.
//
// Exit status: 0 every plane finite and defined by its points; 1 bad usage
// or input; 2 the library cannot be loaded; 3 a plane is not finite; 4 the
// points of a plane do not define one (planes printed all the same).

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#ifdef _WIN32
#  include <fcntl.h>
#  include <io.h>
#endif

#include "input_source.h"
#include "library_loader.h"
#include "normals_mode.h"
#include "pcd_points.h"
#include "plane_report.h"
#include "ply_points.h"
#include "point_set.h"
#include "segment_table.h"
#include "set_shape.h"
#include "text_fields.h"
#include "text_points.h"

#ifndef FITPLANE_VERSION
#  define FITPLANE_VERSION "unknown"
#endif

namespace {

const char kUsage[] = "usage: fitplane [--weights COLUMN] [--by COLUMN] [FILE]\n"
                      "       fitplane --normals K [--radius R] [--viewpoint X,Y,Z] [--ascii] [FILE] > OUT.ply\n"
                      "       fitplane --version | --help\n"
                      "Fits a least-squares plane to the points in FILE (standard input if FILE is - or absent).\n"
                      "\n"
                      "Input, one of:\n"
                      "  text   one point per line, x y z in the first three columns, separated by blanks or\n"
                      "         commas; further columns are allowed and ignored; '#' starts a comment\n"
                      "         (CSV with a header line: the columns named x, y, z are the coordinates, and\n"
                      "         --weights and --by may name a column)\n"
                      "  PLY    ascii or binary_little_endian, vertex properties x, y, z (float or double);\n"
                      "         other properties and elements are skipped\n"
                      "  PCD    DATA ascii or binary, fields x, y, z (TYPE F); other fields are skipped\n"
                      "  LAS, E57, OFF and compressed files are recognised and refused.\n"
                      "\n"
                      "Options:\n"
                      "  --weights COLUMN   weigh each point by a column: its number for text (4 or more) or\n"
                      "                     its name in a header line, the vertex property's name for PLY,\n"
                      "                     the field's name for PCD (e.g. --weights intensity).\n"
                      "                     Without it every point has the weight 1.\n"
                      "  --by COLUMN        one plane per segment: the points that share an integer label in a\n"
                      "                     column (named as for --weights; for PLY and PCD an integer of at\n"
                      "                     most 32 bits, e.g. --by label)\n"
                      "  --normals K        the plane of every point's K nearest points (itself included), from\n"
                      "                     libplanefit_normals, as a PLY file on standard output: vertex\n"
                      "                     properties x y z nx ny nz curvature (doubles; binary unless --ascii)\n"
                      "    --radius R       only neighbours within R; --viewpoint X,Y,Z  normals facing X,Y,Z\n"
                      "  --version          the version of fitplane and of the libraries it loads, and their files\n"
                      "\n"
                      "Output:\n"
                      "  plane: nx ny nz d     the plane nx*x + ny*y + nz*z + d = 0, (nx, ny, nz) a unit normal\n"
                      "  points: N\n"
                      "  rms distance: R       sqrt(sum dist^2 / N), every point counted once; nan for a plane that\n"
                      "                        is not finite\n"
                      "  With --by, a table: the header row \"label count nx ny nz d rms\", then one row per\n"
                      "  label in ascending order, fields separated by single spaces; each row is what\n"
                      "  fitplane prints for the points of that label alone.\n"
                      "\n"
                      "Exit status:\n"
                      "  0  every plane found, and its points define it\n"
                      "  1  bad usage or bad input (nothing on standard output), or the result cannot be written\n"
                      "  2  a library cannot be loaded: libplanefit, libplanefit_batch for --by, libplanefit_normals\n"
                      "     for --normals\n"
                      "  3  a plane is not finite: NaN or infinite input, or a total weight of zero\n"
                      "  4  the points of a plane do not define one: fewer than three points of nonzero weight,\n"
                      "     coincident or collinear points, or weights that sum to less than zero\n"
                      "  With 3 or 4 every plane is printed all the same, and one line on standard error says\n"
                      "  which (with --by, the lowest such label); 3 wins over 4.\n"
                      "\n"
                      "Warnings go to standard error and leave the exit status as it is: negative weights, and\n"
                      "a text line with blanks between its fields and a comma between two digits (\"1,5 2,5 3\"\n"
                      "is five numbers: a comma separates fields, it is no decimal point).\n";

enum Status { kOk = 0, kBadInput = 1, kNoLibrary = 2, kNotFinite = 3, kDegenerate = 4 };

void warnNegativeWeights(std::uint64_t n)
{
    if (n == 0) return;
    std::fprintf(stderr,
                 "fitplane: warning: %llu of the weights %s negative: such a point pushes the centroid away and "
                 "still counts with the square of its weight in the scatter (see planefit.h)\n",
                 static_cast<unsigned long long>(n), n == 1 ? "is" : "are");
}

const char kReadable[] = "fitplane reads text with x y z on each line (CSV with a header line too), PLY (ascii or "
                         "binary_little_endian) and PCD (ascii or binary)";

// Formats known by their first bytes that fitplane does not read.
struct Foreign {
    const char *magic;
    const char *what;
    const char *hint;
};
const Foreign kForeign[] = {
    {"LASF", "a LAS (or LAZ) file", ""},
    {"ASTM-E57", "an E57 file", ""},
    {"\x1f\x8b", "gzip-compressed data", ": decompress it first"},
    {"PK\x03\x04", "a zip archive", ": extract the points first"},
    {"\xfd"
     "7zXZ",
     "xz-compressed data", ": decompress it first"},
    {"BZh", "bzip2-compressed data", ": decompress it first"},
};

// The mesh formats whose first line is OFF with optional prefixes.
bool isOffStart(std::string_view line)
{
    const std::size_t end = line.find_first_of(" \t\r\n");
    const std::string_view word = line.substr(0, end);
    if (word.size() < 3 || word.substr(word.size() - 3) != "OFF") return false;
    for (const char c : word.substr(0, word.size() - 3)) {
        if (c != 'S' && c != 'T' && c != 'C' && c != 'N' && c != '4' && c != 'n') return false;
    }
    return true;
}

fitplane::PointSet readPoints(fitplane::InputSource &in, const fitplane::ReadOptions &options, std::string &warning)
{
    // The input's format, from its first bytes (after a UTF-8 byte-order
    // mark, which may start a PLY or PCD file as well as a text one).
    std::string_view start = in.peek(512);
    if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
    const std::string_view firstLine = start.substr(0, start.find('\n'));
    for (const Foreign &f : kForeign) {
        if (start.substr(0, std::strlen(f.magic)) == f.magic) {
            in.fail(std::string("this is ") + f.what + " (it starts with " + fitplane::quoted(f.magic) + ")" + f.hint +
                    "; " + kReadable);
        }
    }
    if (isOffStart(firstLine)) {
        in.fail("this is an OFF mesh (its first line is " + fitplane::quoted(firstLine) + "); " + kReadable);
    }
    if (fitplane::isPcdStart(firstLine)) return fitplane::readPcdPoints(in, options);
    const bool ply = fitplane::isPlyMagic(firstLine);
    if (!ply && firstLine.find('\0') != std::string_view::npos) {
        in.fail("binary data of no format fitplane knows (a NUL byte in its first line); " + std::string(kReadable));
    }
    std::string first;
    if (in.readLine(first)) {
        std::string_view magic(first);
        if (magic.substr(0, 3) == "\xEF\xBB\xBF") magic.remove_prefix(3);
        if (fitplane::isPlyMagic(magic)) return fitplane::readPlyPoints(in, options, warning);
        in.unreadLine(first);
    }
    return fitplane::readTextPoints(in, options, warning);
}

void explainNotLoaded(const char *library, const std::string &why)
{
    std::fprintf(stderr,
                 "fitplane: cannot load the %s; tried:\n%s"
                 "Install it, keep it next to fitplane or in its ../lib, or add its directory to the "
                 "loader path (LD_LIBRARY_PATH).\n",
                 library, why.c_str());
}

fitplane::FitFunction loadOrExplain()
{
    std::string why;
    const fitplane::FitFunction fit = fitplane::loadPlanefit(why);
    if (!fit) explainNotLoaded("planefit library", why);
    return fit;
}

fitplane::BatchFunction loadBatchOrExplain()
{
    std::string why;
    const fitplane::BatchFunction fitMany = fitplane::loadPlanefitBatch(why);
    if (!fitMany) explainNotLoaded("planefit batch library (libplanefit_batch, which --by needs)", why);
    return fitMany;
}

void printLoaded(const char *library, const std::string &file, const std::string &version)
{
    std::printf("%s %s loaded from %s\n", library, version.empty() ? "(version unknown)" : version.c_str(),
                file.empty() ? "(file unknown)" : file.c_str());
}

int printVersion()
{
    std::printf("fitplane %s\n", FITPLANE_VERSION);
    const fitplane::FitFunction fit = loadOrExplain();
    if (!fit) return kNoLibrary;
    printLoaded("planefit library", fitplane::loadedLibraryFile(fit), fitplane::loadedLibraryVersion(fit));
    std::string why;
    if (const fitplane::BatchFunction fitMany = fitplane::loadPlanefitBatch(why)) {
        printLoaded("planefit batch library", fitplane::loadedLibraryFile(fitMany),
                    fitplane::loadedLibraryVersion(fitMany));
    } else {
        std::printf("planefit batch library not found (--by needs it)\n");
    }
    if (const fitplane::NormalsFunction normals = fitplane::loadPlanefitNormals(why)) {
        printLoaded("planefit normals library", fitplane::loadedLibraryFile(normals),
                    fitplane::loadedLibraryVersion(normals));
    } else {
        std::printf("planefit normals library not found (--normals needs it)\n");
    }
    return kOk;
}

enum ColumnOption { kNotThis, kTaken, kNoColumn };

// "--name COLUMN" or "--name=COLUMN" at argv[i], the column going to column
// (and i past it); kNoColumn when it is missing or empty.
ColumnOption columnOption(const std::string &name, int argc, char **argv, int &i, std::string &column)
{
    const std::string arg = argv[i];
    if (arg == name) {
        if (i + 1 == argc) return kNoColumn;
        column = argv[++i];
    } else if (arg.rfind(name + "=", 0) == 0) {
        column = arg.substr(name.size() + 1);
    } else {
        return kNotThis;
    }
    return column.empty() ? kNoColumn : kTaken;
}

int usageError(const std::string &message)
{
    std::fprintf(stderr, "fitplane: %s (see fitplane --help)\n", message.c_str());
    return kBadInput;
}

// Every report ends here: what could not be written is an error too.
bool flushed()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "fitplane: cannot write the result: %s\n", std::strerror(errno));
    return false;
}

int printTable(fitplane::BatchFunction fitMany, const fitplane::PointSet &points)
{
    const fitplane::TableOutcome table = fitplane::printSegmentTable(stdout, fitMany, points);
    if (!flushed()) return kBadInput;
    if (table.notFinite > 0) {
        const std::string more =
            table.notFinite > 1 ? " (and " + std::to_string(table.notFinite - 1) + " more)" : std::string();
        std::fprintf(stderr,
                     "fitplane: the plane of label %lld%s is not finite: its points hold a NaN or an infinity, or "
                     "their weights sum to zero\n",
                     static_cast<long long>(table.firstNotFinite), more.c_str());
        return kNotFinite;
    }
    warnNegativeWeights(table.negativeWeights);
    if (table.degenerate > 0) {
        const std::string more =
            table.degenerate > 1 ? " (and " + std::to_string(table.degenerate - 1) + " more)" : std::string();
        std::fprintf(stderr, "fitplane: the points of label %lld%s do not define a plane: %s\n",
                     static_cast<long long>(table.firstDegenerate), more.c_str(),
                     fitplane::describe(table.firstDegeneracy));
        return kDegenerate;
    }
    return kOk;
}

}  // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    // The same bytes as on every other platform: no CR LF translation of the report.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::string path;
    fitplane::ReadOptions options;
    fitplane::NormalsMode normals;
    int inputs = 0;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsDone && (arg == "-h" || arg == "--help")) {
            std::fputs(kUsage, stdout);
            return kOk;
        }
        if (!optionsDone && arg == "--version") return printVersion();
        if (!optionsDone) {
            std::string error;
            const fitplane::NormalsMode::Parsed mode = normals.parse(argc, argv, i, error);
            if (mode == fitplane::NormalsMode::Parsed::Bad) return usageError(error);
            if (mode == fitplane::NormalsMode::Parsed::Taken) continue;
        }
        if (!optionsDone) {
            const ColumnOption weights = columnOption("--weights", argc, argv, i, options.weights);
            const ColumnOption by = weights == kNotThis ? columnOption("--by", argc, argv, i, options.by) : kNotThis;
            if (weights == kNoColumn) return usageError("--weights needs a column");
            if (by == kNoColumn) return usageError("--by needs a column");
            if (weights == kTaken || by == kTaken) continue;
        }
        if (!optionsDone && arg == "--") {
            optionsDone = true;
            continue;
        }
        if (!optionsDone && arg.size() > 1 && arg[0] == '-') return usageError("unknown option " + arg);
        path = arg;
        ++inputs;
    }
    if (inputs > 1) return usageError("one input at a time, got " + std::to_string(inputs));
    if (inputs == 0) path = "-";
    if (normals.requested()) {
        return normals.run(path, options, [&](fitplane::InputSource &in, std::string &warning) {
            return readPoints(in, options, warning);
        });
    }

    // Only the library that will fit is loaded: the batch library for --by.
    const bool table = !options.by.empty();
    const fitplane::FitFunction fit = table ? nullptr : loadOrExplain();
    const fitplane::BatchFunction fitMany = table ? loadBatchOrExplain() : nullptr;
    if (!fit && !fitMany) return kNoLibrary;

    fitplane::PointSet points;
    std::string warning;
    try {
        fitplane::InputSource in(path);
        points = readPoints(in, options, warning);
    } catch (const fitplane::InputError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kBadInput;
    } catch (const std::bad_alloc &) {
        // Billions of points fit the library's count but perhaps not memory.
        std::fprintf(stderr, "fitplane: %s: out of memory while reading the points\n",
                     path == "-" ? "<stdin>" : path.c_str());
        return kBadInput;
    }
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());

    if (table) {
        try {
            return printTable(fitMany, points);
        } catch (const std::bad_alloc &) {
            std::fprintf(stderr, "fitplane: %s: out of memory while grouping the points by label\n",
                         path == "-" ? "<stdin>" : path.c_str());
            return kBadInput;
        }
    }

    double plane[4];
    // Both readers stop at kMaxPoints, so the count fits the library's uint32_t.
    fit(static_cast<std::uint32_t>(points.count), reinterpret_cast<const double *>(points.points), points.vstride,
        reinterpret_cast<const double *>(points.weights), points.wstride, plane);
    fitplane::printReport(stdout, plane, points.count, fitplane::rmsDistance(points, plane));

    if (!flushed()) return kBadInput;
    if (!(std::isfinite(plane[0]) && std::isfinite(plane[1]) && std::isfinite(plane[2]) && std::isfinite(plane[3]))) {
        std::fprintf(stderr, "fitplane: the plane is not finite: the input holds a NaN or an infinity, or its weights "
                             "sum to zero\n");
        return kNotFinite;
    }
    const fitplane::SetShape shape = fitplane::examineSet(points, nullptr, 0, points.count, plane);
    warnNegativeWeights(shape.negativeWeights);
    if (shape.degeneracy != fitplane::Degeneracy::None) {
        std::fprintf(stderr, "fitplane: the points do not define a plane: %s; the normal printed is one of many\n",
                     fitplane::describe(shape.degeneracy));
        return kDegenerate;
    }
    return kOk;
}
