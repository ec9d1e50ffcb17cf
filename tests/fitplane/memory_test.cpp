// Memory on big and hostile input, checked as bounds, never as times: the
// child's peak resident set against the packed points it holds, and limits
// on its private memory (RLIMIT_DATA) that only a reader which does not
// copy, or does not believe a header, stays within.

#include <unistd.h>

#include <cstdint>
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

// x y z of n points as packed doubles.
constexpr long packedKiB(long n) { return n * 24 / 1024; }

// What fitplane takes for four points: the program, its libraries, buffers.
long baselineKiB(const ScratchDir &scratch)
{
    RunOptions options;
    options.stdinBytes = kFirstExampleText;
    options.measurePeak = true;
    const Outcome r = runFitplane(scratch, {}, options);
    EXPECT_EQ(0, r.status) << r.err;
    return r.peakRssKiB;
}

void expectPlaneOf(const Points &points, const Outcome &r)
{
    Report report;
    ASSERT_TRUE(parseReport(r.out, report)) << r.out;
    double plane[4];
    expectedPlane(points, plane);
    for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(plane[i], report.plane[i]) << "plane[" << i << "]";
    EXPECT_EQ(points.count(), report.points);
}

// Text of unknown length: the arrays grow in steps and are never copied,
// so the peak stays within a tenth of the points themselves.  700000 points
// are 2.1 million doubles, just past 2^21: an array that doubles and copies
// would hold 2^21 doubles twice at its last step.
TEST(Memory, TextPeaksNearThePackedPoints)
{
    if (!kEmulator.empty() || kSanitized) GTEST_SKIP() << "the emulator's or the sanitizer's memory would be measured";
    constexpr long kPoints = 700000;
    ScratchDir scratch;
    const Points points = samplePoints(kPoints, false);
    std::string text;
    for (std::uint32_t i = 0; i < points.count(); ++i) {
        text += num(points.xyz[3 * i]) + " " + num(points.xyz[3 * i + 1]) + " " + num(points.xyz[3 * i + 2]) + "\n";
    }
    const long base = baselineKiB(scratch);
    RunOptions measured;
    measured.measurePeak = true;
    const Outcome r = runFitplane(scratch, {scratch.write("points.xyz", text)}, measured);
    ASSERT_EQ(0, r.status) << r.err;
    expectPlaneOf(points, r);
    EXPECT_LE(r.peakRssKiB, base + packedKiB(kPoints) * 11 / 10 + 2048) << "baseline " << base << " KiB";
}

// Binary PLY whose x, y, z (and weight) are adjacent doubles: the library
// reads the mapped records in place, at their odd stride, so the points
// take no private memory at all; the same bytes through a pipe must be
// copied, and the limit refuses that copy, which shows that it binds.
TEST(Memory, AdjacentDoublesAreReadInPlace)
{
    if (!kEmulator.empty() || kSanitized) GTEST_SKIP() << "the limit would bind the emulator or the sanitizer";
    constexpr long kPoints = 1000000;
    ScratchDir scratch;
    const PlyFile f = plyFile("binary_little_endian",
                              {{"vertex", 0, {"uchar flags", "double x", "double y", "double z", "double w"}}},
                              samplePoints(kPoints, true));
    RunOptions limited;
    limited.dataLimitKiB = packedKiB(kPoints) / 2;
    const Outcome r = runFitplane(scratch, {"--weights", "w", scratch.write("scan.ply", f.bytes)}, limited);
    ASSERT_EQ(0, r.status) << r.err;
    expectPlaneOf(f.points, r);

    limited.stdinBytes = f.bytes;
    const Outcome piped = runFitplane(scratch, {"--weights", "w"}, limited);
    EXPECT_EQ(1, piped.status);
    EXPECT_EQ("fitplane: <stdin>: out of memory while reading the points\n", piped.err);
}

