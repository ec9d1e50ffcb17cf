#include "ply_points.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ply_header.h"
#include "text_fields.h"

namespace fitplane {

bool isPlyMagic(const std::string &line)
{
    std::string_view s(line);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s == "ply";
}

namespace {

std::string ordinal(const PlyElement &e, std::uint64_t i)
{
    return e.name + " " + std::to_string(i + 1) + " of " + std::to_string(e.count);
}

std::string endsEarly(const PlyElement &e, std::uint64_t done)
{
    return "the data ends after " + std::to_string(done) + " of " + std::to_string(e.count) + " " +
           (e.name == "vertex" ? std::string("vertices") : "\"" + e.name + "\" elements");
}

void reserveFor(PointSet &points, const PlyHeader &h)
{
    // A header can claim any count; the data has yet to prove it.
    const std::uint64_t n = h.elements[h.vertex].count;
    const std::uint64_t guess = n < (1u << 20) ? n : (1u << 20);
    points.xyz.reserve(guess * 3);
    if (h.weight >= 0) points.weights.reserve(guess);
}

// Reads past the elements before the vertex element, then the vertices:
// instance(element, index, p) consumes one element instance and, for a
// vertex (p not null), stores x, y, z and the weight in p.  An element
// without properties takes no lines or bytes, whatever its count.
template <class Instance>
PointSet readElements(const PlyHeader &h, Instance instance)
{
    for (std::size_t k = 0; k < h.vertex; ++k) {
        const PlyElement &e = h.elements[k];
        if (e.properties.empty()) continue;
        for (std::uint64_t i = 0; i < e.count; ++i) instance(e, i, nullptr);
    }
    PointSet points;
    reserveFor(points, h);
    const PlyElement &v = h.elements[h.vertex];
    double p[4];
    for (std::uint64_t i = 0; i < v.count; ++i) {
        instance(v, i, p);
        points.xyz.insert(points.xyz.end(), p, p + 3);
        if (h.weight >= 0) points.weights.push_back(p[3]);
    }
    return points;
}

// ---- ascii: one element per line, values separated by blanks --------------

class AsciiReader {
public:
    AsciiReader(InputSource &in, const PlyHeader &h) : in_(in), h_(h) {}

    PointSet read()
    {
        return readElements(h_, [this](const PlyElement &e, std::uint64_t i, double *p) { instance(e, i, p); });
    }

private:
    // One line holds one element; for the vertex element, the point goes to p.
    void instance(const PlyElement &e, std::uint64_t i, double *p)
    {
        do {
            if (!in_.readLine(line_)) in_.fail(endsEarly(e, i));
            splitWords(line_, words_);
        } while (words_.empty());
        std::size_t next = 0;
        for (std::size_t k = 0; k < e.properties.size(); ++k) {
            const PlyProperty &prop = e.properties[k];
            std::uint64_t items = 1;
            if (prop.isList) {
                unsigned long long n = 0;
                const std::string_view word = take(e, i, next);
                if (!parseCount(word, n)) {
                    in_.failAtLine(ordinal(e, i) + ": bad list length " + quoted(word) + " (property " +
                                   prop.name + ")");
                }
                items = n;
            }
            for (std::uint64_t j = 0; j < items; ++j) {
                const std::string_view word = take(e, i, next);
                value(e, i, prop, word, p ? slotOf(static_cast<int>(k), p) : nullptr);
            }
        }
        if (next != words_.size()) in_.failAtLine(ordinal(e, i) + " has too many values: " + quoted(line_));
    }

    std::string_view take(const PlyElement &e, std::uint64_t i, std::size_t &next)
    {
        if (next == words_.size()) in_.failAtLine(ordinal(e, i) + " has too few values: " + quoted(line_));
        return words_[next++];
    }

    double *slotOf(int k, double *p) const
    {
        if (k == h_.x) return p;
        if (k == h_.y) return p + 1;
        if (k == h_.z) return p + 2;
        if (k == h_.weight) return p + 3;
        return nullptr;
    }

