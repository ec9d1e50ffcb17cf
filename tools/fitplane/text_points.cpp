#include "text_points.h"

#include <cstdint>
#include <tuple>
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

namespace {

// The field without the double quotes a CSV writer may put around a name.
std::string_view unquoted(std::string_view field)
{
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') return field.substr(1, field.size() - 2);
    return field;
}

bool sameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A header line names its columns: none of its fields is a number.
bool isHeaderLine(const std::vector<std::string_view> &fields)
{
    for (const std::string_view field : fields) {
        double ignored = 0;
        if (parseDouble(field, ignored) != NumberStatus::NotANumber) return false;
    }
    return true;
}

// Which columns (counted from 0) hold x, y, z, the weight and the label.
struct Columns {
    std::size_t xyz[3] = {0, 1, 2};
    std::size_t weight = 0, label = 0;  // column + 1; 0 when not read
};

// The column an option names, counted from 1: a number, or with a header
// line the name of one of its columns (exactly, or else in any case), never
// a column of x, y or z.
std::size_t namedColumn(const InputSource &in, const char *option, const std::string &value, const char *what,
                        const std::vector<std::string> &names, const Columns &c)
{
    if (value.empty()) return 0;
    std::size_t column = 0;
    unsigned long long n = 0;
    if (parseCount(value, n) && n >= 1 && n <= 1000000 && (!names.empty() || n >= 4)) {
        column = static_cast<std::size_t>(n);
    } else if (names.empty()) {
        in.fail(std::string(option) + " " + value + ": text input names its " + what +
                " column by number, 4 or more (x y z are 1 to 3), or by a name of its header line");
    }
    for (int pass = 0; pass < 2 && column == 0; ++pass) {
        for (std::size_t k = 0; k < names.size() && column == 0; ++k) {
            if (pass == 0 ? names[k] == value : sameLetters(names[k], value)) column = k + 1;
        }
    }
    if (column == 0) {
        std::string list;
        for (const std::string &name : names) list += (list.empty() ? "" : " ") + name;
        in.fail(std::string(option) + " " + value + ": the header line names no column " + quoted(value) + " (it has " +
                list + ")");
    }
    for (int k = 0; k < 3; ++k) {
        if (column == c.xyz[k] + 1) {
            in.fail(std::string(option) + " " + value + ": column " + std::to_string(column) + " holds " + "xyz"[k]);
        }
    }
    return column;
}

}  // namespace

PointSet readTextPoints(InputSource &in, const ReadOptions &options, std::string &warning)
{
    // A number that cannot be a column is refused before anything is read.
    for (const auto &[option, value, what] :
         {std::tuple{"--weights", &options.weights, "weight"}, std::tuple{"--by", &options.by, "label"}}) {
        unsigned long long n = 0;
        if (!value->empty() && parseCount(*value, n) && extraColumnOf(*value) == 0) {
            in.fail(std::string(option) + " " + *value + ": text input names its " + what +
                    " column by number, 4 or more (x y z are 1 to 3)");
        }
    }
    std::uint64_t commaLines = 0;
    PointSet points;
    std::string line;
    std::vector<std::string_view> fields;
    Columns c;
    std::size_t needed = 3;
    std::string neededNames;
    double v[4];

    bool first = true, sawData = false;
    while (in.readLine(line)) {
        std::string_view text(line);
        // Editors on some systems start a UTF-8 file with a byte-order mark.
        if (first && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        first = false;

        const std::string_view data = dataPart(text);
        if (!splitFields(data, fields)) in.failAtLine("empty field: " + quoted(data));
        if (fields.empty()) continue;

        if (!sawData) {
            // The first line of data decides the columns: a header line
            // names them, CSV style, and is not read as a point.
            sawData = true;
            std::vector<std::string> names;
            const bool header = isHeaderLine(fields);
            if (header) {
                for (const std::string_view field : fields) names.emplace_back(unquoted(field));
                std::size_t found[3] = {0, 0, 0};
                for (std::size_t k = 0; k < names.size(); ++k) {
                    for (int j = 0; j < 3; ++j) {
                        if (!found[j] && sameLetters(names[k], std::string(1, "xyz"[j]))) found[j] = k + 1;
                    }
                }
                if (found[0] && found[1] && found[2]) {
                    for (int j = 0; j < 3; ++j) c.xyz[j] = found[j] - 1;
                }
            } else if (unsigned long long count = 0; fields.size() == 1 && parseCount(fields[0], count)) {
                in.failAtLine("a lone count " + quoted(fields[0]) +
                              " where the first point should be, as a PTS file begins; fitplane reads text with "
                              "x y z on each line: drop the count line (tail -n +2)");
            }
            c.weight = namedColumn(in, "--weights", options.weights, "weight", names, c);
            c.label = namedColumn(in, "--by", options.by, "label", names, c);
            for (const std::size_t k : {c.xyz[0] + 1, c.xyz[1] + 1, c.xyz[2] + 1, c.weight, c.label}) {
                if (k > needed) needed = k;
            }
            neededNames = std::to_string(needed) + " numbers (" + columnNames(c.weight, c.label) + ")";
            if (header) continue;
        }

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
            if (i == 3 && !c.weight) break;
            const std::string_view field = i < 3 ? fields[c.xyz[i]] : fields[c.weight - 1];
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
        if (c.label) {
            const std::int64_t label = parseLabel(in, fields[c.label - 1], c.label, data);
            points.appendLabel(label);
        }
        points.xyz.append(v, 3);
        if (c.weight) points.w.append(v + 3, 1);
    }
    if (commaLines > 1) warning += " (and " + std::to_string(commaLines - 1) + " more lines)";
    points.usePacked(c.weight != 0);
    if (points.count == 0) in.fail("no points in the input");
    return points;
}

}  // namespace fitplane
