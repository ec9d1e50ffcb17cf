// Every spelling of one point set -- text with any separators, comments and
// line ends, standard input, PLY ascii or binary with any property layout --
// must give the plane the library gives for those doubles, to the bit.

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "point_files.h"
#include "run_fitplane.h"

namespace fitplane_test {
namespace {

enum class Feed { File, StdinNoArgument, StdinDash };

struct Spelling {
    const char *name;
    Feed feed;
    std::function<PlyFile()> make;  // the bytes and the points they must read to
    std::vector<std::string> args = {};
};

const std::vector<std::string> kWeightColumn4 = {"--weights", "4"};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Spelling &c, std::ostream *os) { *os << c.name; }

const Points &plain()
{
    static const Points p = samplePoints(40, false);
    return p;
}

const Points &weighted()
{
    static const Points p = samplePoints(40, true);
    return p;
}

// Weights as a scanner's integer intensities.
const Points &integerWeighted()
{
    static const Points p = [] {
        Points q = samplePoints(40, true);
        for (double &w : q.weights) w = std::floor(w * 1000.0);
        return q;
    }();
    return p;
}

// The file's points without the weights: a weight column nobody asked for
// is not read.
PlyFile unweighted(PlyFile f)
{
    f.points.weights.clear();
    return f;
}

// Columns after x y z that are not read: normals, then a colour.
std::vector<std::string> withTrailingColumns(std::vector<std::string> fields, int count)
{
    const char *extra[] = {"0.25", "-0.5", "0.8291561975888501", "255", "128", "0"};
    for (int i = 0; i < count; ++i) fields.insert(fields.begin() + 3 + i, extra[i]);
    return fields;
}

// Text lines built from the points, one separator pattern per line number.
PlyFile text(const Points &p, const std::function<std::string(std::uint32_t, const std::vector<std::string> &)> &line)
{
    PlyFile f;
    f.points = p;
    for (std::uint32_t i = 0; i < p.count(); ++i) {
        std::vector<std::string> fields = {num(p.xyz[3 * i]), num(p.xyz[3 * i + 1]), num(p.xyz[3 * i + 2])};
        if (!p.weights.empty()) fields.push_back(num(p.weights[i]));
        f.bytes += line(i, fields);
    }
    return f;
}

std::string joined(const std::vector<std::string> &fields, const std::string &sep)
{
    std::string s = fields[0];
    for (std::size_t i = 1; i < fields.size(); ++i) s += sep + fields[i];
    return s;
}

const std::vector<std::string> kDoubleXyz = {"double x", "double y", "double z"};
const std::vector<std::string> kFloatXyz = {"float x", "float y", "float z"};
// Every PLY scalar type around and between the coordinates, in both spellings,
// and the coordinates out of order.
const std::vector<std::string> kCrowdedVertex = {"uchar red",
                                                 "float64 z",
                                                 "char c",
                                                 "short s",
                                                 "double x",
                                                 "int8 i8",
                                                 "ushort us",
                                                 "uint16 u16",
                                                 "float y",
                                                 "int i",
                                                 "int32 i32",
                                                 "uint u",
                                                 "uint32 u32",
                                                 "float32 f",
                                                 "int16 i16",
                                                 "uint8 u8",
                                                 "list uchar int indices"};
const std::vector<PlyElementLayout> kAround = {{"face", 3, {"list uchar int vertex_indices", "uchar flags"}},
                                               {"material", 2, {"float shininess", "list int float channels"}},
                                               {"empty", 5, {}},
                                               {"vertex", 0, kDoubleXyz},
                                               {"edge", 2, {"int vertex1", "int vertex2"}}};

const Spelling kSpellings[] = {
    {"xyz_blank_separated", Feed::File,
     [] { return text(plain(), [](auto, auto &f) { return joined(f, " ") + "\n"; }); }},
    {"xyz_comma_separated", Feed::File,
     [] { return text(plain(), [](auto, auto &f) { return joined(f, ",") + "\n"; }); }},
    {"xyz_commas_tabs_and_blanks_mixed", Feed::File,
     [] {
         const char *seps[] = {", ", "\t", " ,\t", "  ", ","};
         return text(plain(), [&](std::uint32_t i, auto &f) { return "\t " + joined(f, seps[i % 5]) + " \n"; });
     }},
    {"xyz_comments_blank_lines_crlf_bom", Feed::File,
     [] {
         PlyFile f = text(plain(), [](std::uint32_t i, auto &fields) {
             std::string s = i % 4 == 0 ? "# comment line " + std::to_string(i) + "\r\n\r\n" : "";
             return s + joined(fields, " ") + (i % 3 == 0 ? "   # trailing, with 1 2 3" : "") + "\r\n";
         });
         f.bytes = "\xEF\xBB\xBF# x y z\n" + f.bytes;
         f.bytes.resize(f.bytes.size() - 2);  // the last line has no line end
         return f;
     }},
    {"xyz_weight_column", Feed::File,
     [] { return text(weighted(), [](auto, auto &f) { return joined(f, " ") + "\n"; }); }, kWeightColumn4},
    {"xyz_weight_column_commas", Feed::File,
     [] { return text(weighted(), [](auto, auto &f) { return joined(f, ", ") + "\n"; }); }, kWeightColumn4},
    {"xyz_fourth_column_not_read_without_weights", Feed::File,
     [] { return unweighted(text(weighted(), [](auto, auto &f) { return joined(f, " ") + "\n"; })); }},
    {"xyz_normals_not_read", Feed::File,
     [] { return text(plain(), [](auto, auto &f) { return joined(withTrailingColumns(f, 3), " ") + "\n"; }); }},
    {"xyz_normals_and_colour_not_read", Feed::File,
     [] { return text(plain(), [](auto, auto &f) { return joined(withTrailingColumns(f, 6), ",") + "\n"; }); }},
    {"xyz_weight_after_the_normals",
     Feed::File,
     [] { return text(weighted(), [](auto, auto &f) { return joined(withTrailingColumns(f, 3), " ") + "\n"; }); },
     {"--weights", "7"}},
    {"xyz_weight_after_the_normals_option_with_equals",
     Feed::File,
     [] { return text(weighted(), [](auto, auto &f) { return joined(withTrailingColumns(f, 3), " ") + "\n"; }); },
     {"--weights=7"}},
    {"xyz_stdin_without_argument", Feed::StdinNoArgument,
     [] { return text(plain(), [](auto, auto &f) { return joined(f, " ") + "\n"; }); }},
    {"xyz_stdin_dash", Feed::StdinDash,
     [] { return text(weighted(), [](auto, auto &f) { return joined(f, " ") + "\n"; }); }, kWeightColumn4},
    {"ply_ascii_double", Feed::File,
     [] {
         return plyFile("ascii", {{"vertex", 0, kDoubleXyz}}, plain());
     }},
    {"ply_ascii_float", Feed::File,
     [] {
         return plyFile("ascii", {{"vertex", 0, kFloatXyz}}, plain());
     }},
    {"ply_binary_double", Feed::File,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, kDoubleXyz}}, plain());
     }},
    {"ply_binary_float", Feed::File,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, kFloatXyz}}, plain());
     }},
    {"ply_binary_sized_type_names", Feed::File,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, {"float32 x", "float64 y", "float32 z"}}}, plain());
     }},
    {"ply_ascii_every_type_around_the_coordinates", Feed::File,
     [] {
         return plyFile("ascii", {{"vertex", 0, kCrowdedVertex}}, plain());
     }},
    {"ply_binary_every_type_around_the_coordinates", Feed::File,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, kCrowdedVertex}}, plain());
     }},
    {"ply_ascii_elements_before_and_after_vertex", Feed::File, [] { return plyFile("ascii", kAround, plain()); }},
    {"ply_binary_elements_before_and_after_vertex", Feed::File,
     [] { return plyFile("binary_little_endian", kAround, plain()); }},
    {"ply_binary_w_property",
     Feed::File,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, {"double x", "double y", "double z", "double w"}}},
                        weighted());
     },
     {"--weights", "w"}},
    {"ply_binary_w_property_not_read_without_weights", Feed::File,
     [] {
         return unweighted(plyFile("binary_little_endian",
                                   {{"vertex", 0, {"double x", "double y", "double z", "double w"}}}, weighted()));
     }},
    {"ply_ascii_float_weight_property",
     Feed::File,
     [] {
         return plyFile("ascii", {{"vertex", 0, {"float weight", "double x", "double y", "double z"}}}, weighted());
     },
     {"--weights", "weight"}},
    {"ply_ascii_intensity_not_read_without_weights", Feed::File,
     [] {
         return unweighted(
             plyFile("ascii", {{"vertex", 0, {"double x", "double y", "double z", "float intensity"}}}, weighted()));
     }},
    {"ply_ascii_ushort_intensity_as_weights",
     Feed::File,
     [] {
         return plyFile("ascii", {{"vertex", 0, {"double x", "double y", "double z", "ushort intensity"}}},
                        integerWeighted());
     },
     {"--weights", "intensity"}},
    {"ply_binary_uint_intensity_as_weights",
     Feed::File,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, {"float x", "float y", "float z", "uint intensity"}}},
                        integerWeighted());
     },
     {"--weights", "intensity"}},
    // Records the library reads in place from the mapped file: x at an odd
    // offset, an odd stride, the weight in the same record.
    {"ply_binary_doubles_in_place_at_an_odd_stride",
     Feed::File,
     [] {
         return plyFile("binary_little_endian",
                        {{"face", 2, {"list uchar int vertex_indices"}},
                         {"vertex", 0, {"uchar flags", "double x", "double y", "double z", "double w", "uchar c"}}},
                        weighted());
     },
     {"--weights", "w"}},
    {"ply_binary_doubles_in_place_streamed_from_stdin",
     Feed::StdinNoArgument,
     [] {
         return plyFile("binary_little_endian",
                        {{"vertex", 0, {"uchar flags", "double x", "double y", "double z", "double w", "uchar c"}}},
                        weighted());
     },
     {"--weights", "w"}},
    {"ply_binary_64_bit_integers_around_the_coordinates", Feed::File,
     [] {
         return plyFile("binary_little_endian",
                        {{"vertex", 0, {"int64 a", "double x", "uint64 b", "double y", "double z"}}}, plain());
     }},
    {"ply_ascii_64_bit_integers_around_the_coordinates", Feed::File,
     [] {
         return plyFile("ascii", {{"vertex", 0, {"int64 a", "double x", "uint64 b", "double y", "double z"}}}, plain());
     }},
    {"ply_ascii_byte_order_mark", Feed::File,
     [] {
         PlyFile f = plyFile("ascii", {{"vertex", 0, kDoubleXyz}}, plain());
         f.bytes = "\xEF\xBB\xBF" + f.bytes;
         return f;
     }},
    {"ply_binary_byte_order_mark", Feed::File,
     [] {
         PlyFile f = plyFile("binary_little_endian", {{"vertex", 0, kDoubleXyz}}, plain());
         f.bytes = "\xEF\xBB\xBF" + f.bytes;
         return f;
     }},
    {"ply_ascii_crlf_header_and_data", Feed::File,
     [] {
         PlyFile f = plyFile("ascii", {{"vertex", 0, kDoubleXyz}}, plain());
         std::string crlf;
         for (char c : f.bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         f.bytes = crlf;
         return f;
     }},
    {"ply_binary_stdin", Feed::StdinNoArgument,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, kCrowdedVertex}}, plain());
     }},
    // PCD, known by its first line; floats read as floats, as in PLY.
    {"pcd_ascii_float_xyz_and_packed_colour", Feed::File,
     [] {
         return pcdFile("ascii", {"x F 4 1", "y F 4 1", "z F 4 1", "rgb U 4 1"}, plain());
     }},
    {"pcd_ascii_double_xyz_among_normals", Feed::StdinDash,
     [] {
         return pcdFile("ascii", {"normal F 4 3", "x F 8 1", "y F 8 1", "z F 8 1", "curvature F 4 1"}, plain());
     }},
    {"pcd_binary_double_xyz_float_intensity",
     Feed::File,
     [] {
         return pcdFile("binary", {"x F 8 1", "y F 8 1", "z F 8 1", "_ U 1 4", "intensity F 4 1", "ring U 2 1"},
                        weighted());
     },
     {"--weights", "intensity"}},
    {"pcd_binary_integer_intensity_on_stdin",
     Feed::StdinNoArgument,
     [] {
         return pcdFile("binary", {"x F 4 1", "y F 4 1", "z F 4 1", "intensity U 2 1", "t I 8 1"}, integerWeighted());
     },
     {"--weights", "intensity"}},
    // CSV with a header line: the header names the columns, x y z found by
    // name in any case and place; the first three columns otherwise.
    {"csv_header_names_x_y_z_after_an_id",
     Feed::File,
     [] {
         PlyFile f = text(weighted(), [](std::uint32_t i, const std::vector<std::string> &v) {
             return std::to_string(i) + "," + v[0] + "," + v[1] + "," + v[2] + "," + v[3] + "\n";
         });
         f.bytes = "id,X,Y,Z,intensity\n" + f.bytes;
         return f;
     },
     {"--weights", "intensity"}},
    {"csv_header_quoted_names_on_stdin",
     Feed::StdinNoArgument,
     [] {
         PlyFile f = text(weighted(), [](std::uint32_t, const std::vector<std::string> &v) {
             return v[0] + ", " + v[1] + ", " + v[2] + ", " + v[3] + "\n";
         });
         f.bytes = "# exported\n\"east\", \"north\", \"up\", \"Weight\"\n" + f.bytes;
         return f;
     },
     {"--weights", "weight"}},
    {"csv_header_weight_by_number", Feed::File,
     [] {
         PlyFile f = text(weighted(), [](std::uint32_t, const std::vector<std::string> &v) {
             return v[0] + " " + v[1] + " " + v[2] + " " + v[3] + "\n";
         });
         f.bytes = "x y z w\n" + f.bytes;
         return f;
     },
     kWeightColumn4},
};