    // A float property is read as a float, so that the ascii and the binary
    // spelling of one file give the same points.
    void value(const PlyElement &e, std::uint64_t i, const PlyProperty &prop, std::string_view word,
               double *out)
    {
        NumberStatus status;
        double d = 0.0;
        if (prop.type == PlyType::Float32) {
            float f = 0.0f;
            status = parseFloat(word, f);
            d = f;
        } else {
            status = parseDouble(word, d);
        }
        if (status == NumberStatus::NotANumber) {
            in_.failAtLine(ordinal(e, i) + ": " + quoted(word) + " is not a number (property " + prop.name + ")");
        }
        if (status == NumberStatus::OutOfRange) {
            in_.failAtLine(ordinal(e, i) + ": " + quoted(word) + " is out of the range of " + prop.typeName +
                           " (property " + prop.name + ")");
        }
        if (out) *out = d;
    }

    InputSource &in_;
    const PlyHeader &h_;
    std::string line_;
    std::vector<std::string_view> words_;
};

// ---- binary little endian ---------------------------------------------------

// Assembled byte by byte, so the host's own byte order does not matter.
std::uint64_t littleEndian(const unsigned char *b, std::size_t n)
{
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < n; ++i) u |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    return u;
}

double decodeReal(PlyType type, const unsigned char *b)
{
    if (type == PlyType::Float32) {
        const std::uint32_t u = static_cast<std::uint32_t>(littleEndian(b, 4));
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    }
    const std::uint64_t u = littleEndian(b, 8);
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// List lengths only: a negative length is reported by the caller.
long long decodeInteger(PlyType type, const unsigned char *b)
{
    const std::size_t n = plySize(type);
    const std::uint64_t u = littleEndian(b, n);
    if (plyIsSigned(type) && (u >> (8 * n - 1)) != 0) {
        return static_cast<long long>(u) - static_cast<long long>(std::uint64_t(1) << (8 * n - 1)) * 2;
    }
    return static_cast<long long>(u);
}

class BinaryReader {
public:
    BinaryReader(InputSource &in, const PlyHeader &h) : in_(in), h_(h) {}

    PointSet read()
    {
        return readElements(h_, [this](const PlyElement &e, std::uint64_t i, double *p) { instance(e, i, p); });
    }

private:
    void instance(const PlyElement &e, std::uint64_t i, double *p)
    {
        unsigned char b[8];
        for (std::size_t k = 0; k < e.properties.size(); ++k) {
            const PlyProperty &prop = e.properties[k];
            if (prop.isList) {
                if (!in_.readBytes(b, plySize(prop.countType))) in_.fail(endsEarly(e, i));
                const long long n = decodeInteger(prop.countType, b);
                if (n < 0) {
                    in_.fail(ordinal(e, i) + ": negative list length " + std::to_string(n) + " (property " +
                             prop.name + ")");
                }
                if (!in_.skipBytes(static_cast<std::uint64_t>(n) * plySize(prop.type))) in_.fail(endsEarly(e, i));
                continue;
            }
            if (!in_.readBytes(b, plySize(prop.type))) in_.fail(endsEarly(e, i));
            if (!p) continue;
            const int index = static_cast<int>(k);
            if (index == h_.x) p[0] = decodeReal(prop.type, b);
            if (index == h_.y) p[1] = decodeReal(prop.type, b);
            if (index == h_.z) p[2] = decodeReal(prop.type, b);
            if (index == h_.weight) p[3] = decodeReal(prop.type, b);
        }
    }

    InputSource &in_;
    const PlyHeader &h_;
};

}  // namespace

PointSet readPlyPoints(InputSource &in)
{
    const PlyHeader h = readPlyHeader(in);
    PointSet points = h.format == PlyFormat::Ascii ? AsciiReader(in, h).read() : BinaryReader(in, h).read();
    if (points.count() == 0) in.fail("no points in the input");
    return points;
}

}  // namespace fitplane
