/*
 * Implements the text helpers used to build and read messages. It pads and cuts text to a fixed
 * width in two forms: append forms write into a caller's buffer with a one-character fill, and
 * returning forms take a fill text of any length. It also scans decimal numbers, rewrites them in
 * plain form and turns them into integers. The returning pad forms share padCopies, padLeftText
 * and padRightText, and fitLeft and fitRight cut their padded result afterwards. isNumeric,
 * appendNumberText and numericValue all read text through scanNumber; the first two try a
 * digits-only check first. No state is kept between calls.
 */
#include "msgforge/strlib.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace msgforge::StrLib {

namespace {
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
// Empty text is not all digits, so empty input never takes the digits-only paths in isNumeric and
// appendNumberText.
bool allDigits(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}
// numericValue clamps its result to this value, whatever the digit count.
constexpr int64_t kValueCap = 1'000'000'000'000'000'000;  // 10^18
}  // namespace

// Only the first character counts: a fill of "0x" pads with '0'.
char fillChar(std::string_view fill) noexcept { return fill.empty() ? ' ' : fill.front(); }

// For text "42", fill '0' and width 5 the result is "00042"; text as long as width or longer is
// appended whole.
void appendPadLeft(std::string& out, std::string_view text, char fill, int width) {
  if (width > 0 && text.size() < static_cast<size_t>(width)) {
    out.append(static_cast<size_t>(width) - text.size(), fill);
  }
  out.append(text);
}

void appendPadRight(std::string& out, std::string_view text, char fill, int width) {
  out.append(text);
  if (width > 0 && text.size() < static_cast<size_t>(width)) {
    out.append(static_cast<size_t>(width) - text.size(), fill);
  }
}

// Text longer than width loses its leftmost bytes: "123456" at width 4 gives "3456". A width of 0
// or less appends nothing at all.
void appendFitLeft(std::string& out, std::string_view text, char fill, int width) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  if (text.size() >= w) {
    out.append(text.substr(text.size() - w));
  } else {
    out.append(w - text.size(), fill);
    out.append(text);
  }
}

// Text longer than width keeps its leftmost bytes: "ABCDEF" at width 4 gives "ABCD".
void appendFitRight(std::string& out, std::string_view text, char fill, int width) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  if (text.size() >= w) {
    out.append(text.substr(0, w));
  } else {
    out.append(text);
    out.append(w - text.size(), fill);
  }
}

// to_chars writes the minus sign, and the padding goes in front of it: -5 with fill '0' and width
// 4 gives "00-5".
void appendPadNumber(std::string& out, int64_t value, char fill, int width) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // 24 characters hold any 64-bit value
  appendPadLeft(out, std::string_view(digits, static_cast<size_t>(end - digits)), fill, width);
}

namespace {
// How many copies of fill bring length up to width: the pad loops run while the text is
// shorter than width, each pass adding the whole fill.
size_t padCopies(size_t length, size_t fillLength, int width) {
  if (width <= 0 || length >= static_cast<size_t>(width)) return 0;
  // This is ceiling division, so a multi-byte fill can overshoot width. With length 1, fill "ab"
  // and width 4 it computes (4-1+2-1)/2 = 2 copies, which makes 5 bytes.
  return (static_cast<size_t>(width) - length + fillLength - 1) / fillLength;
}

std::string_view fillText(std::string_view fill) { return fill.empty() ? " " : fill; }

std::string padLeftText(std::string_view text, std::string_view fill, int width) {
  fill = fillText(fill);
  std::string out;
  for (size_t i = padCopies(text.size(), fill.size(), width); i > 0; --i) out.append(fill);
  out.append(text);
  return out;
}

std::string padRightText(std::string_view text, std::string_view fill, int width) {
  fill = fillText(fill);
  std::string out(text);
  for (size_t i = padCopies(text.size(), fill.size(), width); i > 0; --i) out.append(fill);
  return out;
}
}  // namespace

std::string padLeft(std::string_view text, std::string_view fill, int width) {
  return padLeftText(text, fill, width);
}

std::string padRight(std::string_view text, std::string_view fill, int width) {
  return padRightText(text, fill, width);
}

