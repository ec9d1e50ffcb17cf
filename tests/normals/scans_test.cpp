// getPointNormals on real scans: an aerial LIDAR tile (b9_training, 22,300
// points some 6e5 units from the origin, coordinates that were floats), a
// scanned statue (kitten) and a radar sweep (radar), from the Debian package
// libcgal-demo.  Every set, count, neighbour list, plane and curvature
// against the brute-force reference (reference.h), bit for bit, for k
// nearest, within a radius and both; every output against the digest of a
// run so checked, on every processor; and the same bytes for 1, 2, 3 and
// all threads.  The scans are not part of the project: CTest extracts them from
// the package's archive (extract_scans.cmake) into PLANEFIT_SCANS in the
// build tree, and without the package every test here exits with kSkipped,
// which CTest reports as skipped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "reference.h"

namespace {

using namespace planefit_normals_test;
using planefit_test::bitsOf;
using planefit_test::describe;

// The tests' SKIP_RETURN_CODE (tests/normals/CMakeLists.txt).
const int kSkipped = 77;

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A little-endian double or float at p, on a host of either byte order.
double littleEndian(const unsigned char *p, int size)
{
    std::uint64_t u = 0;
    for (int b = size - 1; b >= 0; --b) u = (u << 8) | p[b];
    if (size == 8) return planefit_test::fromBits(u);
    const auto w = static_cast<std::uint32_t>(u);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

int plyTypeSize(const std::string &type)
{
    if (type == "char" || type == "uchar" || type == "int8" || type == "uint8") return 1;
    if (type == "short" || type == "ushort" || type == "int16" || type == "uint16") return 2;
    if (type == "int" || type == "uint" || type == "float" || type == "int32" || type == "uint32" || type == "float32")
        return 4;
    if (type == "double" || type == "float64") return 8;
    return 0;
}

// x y z of a binary little-endian PLY whose first element is the vertices,
// each a record of scalar properties.
bool readPly(const std::string &bytes, Cloud &cloud)
{
    const std::size_t end = bytes.find("end_header\n");
    if (bytes.compare(0, 4, "ply\n") != 0 || end == std::string::npos) return false;
    std::istringstream header(bytes.substr(0, end));
    std::string line, word;
    std::size_t count = 0, record = 0;
    int offset[3] = {-1, -1, -1}, size[3] = {0, 0, 0};
    bool vertices = false, binaryLittleEndian = false;
    while (std::getline(header, line)) {
        std::istringstream in(line);
        in >> word;
        if (word == "format") {
            in >> word;
            binaryLittleEndian = word == "binary_little_endian";
        } else if (word == "element") {
            if (vertices) break;  // only the first element is read
            in >> word >> count;
            vertices = word == "vertex";
        } else if (word == "property" && vertices) {
            std::string type, name;
            in >> type >> name;
            const int bytesOfType = plyTypeSize(type);
            if (bytesOfType == 0) return false;  // a list, or a type unknown here
            const bool real = type == "float" || type == "float32" || type == "double" || type == "float64";
            for (int a = 0; a < 3; ++a)
                if (real && name == std::string(1, char('x' + a))) {
                    offset[a] = static_cast<int>(record);
                    size[a] = bytesOfType;
                }
            record += static_cast<std::size_t>(bytesOfType);
        }
    }
    if (!binaryLittleEndian || !vertices || offset[0] < 0 || offset[1] < 0 || offset[2] < 0) return false;
    const std::size_t first = end + std::strlen("end_header\n");
    if (bytes.size() < first + count * record) return false;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data()) + first;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char *p = data + i * record;
        cloud.add(littleEndian(p + offset[0], size[0]), littleEndian(p + offset[1], size[1]),
                  littleEndian(p + offset[2], size[2]));
    }
    return true;
}

// The first three numbers of every line ("x y z", then anything, such as a
// normal); strtod rounds each decimal correctly.
bool readXyz(const std::string &text, Cloud &cloud)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const char *p = line.c_str();
        double v[3];
        for (double &c : v) {
            char *next = nullptr;
            c = std::strtod(p, &next);
            if (next == p) return false;
            p = next;
        }
        cloud.add(v[0], v[1], v[2]);
    }
    return true;
}

