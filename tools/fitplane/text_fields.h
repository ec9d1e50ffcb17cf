// Fields of a text line and the numbers in them.
#ifndef FITPLANE_TEXT_FIELDS_H
#define FITPLANE_TEXT_FIELDS_H

#include <string>
#include <string_view>
#include <vector>

namespace fitplane {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The line up to its first '#', without leading and trailing blanks.
std::string_view dataPart(std::string_view line);

// Fields separated by blanks, or by one comma with optional blanks around it.
// Returns false for an empty field (",," or a comma at either end).
bool splitFields(std::string_view data, std::vector<std::string_view> &fields);

// Fields separated by blanks only, as in a PLY header or PLY ascii data.
void splitWords(std::string_view line, std::vector<std::string_view> &words);

enum class NumberStatus { Ok, NotANumber, OutOfRange };

// The whole field must be one number as strtod (strtof) reads it, so "1.0abc"
// and "" are refused.  "inf" and "nan" are numbers: the fit reports what they
// do to the plane.  A finite literal beyond the type's range is refused rather
// than turned into an infinity; an underflow keeps strtod's nearest value.
NumberStatus parseDouble(std::string_view field, double &value);
NumberStatus parseFloat(std::string_view field, float &value);

// An unsigned decimal integer, digits only.
bool parseCount(std::string_view field, unsigned long long &value);

// A decimal integer with an optional '-' (or '+'): its sign and magnitude;
// false for anything else or a magnitude beyond 64 bits.
bool parseInteger(std::string_view field, bool &negative, unsigned long long &magnitude);

// The text in double quotes for a message: non-printable bytes as \xHH, and
// cut short with "..." past 60 bytes.
std::string quoted(std::string_view text);

}  // namespace fitplane

#endif  // FITPLANE_TEXT_FIELDS_H
