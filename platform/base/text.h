// The suite's text vocabulary: one name per meaning. Texts are bytes (UTF-8 where they are
// words); nothing here depends on the locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orva::text {

// Trims named by what they remove, from both ends.
std::string trimSpaces(std::string_view s);      // ' ' only: exchange files, settings, URLs
std::string trimBlanks(std::string_view s);      // ' ' and tab: fixed-width lines, numbers
std::string trimWhitespace(std::string_view s);  // ' ', tab, CR, LF: header lines
std::string trimSpacesEnd(std::string_view s);   // trailing ' ' only

// ASCII letters only; every other byte stays as it is.
std::string lowerAscii(std::string_view s);
std::string upperAscii(std::string_view s);
bool equalsNoCaseAscii(std::string_view a, std::string_view b);

// ASCII letters and the Latin-1 letters of UTF-8 text (À..Þ and à..þ, not × or ÷): the
// names people type in Spanish ("Información" and "INFORMACIÓN" are one name).
std::string lowerLatin(std::string_view s);
std::string upperLatin(std::string_view s);

// Replaces every occurrence of from, left to right, never inside a replacement just made.
// An empty from changes nothing. Returns how many were replaced.
std::size_t replaceAll(std::string& s, std::string_view from, std::string_view to);

// Every byte an ASCII digit '0'..'9' (true for ""): a count or code typed in a form.
bool allDigits(std::string_view s);

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at s[i], or 0 when the
// bytes there are not one (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate, beyond U+10FFFF). i < s.size().
std::size_t utf8Sequence(std::string_view s, std::size_t i);
// Every byte part of a well-formed UTF-8 sequence (true for "").
bool validUtf8(std::string_view s);

// The fields between separators, empty ones included: "a,,b" gives {"a", "", "b"}, "" gives
// {""}.
std::vector<std::string> split(std::string_view s, char separator);

}  // namespace orva::text