// fitplane --by on mapped records: the labels are read where they lie, and
// every segment is fitted there or from a bounded copy of its block, never
// gathered whole.  Grouped labels then take no memory per point at all;
// labels in any other order only the sorted indices, 4 bytes a point (no
// copy of the labels, no buffer for the sort).  Interleaved labels are
// refused under the grouped file's limit, which shows that the limit binds.
TEST(Memory, SegmentsAreFittedWhereThePointsLie)
{
    if (!kEmulator.empty() || kSanitized) GTEST_SKIP() << "the limit would bind the emulator or the sanitizer";
    constexpr long kPoints = 1000000;
    const Points points = samplePoints(kPoints, false);
    // Two large segments, grouped or interleaved (each read through the
    // indices), and 1000 small ones interleaved (gathered block by block).
    Points grouped = points, interleaved = points, many = points;
    for (long i = 0; i < kPoints; ++i) {
        grouped.labels.push_back(i < kPoints / 2 ? 7 : 8);
        interleaved.labels.push_back(7 + i % 2);
        many.labels.push_back((i * 7919) % 1000);
    }
    const std::vector<PlyElementLayout> layout = {{"vertex", 0, {"double x", "double y", "double z", "uint label"}}};
    ScratchDir scratch;

    // The header, then a row per label: label, count and the plane the
    // library gives for that label's points (the rms is checked elsewhere).
    const auto expectRows = [&](const Points &p, const Outcome &r) {
        ASSERT_EQ(0, r.status) << r.err;
        std::vector<Points> segments(1000);
        for (long i = 0; i < kPoints; ++i) {
            Points &segment = segments[static_cast<std::size_t>(p.labels[i])];
            segment.xyz.insert(segment.xyz.end(), p.xyz.begin() + 3 * i, p.xyz.begin() + 3 * i + 3);
        }
        std::istringstream table(r.out);
        std::string row;
        std::getline(table, row);
        for (std::size_t label = 0; label < segments.size(); ++label) {
            if (segments[label].xyz.empty()) continue;
            ASSERT_TRUE(std::getline(table, row)) << "label " << label;
            double plane[4];
            expectedPlane(segments[label], plane);
            EXPECT_EQ(std::to_string(label) + " " + std::to_string(segments[label].count()) + " " + num(plane[0]) +
                          " " + num(plane[1]) + " " + num(plane[2]) + " " + num(plane[3]),
                      row.substr(0, row.rfind(' ')));
        }
        EXPECT_FALSE(std::getline(table, row)) << row;
    };
    const auto write = [&](const char *name, const Points &p) {
        return scratch.write(name, plyFile("binary_little_endian", layout, p).bytes);
    };

    RunOptions fixed;
    fixed.dataLimitKiB = 3072;
    expectRows(grouped, runFitplane(scratch, {"--by", "label", write("grouped.ply", grouped)}, fixed));

    const std::string path = write("interleaved.ply", interleaved);
    const Outcome refused = runFitplane(scratch, {"--by", "label", path}, fixed);
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("fitplane: " + path + ": out of memory while grouping the points by label\n", refused.err);
    EXPECT_EQ("", refused.out);

    RunOptions sorted;
    sorted.dataLimitKiB = kPoints * 4 / 1024 + 3072;
    expectRows(interleaved, runFitplane(scratch, {"--by", "label", path}, sorted));
    expectRows(many, runFitplane(scratch, {"--by", "label", write("many.ply", many)}, sorted));
}

// A header of a million properties (26 bytes a line) is held in about what
// its lines take: the properties' names in one string, a few bytes of type
// per property and a table of their positions for the duplicate check, all
// grown in steps of an eighth.  A string and a record per name took over
// eight times the file.
TEST(Memory, AMillionPropertiesTakeAboutTheHeadersBytes)
{
    if (!kEmulator.empty() || kSanitized) GTEST_SKIP() << "the limit would bind the emulator or the sanitizer";
    constexpr int kProperties = 1000000;
    std::string bytes = "ply\nformat binary_little_endian 1.0\nelement vertex 3\n";
    for (int i = 0; i < kProperties; ++i) bytes += "property uchar p" + std::to_string(1000000 + i) + "\n";
    bytes += "property double x\nproperty double y\nproperty double z\nend_header\n";
    const double xyz[3][3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    for (const auto &p : xyz) {
        bytes += std::string(kProperties, '\x07');
        bytes.append(reinterpret_cast<const char *>(p), sizeof p);
    }
    ScratchDir scratch;
    RunOptions limited;
    limited.dataLimitKiB = static_cast<long>(bytes.size() / 1024 * 11 / 10) + 3072;
    const Outcome r = runFitplane(scratch, {scratch.write("wide.ply", bytes)}, limited);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("plane: 0 0 1 -1\npoints: 3\nrms distance: 0\n", r.out);
}

// A 2 GiB sparse file whose header claims more vertices than its bytes can
// hold is refused at once, whether its records could be mapped (doubles) or
// must be read (floats), with the count of whole records it does hold and
// without allocating anything like the claim.
TEST(Memory, HeaderClaimsBeyondTheFileAreRefusedBeforeAllocating)
{
    if (!kEmulator.empty() || kSanitized) GTEST_SKIP() << "the limit would bind the emulator or the sanitizer";
    constexpr std::uint64_t kClaimed = 178956970;
    constexpr std::uint64_t kFileSize = std::uint64_t(1) << 31;
    for (const char *type : {"double", "float"}) {
        ScratchDir scratch;
        const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(kClaimed) +
                                   "\nproperty " + type + " x\nproperty " + type + " y\nproperty " + type +
                                   " z\nend_header\n";
        const std::string path = scratch.write("sparse.ply", header);
        ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(kFileSize))) << "a sparse file of 2 GiB";
        const std::uint64_t record = std::string(type) == "double" ? 24 : 12;
        RunOptions limited;
        limited.dataLimitKiB = 64 * 1024;
        const Outcome r = runFitplane(scratch, {path}, limited);
        EXPECT_EQ(1, r.status) << type;
        EXPECT_EQ(path + ": the data ends after " + std::to_string((kFileSize - header.size()) / record) + " of " +
                      std::to_string(kClaimed) + " vertices\n",
                  r.err)
            << type;
    }
}

}  // namespace
}  // namespace fitplane_test