class SamePlane : public ::testing::TestWithParam<Spelling> {};

TEST_P(SamePlane, AsTheLibraryGivesForTheDoubles)
{
    const Spelling &s = GetParam();
    const PlyFile f = s.make();
    ScratchDir scratch;
    std::vector<std::string> args = s.args;
    RunOptions options;
    if (s.feed == Feed::File) args.push_back(scratch.write("points", f.bytes));
    if (s.feed != Feed::File) options.stdinBytes = f.bytes;
    if (s.feed == Feed::StdinDash) args.push_back("-");

    const Outcome r = runFitplane(scratch, args, options);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    Report report;
    ASSERT_TRUE(parseReport(r.out, report)) << r.out;

    double plane[4];
    expectedPlane(f.points, plane);
    for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(plane[i], report.plane[i]) << "plane[" << i << "]";
    EXPECT_EQ(f.points.count(), report.points);
    // Uniform noise of width 0.05 in z: an rms near 0.01 along the tilted normal.
    EXPECT_GT(report.rms, 0.005);
    EXPECT_LT(report.rms, 0.02);
}

// Free text in the header without the comment keyword, as some writers put
// it there: skipped, with one warning for all such lines.
TEST(SamePlaneHeader, UnknownHeaderLinesAreSkippedWithOneWarning)
{
    PlyFile f = plyFile("binary_little_endian", {{"vertex", 0, kDoubleXyz}}, plain());
    f.bytes.insert(f.bytes.find("element"), "Created with a modeller\nTextureFile skin.png\nuv 1\n");
    ScratchDir scratch;
    const std::string path = scratch.write("scan.ply", f.bytes);
    const Outcome r = runFitplane(scratch, {path});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(path + ":4: warning: skipped a header line that is no PLY keyword: \"Created with a modeller\" (and 2 "
                     "more)\n",
              r.err);
    Report report;
    ASSERT_TRUE(parseReport(r.out, report)) << r.out;
    double plane[4];
    expectedPlane(f.points, plane);
    for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(plane[i], report.plane[i]) << "plane[" << i << "]";
}

