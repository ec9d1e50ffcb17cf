#include "text_points.h"

#include <string>
#include <string_view>
#include <vector>

#include "text_fields.h"

namespace fitplane {

namespace {

std::string columnNames(std::size_t n)
{
    return n == 3 ? "3 numbers (x y z)" : "4 numbers (x y z w)";
}

}  // namespace

PointSet readTextPoints(InputSource &in)
{
    PointSet points;
    std::size_t columns = 0;
    std::uint64_t columnsLine = 0;
    std::string line;
    std::vector<std::string_view> fields;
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

        const std::size_t n = fields.size();
        if (n != 3 && n != 4) {
            in.failAtLine("expected 3 or 4 numbers, got " + std::to_string(n) + ": " + quoted(data));
        }
        if (columns == 0) {
            columns = n;
            columnsLine = in.lineNumber();
        } else if (n != columns) {
            in.failAtLine(columnNames(n) + ", but line " + std::to_string(columnsLine) + " has " +
                          columnNames(columns) + "; all point lines need the same columns");
        }
        for (std::size_t i = 0; i < n; ++i) {
            switch (parseDouble(fields[i], v[i])) {
            case NumberStatus::Ok:
                break;
            case NumberStatus::NotANumber:
                in.failAtLine(quoted(fields[i]) + " is not a number: " + quoted(data));
            case NumberStatus::OutOfRange:
                in.failAtLine(quoted(fields[i]) + " is out of the range of a double: " + quoted(data));
            }
        }
        if (points.count() == kMaxPoints) {
            in.failAtLine("more than " + std::to_string(kMaxPoints) + " points");
        }
        points.xyz.insert(points.xyz.end(), v, v + 3);
        if (n == 4) points.weights.push_back(v[3]);
    }
    if (points.count() == 0) in.fail("no points in the input");
    return points;
}

}  // namespace fitplane
