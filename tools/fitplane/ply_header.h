// The header of a PLY file: its format and the elements with their properties.
#ifndef FITPLANE_PLY_HEADER_H
#define FITPLANE_PLY_HEADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input_source.h"
#include "point_set.h"

namespace fitplane {

enum class PlyType : std::uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float32, Float64 };

std::size_t plySize(PlyType type);
bool plyIsInteger(PlyType type);
bool plyIsSigned(PlyType type);

// A header may list a million properties: each is a few bytes, its name
// kept in the header's one string of names.
struct PlyProperty {
    std::uint32_t nameBegin = 0;  // in PlyHeader::names
    std::uint32_t nameLength = 0;
    PlyType type = PlyType::UInt8;  // of the value, or of each item of a list
    PlyType countType = PlyType::UInt8;
    std::uint8_t spelling = 0;  // of the type, as the file writes it
    bool isList = false;
};

struct PlyElement {
    std::string name;
    std::uint64_t count = 0;
    // Grown in steps of an eighth, never to twice what it holds.
    GrowingArray<PlyProperty> properties;
};

enum class PlyFormat { Ascii, BinaryLittleEndian };

struct PlyHeader {
    PlyFormat format = PlyFormat::Ascii;
    std::vector<PlyElement> elements;
    std::size_t vertex = 0;  // index of the vertex element
    // Positions of x, y, z and of the weight and label properties the user
    // named among the vertex element's properties; -1 for one not named.
    int x = -1, y = -1, z = -1, weight = -1, label = -1;
    // Lines of no PLY keyword are skipped; this says so, in one line for
    // all of them, or is empty.
    std::string warning;
    // The names of all properties, one after another.
    GrowingArray<char> names;

    std::string_view nameOf(const PlyProperty &p) const
    {
        return std::string_view(names.data() + p.nameBegin, p.nameLength);
    }
    // The type as the file spells it ("uchar", "uint8"), or "a list".
    std::string typeNameOf(const PlyProperty &p) const;
};

// Integer types of at most 32 bits: the types a label property may have.
bool plyIsLabelType(PlyType type);

// Reads the header lines after the "ply" line, through end_header, and checks
// that the vertex element can give points: x, y and z are present as float or
// double scalars, the property named weightProperty (unless empty) as a
// scalar of any type, and the one named labelProperty (unless empty) as a
// scalar of a label type.  Throws InputError.
PlyHeader readPlyHeader(InputSource &in, const std::string &weightProperty, const std::string &labelProperty);

}  // namespace fitplane

#endif  // FITPLANE_PLY_HEADER_H
