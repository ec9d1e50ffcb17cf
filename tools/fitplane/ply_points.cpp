#include "ply_points.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ply_header.h"
#include "text_fields.h"

namespace fitplane {

bool isPlyMagic(std::string_view s)
{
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

// Bytes of one binary instance, or 0 when a list makes it vary.
std::uint64_t fixedRecordSize(const PlyElement &e)
{
    std::uint64_t size = 0;
    for (const PlyProperty &p : e.properties) {
        if (p.isList) return 0;
        size += plySize(p.type);
    }
    return size;
}

// The fewest bytes one instance can take: in ascii a digit and a separator
// per value, in binary lists without items.
std::uint64_t smallestRecordSize(const PlyElement &e, PlyFormat format)
{
    std::uint64_t size = 0;
    for (const PlyProperty &p : e.properties) {
        if (format == PlyFormat::Ascii) {
            size += 2;
        } else {
            size += plySize(p.isList ? p.countType : p.type);
        }
    }
    return size;
}

std::uint64_t bytesLeft(const InputSource &in)
{
    const std::int64_t size = in.regularFileSize();
    return size >= 0 && static_cast<std::uint64_t>(size) > in.offset() ? static_cast<std::uint64_t>(size) - in.offset()
                                                                       : 0;
}

// Assembled byte by byte, so the host's own byte order does not matter.
std::uint64_t littleEndian(const unsigned char *b, std::size_t n)
{
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < n; ++i) u |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    return u;
}

// An integer value as its sign and magnitude.
void decodeInteger(PlyType type, const unsigned char *b, bool &negative, std::uint64_t &magnitude)
{
    const std::size_t n = plySize(type);
    const std::uint64_t u = littleEndian(b, n);
    negative = plyIsSigned(type) && (u >> (8 * n - 1)) != 0;
    const std::uint64_t signBit = std::uint64_t(1) << (8 * n - 1);
    magnitude = negative ? signBit - (u & (signBit - 1)) : u;
}

}  // namespace

