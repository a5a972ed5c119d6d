// StrLib: the text primitives of the message library. Every text is a byte string; a
// "blank" is the space character. The append forms write into a caller's string so that
// building a message reuses its buffers; the returning forms are for everything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace msgforge::StrLib {

// The pad operations take a fill text; an empty fill means one blank. Field formats keep a
// one-character fill, and the append forms take that character.
char fillChar(std::string_view fill) noexcept;

// Prepend (padLeft) or append (padRight) the fill while the text is shorter than width.
// Never truncates. A width of 0 or less leaves the text as it is.
std::string padLeft(std::string_view text, std::string_view fill, int width);
std::string padRight(std::string_view text, std::string_view fill, int width);
void appendPadLeft(std::string& out, std::string_view text, char fill, int width);
void appendPadRight(std::string& out, std::string_view text, char fill, int width);

// padLeft and keep the rightmost width bytes; padRight and keep the leftmost width bytes.
std::string fitLeft(std::string_view text, std::string_view fill, int width);
std::string fitRight(std::string_view text, std::string_view fill, int width);
void appendFitLeft(std::string& out, std::string_view text, char fill, int width);
void appendFitRight(std::string& out, std::string_view text, char fill, int width);

// The value's decimal text, then padLeft.
std::string padNumber(int64_t value, std::string_view fill, int width);
void appendPadNumber(std::string& out, int64_t value, char fill, int width);

// Whether text lies, even in part, inside buffer's bytes: a caller's text that a call
// would overwrite while reading it.
bool overlaps(std::string_view text, const std::string& buffer) noexcept;

// The text without leading and trailing blanks.
std::string_view trim(std::string_view text) noexcept;

// A number read from the front of a text: leading blanks skipped, an optional sign, then
// digits with at most one decimal point, up to the first character that does not fit.
struct NumberScan {
  bool negative = false;
  std::string_view whole;     // digits before the decimal point
  std::string_view fraction;  // digits after it
  size_t end = 0;             // index just past the last character read
  bool hasDigits() const noexcept { return !whole.empty() || !fraction.empty(); }
};
NumberScan scanNumber(std::string_view text) noexcept;

// True when the whole text, apart from surrounding blanks, is one such number with at
// least one digit.
bool isNumeric(std::string_view text) noexcept;

// The numeric value of the text written in plain decimal notation, exact for any number of
// digits: no leading zeros, no trailing fraction zeros, "0" for zero and for no digits.
std::string numberText(std::string_view text);
void appendNumberText(std::string& out, std::string_view text);

// The numeric value with its fraction dropped, held within +/-10^18.
int64_t numericValue(std::string_view text) noexcept;

}  // namespace msgforge::StrLib