// A request and the digest (below) of everything the call writes for it.
struct ScanRequest {
    Request request;
    std::uint64_t digest;
};

struct Scan {
    const char *name;
    const char *member;  // path inside the archive
    std::uint32_t points;
    std::uint64_t digest;  // of the points read
    std::vector<ScanRequest> requests;
};

// What GoogleTest prints for a parameter, and so the scan's name in CTest's.
std::ostream &operator<<(std::ostream &os, const Scan &scan) { return os << scan.name; }

// The radii hold about 20 points at the median (the spacing of each scan),
// so that with k = 20 the radius decides some sets and k others.  The
// digests are those of an x86-64 run whose every output matched brute force.
const Scan kScans[] = {
    {"b9_training",
     "data/points_3/b9_training.ply",
     22300,
     0xa714eedbc57cc492u,
     {{knn(20), 0x173548e97911db49u}, {within(2.0), 0x89a8d21a4ee20eedu}, {knn(20, 1.8), 0xb32509758ef9c121u}}},
    {"kitten",
     "data/points_3/kitten.xyz",
     5210,
     0x328536eae29960c0u,
     {{knn(20), 0x020c3fb5aaf5cb34u}, {within(0.045), 0xe6f37f751cd11ed1u}, {knn(20, 0.044), 0x53145027a2d5dd88u}}},
    {"radar",
     "data/points_3/radar.xyz",
     20950,
     0xd2466683e06a5835u,
     {{knn(20), 0x1a9d0da2ae743bf4u}, {within(2.5), 0x4411b26049a8159au}, {knn(20, 2.0), 0x98d9fcadc64a01a6u}}},
};

// FNV-1a over 64-bit words, each taken byte by byte from the least
// significant: the same on hosts of either byte order.
struct Digest {
    std::uint64_t value = 0xcbf29ce484222325u;
    void add(std::uint64_t word)
    {
        for (int b = 0; b < 8; ++b) value = (value ^ ((word >> (8 * b)) & 0xFF)) * 0x100000001b3u;
    }
};

std::uint64_t digestOf(const Cloud &cloud)
{
    Digest d;
    for (double v : cloud.xyz) d.add(bitsOf(v));
    return d.value;
}

std::uint64_t digestOf(const Result &r)
{
    Digest d;
    for (double v : r.planes) d.add(bitsOf(v));
    for (double v : r.curvatures) d.add(bitsOf(v));
    for (std::uint32_t v : r.counts) d.add(v);
    for (std::uint32_t v : r.neighbours) d.add(v);
    return d.value;
}

std::string hex(std::uint64_t v)
{
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

// The scan's points, or the end of the test program with kSkipped when the
// archive was not there to extract.
Cloud load(const Scan &scan)
{
    const std::string bytes = readFile(std::string(PLANEFIT_SCANS) + "/" + scan.member);
    if (bytes.empty()) {
        std::cout << "SKIPPED: the real scans are not installed (" << PLANEFIT_SCAN_ARCHIVE
                  << " not found: Debian package libcgal-demo)" << std::endl;
        std::exit(kSkipped);
    }
    Cloud cloud;
    const bool read =
        std::string(scan.member).rfind(".ply") != std::string::npos ? readPly(bytes, cloud) : readXyz(bytes, cloud);
    EXPECT_TRUE(read) << scan.member << ": not a file this reader knows";
    // A reader that lost points would make every comparison below vacuous.
    EXPECT_EQ(scan.points, cloud.size()) << scan.member;
    for (std::uint32_t i = 0; i < cloud.size(); ++i)
        if (!finitePoint(cloud.point(i))) {
            ADD_FAILURE() << scan.member << ": point " << i << " is not finite";
            break;
        }
    return cloud;
}

std::string describeRequest(const Request &r) { return "k " + std::to_string(r.k) + ", radius " + describe(r.radius); }

// Row i of expected is the reference's for point queries[i], and row
// queries[i] of actual the library's.
::testing::AssertionResult sameAsReference(const Cloud &cloud, const std::vector<std::uint32_t> &queries,
                                           const Result &expected, const Result &actual, std::size_t k)
{
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const std::size_t j = queries[i];
        const double *p = cloud.point(queries[i]);
        const std::string at = "point " + std::to_string(j) + " (" + describe(p[0]) + ", " + describe(p[1]) + ", " +
                               describe(p[2]) + "): ";
        if (expected.counts[i] != actual.counts[j])
            return ::testing::AssertionFailure()
                   << at << actual.counts[j] << " neighbours, expected " << expected.counts[i];
        for (std::size_t m = 0; m < k; ++m)
            if (expected.neighbours[i * k + m] != actual.neighbours[j * k + m])
                return ::testing::AssertionFailure()
                       << at << "neighbour " << m << " is " << actual.neighbours[j * k + m] << ", expected "
                       << expected.neighbours[i * k + m];
        for (std::size_t e = 0; e < 4; ++e)
            if (bitsOf(expected.planes[4 * i + e]) != bitsOf(actual.planes[4 * j + e]))
                return ::testing::AssertionFailure()
                       << at << "plane[" << e << "] is " << describe(actual.planes[4 * j + e]) << ", expected "
                       << describe(expected.planes[4 * i + e]);
        if (bitsOf(expected.curvatures[i]) != bitsOf(actual.curvatures[j]))
            return ::testing::AssertionFailure() << at << "curvature is " << describe(actual.curvatures[j])
                                                 << ", expected " << describe(expected.curvatures[i]);
    }
    return ::testing::AssertionSuccess();
}

