// The commands the documentation shows, run as shown, with the output it
// shows.  The plane and rms of the bundled patch are pinned as text: both the
// library and fitplane's rms are fixed to the bit, so these lines are the same
// on every platform.

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "bits.h"
#include "example_paths.h"
#include "known_planes.h"
#include "point_files.h"
#include "run_fitplane.h"

namespace fitplane_test {
namespace {

const char kPatchOutput[] = "plane: -0.22586527634765913 0.36114696880250347 0.90474181060961212 -1.8097493144201175\n"
                            "points: 300\n"
                            "rms distance: 0.0090162708337196418\n";

TEST(BundledData, PatchXyzFromTheSourceDirectory)
{
    ScratchDir scratch;
    RunOptions options;
    options.workingDirectory = kSourceDir;
    const Outcome r = runFitplane(scratch, {"examples/data/patch.xyz"}, options);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(kPatchOutput, r.out);
}

TEST(BundledData, PatchPlyHoldsTheSamePoints)
{
    ScratchDir scratch;
    const Outcome r = runFitplane(scratch, {kSourceDir + "/examples/data/patch.ply"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(kPatchOutput, r.out);
}

// Independent of fitplane's reader: the file's plain "x y z" lines read here
// and handed to the library give the pinned plane.
TEST(BundledData, PinnedPlaneIsTheLibrarysPlane)
{
    std::istringstream in(readFile(kSourceDir + "/examples/data/patch.xyz"));
    Points points;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        double x, y, z;
        ASSERT_TRUE(fields >> x >> y >> z) << line;
        points.xyz.insert(points.xyz.end(), {x, y, z});
    }
    ASSERT_EQ(300u, points.count());
    double plane[4];
    expectedPlane(points, plane);
    EXPECT_SAME_BITS(-0.22586527634765913, plane[0]);
    EXPECT_SAME_BITS(0.36114696880250347, plane[1]);
    EXPECT_SAME_BITS(0.90474181060961212, plane[2]);
    EXPECT_SAME_BITS(-1.8097493144201175, plane[3]);
}

// printf '0 0 0\n1 0 0\n0 1 0\n1 1 0.1\n' | fitplane : the points of the
// library's own C example, so the plane is the one that example prints.
TEST(BundledData, PipedFourPoints)
{
    ScratchDir scratch;
    RunOptions options;
    options.stdinBytes = kFirstExampleText;
    const Outcome r = runFitplane(scratch, {}, options);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    const double *p = kFirstExamplePlane;
    EXPECT_EQ("plane: " + num(p[0]) + " " + num(p[1]) + " " + num(p[2]) + " " + num(p[3]) + "\n" +
                  "points: 4\n"
                  "rms distance: 0.024937578707394228\n",
              r.out);
}

TEST(BundledData, HelpGoesToStandardOutput)
{
    ScratchDir scratch;
    for (const char *flag : {"--help", "-h"}) {
        const Outcome r = runFitplane(scratch, {flag});
        EXPECT_EQ(0, r.status) << flag;
        EXPECT_EQ("", r.err) << flag;
        EXPECT_EQ(0u, r.out.find("usage: fitplane [--weights COLUMN] [--by COLUMN] [FILE]\n")) << r.out;
    }
}

// The version of the tool, then the libraries', read off the files the
// loader actually opened (links resolved).
TEST(BundledData, VersionNamesTheLoadedLibrary)
{
    ScratchDir scratch;
    const Outcome r = runFitplane(scratch, {"--version"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    const std::string library = std::filesystem::canonical(kLibraryFile).string();
    const std::string batch = std::filesystem::canonical(kBatchLibraryFile).string();
    const std::string normals = kNormalsLibraryFile.empty()
                                    ? "planefit normals library not found (--normals needs it)\n"
                                    : "planefit normals library " + kProjectVersion + " loaded from " +
                                          std::filesystem::canonical(kNormalsLibraryFile).string() + "\n";
    EXPECT_EQ("fitplane " + kProjectVersion + "\nplanefit library " + kProjectVersion + " loaded from " + library +
                  "\nplanefit batch library " + kProjectVersion + " loaded from " + batch + "\n" + normals,
              r.out);
}

}  // namespace
}  // namespace fitplane_test
