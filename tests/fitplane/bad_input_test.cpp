// Input fitplane must refuse: one line on standard error that names the input
// (and the line, where one is to blame), exit status 1, nothing on standard
// output.  Never a crash, never a plane.

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "point_files.h"
#include "run_fitplane.h"

namespace fitplane_test {
namespace {

struct BadInput {
    const char *name;
    std::string bytes;
    std::string message;                 // "@" stands for the file's path
    std::vector<std::string> args = {};  // before the input's name
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadInput &c, std::ostream *os) { *os << c.name; }

// What every refusal of a format names.
const std::string kReadable = "fitplane reads text with x y z on each line (CSV with a header line too), PLY (ascii "
                              "or binary_little_endian) and PCD (ascii or binary)";

const std::string kPlyXyz = "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
                            "property float z\nend_header\n";

std::string truncatedBinary()
{
    const PlyFile f =
        plyFile("binary_little_endian", {{"vertex", 0, {"double x", "double y", "double z"}}}, samplePoints(3, false));
    return f.bytes.substr(0, f.bytes.size() - 12);  // half of the last vertex
}

std::string truncatedBinaryFace()
{
    const PlyFile f =
        plyFile("binary_little_endian",
                {{"face", 2, {"list uchar int vertex_indices"}}, {"vertex", 0, {"double x", "double y", "double z"}}},
                samplePoints(3, false));
    const std::size_t data = f.bytes.find("end_header\n") + 11;
    return f.bytes.substr(0, data + 3);  // inside the first face's list
}

const BadInput kBad[] = {
    // text
    {"two_numbers", "1 2 3\n1 2\n", "@:2: expected at least 3 numbers (x y z), got 2: \"1 2\""},
    {"word_instead_of_number", "1 2 3\n1.0 abc 3\n", "@:2: \"abc\" is not a number: \"1.0 abc 3\""},
    {"number_with_trailing_garbage", "1 2 3\n\n1.0abc 2 3\n", "@:3: \"1.0abc\" is not a number: \"1.0abc 2 3\""},
    {"nul_byte_inside_a_field", std::string("1 2 3\n1 2\0 3\n", 13), "@:2: \"2\\x00\" is not a number: \"1 2\\x00 3\""},
    {"empty_field_between_commas", "1,,2,3\n", "@:1: empty field: \"1,,2,3\""},
    {"trailing_comma", "1, 2, 3,  # x y z\n", "@:1: empty field: \"1, 2, 3,\""},
    {"leading_comma", ",1,2,3\n", "@:1: empty field: \",1,2,3\""},
    {"overflowing_literal", "1 2 3\n1e999 2 3\n", "@:2: \"1e999\" is out of the range of a double: \"1e999 2 3\""},
    {"weight_column_missing_on_a_line",
     "# x y z w\n1 2 3 1\n4 5 6\n",
     "@:3: expected at least 4 numbers (x y z, and the weight in column 4), got 3: \"4 5 6\"",
     {"--weights", "4"}},
    {"weight_column_beyond_the_line",
     "1 2 3 0.1 0.2 0.3\n",
     "@:1: expected at least 7 numbers (x y z, and the weight in column 7), got 6: \"1 2 3 0.1 0.2 0.3\"",
     {"--weights", "7"}},
    {"weight_column_not_a_number", "1 2 3 red\n", "@:1: \"red\" is not a number: \"1 2 3 red\"", {"--weights", "4"}},
    {"weight_column_among_the_coordinates",
     "1 2 3 4\n",
     "@: --weights 3: text input names its weight column by number, 4 or more (x y z are 1 to 3)",
     {"--weights", "3"}},
    {"weight_column_named_for_text",
     "1 2 3 4\n",
     "@: --weights intensity: text input names its weight column by number, 4 or more (x y z are 1 to 3), or by a name "
     "of its header line",
     {"--weights", "intensity"}},
    {"label_not_an_integer",
     "1 2 3 7\n1 2 3 2.5\n",
     "@:2: \"2.5\" is not an integer label (column 4): \"1 2 3 2.5\"",
     {"--by", "4"}},
    {"label_in_hex", "1 2 3 0x10\n", "@:1: \"0x10\" is not an integer label (column 4): \"1 2 3 0x10\"", {"--by", "4"}},
    {"label_beyond_64_bits",
     "1 2 3 -9223372036854775808\n1 2 3 9223372036854775808\n",
     "@:2: \"9223372036854775808\" is out of the range of a label, a 64-bit signed integer (column 4): \"1 2 3 "
     "9223372036854775808\"",
     {"--by", "4"}},
    {"label_column_missing_on_a_line",
     "1 2 3 0.5 1\n1 2 3 0.5\n",
     "@:2: expected at least 5 numbers (x y z, and the label in column 5), got 4: \"1 2 3 0.5\"",
     {"--by", "5"}},
    {"label_and_weight_columns_missing",
     "1 2 3 1\n",
     "@:1: expected at least 6 numbers (x y z, the weight in column 4 and the label in column 6), got 4: \"1 2 3 "
     "1\"",
     {"--by", "6", "--weights", "4"}},
    {"label_column_among_the_coordinates",
     "1 2 3 4\n",
     "@: --by 2: text input names its label column by number, 4 or more (x y z are 1 to 3)",
     {"--by", "2"}},
    {"label_column_named_for_text",
     "1 2 3 4\n",
     "@: --by label: text input names its label column by number, 4 or more (x y z are 1 to 3), or by a name "
     "of its header line",
     {"--by", "label"}},
    {"empty_file", "", "@: no points in the input"},
    {"only_comments_and_blank_lines", "# x y z\n\n   \n# nothing\n", "@: no points in the input"},
    {"line_too_long", "1 2 3\n" + std::string((1 << 20) + 1, '7') + "\n", "@:2: line is longer than 1048576 bytes"},
    // formats known by their first bytes, refused with what fitplane reads
    {"las_file", std::string("LASF\0\0\1\2\0\0\0\0\0\0\0\0", 16),
     "@: this is a LAS (or LAZ) file (it starts with \"LASF\"); " + kReadable},
    {"e57_file", std::string("ASTM-E57\0\0\0\0\1\0\0\0", 16),
     "@: this is an E57 file (it starts with \"ASTM-E57\"); " + kReadable},
    {"gzip_compressed_text", std::string("\x1f\x8b\x08\0\0\0\0\0", 8),
     "@: this is gzip-compressed data (it starts with \"\\x1f\\x8b\"): decompress it first; " + kReadable},
    {"off_mesh", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
     "@: this is an OFF mesh (its first line is \"OFF\"); " + kReadable},
    {"coloured_off_mesh", "COFF 3 1 0\n", "@: this is an OFF mesh (its first line is \"COFF 3 1 0\"); " + kReadable},
    {"unknown_binary",
     std::string("\x7f"
                 "ELF\2\1\1\0\0\0",
                 10),
     "@: binary data of no format fitplane knows (a NUL byte in its first line); " + kReadable},
    {"pts_point_count_first", "3\n0 0 0 17 255 255 255\n1 0 0 17 255 255 255\n0 1 0 17 255 255 255\n",
     "@:1: a lone count \"3\" where the first point should be, as a PTS file begins; fitplane reads text with x y z "
     "on each line: drop the count line (tail -n +2)"},
    // CSV header lines
    {"csv_header_without_the_weight_column",
     "x,y,z\n1,2,3\n",
     "@: --weights intensity: the header line names no column \"intensity\" (it has x y z)",
     {"--weights", "intensity"}},
    {"csv_header_weight_names_a_coordinate",
     "a b z x y\n1 2 3 4 5\n",
     "@: --weights x: column 4 holds x",
     {"--weights", "x"}},
    {"csv_header_label_not_an_integer",
     "x,y,z,segment\n1,2,3,a\n",
     "@:2: \"a\" is not an integer label (column 4): \"1,2,3,a\"",
     {"--by", "segment"}},
    // PCD
    {"pcd_binary_compressed",
     "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 1\nHEIGHT 1\nPOINTS 1\n"
     "DATA binary_compressed\n",
     "@:9: DATA binary_compressed is not supported (only ascii and binary): save the cloud as binary or ascii PCD"},
    {"pcd_without_z", "# .PCD v0.7\nFIELDS x y\nSIZE 4 4\nTYPE F F\nCOUNT 1 1\nPOINTS 1\nDATA ascii\n1 2\n",
     "@: the PCD file has no field z"},
    {"pcd_integer_x", "VERSION .7\nFIELDS x y z\nSIZE 4 4 4\nTYPE I F F\nCOUNT 1 1 1\nPOINTS 1\nDATA ascii\n1 2 3\n",
     "@: field x is not one float (TYPE F, COUNT 1); x, y and z must be"},
    {"pcd_float_label",
     "VERSION .7\nFIELDS x y z label\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\nPOINTS 1\nDATA ascii\n1 2 3 4\n",
     "@: field label is not one integer of at most 4 bytes (TYPE I or U, SIZE 1, 2 or 4, COUNT 1), which --by needs",
     {"--by", "label"}},
    {"pcd_float_of_two_bytes",
     "VERSION .7\nFIELDS x y z h\nSIZE 4 4 4 2\nTYPE F F F F\nCOUNT 1 1 1 1\nPOINTS 1\nDATA ascii\n1 2 3 4\n",
     "@: field h: TYPE F with SIZE 2 (floats are 4 or 8)"},
    {"pcd_weight_field_missing",
     "VERSION .7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nPOINTS 1\nDATA ascii\n1 2 3\n",
     "@: the PCD file has no field \"t\" to take the weights from",
     {"--weights", "t"}},
    {"pcd_sizes_for_fewer_fields", "VERSION .7\nFIELDS x y z\nSIZE 4 4\n", "@:3: SIZE has 2 entries for 3 fields"},
    {"pcd_ascii_point_too_short",
     "VERSION .7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nPOINTS 2\nDATA ascii\n1 2 3\n1 2\n",
     "@:9: point 2 has too few values: \"1 2\""},
    {"pcd_ascii_fewer_points_than_claimed",
     "VERSION .7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nPOINTS 3\nDATA ascii\n1 2 3\n1 2 4\n",
     "@: the data ends after 2 of 3 points"},
    {"pcd_binary_shorter_than_claimed",
     "VERSION .7\nFIELDS x y z\nSIZE 8 8 8\nTYPE F F F\nCOUNT 1 1 1\nPOINTS 1000\nDATA binary\n" +
         std::string(24 * 3 + 5, '\0'),
     "@: the data ends after 3 of 1000 points"},
    // PLY header
    {"ply_without_format_line", "ply\nelement vertex 1\nproperty float x\nend_header\n",
     "@:2: the format line must come before the first element"},
    {"ply_without_any_format", "ply\ncomment nothing here\nend_header\n", "@:3: the PLY header has no format line"},
    {"ply_big_endian", "ply\nformat binary_big_endian 1.0\n",
     "@:2: big-endian PLY is not supported (only ascii and binary_little_endian)"},
    {"ply_unknown_format", "ply\nformat binary 1.0\n", "@:2: unknown PLY format \"binary\""},
    {"ply_unknown_version", "ply\nformat ascii 2.0\n", "@:2: unsupported PLY version \"2.0\""},
    {"ply_second_format_line", "ply\nformat ascii 1.0\nformat ascii 1.0\n", "@:3: a second format line"},
    {"ply_no_vertex_element", "ply\nformat ascii 1.0\nelement face 0\nproperty list uchar int i\nend_header\n",
     "@:5: the PLY header has no vertex element"},
    {"ply_missing_y", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float z\nend_header\n",
     "@:3: the vertex element has no y property"},
    {"ply_missing_z_before_next_element",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nelement face 0\n",
     "@:3: the vertex element has no z property"},
    {"ply_misspelt_type", "ply\nformat ascii 1.0\nelement vertex 1\nproperty flaot x\n",
     "@:4: unknown property type \"flaot\""},
    {"ply_integer_coordinate", "ply\nformat ascii 1.0\nelement vertex 1\nproperty int x\n",
     "@:4: vertex property x is int; x, y and z must be float or double"},
    {"ply_list_coordinate", "ply\nformat ascii 1.0\nelement vertex 1\nproperty list uchar float z\n",
     "@:4: vertex property z is a list; x, y and z must be float or double"},
    {"ply_float_list_count", "ply\nformat ascii 1.0\nelement face 1\nproperty list float int i\n",
     "@:4: the count type of a list must be an integer type, not float"},
    {"ply_duplicate_property", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty double x\n",
     "@:5: vertex property x appears twice"},
    {"ply_weight_property_missing",
     kPlyXyz + "1 2 3\n1 2 3\n",
     "@:3: the vertex element has no property \"intensity\" to take the weights from",
     {"--weights", "intensity"}},
    {"ply_weight_property_is_a_list",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty list uchar float w\n",
     "@:4: vertex property w is a list; the weights need a number per vertex",
     {"--weights", "w"}},
    {"ply_label_property_missing",
     kPlyXyz + "1 2 3\n1 2 3\n",
     "@:3: the vertex element has no property \"label\" to split the points by",
     {"--by", "label"}},
    {"ply_label_property_missing_before_next_element",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
     "property int segment\nelement face 0\n",
     "@:3: the vertex element has no property \"label\" to split the points by",
     {"--weights", "segment", "--by", "label"}},
    {"ply_label_property_float",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
     "property float label\n",
     "@:7: vertex property label is float; --by needs an integer property of at most 32 bits (char, uchar, short, "
     "ushort, int, uint)",
     {"--by", "label"}},
    {"ply_label_property_int64",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty int64 label\n",
     "@:4: vertex property label is int64; --by needs an integer property of at most 32 bits (char, uchar, short, "
     "ushort, int, uint)",
     {"--by", "label"}},
    {"ply_label_property_a_list",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty list uchar int label\n",
     "@:4: vertex property label is a list; --by needs an integer property of at most 32 bits (char, uchar, short, "
     "ushort, int, uint)",
     {"--by", "label"}},
    {"ply_ascii_label_beyond_its_type",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
     "property uchar label\nend_header\n1 2 3 256\n",
     "@:9: vertex 1 of 1: \"256\" is out of the range of uchar (property label)",
     {"--by", "label"}},
    {"ply_property_before_element", "ply\nformat ascii 1.0\nproperty float x\n",
     "@:3: a property before the first element"},
    {"ply_negative_count", "ply\nformat ascii 1.0\nelement vertex -1\n", "@:3: element vertex: bad count \"-1\""},
    {"ply_too_many_vertices", "ply\nformat binary_little_endian 1.0\nelement vertex 4294967296\n",
     "@:3: 4294967296 vertices: more than 4294967295 points"},
    {"ply_header_cut_short", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n",
     "@: the PLY header ends before end_header"},
    {"ply_header_cut_inside_end_header", kPlyXyz.substr(0, kPlyXyz.size() - 5),
     "@: the PLY header ends before end_header"},
    {"ply_header_cut_inside_a_property_line", "ply\nformat ascii 1.0\nelement vertex 1\nproperty flo",
     "@: the PLY header ends before end_header"},
    // PLY data
    {"ply_no_vertices",
     "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\n"
     "property float z\nend_header\n",
     "@: no points in the input"},
    {"ply_ascii_fewer_lines_than_vertices", kPlyXyz + "1 2 3\n", "@: the data ends after 1 of 2 vertices"},
    {"ply_ascii_too_few_values", kPlyXyz + "1 2 3\n1 2\n", "@:9: vertex 2 of 2 has too few values: \"1 2\""},
    {"ply_ascii_too_many_values", kPlyXyz + "1 2 3 4\n", "@:8: vertex 1 of 2 has too many values: \"1 2 3 4\""},
    {"ply_ascii_word_for_number", kPlyXyz + "1 2 3\n1 two 3\n",
     "@:9: vertex 2 of 2: \"two\" is not a number (property y)"},
    {"ply_ascii_float_overflow", kPlyXyz + "1 2 3\n1 1e39 3\n",
     "@:9: vertex 2 of 2: \"1e39\" is out of the range of float (property y)"},
    {"ply_ascii_skipped_uchar_beyond_its_range",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
     "property uchar red\nend_header\n1 2 3 300\n",
     "@:9: vertex 1 of 1: \"300\" is out of the range of uchar (property red)"},
    {"ply_ascii_skipped_uchar_negative",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
     "property uchar red\nend_header\n1 2 3 -7\n",
     "@:9: vertex 1 of 1: \"-7\" is out of the range of uchar (property red)"},
    {"ply_ascii_skipped_uchar_fraction",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
     "property uchar red\nend_header\n1 2 3 1.5\n",
     "@:9: vertex 1 of 1: \"1.5\" is not an integer (property red)"},
    {"ply_ascii_skipped_int_beyond_its_range",
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
     "property int i\nend_header\n1 2 3 -2147483649\n",
     "@:9: vertex 1 of 1: \"-2147483649\" is out of the range of int (property i)"},
    {"ply_ascii_list_length_beyond_its_type",
     "ply\nformat ascii 1.0\nelement face 1\nproperty list uchar int i\nelement vertex 1\nproperty float x\n"
     "property float y\nproperty float z\nend_header\n256 4\n0 0 0\n",
     "@:10: face 1 of 1: list length \"256\" is out of the range of uchar (property i)"},
    {"ply_ascii_bad_list_length",
     "ply\nformat ascii 1.0\nelement face 1\nproperty list uchar int i\nelement vertex 1\nproperty float x\n"
     "property float y\nproperty float z\nend_header\n-1 4\n0 0 0\n",
     "@:10: face 1 of 1: bad list length \"-1\" (property i)"},
    {"ply_ascii_face_data_missing",
     "ply\nformat ascii 1.0\nelement face 2\nproperty list uchar int i\nelement vertex 1\nproperty float x\n"
     "property float y\nproperty float z\nend_header\n3 0 1 2\n",
     "@: the data ends after 1 of 2 \"face\" elements"},
    {"ply_binary_truncated_vertex", truncatedBinary(), "@: the data ends after 2 of 3 vertices"},
    {"ply_binary_truncated_face", truncatedBinaryFace(), "@: the data ends after 0 of 2 \"face\" elements"},
    {"ply_binary_negative_list_length",
     "ply\nformat binary_little_endian 1.0\nelement face 1\nproperty list char int i\nelement vertex 1\n"
     "property float x\nproperty float y\nproperty float z\nend_header\n\xff",
     "@: face 1 of 1: negative list length -1 (property i)"},
};

class Refused : public ::testing::TestWithParam<BadInput> {};

std::string withPath(std::string message, const std::string &path)
{
    for (std::size_t at = message.find('@'); at != std::string::npos; at = message.find('@', at + path.size())) {
        message.replace(at, 1, path);
    }
    return message + "\n";
}

TEST_P(Refused, WithOneLineNamingTheInput)
{
    const BadInput &c = GetParam();
    ScratchDir scratch;
    const std::string path = scratch.write(c.name, c.bytes);
    std::vector<std::string> args = c.args;
    args.push_back(path);
    const Outcome file = runFitplane(scratch, args);
    EXPECT_EQ(1, file.status);
    EXPECT_EQ(withPath(c.message, path), file.err);
    EXPECT_EQ("", file.out);

    // The same bytes on standard input are named <stdin>.
    RunOptions options;
    options.stdinBytes = c.bytes;
    const Outcome piped = runFitplane(scratch, c.args, options);
    EXPECT_EQ(1, piped.status);
    EXPECT_EQ(withPath(c.message, "<stdin>"), piped.err);
    EXPECT_EQ("", piped.out);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Refused, ::testing::ValuesIn(kBad),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Refused, MissingFileWithTheSystemsReason)
{
    ScratchDir scratch;
    const std::string path = scratch.file("no-such-points.xyz");
    const Outcome r = runFitplane(scratch, {path});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("fitplane: cannot open " + path + ": " + std::strerror(ENOENT) + "\n", r.err);
    EXPECT_EQ("", r.out);
}

TEST(Refused, DirectoryWithTheSystemsReason)
{
    ScratchDir scratch;
    const Outcome r = runFitplane(scratch, {scratch.path()});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("fitplane: cannot read " + scratch.path() + ": " + std::strerror(EISDIR) + "\n", r.err);
    EXPECT_EQ("", r.out);
}

struct BadUsage {
    const char *name;
    std::vector<std::string> args;
    const char *message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadUsage &c, std::ostream *os) { *os << c.name; }

const BadUsage kBadUsage[] = {
    {"two_inputs", {"a.xyz", "b.xyz"}, "fitplane: one input at a time, got 2 (see fitplane --help)\n"},
    {"unknown_option", {"--points"}, "fitplane: unknown option --points (see fitplane --help)\n"},
    {"weights_without_a_column", {"--weights"}, "fitplane: --weights needs a column (see fitplane --help)\n"},
    {"weights_with_an_empty_column",
     {"--weights=", "a.xyz"},
     "fitplane: --weights needs a column (see fitplane --help)\n"},
    {"by_without_a_column", {"a.xyz", "--by"}, "fitplane: --by needs a column (see fitplane --help)\n"},
    {"by_with_an_empty_column", {"--by=", "a.xyz"}, "fitplane: --by needs a column (see fitplane --help)\n"},
};

class RefusedUsage : public ::testing::TestWithParam<BadUsage> {};

TEST_P(RefusedUsage, BeforeReadingAnything)
{
    ScratchDir scratch;
    const Outcome r = runFitplane(scratch, GetParam().args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(GetParam().message, r.err);
    EXPECT_EQ("", r.out);
}

INSTANTIATE_TEST_SUITE_P(Arguments, RefusedUsage, ::testing::ValuesIn(kBadUsage),
                         [](const auto &info) { return std::string(info.param.name); });

// "--" ends the options, so a file whose name starts with '-' can be read.
TEST(Arguments, DoubleDashEndsOptions)
{
    ScratchDir scratch;
    scratch.write("-points", "0 0 0\n1 0 0\n0 1 0\n");
    RunOptions options;
    options.workingDirectory = scratch.path();
    const Outcome r = runFitplane(scratch, {"--", "-points"}, options);
    EXPECT_EQ(0, r.status) << r.err;
    Report report;
    EXPECT_TRUE(parseReport(r.out, report)) << r.out;
}

}  // namespace
}  // namespace fitplane_test
