/*
 * Turns field values into ISO 8583 message bytes, measures how many bytes each field takes from a
 * received message, and turns stored bytes back into text, each by switching on the field's format
 * code. appendEncodedField's result tells whether cutField's width, taken from a length prefix or
 * from ISOLen, matches what was written. appendDecodedField reads the bytes cutField took and
 * skips the prefix. Codes outside 1-13 encode and decode to nothing, while cutField gives them
 * ISOLen bytes.
 */
#include "msgforge/isoformat.h"

#include <algorithm>

#include "msgforge/mathlib.h"
#include "msgforge/strlib.h"

namespace msgforge {

namespace {

using C = ISOFormatConstantsX;

// Indexed directly by format code, so entry 0 only pads the array; formatName checks the range
// before indexing.
constexpr std::array<std::string_view, 14> kFormatNames{"",
                                                        "B64",
                                                        "N (bcd)",
                                                        "AN",
                                                        "ANS",
                                                        "LLVar (bcd)",
                                                        "LLLVar (bcd)",
                                                        "Z (bcd)",
                                                        "N (Ascii)",
                                                        "LLVar (Ascii)",
                                                        "LLLVar (Ascii)",
                                                        "Z (Ascii)",
                                                        "B64 (Ascii)",
                                                        "LLVar (bcd X)"};

// Fill and position by format code 1-13.
constexpr std::array<FormatDefaults, 14> kDefaults{{
    {' ', FillPosConstantsX{0}},          // (no code 0)
    {'F', FillPosConstantsX::FillRight},  // 1 Binary
    {'0', FillPosConstantsX::FillLeft},   // 2 BCD
    {'0', FillPosConstantsX::FillLeft},   // 3 AN
    {' ', FillPosConstantsX::FillRight},  // 4 ANS
    {' ', FillPosConstantsX::FillRight},  // 5 LLVar
    {' ', FillPosConstantsX::FillRight},  // 6 LLLVar
    {'0', FillPosConstantsX::FillLeft},   // 7 Z
    {'0', FillPosConstantsX::FillLeft},   // 8 N_AN
    {' ', FillPosConstantsX::FillRight},  // 9 LLVar_AN
    {' ', FillPosConstantsX::FillRight},  // 10 LLLVar_AN
    {'0', FillPosConstantsX::FillLeft},   // 11 Z_AN
    {'F', FillPosConstantsX::FillRight},  // 12 Binary_AN
    {' ', FillPosConstantsX::FillRight},  // 13 LLVar_ASC
}};

// The longest values whose length prefix a receiver reads back: two digits (BCD or ASCII),
// three ASCII digits, four BCD digits.
constexpr int64_t kLongestLL = 99;
constexpr int64_t kLongestLLLAscii = 999;
constexpr int64_t kLongestLLLBcd = 9999;

// Fixed lengths of 0 or less make empty fixed fields.
int fixedWidth(const FieldFormat& format) noexcept { return std::max<int>(format.ISOLen, 0); }

// Bytes taken by n packed digits, two per byte rounded up: 6 digits give 3 bytes and 3 digits give
// 2, while zero or negative counts give 0.
int64_t halfUp(int64_t n) noexcept { return n > 0 ? (n + 1) / 2 : 0; }

// Non-positive widths are ruled out before the unsigned compare, so a negative width never becomes
// a huge size_t; width 302 with 100 remaining gives 100.
size_t clampWidth(int64_t width, size_t remaining) noexcept {
  if (width <= 0) return 0;
  return static_cast<uint64_t>(width) < remaining ? static_cast<size_t>(width) : remaining;
}

// Bytes from position start (0-based) on, at most count of them.
std::string_view tail(std::string_view s, size_t start, int64_t count) noexcept {
  if (count <= 0 || start >= s.size()) return {};
  return s.substr(start, clampWidth(count, s.size() - start));
}

}  // namespace

bool takesNumericValue(ISOFormatConstantsX code) noexcept {
  return code == C::BCD || code == C::AN || code == C::N_AN;
}

bool appendEncodedField(std::string& out, const FieldFormat& format, std::string_view value) {
  const char fill = format.ISOFillWith;
  const int n = format.ISOLen;
  const auto length = static_cast<int64_t>(value.size());
  const size_t start = out.size();
  switch (format.ISOFormat) {
    // Fill pads short output up to ISOLen bytes, but longer output is kept whole, so the result is
    // false exactly when more bytes were made than cutField takes back.
    case C::Binary: {
      MathLib::appendPairsToBytes(out, value);
      const size_t made = out.size() - start;
      if (made < static_cast<size_t>(fixedWidth(format))) {
        out.append(static_cast<size_t>(fixedWidth(format)) - made, fill);
      }
      return made <= static_cast<size_t>(fixedWidth(format));
    }
    case C::BCD: {
      // Leading zeros and blanks go with the numeric value; the zero padding restores them.
      std::string number;
      StrLib::appendNumberText(number, value.empty() ? std::string_view("0") : value);
      // Asks for halfUp(n) bytes, for example 3 for a 6-digit STAN. The result is false if the
      // packing came out at another width, which cutField's fixed halfUp(ISOLen) would misread.
      MathLib::appendPackBcd(out, number, halfUp(n));
      return static_cast<int64_t>(out.size() - start) == halfUp(n);
    }
    case C::AN:
    case C::N_AN:
    case C::ANS:
      // An empty numeric value goes out as 0, while ANS keeps an empty value.
      if (value.empty() && format.ISOFormat != C::ANS) value = "0";
      if (format.ISOFillPos == FillPosConstantsX::FillRight) {
        StrLib::appendFitRight(out, value, fill, n);
      } else {
        StrLib::appendFitLeft(out, value, fill, n);
      }
      return true;  // cut to its length
    case C::LLVar:
      // cutField reads this length prefix back as one byte. The digits that follow take
      // halfUp(length) bytes, so a 16-digit PAN takes 1 + 8 bytes.
      MathLib::appendPackBcd(out, length, 0);
      MathLib::appendPackBcd(out, value, halfUp(length));
      return length <= kLongestLL;
    case C::LLLVar:
      // cutField reads this prefix as two bytes, which is four digits and hence the 9999 limit.
      // The value follows unpacked.
      MathLib::appendPackBcd(out, length, 2);
      out.append(value);
      return length <= kLongestLLLBcd;
    case C::Z:
      MathLib::appendPackBcd(out, length, 0);
      MathLib::appendPackZ(out, value, static_cast<int>(std::min<int64_t>(length, INT32_MAX)));
      return length <= kLongestLL;
    case C::LLVar_AN:
    case C::Z_AN:
      StrLib::appendPadNumber(out, length, '0', 2);
      out.append(value);
      return length <= kLongestLL;
    case C::LLLVar_AN:
      StrLib::appendPadNumber(out, length, '0', 3);
      out.append(value);
      return length <= kLongestLLLAscii;
    case C::Binary_AN:
      // The result compares the raw length with ISOLen because cutField takes exactly ISOLen bytes
      // back.
      StrLib::appendPadRight(out, value, fill, n);
      return length <= fixedWidth(format);
    case C::LLVar_ASC:
      // Uses the same packed prefix as LLVar, but the value stays ASCII, so cutField adds the
      // prefix number itself rather than halfUp of it.
      MathLib::appendPackBcd(out, length, 0);
      out.append(value);
      return length <= kLongestLL;
    default: return fixedWidth(format) == 0;  // nothing appended, and n bytes cut
  }
}

std::string encodeField(const FieldFormat& format, std::string_view value) {
  std::string out;
  appendEncodedField(out, format, value);
  return out;
}

FieldCut cutField(const FieldFormat& format, std::string_view remaining) noexcept {
  const size_t left = remaining.size();
  // A length prefix that is not all there takes nothing, and the field is not whole.
  constexpr FieldCut kNoPrefix{0, false};
  int64_t width;
  switch (format.ISOFormat) {
    case C::BCD: width = halfUp(format.ISOLen); break;
    case C::LLVar:
    case C::Z:
      // The length is unknown until the prefix has arrived. With too few bytes left, the field
      // takes nothing and counts as cut.
      if (left < 1) return kNoPrefix;
      width = 1 + halfUp(MathLib::bcdToNumber(remaining, 1));
      break;
    case C::LLVar_ASC:
      if (left < 1) return kNoPrefix;
      width = 1 + MathLib::bcdToNumber(remaining, 1);
      break;
    case C::LLLVar:
      if (left < 2) return kNoPrefix;
      width = 2 + MathLib::bcdToNumber(remaining, 2);
      break;
    case C::LLVar_AN:
    case C::Z_AN:
      if (left < 1) return kNoPrefix;
      // The ASCII prefix is read as digit text, so "07" adds 7 to the 2 prefix bytes.
      width = 2 + StrLib::numericValue(remaining.substr(0, 2));
      break;
    case C::LLLVar_AN:
      if (left < 2) return kNoPrefix;
      width = 3 + StrLib::numericValue(remaining.substr(0, 3));
      break;
    default: width = format.ISOLen; break;
  }
  // For example, an LLLVar prefix reading 300 with 100 bytes left gives width 302, cut to 100, and
  // whole is false. A negative ISOLen takes 0 bytes and counts as whole.
  return {clampWidth(width, left), width <= static_cast<int64_t>(left)};
}

void appendDecodedField(std::string& out, const FieldFormat& format, std::string_view stored) {
  const size_t size = stored.size();
  switch (format.ISOFormat) {
    case C::Binary: MathLib::appendHexDump(out, stored); break;
    case C::BCD: MathLib::appendUnpackDigits(out, stored); break;
    case C::AN:
    case C::ANS:
    case C::N_AN:
    case C::Binary_AN: out.append(stored); break;
    case C::LLVar:
      // Needs the prefix plus at least one value byte. tail limits the prefix's count to the bytes
      // actually stored, so an overstated prefix reads only what is there.
      if (size >= 2)
        MathLib::appendUnpackDigits(out, tail(stored, 1, MathLib::bcdToNumber(stored, 1)));
      break;
    case C::LLLVar:
      if (size >= 3) out.append(tail(stored, 2, MathLib::bcdToNumber(stored, 2)));
      break;
    case C::Z:
      if (size >= 2) MathLib::appendUnpackZ(out, tail(stored, 1, MathLib::bcdToNumber(stored, 1)));
      break;
    case C::LLVar_AN:
    case C::Z_AN:
      if (size >= 3) out.append(tail(stored, 2, StrLib::numericValue(stored.substr(0, 2))));
      break;
    case C::LLLVar_AN:
      if (size >= 4) out.append(tail(stored, 3, StrLib::numericValue(stored.substr(0, 3))));
      break;
    case C::LLVar_ASC:
      if (size >= 2) out.append(tail(stored, 1, MathLib::bcdToNumber(stored, 1)));
      break;
    default: break;
  }
}

std::string decodeField(const FieldFormat& format, std::string_view stored) {
  std::string out;
  appendDecodedField(out, format, stored);
  return out;
}

std::string_view formatName(ISOFormatConstantsX code) noexcept {
  return isKnownFormat(code) ? kFormatNames[static_cast<size_t>(code)] : std::string_view{};
}

FormatDefaults formatDefaults(ISOFormatConstantsX code) noexcept {
  // Codes outside 1-13 get entry 0: blank fill and position 0, which is no FillPosConstantsX
  // member.
  return isKnownFormat(code) ? kDefaults[static_cast<size_t>(code)] : kDefaults[0];
}

}  // namespace msgforge