// With text "7", fill "ab" and width 4, padding gives "abab7"; keeping the rightmost 4 bytes gives
// "bab7".
std::string fitLeft(std::string_view text, std::string_view fill, int width) {
  std::string out = padLeftText(text, fill, width);
  const size_t keep = width > 0 ? std::min(out.size(), static_cast<size_t>(width)) : 0;
  return out.substr(out.size() - keep);
}

// With text "7", fill "ab" and width 4, padding gives "7abab"; cutting to 4 bytes gives "7aba".
std::string fitRight(std::string_view text, std::string_view fill, int width) {
  std::string out = padRightText(text, fill, width);
  out.resize(width > 0 ? std::min(out.size(), static_cast<size_t>(width)) : 0);
  return out;
}

std::string padNumber(int64_t value, std::string_view fill, int width) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // 24 characters hold any 64-bit value
  return padLeftText(std::string_view(digits, static_cast<size_t>(end - digits)), fill, width);
}

bool overlaps(std::string_view text, const std::string& buffer) noexcept {
  if (text.empty() || buffer.empty()) return false;
  // std::less gives a total order even for pointers into unrelated buffers, where a plain <
  // comparison is not defined. The two ranges share bytes when each one starts before the other
  // one ends.
  const std::less<const char*> before;
  return before(text.data(), buffer.data() + buffer.size()) &&
         before(buffer.data(), text.data() + text.size());
}

std::string_view trim(std::string_view text) noexcept {
  // Only the space character counts as a blank here; tabs and other whitespace stay. Empty or
  // all-blank text gives an empty view.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// For "  -12.50x" it gives negative true, whole "12", fraction "50" and end 8. A lone "." moves
// end past the point but leaves both digit runs empty.
NumberScan scanNumber(std::string_view text) noexcept {
  NumberScan scan;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    scan.negative = text[i] == '-';
    ++i;
  }
  const size_t wholeStart = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  scan.whole = text.substr(wholeStart, i - wholeStart);
  if (i < text.size() && text[i] == '.') {
    const size_t fractionStart = ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
    scan.fraction = text.substr(fractionStart, i - fractionStart);
  }
  scan.end = i;
  return scan;
}

bool isNumeric(std::string_view text) noexcept {
  if (allDigits(text)) return true;  // the usual field value
  const std::string_view body = trim(text);
  if (body.empty()) return false;
  // "+.5" is numeric; "-" and "." are not, because they have no digits. "1 2" is not numeric
  // either, because the scan stops at the inner blank before the end.
  const NumberScan scan = scanNumber(body);
  return scan.hasDigits() && scan.end == body.size();
}

void appendNumberText(std::string& out, std::string_view text) {
  if (allDigits(text)) {  // the usual field value: only its leading zeros go
    // Leading zeros go, but at least one digit stays: "0070" gives "70" and "000" gives "0".
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
    out.append(text);
    return;
  }
  const NumberScan scan = scanNumber(text);
  std::string_view whole = scan.whole;
  std::string_view fraction = scan.fraction;
  // For "-007.250" this keeps whole "7" and fraction "25" and writes "-7.25". For ".5" it writes
  // "0.5".
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  const size_t lastFraction = fraction.find_last_not_of('0');
  fraction = lastFraction == std::string_view::npos ? std::string_view{}
                                                    : fraction.substr(0, lastFraction + 1);
  // A zero value drops its sign, so "-0.00" gives "0".
  if (whole.empty() && fraction.empty()) {
    out.push_back('0');
    return;
  }
  if (scan.negative) out.push_back('-');
  if (whole.empty()) {
    out.push_back('0');
  } else {
    out.append(whole);
  }
  if (!fraction.empty()) {
    out.push_back('.');
    out.append(fraction);
  }
}

std::string numberText(std::string_view text) {
  std::string out;
  appendNumberText(out, text);
  return out;
}

int64_t numericValue(std::string_view text) noexcept {
  const NumberScan scan = scanNumber(text);
  int64_t value = 0;
  // Only the digits before the point count, and anything after the scanned number is ignored:
  // "12.9" gives 12 and "-3abc" gives -3.
  for (const char c : scan.whole) {
    value = value * 10 + (c - '0');
    if (value >= kValueCap) {
      value = kValueCap;
      break;
    }
  }
  return scan.negative ? -value : value;
}

}  // namespace msgforge::StrLib