// A header of very many properties (some writers keep one per scalar field)
// is read in one pass: every name is checked against the others once.
TEST(SamePlaneHeader, ManyPropertiesAroundTheCoordinates)
{
    std::vector<std::string> properties;
    for (int i = 0; i < 200000; ++i) {
        properties.push_back("uchar s" + std::to_string(i));
        if (i == 1000) properties.insert(properties.end(), kDoubleXyz.begin(), kDoubleXyz.end());
    }
    const PlyFile f = plyFile("binary_little_endian", {{"vertex", 0, properties}}, samplePoints(4, false));
    ScratchDir scratch;
    const Outcome r = runFitplane(scratch, {scratch.write("wide.ply", f.bytes)});
    ASSERT_EQ(0, r.status) << r.err;
    Report report;
    ASSERT_TRUE(parseReport(r.out, report)) << r.out;
    double plane[4];
    expectedPlane(f.points, plane);
    for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(plane[i], report.plane[i]) << "plane[" << i << "]";
}

INSTANTIATE_TEST_SUITE_P(Spellings, SamePlane, ::testing::ValuesIn(kSpellings),
                         [](const auto &info) { return std::string(info.param.name); });

// A reader that rounded doubles to float would pass a float-only table, so
// the double spellings must differ from their float-rounded selves.
TEST(SamePlaneFixture, DoublesDoNotSurviveRoundingToFloat)
{
    const PlyFile f = plyFile("ascii", {{"vertex", 0, kFloatXyz}}, plain());
    double asDouble[4], asFloat[4];
    expectedPlane(plain(), asDouble);
    expectedPlane(f.points, asFloat);
    EXPECT_NE(planefit_test::bitsOf(asDouble[0]), planefit_test::bitsOf(asFloat[0]));
}

