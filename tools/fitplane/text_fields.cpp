#include "text_fields.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fitplane {

std::string_view dataPart(std::string_view line)
{
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    std::size_t b = 0;
    std::size_t e = line.size();
    while (b < e && isBlank(line[b])) ++b;
    while (e > b && isBlank(line[e - 1])) --e;
    return line.substr(b, e - b);
}

bool splitFields(std::string_view data, std::vector<std::string_view> &fields)
{
    fields.clear();
    const std::size_t n = data.size();
    std::size_t i = 0;
    while (i < n && isBlank(data[i])) ++i;
    if (i == n) return true;
    for (;;) {
        const std::size_t start = i;
        while (i < n && !isBlank(data[i]) && data[i] != ',') ++i;
        if (i == start) return false;  // a comma where a field should be
        fields.push_back(data.substr(start, i - start));
        while (i < n && isBlank(data[i])) ++i;
        if (i == n) return true;
        if (data[i] == ',') {
            ++i;
            while (i < n && isBlank(data[i])) ++i;
            if (i == n) return false;  // a trailing comma
        }
    }
}

void splitWords(std::string_view line, std::vector<std::string_view> &words)
{
    words.clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && isBlank(line[i])) ++i;
        if (i == n) return;
        const std::size_t start = i;
        while (i < n && !isBlank(line[i])) ++i;
        words.push_back(line.substr(start, i - start));
    }
}

namespace {

// strtod skips leading white space and stops at the first byte it cannot use;
// both would let a malformed field through, so neither is allowed.
template <typename T, typename Convert> NumberStatus parseWhole(std::string_view field, T &value, Convert convert)
{
    if (field.empty() || std::isspace(static_cast<unsigned char>(field.front()))) return NumberStatus::NotANumber;
    const std::string text(field);  // strtod needs the terminating NUL
    char *end = nullptr;
    errno = 0;
    const T v = convert(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return NumberStatus::NotANumber;
    if (errno == ERANGE && std::isinf(v)) return NumberStatus::OutOfRange;
    value = v;
    return NumberStatus::Ok;
}

}  // namespace

NumberStatus parseDouble(std::string_view field, double &value)
{
    return parseWhole(field, value, [](const char *s, char **end) { return std::strtod(s, end); });
}

NumberStatus parseFloat(std::string_view field, float &value)
{
    return parseWhole(field, value, [](const char *s, char **end) { return std::strtof(s, end); });
}

bool parseCount(std::string_view field, unsigned long long &value)
{
    if (field.empty()) return false;
    unsigned long long v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (v > (~0ULL - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

bool parseInteger(std::string_view field, bool &negative, unsigned long long &magnitude)
{
    negative = !field.empty() && field.front() == '-';
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) field.remove_prefix(1);
    return parseCount(field, magnitude);
}

std::string quoted(std::string_view text)
{
    constexpr std::size_t kShown = 60;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += text.size() > kShown ? "...\"" : "\"";
    return out;
}

}  // namespace fitplane
