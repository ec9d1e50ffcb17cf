#include "text_points.h"

#include <string>
#include <string_view>
#include <vector>

#include "text_fields.h"

namespace fitplane {

std::size_t weightColumnOf(const std::string &text)
{
    unsigned long long n = 0;
    if (!parseCount(text, n) || n < 4 || n > 1000000) return 0;
    return static_cast<std::size_t>(n);
}

PointSet readTextPoints(InputSource &in, std::size_t weightColumn)
{
    PointSet points;
    std::string line;
    std::vector<std::string_view> fields;
    const std::size_t needed = weightColumn ? weightColumn : 3;
    const std::string neededNames =
        weightColumn
            ? std::to_string(needed) + " numbers (x y z, and the weight in column " + std::to_string(weightColumn) + ")"
            : std::string("3 numbers (x y z)");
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
        points.xyz.append(v, 3);
        if (weightColumn) points.w.append(v + 3, 1);
    }
    points.usePacked(weightColumn != 0);
    if (points.count == 0) in.fail("no points in the input");
    return points;
}

}  // namespace fitplane
