// The known-answer file: reading it, writing it, and laying a case out in
// memory the way a caller would pass it.  Shared by the generator, the bit
// checker and the independent normal check; free of any test framework so
// that it builds for every target the library is cross-compiled to.
//
// One case:
//   case <name>
//   points <vcount> vstride <bytes>
//     <x> <y> <z>                 vcount lines, the points as the library reads them
//   weights none
//   | weights <vcount> wstride <bytes>
//     <w>                         vcount lines, the weights as the library reads them
//   plane <a> <b> <c> <d>         the expected four outputs
//   end
// Every number is a C99 hex float (%a), so it reads back to the same bits;
// nan and inf are written as such.  Lines starting with '#' are comments.
//
// Point i lives at byte i*vstride, weight i at byte i*wstride; the bytes in
// between are filled with 0xff (a NaN pattern), so a read of a byte the
// library must not touch shows up as a NaN result.  Strides below the element
// size overlap consecutive elements; the file then lists what each read sees,
// and the layout checks that the listed values agree with each other.
#ifndef PLANEFIT_VECTOR_FILE_H
#define PLANEFIT_VECTOR_FILE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bit_pattern.h"

namespace planefit_vectors {

struct Point {
    double x, y, z;
};

struct Case {
    std::string name;
    std::string note;           // written as a comment above the case; not read back
    std::vector<Point> points;  // size() is vcount
    std::uint32_t vstride = 24;
    bool weighted = false;
    std::vector<double> weights;  // size() == points.size() when weighted
    std::uint32_t wstride = 8;
    double plane[4] = {0, 0, 0, 0};
};

using planefit_test::bitsOf;
using planefit_test::fromBits;

// "nan" in the file is the one NaN the library writes (kNaNBits): it is read
// as that pattern, not through strtod, whose NaN is the C library's.  An
// input NaN of another pattern is written in the tests that need one, not in
// the file.
using planefit_test::kNaNBits;

// A pattern the library never writes, to fill outputs before a call.
constexpr std::uint64_t kUnwrittenBits = 0x7ff4000000bad0ffu;

// Every NaN is written as "nan": an expected output NaN is always the one
// above.
inline std::string hex(double v)
{
    if (v != v) return "nan";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

inline std::string decimal(double v)
{
    if (v != v) return "nan";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The caller's memory for one case.  vcount 0 passes null pointers: the
// library reads nothing then.
struct Layout {
    std::vector<unsigned char> pointBytes;
    std::vector<unsigned char> weightBytes;
    const double *points() const
    {
        return pointBytes.empty() ? nullptr : reinterpret_cast<const double *>(pointBytes.data());
    }
    const double *weights() const
    {
        return weightBytes.empty() ? nullptr : reinterpret_cast<const double *>(weightBytes.data());
    }
};

// Places element i (size bytes at src[i]) at byte i*stride.  Returns false
// when overlapping elements were listed with values that disagree.
inline bool placeElements(std::vector<unsigned char> &bytes, std::size_t count, std::size_t size, std::uint32_t stride,
                          const unsigned char *src)
{
    if (count == 0) return true;
    bytes.assign((count - 1) * static_cast<std::size_t>(stride) + size, 0xff);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(bytes.data() + i * stride, src + i * size, size);
    for (std::size_t i = 0; i < count; ++i)
        if (std::memcmp(bytes.data() + i * stride, src + i * size, size) != 0) return false;
    return true;
}

inline bool layOut(const Case &c, Layout &out)
{
    static_assert(sizeof(Point) == 24, "Point must be three packed doubles");
    if (!placeElements(out.pointBytes, c.points.size(), sizeof(Point), c.vstride,
                       reinterpret_cast<const unsigned char *>(c.points.data())))
        return false;
    out.weightBytes.clear();
    if (c.weighted && !placeElements(out.weightBytes, c.weights.size(), sizeof(double), c.wstride,
                                     reinterpret_cast<const unsigned char *>(c.weights.data())))
        return false;
    return true;
}

inline void writeCase(std::FILE *f, const Case &c)
{
    if (!c.note.empty()) std::fprintf(f, "# %s\n", c.note.c_str());
    std::fprintf(f, "case %s\n", c.name.c_str());
    std::fprintf(f, "points %zu vstride %u\n", c.points.size(), static_cast<unsigned>(c.vstride));
    for (const Point &p : c.points)
        std::fprintf(f, "  %s %s %s\n", hex(p.x).c_str(), hex(p.y).c_str(), hex(p.z).c_str());
    if (!c.weighted) {
        std::fprintf(f, "weights none\n");
    } else {
        std::fprintf(f, "weights %zu wstride %u\n", c.weights.size(), static_cast<unsigned>(c.wstride));
        for (double w : c.weights) std::fprintf(f, "  %s\n", hex(w).c_str());
    }
    std::fprintf(f, "plane %s %s %s %s\n", hex(c.plane[0]).c_str(), hex(c.plane[1]).c_str(), hex(c.plane[2]).c_str(),
                 hex(c.plane[3]).c_str());
    std::fprintf(f, "# plane = (%s, %s, %s, %s)\nend\n\n", decimal(c.plane[0]).c_str(), decimal(c.plane[1]).c_str(),
                 decimal(c.plane[2]).c_str(), decimal(c.plane[3]).c_str());
}

// strtod reads hex floats and inf; the whole token must be used.
inline bool parseDouble(const std::string &tok, double &v)
{
    if (tok.empty()) return false;
    if (tok == "nan") {
        v = fromBits(kNaNBits);
        return true;
    }
    char *end = nullptr;
    v = std::strtod(tok.c_str(), &end);
    return end && *end == '\0';
}

class Reader {
public:
    explicit Reader(const std::string &path) : in_(path) {}
    bool opened() const { return static_cast<bool>(in_); }
    const std::string &error() const { return error_; }

    // Next case; false at the end of the file or on a malformed case
    // (error() is then non-empty).
    bool next(Case &c)
    {
        c = Case();
        std::vector<std::string> t;
        if (!line(t)) return false;
        if (t.size() != 2 || t[0] != "case") return fail("expected 'case <name>'");
        c.name = t[1];

        unsigned long n = 0;
        if (!line(t) || t.size() != 4 || t[0] != "points" || t[2] != "vstride" || !count(t[1], n) ||
            !stride(t[3], c.vstride))
            return fail("expected 'points <n> vstride <bytes>'");
        c.points.resize(n);
        for (Point &p : c.points)
            if (!line(t) || t.size() != 3 || !parseDouble(t[0], p.x) || !parseDouble(t[1], p.y) ||
                !parseDouble(t[2], p.z))
                return fail("expected a point '<x> <y> <z>'");

        if (!line(t)) return fail("expected 'weights'");
        if (t.size() == 2 && t[0] == "weights" && t[1] == "none") {
            c.weighted = false;
        } else if (t.size() == 4 && t[0] == "weights" && t[2] == "wstride" && count(t[1], n) && n == c.points.size() &&
                   stride(t[3], c.wstride)) {
            c.weighted = true;
            c.weights.resize(n);
            for (double &w : c.weights)
                if (!line(t) || t.size() != 1 || !parseDouble(t[0], w)) return fail("expected a weight");
        } else {
            return fail("expected 'weights none' or 'weights <vcount> wstride <bytes>'");
        }

        if (!line(t) || t.size() != 5 || t[0] != "plane") return fail("expected 'plane <a> <b> <c> <d>'");
        for (int k = 0; k < 4; ++k)
            if (!parseDouble(t[k + 1], c.plane[k])) return fail("bad number in 'plane'");
        if (!line(t) || t.size() != 1 || t[0] != "end") return fail("expected 'end'");
        return true;
    }

private:
    bool line(std::vector<std::string> &tokens)
    {
        std::string s;
        while (std::getline(in_, s)) {
            ++lineNo_;
            std::istringstream ls(s);
            tokens.clear();
            for (std::string tok; ls >> tok;) tokens.push_back(tok);
            if (!tokens.empty() && tokens[0][0] != '#') return true;
        }
        return false;
    }
    bool fail(const char *what)
    {
        error_ = "line " + std::to_string(lineNo_) + ": " + what;
        return false;
    }
    static bool count(const std::string &s, unsigned long &n)
    {
        char *end = nullptr;
        n = std::strtoul(s.c_str(), &end, 10);
        return !s.empty() && *end == '\0' && n <= 1000000;
    }
    static bool stride(const std::string &s, std::uint32_t &v)
    {
        unsigned long n = 0;
        if (!count(s, n)) return false;
        v = static_cast<std::uint32_t>(n);
        return true;
    }

    std::ifstream in_;
    std::string error_;
    unsigned long lineNo_ = 0;
};

}  // namespace planefit_vectors

#endif  // PLANEFIT_VECTOR_FILE_H