// Points whose plane and rms are exact: the four points (+-2, 0, 1) and
// (0, +-2, -1) have their centroid at the origin and a diagonal scatter with
// the least spread along z, so the plane is z = 0 and every point is at
// distance 1.  The rms counts every point once, so weights leave it at 1,
// even weights whose squares or sum overflow; and scaled by 2^600 or 2^-600
// the points give an rms of exactly 2^600 or 2^-600, whose square no double
// holds.  With all weights -1 the scatter is negated and the plane is the
// one across the widest spread: (+-3, 0, 1), (0, +-2, -1) then give x = 0,
// at distances 3, 3, 0, 0, so R = sqrt(18 / 4), and exit status 4 (their
// weights sum to less than zero: the points do not define that plane).
struct ExactCase {
    const char *name;
    const char *input;
    double rms;
    int normalAxis;  // the normal is (+-1, 0, 0), (0, +-1, 0) or (0, 0, +-1)
    std::vector<std::string> args = {};
    int status = 0;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ExactCase &c, std::ostream *os) { *os << c.name; }

const ExactCase kExact[] = {
    {"unit_distances", "2 0 1\n-2 0 1\n0 2 -1\n0 -2 -1\n", 1.0, 2},
    {"unit_weights", "2 0 1 1\n-2 0 1 1\n0 2 -1 1\n0 -2 -1 1\n", 1.0, 2, kWeightColumn4},
    {"weights_of_two_do_not_enter", "2 0 1 2\n-2 0 1 2\n0 2 -1 2\n0 -2 -1 2\n", 1.0, 2, kWeightColumn4},
    {"weights_whose_sum_overflows", "2 0 1 0x1p1023\n-2 0 1 0x1p1023\n0 2 -1 0x1p1023\n0 -2 -1 0x1p1023\n", 1.0, 2,
     kWeightColumn4},
    {"all_weights_minus_one", "3 0 1 -1\n-3 0 1 -1\n0 2 -1 -1\n0 -2 -1 -1\n", 2.1213203435596424, 0, kWeightColumn4, 4},
    {"scaled_up_beyond_the_square_range",
     "0x1p601 0 0x1p600\n-0x1p601 0 0x1p600\n0 0x1p601 -0x1p600\n"
     "0 -0x1p601 -0x1p600\n",
     0x1p600, 2},
    {"scaled_down_beyond_the_square_range",
     "0x1p-599 0 0x1p-600\n-0x1p-599 0 0x1p-600\n0 0x1p-599 -0x1p-600\n"
     "0 -0x1p-599 -0x1p-600\n",
     0x1p-600, 2},
    {"points_on_the_plane", "1 1 0\n-1 1 0\n1 -1 0\n-1 -1 0\n3 0 0\n-3 0 0\n", 0.0, 2},
};

