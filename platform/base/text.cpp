/*
 * Byte-level text helpers that never consult the locale. Each takes a string_view and returns new
 * data, except replaceAll, which rewrites its argument. The public trims differ only in the byte
 * set they pass to the private trim. The Latin case mappers fall back to the ASCII lower and upper
 * for every byte outside a 0xC3 pair, and validUtf8 walks the text with utf8Sequence.
 */
#include "platform/base/text.h"

namespace orva::text {
namespace {

std::string trim(std::string_view s, std::string_view set) {
  auto b = s.find_first_not_of(set);
  // Every byte is in the set, or s is empty. Otherwise e cannot be npos, and e >= b.
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(set);
  return std::string(s.substr(b, e - b + 1));
}

// 32 separates 'A' from 'a'. Bytes from 0x80 up fall outside both ranges whether char is signed or
// not, so UTF-8 passes through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

std::string trimSpaces(std::string_view s) { return trim(s, " "); }
std::string trimBlanks(std::string_view s) { return trim(s, " \t"); }
std::string trimWhitespace(std::string_view s) { return trim(s, " \t\r\n"); }

std::string trimSpacesEnd(std::string_view s) {
  auto e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lower(c);
  return r;
}

std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper(c);
  return r;
}

bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// In UTF-8 the Latin-1 letters are 0xC3 followed by 0x80..0x9E (capitals) or 0xA0..0xBE
// (small), 0x20 apart; 0x97 and 0xB7 are × and ÷.
std::string lowerLatin(std::string_view s) {
  std::string r(s);
  for (std::size_t i = 0; i < r.size(); ++i) {
    auto c = static_cast<unsigned char>(r[i]);
    if (c == 0xC3 && i + 1 < r.size()) {
      auto d = static_cast<unsigned char>(r[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) r[i + 1] = static_cast<char>(d + 0x20);
      // Steps over the second byte, changed or not, so it is never taken for the lead of another
      // pair or passed to lower().
      ++i;
    } else {
      r[i] = lower(r[i]);
    }
  }
  return r;
}

std::string upperLatin(std::string_view s) {
  std::string r(s);
  for (std::size_t i = 0; i < r.size(); ++i) {
    auto c = static_cast<unsigned char>(r[i]);
    if (c == 0xC3 && i + 1 < r.size()) {
      auto d = static_cast<unsigned char>(r[i + 1]);
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) r[i + 1] = static_cast<char>(d - 0x20);
      ++i;
    } else {
      r[i] = upper(r[i]);
    }
  }
  return r;
}

// Builds the result in one pass: replacing in place would move the rest of the text once
// per occurrence, and a large XML message has hundreds of thousands of brackets.
std::size_t replaceAll(std::string& s, std::string_view from, std::string_view to) {
  // An empty from would match at start again and again without advancing, so the function returns
  // at once and leaves s unchanged.
  if (from.empty()) return 0;
  std::size_t pos = s.find(from);
  if (pos == std::string::npos) return 0;
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  std::size_t count = 0;
  // Searching the untouched s from just past the last match, never out, keeps replacements from
  // being rescanned and matches from overlapping: "aaaa" with "aa" matches at 0 and 2.
  for (; pos != std::string::npos; pos = s.find(from, start)) {
    out.append(s, start, pos - start);
    out.append(to);
    start = pos + from.size();
    ++count;
  }
  out.append(s, start, std::string::npos);
  s = std::move(out);
  return count;
}

std::vector<std::string> split(std::string_view s, char separator) {
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    auto p = s.find(separator, start);
    // On the last field p is npos, which as a length means the rest. After a trailing separator
    // start equals s.size(), which gives an empty field.
    fields.emplace_back(s.substr(start, p == std::string_view::npos ? p : p - start));
    if (p == std::string_view::npos) return fields;
    start = p + 1;
  }
}

bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::size_t utf8Sequence(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  // The lead byte is classified by its high bits: 0xC3 >> 5 is 0x6, so two bytes; 0xF4 >> 3 is
  // 0x1E, so four; 0x80..0xBF and 0xF8..0xFF give 0.
  const std::size_t n = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xE  ? 3
                        : (c >> 3) == 0x1E ? 4
                                           : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  }
  // The shortest form only, no surrogates, nothing past U+10FFFF.
  if (n == 2 && c < 0xC2) return 0;
  if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;
  // 0xF0 needs at least 0x90 next to be in shortest form, 0xF4 needs less than 0x90 to stay within
  // U+10FFFF, and leads above 0xF4 are past it.
  if (n == 4 && (c > 0xF4 || (c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))) {
    return 0;
  }
  return n;
}

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8Sequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace orva::text
