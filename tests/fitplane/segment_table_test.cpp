// fitplane --by: one plane per label.  Every row of the table must be, byte
// for byte, what fitplane prints for a file holding only that label's
// points (split off here by hand), in ascending label order, whatever the
// spelling of the input and the type of its label.

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "example_paths.h"
#include "point_files.h"
#include "run_fitplane.h"

namespace fitplane_test {
namespace {

const char kHeader[] = "label count nx ny nz d rms";

struct Row {
    std::vector<std::string> fields;  // as printed
    long long label;
    unsigned long long count;
    double plane[4];
    double rms;
};

// The header row and rows of seven fields separated by single spaces; false
// for anything else.
bool parseTable(const std::string &out, std::vector<Row> &rows)
{
    std::istringstream in(out);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) return false;
    rows.clear();
    while (std::getline(in, line)) {
        Row row;
        std::size_t start = 0;
        for (;;) {
            const std::size_t space = line.find(' ', start);
            row.fields.push_back(line.substr(start, space - start));
            if (row.fields.back().empty()) return false;  // two spaces, or one at an end
            if (space == std::string::npos) break;
            start = space + 1;
        }
        if (row.fields.size() != 7) return false;
        std::size_t used = 0;
        row.label = std::stoll(row.fields[0], &used);
        if (used != row.fields[0].size()) return false;
        row.count = std::stoull(row.fields[1], &used);
        if (used != row.fields[1].size()) return false;
        for (int k = 0; k < 5; ++k) {
            double &v = k < 4 ? row.plane[k] : row.rms;
            v = std::stod(row.fields[2 + k], &used);
            if (used != row.fields[2 + k].size()) return false;
        }
        rows.push_back(row);
    }
    return out.empty() || out.back() == '\n';
}

// The three lines fitplane prints for one plane, spelt with a row's fields.
std::string asSingleReport(const Row &row)
{
    const std::vector<std::string> &v = row.fields;
    return "plane: " + v[2] + " " + v[3] + " " + v[4] + " " + v[5] + "\npoints: " + v[1] + "\nrms distance: " + v[6] +
           "\n";
}

// Labels in an order that interleaves them, each of the given values at
// least once, the last one only once.
Points labelled(Points p, const std::vector<long long> &values)
{
    const std::size_t n = p.count();
    const std::size_t shared = values.size() - 1;
    for (std::size_t i = 0; i < n; ++i) p.labels.push_back(values[(i * 7 + i / 3) % shared]);
    p.labels[n / 2] = values.back();
    return p;
}

// The same points with their labels ascending, so every segment is a run.
Points grouped(Points p)
{
    std::vector<std::size_t> order(p.count());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return p.labels[a] < p.labels[b]; });
    Points q;
    for (std::size_t i : order) {
        q.xyz.insert(q.xyz.end(), p.xyz.begin() + 3 * i, p.xyz.begin() + 3 * i + 3);
        if (!p.weights.empty()) q.weights.push_back(p.weights[i]);
        q.labels.push_back(p.labels[i]);
    }
    return q;
}

// The points of one label, in their order.
Points segmentOf(const Points &p, long long label)
{
    Points s;
    for (std::uint32_t i = 0; i < p.count(); ++i) {
        if (p.labels[i] != label) continue;
        s.xyz.insert(s.xyz.end(), p.xyz.begin() + 3 * i, p.xyz.begin() + 3 * i + 3);
        if (!p.weights.empty()) s.weights.push_back(p.weights[i]);
    }
    return s;
}

// x y z [w] per line, read back to the very doubles.
std::string xyzText(const Points &p)
{
    std::string s;
    for (std::uint32_t i = 0; i < p.count(); ++i) {
        s += num(p.xyz[3 * i]) + " " + num(p.xyz[3 * i + 1]) + " " + num(p.xyz[3 * i + 2]);
        if (!p.weights.empty()) s += " " + num(p.weights[i]);
        s += "\n";
    }
    return s;
}

// Text with the label and weight in the given columns (4 or 5) and the
// given separator.
PlyFile textFile(const Points &p, int labelColumn, const std::string &sep)
{
    PlyFile f;
    f.points = p;
    for (std::uint32_t i = 0; i < p.count(); ++i) {
        std::vector<std::string> fields = {num(p.xyz[3 * i]), num(p.xyz[3 * i + 1]), num(p.xyz[3 * i + 2])};
        if (!p.weights.empty()) fields.push_back(num(p.weights[i]));
        fields.insert(fields.begin() + (labelColumn - 1), std::to_string(p.labels[i]));
        std::string line = fields[0];
        for (std::size_t k = 1; k < fields.size(); ++k) line += sep + fields[k];
        f.bytes += line + "\n";
    }
    return f;
}