class ExactRms : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactRms, IsTheDistanceToTheAxisPlane)
{
    const ExactCase &c = GetParam();
    ScratchDir scratch;
    RunOptions options;
    options.stdinBytes = c.input;
    const Outcome r = runFitplane(scratch, c.args, options);
    ASSERT_EQ(c.status, r.status) << r.err;
    Report report;
    ASSERT_TRUE(parseReport(r.out, report)) << r.out;
    for (int k = 0; k < 3; ++k) EXPECT_SAME_BITS(k == c.normalAxis ? 1.0 : 0.0, std::fabs(report.plane[k])) << k;
    EXPECT_SAME_BITS(0.0, std::fabs(report.plane[3]));
    EXPECT_SAME_BITS(c.rms, report.rms);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExactRms, ::testing::ValuesIn(kExact),
                         [](const auto &info) { return std::string(info.param.name); });

// Input the library turns into a NaN plane: printed as such, with its own
// exit status and a note, never as a plane; its rms is a NaN too, even where
// every coordinate but the NaN is 0 (a maximum that passes over the NaN
// would call the distances 0).
struct NotFiniteCase {
    const char *name;
    const char *input;
    std::vector<std::string> args = {};
    unsigned long long points = 3;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NotFiniteCase &c, std::ostream *os) { *os << c.name; }

