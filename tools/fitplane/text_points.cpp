#include "text_points.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_fields.h"

namespace fitplane {

std::size_t extraColumnOf(const std::string &text)
{
    unsigned long long n = 0;
    if (!parseCount(text, n) || n < 4 || n > 1000000) return 0;
    return static_cast<std::size_t>(n);
}

namespace {

// "x y z", "x y z, and the weight in column 4", "x y z, the weight in column 4
// and the label in column 5": what a line must hold, for messages.
std::string columnNames(std::size_t weightColumn, std::size_t labelColumn)
{
    const std::string weight = "the weight in column " + std::to_string(weightColumn);
    const std::string label = "the label in column " + std::to_string(labelColumn);
    if (weightColumn && labelColumn) return "x y z, " + weight + " and " + label;
    if (weightColumn) return "x y z, and " + weight;
    if (labelColumn) return "x y z, and " + label;
    return "x y z";
}

// The label in the field: a decimal integer that an int64 holds.
std::int64_t parseLabel(const InputSource &in, std::string_view field, std::size_t column, std::string_view data)
{
    bool negative = false;
    unsigned long long magnitude = 0;
    const std::string where = " (column " + std::to_string(column) + "): " + quoted(data);
    if (!parseInteger(field, negative, magnitude)) in.failAtLine(quoted(field) + " is not an integer label" + where);
    constexpr unsigned long long kLargest = INT64_MAX;
    if (magnitude > (negative ? kLargest + 1 : kLargest)) {
        in.failAtLine(quoted(field) + " is out of the range of a label, a 64-bit signed integer" + where);
    }
    // -2^63 is the one magnitude whose negation only the unsigned type holds.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace

namespace {

// Blanks between fields, and a comma with a digit on either side: a decimal
// comma, most likely, which this format reads as a separator.
bool hasDecimalComma(std::string_view data)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool blank = false, glued = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == ' ' || data[i] == '\t') blank = true;
        if (data[i] == ',' && i > 0 && i + 1 < data.size() && digit(data[i - 1]) && digit(data[i + 1])) glued = true;
    }
    return blank && glued;
}

}  // namespace

PointSet readTextPoints(InputSource &in, std::size_t weightColumn, std::size_t labelColumn, std::string &warning)
{
    std::uint64_t commaLines = 0;
    PointSet points;
    std::string line;
    std::vector<std::string_view> fields;
    std::size_t needed = 3;
    if (weightColumn > needed) needed = weightColumn;
    if (labelColumn > needed) needed = labelColumn;
    const std::string neededNames =
        std::to_string(needed) + " numbers (" + columnNames(weightColumn, labelColumn) + ")";
    double v[4];

    bool first = true;
    while (in.readLine(line)) {
        std::string_view text(line);
        // Editors on some systems start a UTF-8 file with a byte-order mark.
        if (first && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        first = false;

        const std::string_view data = dataPart(text);
        if (!splitFields(data, fields)) in.failAtLine("empty field: " + quoted(data));
        if (fields.empty()) continue;

        if (hasDecimalComma(data) && commaLines++ == 0) {
            warning = in.name() + ":" + std::to_string(in.lineNumber()) + ": warning: " + quoted(data) +
                      " has commas between digits and blanks between fields; a comma separates fields, it is "
                      "no decimal point";
        }
        const std::size_t n = fields.size();
        if (n < needed) {
            in.failAtLine("expected at least " + neededNames + ", got " + std::to_string(n) + ": " + quoted(data));
        }
        for (std::size_t i = 0; i < 4; ++i) {
            if (i == 3 && !weightColumn) break;
            const std::string_view field = i < 3 ? fields[i] : fields[weightColumn - 1];
            switch (parseDouble(field, v[i])) {
            case NumberStatus::Ok:
                break;
            case NumberStatus::NotANumber:
                in.failAtLine(quoted(field) + " is not a number: " + quoted(data));
            case NumberStatus::OutOfRange:
                in.failAtLine(quoted(field) + " is out of the range of a double: " + quoted(data));
            }
        }
        if (points.xyz.size() / 3 == kMaxPoints) {
            in.failAtLine("more than " + std::to_string(kMaxPoints) + " points");
        }
        if (labelColumn) {
            const std::int64_t label = parseLabel(in, fields[labelColumn - 1], labelColumn, data);
            points.appendLabel(label);
        }
        points.xyz.append(v, 3);
        if (weightColumn) points.w.append(v + 3, 1);
    }
    if (commaLines > 1) warning += " (and " + std::to_string(commaLines - 1) + " more lines)";
    points.usePacked(weightColumn != 0);
    if (points.count == 0) in.fail("no points in the input");
    return points;
}

}  // namespace fitplane
