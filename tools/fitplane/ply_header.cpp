#include "ply_header.h"

#include <string_view>
#include <utility>
#include <functional>

#include "point_set.h"
#include "text_fields.h"

namespace fitplane {

std::size_t plySize(PlyType type)
{
    switch (type) {
    case PlyType::Int8:
    case PlyType::UInt8:
        return 1;
    case PlyType::Int16:
    case PlyType::UInt16:
        return 2;
    case PlyType::Int32:
    case PlyType::UInt32:
    case PlyType::Float32:
        return 4;
    case PlyType::Int64:
    case PlyType::UInt64:
    case PlyType::Float64:
        return 8;
    }
    return 0;
}

bool plyIsInteger(PlyType type) { return type != PlyType::Float32 && type != PlyType::Float64; }

bool plyIsSigned(PlyType type)
{
    return type == PlyType::Int8 || type == PlyType::Int16 || type == PlyType::Int32 || type == PlyType::Int64;
}

bool plyIsLabelType(PlyType type) { return plyIsInteger(type) && plySize(type) <= 4; }

namespace {

// Both the original names and the sized names are in use.
const struct {
    const char *name;
    PlyType type;
} kNames[] = {
    {"char", PlyType::Int8},       {"int8", PlyType::Int8},      {"uchar", PlyType::UInt8},
    {"uint8", PlyType::UInt8},     {"short", PlyType::Int16},    {"int16", PlyType::Int16},
    {"ushort", PlyType::UInt16},   {"uint16", PlyType::UInt16},  {"int", PlyType::Int32},
    {"int32", PlyType::Int32},     {"uint", PlyType::UInt32},    {"uint32", PlyType::UInt32},
    {"int64", PlyType::Int64},     {"uint64", PlyType::UInt64},  {"float", PlyType::Float32},
    {"float32", PlyType::Float32}, {"double", PlyType::Float64}, {"float64", PlyType::Float64},
};

bool typeFromName(std::string_view name, PlyType &type, std::uint8_t &spelling)
{
    for (std::uint8_t k = 0; k < sizeof kNames / sizeof kNames[0]; ++k) {
        if (name == kNames[k].name) {
            type = kNames[k].type;
            spelling = k;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string PlyHeader::typeNameOf(const PlyProperty &p) const { return p.isList ? "a list" : kNames[p.spelling].name; }

namespace {

class HeaderReader {
public:
    HeaderReader(InputSource &in, const std::string &weightProperty, const std::string &labelProperty)
        : in_(in), weightName_(weightProperty), labelName_(labelProperty)
    {
    }

    PlyHeader read()
    {
        std::string line;
        std::vector<std::string_view> words;
        for (;;) {
            // A header cut anywhere, even inside "end_header", is a cut header.
            if (!in_.readLine(line)) in_.fail("the PLY header ends before end_header");
            splitWords(line, words);
            if (words.empty()) {
                if (!in_.lineWasEnded()) in_.fail("the PLY header ends before end_header");
                continue;
            }
            const std::string_view keyword = words[0];
            if (keyword == "end_header") break;
            if (!in_.lineWasEnded()) in_.fail("the PLY header ends before end_header");
            if (keyword == "comment" || keyword == "obj_info") continue;
            if (keyword == "format") {
                format(words);
            } else if (keyword == "element") {
                element(words);
            } else if (keyword == "property") {
                property(words);
            } else {
                skipUnknown(line);
            }
        }
        if (!sawFormat_) in_.failAtLine("the PLY header has no format line");
        if (!sawVertex_) in_.failAtLine("the PLY header has no vertex element");
        checkVertex();
        if (skipped_ > 1) header_.warning += " (and " + std::to_string(skipped_ - 1) + " more)";
        return std::move(header_);
    }

private:
    // Some writers put free text in the header without the comment keyword.
    void skipUnknown(const std::string &line)
    {
        if (skipped_++ == 0) {
            header_.warning = in_.name() + ":" + std::to_string(in_.lineNumber()) +
                              ": warning: skipped a header line that is no PLY keyword: " + quoted(line);
        }
    }

    void format(const std::vector<std::string_view> &words)
    {
        if (sawFormat_) in_.failAtLine("a second format line");
        if (!header_.elements.empty()) in_.failAtLine("the format line must come before the first element");
        if (words.size() != 3) in_.failAtLine("expected \"format <type> 1.0\"");
        if (words[1] == "ascii") {
            header_.format = PlyFormat::Ascii;
        } else if (words[1] == "binary_little_endian") {
            header_.format = PlyFormat::BinaryLittleEndian;
        } else if (words[1] == "binary_big_endian") {
            in_.failAtLine("big-endian PLY is not supported (only ascii and binary_little_endian)");
        } else {
            in_.failAtLine("unknown PLY format " + quoted(words[1]));
        }
        if (words[2] != "1.0") in_.failAtLine("unsupported PLY version " + quoted(words[2]));
        sawFormat_ = true;
    }

    void element(const std::vector<std::string_view> &words)
    {
        if (!sawFormat_) in_.failAtLine("the format line must come before the first element");
        if (words.size() != 3) in_.failAtLine("expected \"element <name> <count>\"");
        closeElement();
        slots_.clear();
        PlyElement e;
        e.name = std::string(words[1]);
        unsigned long long count = 0;
        if (!parseCount(words[2], count)) {
            in_.failAtLine("element " + e.name + ": bad count " + quoted(words[2]));
        }
        e.count = count;
        if (e.name == "vertex") {
            if (sawVertex_) in_.failAtLine("a second vertex element");
            if (count > kMaxPoints) {
                in_.failAtLine(std::to_string(count) + " vertices: more than " + std::to_string(kMaxPoints) +
                               " points");
            }
            sawVertex_ = true;
            header_.vertex = header_.elements.size();
            vertexLine_ = in_.lineNumber();
        }
        header_.elements.push_back(std::move(e));
    }

    void property(const std::vector<std::string_view> &words)
    {
        if (header_.elements.empty()) in_.failAtLine("a property before the first element");
        PlyProperty p;
        std::string_view name;
        std::uint8_t ignored = 0;
        if (words.size() >= 2 && words[1] == "list") {
            if (words.size() != 5) in_.failAtLine("expected \"property list <count type> <item type> <name>\"");
            if (!typeFromName(words[2], p.countType, ignored)) {
                in_.failAtLine("unknown property type " + quoted(words[2]));
            }
            if (!plyIsInteger(p.countType)) {
                in_.failAtLine("the count type of a list must be an integer type, not " + std::string(words[2]));
            }
            if (!typeFromName(words[3], p.type, p.spelling)) {
                in_.failAtLine("unknown property type " + quoted(words[3]));
            }
            p.isList = true;
            name = words[4];
        } else {
            if (words.size() != 3) in_.failAtLine("expected \"property <type> <name>\"");
            if (!typeFromName(words[1], p.type, p.spelling)) {
                in_.failAtLine("unknown property type " + quoted(words[1]));
            }
            name = words[2];
        }
        if (header_.names.size() + name.size() > UINT32_MAX) in_.failAtLine("the PLY header's names exceed 4 GiB");
        p.nameBegin = static_cast<std::uint32_t>(header_.names.size());
        p.nameLength = static_cast<std::uint32_t>(name.size());
        header_.names.append(name.data(), name.size());
        PlyElement &e = header_.elements.back();
        e.properties.push_back(p);
        if (!isNewName(e)) {
            in_.failAtLine(e.name + " property " + std::string(name) + " appears twice");
        }
        if (e.name == "vertex") vertexProperty(e.properties.back(), static_cast<int>(e.properties.size() - 1));
    }

    // Whether the name of the element's last property is new among its
    // properties; it is then entered in slots_, an open-addressed table of
    // property positions + 1 (0: free) kept at most half full: 8 to 16
    // bytes a property, where a set of strings takes about ten times that.
    bool isNewName(const PlyElement &e)
    {
        const std::size_t count = e.properties.size();
        if (2 * count > slots_.size()) {
            std::vector<std::uint32_t> old(slots_.size() < 64 ? 128 : 2 * slots_.size(), 0);
            old.swap(slots_);
            for (const std::uint32_t entry : old) {
                if (entry != 0) place(e, entry);
            }
        }
        const std::string_view name = header_.nameOf(e.properties.back());
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = std::hash<std::string_view>()(name) & mask;; s = (s + 1) & mask) {
            if (slots_[s] == 0) {
                slots_[s] = static_cast<std::uint32_t>(count);
                return true;
            }
            if (header_.nameOf(e.properties[slots_[s] - 1]) == name) return false;
        }
    }

    void place(const PlyElement &e, std::uint32_t entry)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = std::hash<std::string_view>()(header_.nameOf(e.properties[entry - 1])) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = entry;
    }

    void vertexProperty(const PlyProperty &p, int index)
    {
        const std::string_view name = header_.nameOf(p);
        const std::string named(name);
        int *slot = nullptr;
        if (name == "x") slot = &header_.x;
        if (name == "y") slot = &header_.y;
        if (name == "z") slot = &header_.z;
        if (slot) {
            if (p.isList || plyIsInteger(p.type)) {
                in_.failAtLine("vertex property " + named + " is " + header_.typeNameOf(p) +
                               "; x, y and z must be float or double");
            }
            *slot = index;
        }
        if (!weightName_.empty() && name == weightName_) {
            if (p.isList)
                in_.failAtLine("vertex property " + named + " is a list; the weights need a number per vertex");
            header_.weight = index;
        }
        if (!labelName_.empty() && name == labelName_) {
            // A label is held in an int64, which every value of these types fits.
            if (p.isList || !plyIsLabelType(p.type)) {
                in_.failAtLine("vertex property " + named + " is " + header_.typeNameOf(p) +
                               "; --by needs an integer property of at most 32 bits (char, uchar, short, ushort, "
                               "int, uint)");
            }
            header_.label = index;
        }
    }

    // Lines later, a missing x, y or z is reported at the vertex element's line.
    void closeElement()
    {
        if (!header_.elements.empty() && header_.elements.back().name == "vertex") checkVertex();
    }

    void checkVertex()
    {
        const char *missing = header_.x < 0 ? "x" : header_.y < 0 ? "y" : header_.z < 0 ? "z" : nullptr;
        if (missing) {
            throw InputError(in_.name() + ":" + std::to_string(vertexLine_) + ": the vertex element has no " + missing +
                             " property");
        }
        if (!weightName_.empty() && header_.weight < 0) {
            throw InputError(in_.name() + ":" + std::to_string(vertexLine_) + ": the vertex element has no property " +
                             quoted(weightName_) + " to take the weights from");
        }
        if (!labelName_.empty() && header_.label < 0) {
            throw InputError(in_.name() + ":" + std::to_string(vertexLine_) + ": the vertex element has no property " +
                             quoted(labelName_) + " to split the points by");
        }
    }

    InputSource &in_;
    const std::string &weightName_;
    const std::string &labelName_;
    PlyHeader header_;
    std::vector<std::uint32_t> slots_;  // of the current element's property names
    std::uint64_t skipped_ = 0;
    bool sawFormat_ = false;
    bool sawVertex_ = false;
    std::uint64_t vertexLine_ = 0;
};

}  // namespace

PlyHeader readPlyHeader(InputSource &in, const std::string &weightProperty, const std::string &labelProperty)
{
    return HeaderReader(in, weightProperty, labelProperty).read();
}

}  // namespace fitplane
