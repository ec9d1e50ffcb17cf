#include "point_files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "loaded_library.h"
#include "splitmix64.h"

namespace fitplane_test {

Points samplePoints(int count, bool weighted)
{
    // A fixed-seed stream: the same points on every platform.
    planefit_test::SplitMix64 rng(0x2545F4914F6CDD1DULL);
    auto uniform = [&rng] { return rng.unit(); };
    Points p;
    for (int i = 0; i < count; ++i) {
        const double x = 10.0 * uniform() - 5.0;
        const double y = 6.0 * uniform() - 3.0;
        const double z = 0.3 * x + 0.7 * y - 1.25 + 0.05 * (uniform() - 0.5);
        p.xyz.insert(p.xyz.end(), {x, y, z});
        if (weighted) p.weights.push_back(0.5 + 1.5 * uniform());
    }
    return p;
}

void expectedPlane(const Points &points, double plane[4])
{
    planefit_test::loadedFit()(points.count(), points.xyz.data(), 24,
                               points.weights.empty() ? nullptr : points.weights.data(), 8, plane);
}

std::string num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

namespace {

struct Prop {
    std::string type;
    std::string name;
    std::string countType;  // empty unless a list
};

Prop parseProp(const std::string &text)
{
    std::istringstream s(text);
    Prop p;
    std::string first;
    s >> first;
    if (first == "list") {
        s >> p.countType >> p.type >> p.name;
    } else {
        p.type = first;
        s >> p.name;
    }
    if (p.name.empty()) throw std::logic_error("bad property " + text);
    return p;
}

bool isWeightName(const std::string &name) { return name == "w" || name == "weight" || name == "intensity"; }

bool isFloat(const std::string &t) { return t == "float" || t == "float32"; }
bool isDouble(const std::string &t) { return t == "double" || t == "float64"; }

std::size_t sizeOf(const std::string &t)
{
    if (t == "char" || t == "int8" || t == "uchar" || t == "uint8") return 1;
    if (t == "short" || t == "int16" || t == "ushort" || t == "uint16") return 2;
    if (isDouble(t) || t == "int64" || t == "uint64") return 8;
    return 4;
}

bool isSigned(const std::string &t)
{
    return t == "char" || t == "int8" || t == "short" || t == "int16" || t == "int" || t == "int32" || t == "int64";
}

// Filler that fits every type, negative where the type is signed.
double filler(const std::string &type, std::uint64_t i, std::size_t k)
{
    if (isFloat(type) || isDouble(type)) return 0.25 * static_cast<double>(i) - 3.5;
    const double v = static_cast<double>((i * 7 + k * 3) % 100);
    return isSigned(type) ? v - 50.0 : v;
}

class Writer {
public:
    explicit Writer(bool binary) : binary_(binary) {}

    void value(const std::string &type, double v)
    {
        if (!binary_) {
            if (!first_) text_ += ' ';
            first_ = false;
            if (isFloat(type)) {
                char buf[40];
                std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(static_cast<float>(v)));
                text_ += buf;
            } else if (isDouble(type)) {
                text_ += num(v);
            } else {
                text_ += std::to_string(static_cast<long long>(v));
            }
            return;
        }
        std::uint64_t bits = 0;
        if (isFloat(type)) {
            const float f = static_cast<float>(v);
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            bits = u;
        } else if (isDouble(type)) {
            std::memcpy(&bits, &v, 8);
        } else {
            bits = static_cast<std::uint64_t>(static_cast<long long>(v));
        }
        for (std::size_t i = 0; i < sizeOf(type); ++i) text_ += static_cast<char>((bits >> (8 * i)) & 0xff);
    }

    void endInstance()
    {
        if (!binary_) text_ += '\n';
        first_ = true;
    }

    std::string text_;

private:
    bool binary_;
    bool first_ = true;
};

}  // namespace