const std::vector<std::string> kDoubleXyz = {"double x", "double y", "double z"};

std::vector<std::string> with(std::vector<std::string> properties, const std::vector<std::string> &more)
{
    properties.insert(properties.end(), more.begin(), more.end());
    return properties;
}

// Labels that give label L sizes[L] points, interleaved in a fixed
// pseudo-random order (a Fisher-Yates shuffle spelt out, so the order is the
// same with every standard library).
Points sized(Points p, const std::vector<std::size_t> &sizes)
{
    for (std::size_t label = 0; label < sizes.size(); ++label) p.labels.insert(p.labels.end(), sizes[label], label);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::size_t i = p.labels.size(); i > 1; --i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        std::swap(p.labels[i - 1], p.labels[(state >> 33) % i]);
    }
    return p;
}

struct LabelledInput {
    const char *name;
    bool piped;
    std::function<PlyFile()> make;
    std::vector<std::string> args;
};

void PrintTo(const LabelledInput &c, std::ostream *os) { *os << c.name; }

const Points &plain()
{
    static const Points p = samplePoints(60, false);
    return p;
}
const Points &weighted()
{
    static const Points p = samplePoints(60, true);
    return p;
}

const std::vector<long long> kSmall = {3, 1, 4, 0};

const LabelledInput kInputs[] = {
    {"text_label_in_column_4", false, [] { return textFile(labelled(plain(), kSmall), 4, " "); }, {"--by", "4"}},
    {"text_labels_already_grouped",
     false,
     [] { return textFile(grouped(labelled(plain(), kSmall)), 4, " "); },
     {"--by", "4"}},
    {"text_negative_and_64_bit_labels",
     false,
     [] {
         return textFile(labelled(plain(), {-9223372036854775807LL - 1, 9223372036854775807LL, -1, 0, 1LL << 40}), 4,
                         "\t");
     },
     {"--by=4"}},
    {"text_weights_then_label",
     false,
     [] { return textFile(labelled(weighted(), kSmall), 5, ", "); },
     {"--weights", "4", "--by", "5"}},
    {"text_label_then_weights",
     false,
     [] { return textFile(labelled(weighted(), kSmall), 4, ","); },
     {"--by", "4", "--weights", "5"}},
    {"text_on_standard_input",
     true,
     [] { return textFile(labelled(weighted(), kSmall), 5, " "); },
     {"--weights=4", "--by=5"}},
    {"ply_ascii_int_label",
     false,
     [] {
         return plyFile("ascii", {{"vertex", 0, with(kDoubleXyz, {"int label"})}}, labelled(plain(), kSmall));
     },
     {"--by", "label"}},
    {"ply_ascii_char_label_at_its_limits",
     false,
     [] {
         return plyFile("ascii", {{"vertex", 0, with({"char label"}, kDoubleXyz)}},
                        labelled(plain(), {-128, 127, -1, 0}));
     },
     {"--by", "label"}},
    {"ply_binary_uchar_label",
     false,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, with(kDoubleXyz, {"uchar label"})}},
                        labelled(plain(), {255, 0, 17, 254}));
     },
     {"--by", "label"}},
    {"ply_binary_int8_label",
     false,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, with(kDoubleXyz, {"int8 label"})}},
                        labelled(plain(), {-128, 127, -1, 0}));
     },
     {"--by", "label"}},
    {"ply_binary_short_label",
     false,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, with({"short label"}, kDoubleXyz)}},
                        labelled(plain(), {-32768, 32767, 5, -2}));
     },
     {"--by", "label"}},
    {"ply_binary_uint16_label",
     false,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, with(kDoubleXyz, {"uint16 label"})}},
                        labelled(plain(), {65535, 0, 256, 1}));
     },
     {"--by", "label"}},
    {"ply_binary_int32_label",
     false,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, with(kDoubleXyz, {"int32 label"})}},
                        labelled(plain(), {-2147483648LL, 2147483647LL, -7, 7}));
     },
     {"--by", "label"}},
    {"ply_binary_uint_label",
     false,
     [] {
         return plyFile("binary_little_endian", {{"vertex", 0, with(kDoubleXyz, {"uint label"})}},
                        labelled(plain(), {4294967295LL, 0, 65536, 2147483648LL}));
     },
     {"--by", "label"}},
    // The records are read in place from the mapped file, the labels
    // decoded from them.
    {"ply_binary_in_place_with_weight_and_label",
     false,
     [] {
         return plyFile(
             "binary_little_endian",
             {{"face", 2, {"list uchar int vertex_indices"}},
              {"vertex", 0, {"uchar flags", "double x", "double y", "double z", "double w", "ushort label"}}},
             labelled(weighted(), kSmall));
     },
     {"--weights", "w", "--by", "label"}},
    // Segments in random order are gathered, block by block, into copies of
    // 2^15 points; around that size a segment fits exactly, fits only after
    // the block has ended before it, or is too large and read where it lies.
    {"ply_binary_segments_around_the_gathered_block",
     false,
     [] {
         const std::vector<std::size_t> sizes = {5, 32768, 3, 32769, 32767, 4, 70000, 1};
         std::size_t n = 0;
         for (std::size_t size : sizes) n += size;
         return plyFile("binary_little_endian",
                        {{"vertex", 0, {"double x", "double y", "double z", "double w", "int label"}}},
                        sized(samplePoints(static_cast<int>(n), true), sizes));
     },
     {"--weights", "w", "--by", "label"}},
    {"pcd_binary_uint_label",
     false,
     [] {
         return pcdFile("binary", {"x F 8 1", "y F 8 1", "z F 8 1", "rgb F 4 1", "label U 4 1"},
                        labelled(plain(), {4294967295LL, 0, 65536, 2147483648LL}));
     },
     {"--by", "label"}},
    {"pcd_ascii_short_label_and_weights_on_stdin",
     true,
     [] {
         return pcdFile("ascii", {"x F 4 1", "y F 4 1", "z F 4 1", "weight F 8 1", "label I 2 1"},
                        labelled(weighted(), {-32768, 32767, 5, -2}));
     },
     {"--by", "label", "--weights", "weight"}},
    {"ply_binary_float_xyz_streamed",
     true,
     [] {
         return plyFile("binary_little_endian",
                        {{"vertex", 0, {"float x", "uint8 label", "float y", "float z", "list uchar int i"}}},
                        labelled(plain(), kSmall));
     },
     {"--by", "label"}},
};

