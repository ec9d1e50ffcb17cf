#include "pcd_points.h"

#include <cstdint>
#include <vector>

#include "ply_header.h"
#include "ply_points.h"
#include "text_fields.h"

namespace fitplane {

bool isPcdStart(std::string_view line)
{
    std::vector<std::string_view> words;
    splitWords(line, words);
    if (words.empty()) return false;
    if (words[0] == "#") return words.size() > 1 && words[1].substr(0, 4) == ".PCD";
    if (words[0].substr(0, 5) == "#.PCD") return true;
    return words[0] == "VERSION" || words[0] == "FIELDS";
}

namespace {

struct PcdField {
    std::string name;
    PlyType type = PlyType::Float32;  // the same binary values as PLY's
    bool isFloat = true;
    bool isSigned = true;  // of an integer: TYPE I, not U
    std::uint64_t size = 4;
    std::uint64_t count = 1;
    std::uint64_t offset = 0;  // in a binary record
};

class PcdReader {
public:
    PcdReader(InputSource &in, const ReadOptions &options) : in_(in), options_(options) {}

    PointSet read()
    {
        header();
        PointSet points;
        const std::uint64_t room = pointsToMakeRoomFor();
        points.xyz.reserve(static_cast<std::size_t>(room * 3));
        if (weight_ >= 0) points.w.reserve(static_cast<std::size_t>(room));
        if (label_ >= 0) {
            const PcdField &f = fields_[static_cast<std::size_t>(label_)];
            points.labels.size = static_cast<std::uint8_t>(f.size);
            points.labels.isSigned = plyIsSigned(f.type);
            points.labelBytes.reserve(static_cast<std::size_t>(room * f.size));
        }
        double v[4] = {0, 0, 0, 0};
        std::int64_t label = 0;
        for (std::uint64_t i = 0; i < points_; ++i) {
            if (binary_) {
                binaryPoint(i, v, label);
            } else {
                asciiPoint(i, v, label);
            }
            points.xyz.append(v, 3);
            if (weight_ >= 0) points.w.append(v + 3, 1);
            if (label_ >= 0) points.appendLabel(label);
        }
        points.usePacked(weight_ >= 0);
        if (points.count == 0) in_.fail("no points in the input");
        return points;
    }

private:
    void header()
    {
        std::string line;
        std::vector<std::string_view> words;
        bool sawSize = false, sawType = false, sawPoints = false;
        std::uint64_t width = 0, height = 0;
        bool sawWidth = false, sawHeight = false;
        for (;;) {
            if (!in_.readLine(line)) in_.fail("the PCD header ends before its DATA line");
            if (in_.lineNumber() == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
            splitWords(dataPart(line), words);
            if (words.empty()) continue;
            const std::string_view key = words[0];
            if (key == "VERSION" || key == "VIEWPOINT") continue;
            if (key == "FIELDS") {
                fields_.clear();
                for (std::size_t k = 1; k < words.size(); ++k) fields_.push_back(PcdField{std::string(words[k])});
                if (fields_.empty()) in_.failAtLine("FIELDS names no field");
            } else if (key == "SIZE" || key == "TYPE" || key == "COUNT") {
                if (fields_.empty()) in_.failAtLine(std::string(key) + " before FIELDS");
                if (words.size() != fields_.size() + 1) {
                    in_.failAtLine(std::string(key) + " has " + std::to_string(words.size() - 1) + " entries for " +
                                   std::to_string(fields_.size()) + " fields");
                }
                for (std::size_t k = 0; k < fields_.size(); ++k) entry(key, words[k + 1], fields_[k]);
                sawSize |= key == "SIZE";
                sawType |= key == "TYPE";
            } else if (key == "WIDTH" || key == "HEIGHT" || key == "POINTS") {
                unsigned long long n = 0;
                if (words.size() != 2 || !parseCount(words[1], n)) {
                    in_.failAtLine("expected \"" + std::string(key) + " <count>\"");
                }
                if (key == "WIDTH") width = n, sawWidth = true;
                if (key == "HEIGHT") height = n, sawHeight = true;
                if (key == "POINTS") points_ = n, sawPoints = true;
            } else if (key == "DATA") {
                if (words.size() != 2) in_.failAtLine("expected \"DATA ascii\" or \"DATA binary\"");
                if (words[1] == "binary_compressed") {
                    in_.failAtLine("DATA binary_compressed is not supported (only ascii and binary): save the cloud "
                                   "as binary or ascii PCD");
                }
                if (words[1] != "ascii" && words[1] != "binary") {
                    in_.failAtLine("unknown PCD data format " + quoted(words[1]) + " (only ascii and binary)");
                }
                binary_ = words[1] == "binary";
                break;
            } else {
                in_.failAtLine("unknown PCD header line " + quoted(line));
            }
        }
        if (fields_.empty()) in_.failAtLine("the PCD header has no FIELDS line");
        if (!sawSize || !sawType) in_.failAtLine("the PCD header needs both SIZE and TYPE lines");
        if (!sawPoints) {
            if (!sawWidth) in_.failAtLine("the PCD header has neither POINTS nor WIDTH");
            points_ = width * (sawHeight ? height : 1);
        }
        if (points_ > kMaxPoints) {
            in_.failAtLine(std::to_string(points_) + " points: more than " + std::to_string(kMaxPoints));
        }
        record_ = 0;
        for (PcdField &f : fields_) {
            f.offset = record_;
            record_ += f.size * f.count;
        }
        for (const PcdField &f : fields_) {
            if (f.isFloat && f.size != 4 && f.size != 8) {
                in_.fail("field " + f.name + ": TYPE F with SIZE " + std::to_string(f.size) + " (floats are 4 or 8)");
            }
        }
        x_ = find("x", ""), y_ = find("y", ""), z_ = find("z", "");
        for (const int k : {x_, y_, z_}) {
            const PcdField &f = fields_[static_cast<std::size_t>(k)];
            if (!f.isFloat || f.count != 1) {
                in_.fail("field " + f.name + " is not one float (TYPE F, COUNT 1); x, y and z must be");
            }
        }
        if (!options_.weights.empty()) {
            weight_ = find(options_.weights, "to take the weights from");
            if (fields_[static_cast<std::size_t>(weight_)].count != 1) {
                in_.fail("field " + options_.weights + " has COUNT " +
                         std::to_string(fields_[static_cast<std::size_t>(weight_)].count) +
                         "; the weights need one number per point");
            }
        }
        if (!options_.by.empty()) {
            label_ = find(options_.by, "to split the points by");
            const PcdField &f = fields_[static_cast<std::size_t>(label_)];
            if (f.isFloat || f.count != 1 || f.size > 4) {
                in_.fail("field " + f.name +
                         " is not one integer of at most 4 bytes (TYPE I or U, SIZE 1, 2 or 4, "
                         "COUNT 1), which --by needs");
            }
        }
        // A regular file too short for the records claimed is refused now.
        if (binary_ && in_.regularFileSize() >= 0) {
            const std::uint64_t whole = bytesLeft() / record_;
            if (whole < points_) in_.fail(endsEarly(whole));
        }
        buffer_.resize(static_cast<std::size_t>(record_));
    }

    void entry(std::string_view key, std::string_view word, PcdField &f)
    {
        unsigned long long n = 0;
        if (key == "TYPE") {
            if (word != "F" && word != "I" && word != "U") {
                in_.failAtLine("field " + f.name + ": TYPE " + quoted(word) + " is none of F, I, U");
            }
            f.isFloat = word == "F";
            f.isSigned = word == "I";
        } else if (!parseCount(word, n) || n == 0 || (key == "SIZE" && n != 1 && n != 2 && n != 4 && n != 8)) {
            in_.failAtLine("field " + f.name + ": bad " + std::string(key) + " " + quoted(word));
        } else if (key == "SIZE") {
            f.size = n;
        } else {
            f.count = n;
        }
        if (key == "TYPE" || key == "SIZE") typeOf(f);
    }

    // The PLY type of the same bytes, once both SIZE and TYPE are known.
    static void typeOf(PcdField &f)
    {
        static const PlyType kSigned[] = {PlyType::Int8, PlyType::Int16, PlyType::Int32, PlyType::Int64};
        static const PlyType kUnsigned[] = {PlyType::UInt8, PlyType::UInt16, PlyType::UInt32, PlyType::UInt64};
        const int log = f.size == 1 ? 0 : f.size == 2 ? 1 : f.size == 4 ? 2 : 3;
        if (f.isFloat) {
            f.type = f.size == 8 ? PlyType::Float64 : PlyType::Float32;
        } else {
            f.type = f.isSigned ? kSigned[log] : kUnsigned[log];
        }
    }

    int find(const std::string &name, const char *purpose)
    {
        for (std::size_t k = 0; k < fields_.size(); ++k) {
            if (fields_[k].name == name) return static_cast<int>(k);
        }
        if (purpose[0] == '\0') in_.fail("the PCD file has no field " + name);
        in_.fail("the PCD file has no field " + quoted(name) + " " + purpose);
    }

    std::uint64_t bytesLeft() const
    {
        const std::int64_t size = in_.regularFileSize();
        return size >= 0 && static_cast<std::uint64_t>(size) > in_.offset()
                   ? static_cast<std::uint64_t>(size) - in_.offset()
                   : 0;
    }

    std::uint64_t pointsToMakeRoomFor() const
    {
        if (in_.regularFileSize() < 0) return points_ < (1u << 20) ? points_ : (1u << 20);
        std::uint64_t values = 0;
        for (const PcdField &f : fields_) values += f.count;
        const std::uint64_t most = bytesLeft() / (binary_ ? record_ : 2 * values);
        return points_ < most ? points_ : most;
    }

    std::string endsEarly(std::uint64_t done) const
    {
        return "the data ends after " + std::to_string(done) + " of " + std::to_string(points_) + " points";
    }

    void binaryPoint(std::uint64_t i, double v[4], std::int64_t &label)
    {
        if (!in_.readBytes(buffer_.data(), buffer_.size())) in_.fail(endsEarly(i));
        const auto at = [&](int k) { return fields_[static_cast<std::size_t>(k)]; };
        v[0] = decodeNumber(at(x_).type, buffer_.data() + at(x_).offset);
        v[1] = decodeNumber(at(y_).type, buffer_.data() + at(y_).offset);
        v[2] = decodeNumber(at(z_).type, buffer_.data() + at(z_).offset);
        if (weight_ >= 0) v[3] = decodeNumber(at(weight_).type, buffer_.data() + at(weight_).offset);
        if (label_ >= 0) label = decodeLabel(at(label_).type, buffer_.data() + at(label_).offset);
    }

    void asciiPoint(std::uint64_t i, double v[4], std::int64_t &label)
    {
        do {
            if (!in_.readLine(line_)) in_.fail(endsEarly(i));
            splitWords(dataPart(line_), words_);
        } while (words_.empty());
        std::size_t next = 0;
        for (std::size_t k = 0; k < fields_.size(); ++k) {
            const PcdField &f = fields_[k];
            if (words_.size() - next < f.count) {
                in_.failAtLine("point " + std::to_string(i + 1) + " has too few values: " + quoted(line_));
            }
            const std::string_view word = words_[next];
            next += f.count;
            const int index = static_cast<int>(k);
            if (index != x_ && index != y_ && index != z_ && index != weight_ && index != label_) continue;
            double d = 0;
            NumberStatus status = NumberStatus::Ok;
            if (f.isFloat && f.size == 4) {
                // Read as a float, as the binary spelling of the file gives it.
                float single = 0;
                status = parseFloat(word, single);
                d = single;
            } else {
                status = parseDouble(word, d);
            }
            if (status != NumberStatus::Ok) {
                in_.failAtLine(quoted(word) + " is not a number of field " + f.name + ": " + quoted(line_));
            }
            if (index == label_) {
                bool negative = false;
                unsigned long long magnitude = 0;
                const unsigned bits = 8 * static_cast<unsigned>(f.size) - (f.isSigned ? 1 : 0);
                const bool integer = parseInteger(word, negative, magnitude);
                // The range of the field's own type: -2^bits ... 2^bits - 1.
                const unsigned long long most = negative ? (f.isSigned ? 1ULL << bits : 0) : (1ULL << bits) - 1;
                if (!integer || magnitude > most) {
                    in_.failAtLine(quoted(word) + " is not an integer label (field " + f.name + "): " + quoted(line_));
                }
                label = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
                continue;
            }
            v[index == x_ ? 0 : index == y_ ? 1 : index == z_ ? 2 : 3] = d;
        }
        if (next != words_.size()) {
            in_.failAtLine("point " + std::to_string(i + 1) + " has too many values: " + quoted(line_));
        }
    }

    InputSource &in_;
    const ReadOptions &options_;
    std::vector<PcdField> fields_;
    std::uint64_t points_ = 0;
    std::uint64_t record_ = 0;
    bool binary_ = false;
    int x_ = -1, y_ = -1, z_ = -1, weight_ = -1, label_ = -1;
    std::vector<unsigned char> buffer_;
    std::string line_;
    std::vector<std::string_view> words_;
};

}  // namespace

PointSet readPcdPoints(InputSource &in, const ReadOptions &options) { return PcdReader(in, options).read(); }

}  // namespace fitplane