const NotFiniteCase kNotFinite[] = {
    {"nan_coordinate", "0 0 0\n1 0 nan\n0 1 0\n"},
    {"infinite_coordinate", "0 0 0\n1 0 0\n0 -inf 0\n"},
    {"infinite_weight", "0 0 0 1\n1 0 0 inf\n0 1 0 1\n", kWeightColumn4},
    {"weights_summing_to_zero", "0 0 0 0\n1 0 0 0\n0 1 0 0\n", kWeightColumn4},
    {"negative_nan_coordinate", "0 0 0\n1 0 -nan\n0 1 0\n"},
    {"ply_nan_coordinate", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                           "property float z\nend_header\n0 0 0\n1 0 0\n0 1 nan\n"},
    {"lone_nan_point", "nan 0 0\n", {}, 1},
    {"nan_among_zeros", "0 0 0\nnan 0 0\n0 0 0\n"},
    {"zero_weight_at_the_origin", "0 0 0 0\n", kWeightColumn4, 1},
};

class NotFinite : public ::testing::TestWithParam<NotFiniteCase> {};

TEST_P(NotFinite, PrintsNanAndExitsWithThree)
{
    ScratchDir scratch;
    RunOptions options;
    options.stdinBytes = GetParam().input;
    const Outcome r = runFitplane(scratch, GetParam().args, options);
    EXPECT_EQ(3, r.status);
    // A NaN prints as nan whatever its sign bit.
    EXPECT_EQ(std::string::npos, r.out.find("-nan")) << r.out;
    EXPECT_EQ("fitplane: the plane is not finite: the input holds a NaN or an infinity, or its weights sum "
              "to zero\n",
              r.err);
    Report report;
    ASSERT_TRUE(parseReport(r.out, report)) << r.out;
    for (double v : report.plane) EXPECT_TRUE(std::isnan(v)) << r.out;
    EXPECT_EQ(GetParam().points, report.points);
    EXPECT_TRUE(std::isnan(report.rms)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Inputs, NotFinite, ::testing::ValuesIn(kNotFinite),
                         [](const auto &info) { return std::string(info.param.name); });

// Input that does not define a plane is fitted and printed all the same, but
// said to be what it is: one line on standard error and exit status 4.  Some
// input is suspicious without being degenerate: a warning, and exit 0.  The
// thin but planar case shows that the collinearity test does not fire on a
// real plane.
struct ShapeCase {
    const char *name;
    const char *input;
    int status;
    const char *err;
    std::vector<std::string> args = {};
};

void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }

const char kNegativeWeight[] = "fitplane: warning: 1 of the weights is negative: such a point pushes the centroid away "
                               "and still counts with the square of its weight in the scatter (see planefit.h)\n";

const ShapeCase kShapes[] = {
    {"one_point", "1 2 3\n", 4,
     "fitplane: the points do not define a plane: fewer than three points; the normal printed is one of many\n"},
    {"two_points", "1 2 3\n4 5 7\n", 4,
     "fitplane: the points do not define a plane: fewer than three points; the normal printed is one of many\n"},
    {"three_of_which_one_weighs_nothing", "0 0 0 1\n1 0 0 1\n0 1 0 0\n", 4,
     "fitplane: the points do not define a plane: fewer than three points; the normal printed is one of many\n",
     kWeightColumn4},
    {"coincident", "0.1 0.2 0.3\n0.1 0.2 0.3\n0.1 0.2 0.3\n0.1 0.2 0.3\n", 4,
     "fitplane: the points do not define a plane: all points coincide; the normal printed is one of many\n"},
    {"collinear", "0 0 0\n0.1 0.2 0.3\n0.2 0.4 0.6\n0.7 1.4 2.1\n", 4,
     "fitplane: the points do not define a plane: all points lie on one line; the normal printed is one of many\n"},
    {"collinear_far_from_the_origin", "1e6 5 0\n1000001 6 0\n1000002 7 0\n1000003.5 8.5 0\n", 4,
     "fitplane: the points do not define a plane: all points lie on one line; the normal printed is one of many\n"},
    {"negative_total_weight", "0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n1 1 0.1 2\n", 4,
     "fitplane: warning: 3 of the weights are negative: such a point pushes the centroid away and still counts "
     "with the square of its weight in the scatter (see planefit.h)\nfitplane: the points do not define a plane: "
     "the weights sum to less than zero; the normal printed is one of many\n",
     kWeightColumn4},
    {"one_negative_weight", "0 0 0 1\n1 0 0 -1\n0 1 0 1\n1 1 0.1 1\n", 0, kNegativeWeight, kWeightColumn4},
    {"decimal_commas", "1,5 2,5 3\n0 0 0\n1 0 0\n0 1 0\n2,5 1,5 0\n", 0,
     "<stdin>:1: warning: \"1,5 2,5 3\" has commas between digits and blanks between fields; a comma separates "
     "fields, it is no decimal point (and 1 more lines)\n"},
    {"commas_as_separators", "1,5,2\n0, 0, 0\n1,0,0\n0 1 0\n", 0, ""},
    {"thin_but_planar", "0 0 0\n1000 0 0\n0 0.001 0\n1000 0.001 0\n", 0, ""},
};

class Shape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, IsReportedOnStandardError)
{
    const ShapeCase &c = GetParam();
    ScratchDir scratch;
    RunOptions options;
    options.stdinBytes = c.input;
    const Outcome r = runFitplane(scratch, c.args, options);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.err, r.err);
    Report report;
    ASSERT_TRUE(parseReport(r.out, report)) << r.out;
    for (double v : report.plane) EXPECT_TRUE(std::isfinite(v)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Inputs, Shape, ::testing::ValuesIn(kShapes),
                         [](const auto &info) { return std::string(info.param.name); });

// In a --by table each row is judged on its own points: labels of two
// points and of collinear points are reported together, by the lowest.
TEST(Shape, RowsOfATable)
{
    ScratchDir scratch;
    RunOptions options;
    options.stdinBytes = "0 0 0 9\n1 0 0 9\n0 1 0 9\n1 1 0.1 9\n5 5 5 4\n6 6 6 4\n"
                         "0 0 0 6\n1 1 1 6\n2 2 2 6\n";
    const Outcome r = runFitplane(scratch, {"--by", "4"}, options);
    EXPECT_EQ(4, r.status);
    EXPECT_EQ("fitplane: the points of label 4 (and 1 more) do not define a plane: fewer than three points\n", r.err);
    EXPECT_EQ(0u, r.out.find("label count nx ny nz d rms\n4 2 ")) << r.out;
}

}  // namespace
}  // namespace fitplane_test