class SegmentTable : public ::testing::TestWithParam<LabelledInput> {};

TEST_P(SegmentTable, RowsAreThePlanesOfTheSegmentsAlone)
{
    const LabelledInput &c = GetParam();
    const PlyFile f = c.make();
    ScratchDir scratch;
    std::vector<std::string> args = c.args;
    RunOptions piped;
    if (c.piped) {
        piped.stdinBytes = f.bytes;
    } else {
        args.push_back(scratch.write("labelled", f.bytes));
    }
    const Outcome r = runFitplane(scratch, args, piped);
    std::map<long long, unsigned long long> counts;
    for (long long label : f.points.labels) ++counts[label];
    // labelled() gives one label to a single point: a row whose points do
    // not define a plane, which the exit status and one line report.
    ASSERT_EQ(4, r.status) << r.err;
    for (const auto &[label, n] : counts) {
        if (n > 1) continue;
        EXPECT_EQ("fitplane: the points of label " + std::to_string(label) +
                      " do not define a plane: fewer than three points\n",
                  r.err);
        break;
    }
    std::vector<Row> rows;
    ASSERT_TRUE(parseTable(r.out, rows)) << r.out;
    ASSERT_EQ(counts.size(), rows.size()) << r.out;
    auto expected = counts.begin();
    for (const Row &row : rows) {
        EXPECT_EQ(expected->first, row.label);
        EXPECT_EQ(expected->second, row.count);
        ++expected;

        // The segment split off by hand: the library on its doubles, and
        // fitplane on a file of it, print what the row prints.
        const Points segment = segmentOf(f.points, row.label);
        double plane[4];
        expectedPlane(segment, plane);
        EXPECT_TRUE(planefit_test::SamePlane("library", "row", plane, row.plane)) << "label " << row.label;
        RunOptions alone;
        alone.stdinBytes = xyzText(segment);
        const Outcome single = runFitplane(
            scratch, segment.weights.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--weights", "4"},
            alone);
        ASSERT_EQ(row.count < 3 ? 4 : 0, single.status) << single.err;
        EXPECT_EQ(asSingleReport(row), single.out) << "label " << row.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, SegmentTable, ::testing::ValuesIn(kInputs),
                         [](const auto &info) { return std::string(info.param.name); });

// Three segments whose planes and rms are exact, shuffled together: the four
// points (+-2, 0, 1), (0, +-2, -1) have their centroid at the origin and the
// least spread along z, every point at distance 1; with the axes permuted
// the normal is x or y instead, and scaled by 1/8 the distance is 1/8.
TEST(SegmentTableFixture, ExactPlanesInAscendingLabelOrder)
{
    const std::string input = "-1 0 -2 -3\n"      // label -3: normal x
                              "2 0 1 9\n"         // label 9: normal z
                              "0.25 0.125 0 0\n"  // label 0: normal y, distance 1/8
                              "1 2 0 -3\n"
                              "-2 0 1 9\n"
                              "-0.25 0.125 0 0\n"
                              "1 -2 0 -3\n"
                              "0 2 -1 9\n"
                              "0 -0.125 0.25 0\n"
                              "-1 0 2 -3\n"
                              "0 -2 -1 9\n"
                              "0 -0.125 -0.25 0\n";
    ScratchDir scratch;
    RunOptions options;
    options.stdinBytes = input;
    const Outcome r = runFitplane(scratch, {"--by", "4"}, options);
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<Row> rows;
    ASSERT_TRUE(parseTable(r.out, rows)) << r.out;
    ASSERT_EQ(3u, rows.size()) << r.out;
    const struct {
        long long label;
        int normalAxis;
        double rms;
    } kExpected[] = {{-3, 0, 1.0}, {0, 1, 0.125}, {9, 2, 1.0}};
    for (std::size_t i = 0; i < 3; ++i) {
        const Row &row = rows[i];
        EXPECT_EQ(kExpected[i].label, row.label);
        EXPECT_EQ(4u, row.count);
        for (int k = 0; k < 3; ++k) {
            EXPECT_SAME_BITS(k == kExpected[i].normalAxis ? 1.0 : 0.0, std::fabs(row.plane[k]))
                << "label " << row.label << ", n[" << k << "]";
        }
        EXPECT_SAME_BITS(0.0, std::fabs(row.plane[3])) << "label " << row.label;
        EXPECT_SAME_BITS(kExpected[i].rms, row.rms) << "label " << row.label;
    }
}

// A segment whose plane is NaN is printed as such, the others as usual, and
// the exit status and one line on standard error say so, naming the lowest
// such label.
TEST(SegmentTableFixture, PlanesThatAreNotFinite)
{
    ScratchDir scratch;
    RunOptions options;
    // Label 9 is one NaN point among zeros: its rms is a NaN as well.
    options.stdinBytes = "0 0 0 0 8\n1 0 0 1 5\n0 1 0 0 8\n1 0 0 1 2\n0 1 0 1 5\n0 0 nan 1 2\n"
                         "0 0 1 1 5\n1 0 0 0 8\n0 1 0 1 2\nnan 0 0 1 9\n";
    const Outcome r = runFitplane(scratch, {"--weights", "4", "--by", "5"}, options);
    EXPECT_EQ(3, r.status);
    EXPECT_EQ("fitplane: the plane of label 2 (and 2 more) is not finite: its points hold a NaN or an infinity, or "
              "their weights sum to zero\n",
              r.err);
    EXPECT_EQ(std::string::npos, r.out.find("-nan")) << r.out;
    std::vector<Row> rows;
    ASSERT_TRUE(parseTable(r.out, rows)) << r.out;
    ASSERT_EQ(4u, rows.size()) << r.out;
    EXPECT_EQ(2, rows[0].label);
    EXPECT_EQ(5, rows[1].label);
    EXPECT_EQ(8, rows[2].label);
    EXPECT_EQ(9, rows[3].label);
    for (const Row &row : {rows[0], rows[2], rows[3]}) {
        for (double v : row.plane) EXPECT_TRUE(std::isnan(v)) << r.out;
        EXPECT_TRUE(std::isnan(row.rms)) << r.out;
    }
    for (double v : rows[1].plane) EXPECT_TRUE(std::isfinite(v)) << r.out;
}

// The bundled example split by hand: the lines of segments.xyz that carry
// one label, as they stand (fitplane reads past the label column), give the
// row of that label; and the PLY spelling gives the same table.
TEST(SegmentTableFixture, BundledExampleSplitByHand)
{
    const std::string text = readFile(kSourceDir + "/examples/data/segments.xyz");
    std::map<long long, std::string> pieces;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        pieces[std::stoll(line.substr(line.rfind(' ') + 1))] += line + "\n";
    }
    ScratchDir scratch;
    const Outcome table = runFitplane(scratch, {"--by", "4", kSourceDir + "/examples/data/segments.xyz"});
    ASSERT_EQ(0, table.status) << table.err;
    std::vector<Row> rows;
    ASSERT_TRUE(parseTable(table.out, rows)) << table.out;
    ASSERT_EQ(pieces.size(), rows.size());
    auto piece = pieces.begin();
    for (const Row &row : rows) {
        EXPECT_EQ(piece->first, row.label);
        RunOptions alone;
        alone.stdinBytes = (piece++)->second;
        const Outcome single = runFitplane(scratch, {}, alone);
        ASSERT_EQ(0, single.status) << single.err;
        EXPECT_EQ(asSingleReport(row), single.out) << "label " << row.label;
    }

    const Outcome ply = runFitplane(scratch, {"--by", "label", kSourceDir + "/examples/data/segments.ply"});
    ASSERT_EQ(0, ply.status) << ply.err;
    EXPECT_EQ(table.out, ply.out);
}

}  // namespace
}  // namespace fitplane_test
