// fitplane --normals: the PLY it writes holds, for every point, the input's
// x y z and the plane and curvature getPointNormals gives for the same
// options, to the bit, in binary and in ascii, from text and binary PLY
// input; fitplane reads its own output back; bad combinations are refused.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bit_pattern.h"
#include "planefit_normals.h"
#include "point_files.h"
#include "run_fitplane.h"

namespace fitplane_test {
namespace {

using planefit_test::bitsOf;  // NaNs compared by their bits too

struct Case {
    const char *name;
    std::vector<std::string> args;
    PlanefitNormalsOptions options;
    bool ascii;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const double kViewpoint[3] = {0.5, -1, 20};
const double kOrigin[3] = {0, 0, 0};

// A patch with ties (a repeated point), a NaN point and an infinite one.
Points cloud()
{
    Points p = samplePoints(300, false);
    for (int c = 0; c < 3; ++c) p.xyz[3 * 17 + c] = p.xyz[3 * 5 + c];
    p.xyz[3 * 40 + 1] = std::nan("");
    p.xyz[3 * 41 + 2] = -INFINITY;
    return p;
}

std::string textFile(const Points &p)
{
    std::string text = "# x y z\n";
    for (std::uint32_t i = 0; i < p.count(); ++i)
        text += num(p.xyz[3 * i]) + " " + num(p.xyz[3 * i + 1]) + " " + num(p.xyz[3 * i + 2]) + "\n";
    return text;
}

double littleEndianDouble(const char *bytes)
{
    std::uint64_t bits = 0;
    for (int b = 7; b >= 0; --b) bits = bits << 8 | static_cast<unsigned char>(bytes[b]);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// The rows of fitplane's PLY output, seven doubles each, after checking the header.
std::vector<double> rowsOf(const std::string &out, bool ascii, std::uint32_t count, const std::string &comment)
{
    const std::string header = std::string("ply\nformat ") + (ascii ? "ascii" : "binary_little_endian") +
                               " 1.0\ncomment planefit normals: " + comment + "\nelement vertex " +
                               std::to_string(count) +
                               "\nproperty double x\nproperty double y\nproperty double z\nproperty double nx\n"
                               "property double ny\nproperty double nz\nproperty double curvature\nend_header\n";
    EXPECT_EQ(header, out.substr(0, header.size()));
    std::vector<double> rows;
    if (ascii) {
        const char *at = out.c_str() + header.size();
        char *end = nullptr;
        for (double v = std::strtod(at, &end); end != at; v = std::strtod(at, &end)) {
            rows.push_back(v);
            at = end;
        }
    } else {
        EXPECT_EQ(header.size() + std::size_t(count) * 56, out.size());
        for (std::size_t at = header.size(); at + 8 <= out.size(); at += 8)
            rows.push_back(littleEndianDouble(&out[at]));
    }
    return rows;
}

class NormalsOutput : public ::testing::TestWithParam<Case> {};

TEST_P(NormalsOutput, EveryRowIsTheLibrarysForTheSameOptions)
{
    const Case &c = GetParam();
    const Points points = cloud();
    const std::uint32_t n = points.count();
    std::vector<double> planes(4 * n), curvatures(n);
    ASSERT_EQ(PLANEFIT_NORMALS_OK, getPointNormals(n, points.xyz.data(), 24, n, nullptr, &c.options, planes.data(), 32,
                                                   curvatures.data(), nullptr, nullptr));
    std::uint32_t noNormal = 0;
    for (std::uint32_t i = 0; i < n; ++i) noNormal += std::isnan(planes[4 * i]) ? 1 : 0;
    ASSERT_GE(noNormal, 2u);  // the NaN and the infinite point
    std::string radius = "none";
    if (!std::isinf(c.options.radius)) radius = num(c.options.radius);
    const std::string comment = "k " + std::to_string(c.options.k) + ", radius " + radius + ", viewpoint " +
                                (c.options.viewpoint ? "given" : "none");

    ScratchDir scratch;
    const std::string text = scratch.write("cloud.xyz", textFile(points));
    const PlyFile ply =
        plyFile("binary_little_endian", {{"vertex", 0, {"double x", "double y", "double z", "float red"}}}, points);
    const std::string binary = scratch.write("cloud.ply", ply.bytes);
    for (const std::string &input : {text, binary}) {
        SCOPED_TRACE(input);
        std::vector<std::string> args = c.args;
        args.push_back(input);
        const Outcome run = runFitplane(scratch, args);
        ASSERT_EQ(0, run.status) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(std::to_string(noNormal) + " of the 300 points have no normal"))
            << run.err;
        const std::vector<double> rows = rowsOf(run.out, c.ascii, n, comment);
        ASSERT_EQ(std::size_t(7) * n, rows.size());
        for (std::uint32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            for (int j = 0; j < 3; ++j) EXPECT_EQ(bitsOf(points.xyz[3 * i + j]), bitsOf(rows[7 * i + j]));
            for (int j = 0; j < 3; ++j) EXPECT_EQ(bitsOf(planes[4 * i + j]), bitsOf(rows[7 * i + 3 + j]));
            EXPECT_EQ(bitsOf(curvatures[i]), bitsOf(rows[7 * i + 6]));
        }
        // The output is input too: its x y z give the same file again.
        std::vector<std::string> rerun = c.args;
        rerun.push_back(scratch.write("normals.ply", run.out));
        EXPECT_EQ(run.out, runFitplane(scratch, rerun).out);
    }
}

const PlanefitNormalsOptions kNearest8 = {8, INFINITY, nullptr, 0, nullptr};
const PlanefitNormalsOptions kNearest12Facing = {12, INFINITY, kViewpoint, 0, nullptr};
const PlanefitNormalsOptions kWithinRadius = {20, 0.75, kOrigin, 0, nullptr};

INSTANTIATE_TEST_SUITE_P(
    Options, NormalsOutput,
    ::testing::Values(
        Case{"k 8, binary", {"--normals", "8"}, kNearest8, false},
        Case{"k 8, ascii", {"--normals=8", "--ascii"}, kNearest8, true},
        Case{"k 12 toward a viewpoint", {"--viewpoint", "0.5,-1,20", "--normals", "12"}, kNearest12Facing, false},
        Case{"k 20 within 0.75 toward the origin, ascii",
             {"--normals", "20", "--radius=0.75", "--viewpoint=0,0,0", "--ascii"},
             kWithinRadius,
             true}),
    [](const ::testing::TestParamInfo<Case> &info) { return "case" + std::to_string(info.index); });

TEST(NormalsOptions, BadCombinationsAreRefusedWithNothingWritten)
{
    ScratchDir scratch;
    const std::string input = scratch.write("cloud.xyz", textFile(samplePoints(20, true)));
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"--normals", "0", input}, "--normals 0: K must be a whole number of neighbours from 1 to 4294967295"},
        {{"--normals", "-3", input}, "--normals -3: K must be a whole number"},
        {{"--normals", "4294967296", input}, "K must be a whole number"},
        {{"--normals", "5x", input}, "K must be a whole number"},
        {{"--normals"}, "--normals needs a value"},
        {{"--radius", "0.5", input}, "--radius, --viewpoint and --ascii go with --normals K"},
        {{"--ascii", input}, "go with --normals K"},
        {{"--normals", "5", "--radius", "-1", input}, "--radius -1: R must be a finite distance, 0 or more"},
        {{"--normals", "5", "--radius", "nan", input}, "R must be a finite distance"},
        {{"--normals", "5", "--radius", "inf", input}, "R must be a finite distance"},
        {{"--normals", "5", "--viewpoint", "1,2", input}, "--viewpoint 1,2: give three finite numbers X,Y,Z"},
        {{"--normals", "5", "--viewpoint", "1,2,3,4", input}, "give three finite numbers"},
        {{"--normals", "5", "--viewpoint", "1,,3", input}, "give three finite numbers"},
        {{"--normals", "5", "--viewpoint", "1,2,inf", input}, "give three finite numbers"},
        {{"--normals", "5", "--weights", "4", input}, "--normals fits each neighbourhood without weights"},
        {{"--normals", "5", "--by", "4", input}, "--normals and --by do not go together"},
    };
    for (const auto &c : cases) {
        std::string shown;
        for (const std::string &a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const Outcome run = runFitplane(scratch, c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    }
}

}  // namespace
}  // namespace fitplane_test