PlyFile plyFile(const std::string &format, const std::vector<PlyElementLayout> &elements, const Points &points)
{
    PlyFile out;
    std::string header = "ply\nformat " + format + " 1.0\ncomment written by the fitplane tests\n";
    for (const PlyElementLayout &e : elements) {
        const std::uint64_t count = e.name == "vertex" ? points.count() : e.count;
        header += "element " + e.name + " " + std::to_string(count) + "\n";
        for (const std::string &p : e.properties) header += "property " + p + "\n";
    }
    header += "end_header\n";

    Writer w(format != "ascii");
    for (const PlyElementLayout &e : elements) {
        std::vector<Prop> props;
        for (const std::string &p : e.properties) props.push_back(parseProp(p));
        const bool vertex = e.name == "vertex";
        bool weighted = false;
        for (const Prop &prop : props) weighted |= vertex && isWeightName(prop.name);
        const std::uint64_t count = vertex ? points.count() : e.count;
        for (std::uint64_t i = 0; i < count; ++i) {
            double p[4] = {0, 0, 0, 1};
            for (std::size_t k = 0; k < props.size(); ++k) {
                const Prop &prop = props[k];
                if (!prop.countType.empty()) {
                    const std::uint64_t items = 1 + (i + k) % 3;
                    w.value(prop.countType, static_cast<double>(items));
                    for (std::uint64_t j = 0; j < items; ++j) w.value(prop.type, filler(prop.type, i + j, k));
                    continue;
                }
                int slot = -1;
                if (vertex && prop.name == "x") slot = 0;
                if (vertex && prop.name == "y") slot = 1;
                if (vertex && prop.name == "z") slot = 2;
                if (vertex && isWeightName(prop.name)) slot = 3;
                if (vertex && prop.name == "label") {
                    w.value(prop.type, static_cast<double>(points.labels.at(i)));
                    continue;
                }
                if (slot < 0) {
                    w.value(prop.type, filler(prop.type, i, k));
                    continue;
                }
                const double v = slot < 3 ? points.xyz[3 * i + static_cast<std::size_t>(slot)] : points.weights.at(i);
                w.value(prop.type, v);
                p[slot] = isFloat(prop.type)    ? static_cast<double>(static_cast<float>(v))
                          : isDouble(prop.type) ? v
                                                : static_cast<double>(static_cast<long long>(v));
            }
            w.endInstance();
            if (!vertex) continue;
            out.points.xyz.insert(out.points.xyz.end(), p, p + 3);
            if (weighted) out.points.weights.push_back(p[3]);
            if (!points.labels.empty()) out.points.labels.push_back(points.labels[i]);
        }
    }
    out.bytes = header + w.text_;
    return out;
}

PlyFile pcdFile(const std::string &data, const std::vector<std::string> &fields, const Points &points)
{
    struct Field {
        std::string name, type;
        int size, count;
        std::string plyType;  // the same values as a PLY type, for the writer
    };
    std::vector<Field> parsed;
    std::string names, sizes, types, counts;
    for (const std::string &text : fields) {
        std::istringstream in(text);
        Field f;
        in >> f.name >> f.type >> f.size >> f.count;
        static const char *const kInts[] = {"char", "short", "int", "int64"};
        static const char *const kUints[] = {"uchar", "ushort", "uint", "uint64"};
        const int log = f.size == 1 ? 0 : f.size == 2 ? 1 : f.size == 4 ? 2 : 3;
        f.plyType = f.type == "F" ? (f.size == 4 ? "float" : "double") : f.type == "I" ? kInts[log] : kUints[log];
        names += " " + f.name;
        types += " " + f.type;
        sizes += " " + std::to_string(f.size);
        counts += " " + std::to_string(f.count);
        parsed.push_back(f);
    }
    PlyFile out;
    out.bytes = "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\nFIELDS" + names + "\nSIZE" + sizes +
                "\nTYPE" + types + "\nCOUNT" + counts + "\nWIDTH " + std::to_string(points.count()) +
                "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + std::to_string(points.count()) + "\nDATA " + data +
                "\n";
    Writer w(data == "binary");
    const auto rounded = [](const std::string &type, double v) {
        return isFloat(type)    ? static_cast<double>(static_cast<float>(v))
               : isDouble(type) ? v
                                : static_cast<double>(static_cast<long long>(v));
    };
    for (std::uint32_t i = 0; i < points.count(); ++i) {
        double p[4] = {0, 0, 0, 1};
        bool weighted = false;
        for (std::size_t k = 0; k < parsed.size(); ++k) {
            const Field &f = parsed[k];
            const int slot = f.name == "x" ? 0 : f.name == "y" ? 1 : f.name == "z" ? 2 : isWeightName(f.name) ? 3 : -1;
            if (f.name == "label") {
                w.value(f.plyType, static_cast<double>(points.labels.at(i)));
            } else if (slot >= 0) {
                const double v = slot < 3 ? points.xyz[3 * i + static_cast<std::size_t>(slot)] : points.weights.at(i);
                w.value(f.plyType, v);
                p[slot] = rounded(f.plyType, v);
                weighted |= slot == 3;
            } else {
                for (int j = 0; j < f.count; ++j) w.value(f.plyType, filler(f.plyType, i + j, k));
            }
        }
        w.endInstance();
        out.points.xyz.insert(out.points.xyz.end(), p, p + 3);
        if (weighted) out.points.weights.push_back(p[3]);
        if (!points.labels.empty()) out.points.labels.push_back(points.labels[i]);
    }
    out.bytes += w.text_;
    return out;
}

}  // namespace fitplane_test