template <class T> bool sameBytes(const std::vector<T> &a, const std::vector<T> &b)
{
    // memcmp of an empty vector's data (which may be null) is undefined.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

class NormalsScans : public ::testing::TestWithParam<Scan> {};

// Every point of the scan queried, each output against brute force: for
// every point, or under an emulator (where brute force over 20,000 points
// takes minutes) for every PLANEFIT_SCAN_QUERY_STRIDE-th.
TEST_P(NormalsScans, EveryQueryAgainstBruteForce)
{
    const Cloud cloud = load(GetParam());
    std::vector<std::uint32_t> queries;
    for (std::uint32_t j = 0; j < cloud.size(); j += PLANEFIT_SCAN_QUERY_STRIDE) queries.push_back(j);
    for (const ScanRequest &checked : GetParam().requests) {
        Request r = checked.request;
        Result actual;
        ASSERT_EQ(PLANEFIT_NORMALS_OK, compute(cloud, r, 1, actual)) << describeRequest(r);
        r.allPoints = false;
        r.queries = queries;
        EXPECT_TRUE(sameAsReference(cloud, queries, reference(cloud, r), actual, listLength(r)))
            << describeRequest(r) << ", every " << PLANEFIT_SCAN_QUERY_STRIDE << "th point checked";
    }
}

// One thread writes the bytes of the digest in the table, on every
// processor and build (so where brute force checks only some points, every
// output is still the one checked natively), and 2, 3 and all threads (0)
// write the bytes one thread writes.
TEST_P(NormalsScans, SameBytesEverywhereAndForEveryThreadCount)
{
    const Cloud cloud = load(GetParam());
    ASSERT_EQ(hex(GetParam().digest), hex(digestOf(cloud)))
        << GetParam().member << " is not the file the digests were taken from (another libcgal-demo?)";
    for (const ScanRequest &checked : GetParam().requests) {
        const Request &r = checked.request;
        Result one;
        ASSERT_EQ(PLANEFIT_NORMALS_OK, compute(cloud, r, 1, one)) << describeRequest(r);
        EXPECT_EQ(hex(checked.digest), hex(digestOf(one))) << describeRequest(r);
        for (std::uint32_t threads : {2u, 3u, 0u}) {
            Result other;
            ASSERT_EQ(PLANEFIT_NORMALS_OK, compute(cloud, r, threads, other)) << describeRequest(r);
            EXPECT_TRUE(sameBytes(one.planes, other.planes) && sameBytes(one.curvatures, other.curvatures) &&
                        sameBytes(one.counts, other.counts) && sameBytes(one.neighbours, other.neighbours))
                << describeRequest(r) << ", " << threads << " threads";
        }
    }
}

// CTest names each test by the scan's name, printed by operator<< above.
INSTANTIATE_TEST_SUITE_P(Scans, NormalsScans, ::testing::ValuesIn(kScans));

}  // namespace
