// The header of a PLY file: its format and the elements with their properties.
#ifndef FITPLANE_PLY_HEADER_H
#define FITPLANE_PLY_HEADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input_source.h"

namespace fitplane {

enum class PlyType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float32, Float64 };

std::size_t plySize(PlyType type);
bool plyIsInteger(PlyType type);
bool plyIsSigned(PlyType type);

struct PlyProperty {
    std::string name;
    std::string typeName;  // as the file spells it, for messages
    PlyType type;          // of the value, or of each item of a list
    bool isList = false;
    PlyType countType = PlyType::UInt8;
};

struct PlyElement {
    std::string name;
    std::uint64_t count = 0;
    std::vector<PlyProperty> properties;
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