// A label property's value; its type has at most 32 bits.
std::int64_t decodeLabel(PlyType type, const unsigned char *b)
{
    bool negative = false;
    std::uint64_t magnitude = 0;
    decodeInteger(type, b, negative, magnitude);
    return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

double decodeNumber(PlyType type, const unsigned char *b)
{
    if (type == PlyType::Float32) {
        const std::uint32_t u = static_cast<std::uint32_t>(littleEndian(b, 4));
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    }
    if (type == PlyType::Float64) {
        const std::uint64_t u = littleEndian(b, 8);
        double d;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    bool negative = false;
    std::uint64_t magnitude = 0;
    decodeInteger(type, b, negative, magnitude);
    return negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
}

namespace {

// Room for all the points a regular file can hold, so that the arrays are
// allocated once; on a pipe a first step, and DoubleBuffer grows from there.
// Either way a header cannot claim more memory than the input has bytes.
std::uint64_t pointsToMakeRoomFor(const InputSource &in, const PlyHeader &h)
{
    const PlyElement &v = h.elements[h.vertex];
    const std::uint64_t claimed = v.count;
    if (in.regularFileSize() < 0) return claimed < (1u << 20) ? claimed : (1u << 20);
    const std::uint64_t most = bytesLeft(in) / smallestRecordSize(v, h.format);
    return claimed < most ? claimed : most;
}

// In binary, a regular file too short for the records the header claims is
// refused before anything is allocated, with the message reading would give.
void checkBinaryLength(const InputSource &in, const PlyHeader &h)
{
    const PlyElement &v = h.elements[h.vertex];
    const std::uint64_t record = fixedRecordSize(v);
    if (h.format != PlyFormat::BinaryLittleEndian || in.regularFileSize() < 0 || record == 0) return;
    const std::uint64_t whole = bytesLeft(in) / record;
    if (whole < v.count) in.fail(endsEarly(v, whole));
}

// Where property k starts in a binary record of fixed size.
std::uint64_t offsetInRecord(const PlyElement &e, int k)
{
    std::uint64_t offset = 0;
    for (int j = 0; j < k; ++j) offset += plySize(e.properties[static_cast<std::size_t>(j)].type);
    return offset;
}

// Where x and the weight lie in a vertex record the library can read in
// place: x, y, z consecutive doubles (and the weight a double) in records
// of one size that fits the library's stride.  The doubles must be the
// host's own, so only a little-endian host qualifies.
bool inPlaceLayout(const PlyHeader &h, std::uint64_t &xOffset, std::uint64_t &weightOffset, std::uint64_t &record)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (h.format != PlyFormat::BinaryLittleEndian) return false;
    const PlyElement &v = h.elements[h.vertex];
    // Offsets of x, y, z and the weight, in one pass over the properties.
    const int named[4] = {h.x, h.y, h.z, h.weight};
    std::uint64_t offsets[4] = {0, 0, 0, 0};
    record = 0;
    for (std::size_t k = 0; k < v.properties.size(); ++k) {
        const PlyProperty &p = v.properties[k];
        if (p.isList) return false;
        for (int j = 0; j < 4; ++j) {
            if (named[j] == static_cast<int>(k)) offsets[j] = record;
        }
        record += plySize(p.type);
    }
    const auto isDouble = [&](int k) { return v.properties[static_cast<std::size_t>(k)].type == PlyType::Float64; };
    if (!isDouble(h.x) || !isDouble(h.y) || !isDouble(h.z)) return false;
    if (offsets[1] != offsets[0] + 8 || offsets[2] != offsets[0] + 16) return false;
    if (h.weight >= 0 && !isDouble(h.weight)) return false;
    if (record > UINT32_MAX) return false;
    xOffset = offsets[0];
    weightOffset = h.weight >= 0 ? offsets[3] : 0;
    return true;
#else
    (void)h, (void)xOffset, (void)weightOffset, (void)record;
    return false;
#endif
}

// The vertex records of a regular file, mapped and handed over where they
// lie; false (nothing done) when the layout or the file does not allow it.
bool mapInPlace(const InputSource &in, const PlyHeader &h, PointSet &points)
{
    std::uint64_t xOffset = 0, weightOffset = 0, record = 0;
    if (in.path().empty() || !inPlaceLayout(h, xOffset, weightOffset, record)) return false;
    std::unique_ptr<MappedFile> map = MappedFile::open(in.path());
    if (!map) return false;
    const PlyElement &v = h.elements[h.vertex];
    const std::uint64_t start = in.offset();
    const std::uint64_t available = map->size() > start ? map->size() - start : 0;
    if (available / record < v.count) in.fail(endsEarly(v, available / record));
    points.count = v.count;
    points.points = map->data() + start + xOffset;
    points.vstride = static_cast<std::uint32_t>(record);
    if (h.weight >= 0) {
        points.weights = map->data() + start + weightOffset;
        points.wstride = static_cast<std::uint32_t>(record);
    }
    if (h.label >= 0) {
        // The labels too are read where they lie, in the width and sign the
        // file gives them.
        const PlyType type = v.properties[static_cast<std::size_t>(h.label)].type;
        points.labels.base = map->data() + start + offsetInRecord(v, h.label);
        points.labels.stride = static_cast<std::uint32_t>(record);
        points.labels.size = static_cast<std::uint8_t>(plySize(type));
        points.labels.isSigned = plyIsSigned(type);
    }
    points.mapping = std::move(map);
    return true;
}

// What one vertex gives: x, y, z and the weight, and the label.
struct VertexValues {
    double p[4] = {0, 0, 0, 0};
    std::int64_t label = 0;
};

// Reads past the elements before the vertex element, then the vertices:
// instance(element, index, v) consumes one element instance and, for a
// vertex (v not null), stores x, y, z, the weight and the label in v.  An
// element without properties takes no lines or bytes, whatever its count.
template <class Instance> PointSet readElements(InputSource &in, const PlyHeader &h, Instance instance)
{
    for (std::size_t k = 0; k < h.vertex; ++k) {
        const PlyElement &e = h.elements[k];
        if (e.properties.empty()) continue;
        for (std::uint64_t i = 0; i < e.count; ++i) instance(e, i, nullptr);
    }
    PointSet points;
    if (mapInPlace(in, h, points)) return points;
    checkBinaryLength(in, h);
    const std::uint64_t room = pointsToMakeRoomFor(in, h);
    points.xyz.reserve(static_cast<std::size_t>(room * 3));
    if (h.weight >= 0) points.w.reserve(static_cast<std::size_t>(room));
    const PlyElement &v = h.elements[h.vertex];
    if (h.label >= 0) {
        // A packed copy of the labels, as wide as the file's.
        const PlyType type = v.properties[static_cast<std::size_t>(h.label)].type;
        points.labels.size = static_cast<std::uint8_t>(plySize(type));
        points.labels.isSigned = plyIsSigned(type);
        points.labelBytes.reserve(static_cast<std::size_t>(room * points.labels.size));
    }
    VertexValues values;
    for (std::uint64_t i = 0; i < v.count; ++i) {
        instance(v, i, &values);
        points.xyz.append(values.p, 3);
        if (h.weight >= 0) points.w.append(values.p + 3, 1);
        if (h.label >= 0) points.appendLabel(values.label);
    }
    points.usePacked(h.weight >= 0);
    return points;
}

// The largest magnitude of each sign an integer type holds.
unsigned long long largestPositive(PlyType type)
{
    const unsigned bits = static_cast<unsigned>(8 * plySize(type)) - (plyIsSigned(type) ? 1 : 0);
    return bits == 64 ? ~0ULL : (1ULL << bits) - 1;
}

unsigned long long largestNegative(PlyType type) { return plyIsSigned(type) ? largestPositive(type) + 1 : 0; }

// ---- ascii: one element per line, values separated by blanks --------------

class AsciiReader {
public:
    AsciiReader(InputSource &in, const PlyHeader &h) : in_(in), h_(h) {}

    PointSet read()
    {
        return readElements(in_, h_,
                            [this](const PlyElement &e, std::uint64_t i, VertexValues *v) { instance(e, i, v); });
    }

private:
    // One line holds one element; for the vertex element, the point goes to v.
    void instance(const PlyElement &e, std::uint64_t i, VertexValues *v)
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
                                   std::string(h_.nameOf(prop)) + ")");
                }
                if (n > largestPositive(prop.countType)) {
                    in_.failAtLine(ordinal(e, i) + ": list length " + quoted(word) + " is out of the range of " +
                                   typeName(prop.countType) + " (property " + std::string(h_.nameOf(prop)) + ")");
                }
                items = n;
            }
            for (std::uint64_t j = 0; j < items; ++j) {
                const std::string_view word = take(e, i, next);
                const int index = static_cast<int>(k);
                value(e, i, prop, word, v ? slotOf(index, v->p) : nullptr,
                      v && index == h_.label ? &v->label : nullptr);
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

    static std::string typeName(PlyType type)
    {
        static const char *const kNames[] = {"char", "uchar", "short",  "ushort", "int",
                                             "uint", "int64", "uint64", "float",  "double"};
        return kNames[static_cast<int>(type)];
    }

    // Every value is checked against its type, used or not.  A float
    // property is read as a float, so that the ascii and the binary spelling
    // of one file give the same points.  An integer also goes to label, when
    // that is not null.
    void value(const PlyElement &e, std::uint64_t i, const PlyProperty &prop, std::string_view word, double *out,
               std::int64_t *label)
    {
        // Built only for a message: a value is read far more often.
        const auto where = [&] { return " (property " + std::string(h_.nameOf(prop)) + ")"; };
        double d = 0.0;
        if (plyIsInteger(prop.type)) {
            bool negative = false;
            unsigned long long magnitude = 0;
            if (!parseInteger(word, negative, magnitude)) {
                in_.failAtLine(ordinal(e, i) + ": " + quoted(word) + " is not an integer" + where());
            }
            if (magnitude > (negative ? largestNegative(prop.type) : largestPositive(prop.type))) {
                in_.failAtLine(ordinal(e, i) + ": " + quoted(word) + " is out of the range of " + typeName(prop.type) +
                               where());
            }
            d = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
            if (magnitude == 0) d = 0.0;
            if (out) *out = d;
            // The header let only types of at most 32 bits be labels.
            if (label) *label = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
            return;
        }
        NumberStatus status;
        if (prop.type == PlyType::Float32) {
            float f = 0.0f;
            status = parseFloat(word, f);
            d = f;
        } else {
            status = parseDouble(word, d);
        }
        if (status == NumberStatus::NotANumber) {
            in_.failAtLine(ordinal(e, i) + ": " + quoted(word) + " is not a number" + where());
        }
        if (status == NumberStatus::OutOfRange) {
            in_.failAtLine(ordinal(e, i) + ": " + quoted(word) + " is out of the range of " + h_.typeNameOf(prop) +
                           where());
        }
        if (out) *out = d;
    }

    InputSource &in_;
    const PlyHeader &h_;
    std::string line_;
    std::vector<std::string_view> words_;
};

// ---- binary little endian ---------------------------------------------------

class BinaryReader {
public:
    BinaryReader(InputSource &in, const PlyHeader &h) : in_(in), h_(h) {}

    PointSet read()
    {
        return readElements(in_, h_,
                            [this](const PlyElement &e, std::uint64_t i, VertexValues *v) { instance(e, i, v); });
    }

private:
    void instance(const PlyElement &e, std::uint64_t i, VertexValues *v)
    {
        unsigned char b[8];
        for (std::size_t k = 0; k < e.properties.size(); ++k) {
            const PlyProperty &prop = e.properties[k];
            if (prop.isList) {
                if (!in_.readBytes(b, plySize(prop.countType))) in_.fail(endsEarly(e, i));
                bool negative = false;
                std::uint64_t n = 0;
                decodeInteger(prop.countType, b, negative, n);
                if (negative) {
                    in_.fail(ordinal(e, i) + ": negative list length -" + std::to_string(n) + " (property " +
                             std::string(h_.nameOf(prop)) + ")");
                }
                const std::uint64_t itemSize = plySize(prop.type);
                if (n > UINT64_MAX / itemSize || !in_.skipBytes(n * itemSize)) in_.fail(endsEarly(e, i));
                continue;
            }
            if (!in_.readBytes(b, plySize(prop.type))) in_.fail(endsEarly(e, i));
            if (!v) continue;
            const int index = static_cast<int>(k);
            if (index == h_.x) v->p[0] = decodeNumber(prop.type, b);
            if (index == h_.y) v->p[1] = decodeNumber(prop.type, b);
            if (index == h_.z) v->p[2] = decodeNumber(prop.type, b);
            if (index == h_.weight) v->p[3] = decodeNumber(prop.type, b);
            if (index == h_.label) v->label = decodeLabel(prop.type, b);
        }
    }

    InputSource &in_;
    const PlyHeader &h_;
};

}  // namespace

PointSet readPlyPoints(InputSource &in, const ReadOptions &options, std::string &warning)
{
    const PlyHeader h = readPlyHeader(in, options.weights, options.by);
    warning = h.warning;
    PointSet points = h.format == PlyFormat::Ascii ? AsciiReader(in, h).read() : BinaryReader(in, h).read();
    if (points.count == 0) in.fail("no points in the input");
    return points;
}

}  // namespace fitplane
