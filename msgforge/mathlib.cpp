/*
 * Converts between digit text and packed bytes: BCD and track 2 packing, unpacking into digit
 * characters, hex dumps, and the decimal or hexadecimal pair parsing used for message types and
 * bitmaps. Each function has an append form that writes at the end of a caller's string, plus a
 * returning form that wraps it, so a caller building a message can fill one buffer.
 */
#include "msgforge/mathlib.h"

#include <charconv>

#include "msgforge/strlib.h"

namespace msgforge::MathLib {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
// bcdToNumber stops at this cap, so value * 100 + 99 never overflows int64.
constexpr int64_t kValueCap = 1'000'000'000'000'000'000;  // 10^18
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
int digitValue(char c) noexcept { return isDigit(c) ? c - '0' : 0; }

// The number read from the two characters that unpackDigits makes of a byte.
int byteDigits(uint8_t byte) noexcept {
  // 0x42 gives 42, 0x4F gives 4 because its low nibble is not a digit, and 0xA1 gives 0.
  const int high = byte >> 4;
  const int low = byte & 0x0F;
  if (high > 9) return 0;
  if (low > 9) return high;
  return high * 10 + low;
}

// Pack an already trimmed digit text.
void packTrimmed(std::string& out, std::string_view text, int64_t byteCount) {
  // "123" with byteCount 2 gives width 4 and 1 zero, so no whole zero byte, then
  // packDigitPair('0','1') = 0x01 and 0x23. "5" with byteCount 3 gives width 6 and 5 zeros: two
  // zero bytes, then 0x05.
  size_t width = text.size();
  if (byteCount > 0 && width < 2 * static_cast<size_t>(byteCount)) {
    width = 2 * static_cast<size_t>(byteCount);
  }
  if (width % 2 != 0) ++width;
  const size_t zeros = width - text.size();
  const size_t start = out.size();
  out.resize(start + width / 2);
  char* p = out.data() + start;
  // Whole zero bytes first, then a possible half byte joined with the first character.
  for (size_t i = 0; i < zeros / 2; ++i) *p++ = '\0';
  size_t i = 0;
  if (zeros % 2 != 0) {
    *p++ = static_cast<char>(packDigitPair('0', text[0]));
    i = 1;
  }
  for (; i < text.size(); i += 2) {  // an even count remains here
    *p++ = static_cast<char>(packDigitPair(text[i], text[i + 1]));
  }
}
}  // namespace

uint8_t packDigitPair(char first, char second) noexcept {
  return static_cast<uint8_t>(digitValue(first) << 4 | digitValue(second));
}

void appendPackBcd(std::string& out, std::string_view text, int64_t byteCount) {
  packTrimmed(out, StrLib::trim(text), byteCount);
}

void appendPackBcd(std::string& out, int64_t value, int64_t byteCount) {
  char digits[24];
  // A negative value's '-' counts as 0: -5 with byteCount 1 packs as 0x05.
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // 24 characters hold any 64-bit value
  packTrimmed(out, std::string_view(digits, static_cast<size_t>(end - digits)), byteCount);
}

std::string packBcd(std::string_view text, int64_t byteCount) {
  std::string out;
  appendPackBcd(out, text, byteCount);
  return out;
}

std::string packBcd(int64_t value, int64_t byteCount) {
  std::string out;
  appendPackBcd(out, value, byteCount);
  return out;
}

void appendPackZ(std::string& out, std::string_view text, int originalLength) {
  const std::string_view body = StrLib::trim(text);
  const size_t start = out.size();
  size_t i = 0;
  // "123" gives 0x01 0x23, because only the low four bits of each character are used.
  if (body.size() % 2 != 0) {
    out.push_back(static_cast<char>(body[0] & 0x0F));  // high nibble from the prefixed "0"
    i = 1;
  }
  for (; i < body.size(); i += 2) {
    out.push_back(static_cast<char>((body[i] & 0x0F) << 4 | (body[i + 1] & 0x0F)));
  }
  while (2 * static_cast<int64_t>(out.size() - start) < originalLength) out.push_back('\xFF');
}

std::string packZ(std::string_view text, int originalLength) {
  std::string out;
  appendPackZ(out, text, originalLength);
  return out;
}

void appendUnpackDigits(std::string& out, std::string_view bytes) {
  const size_t start = out.size();
  // The string is sized once, then filled through the pointer.
  out.resize(start + 2 * bytes.size());
  char* p = out.data() + start;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    *p++ = static_cast<char>('0' + (b >> 4));
    *p++ = static_cast<char>('0' + (b & 0x0F));
  }
}

std::string unpackDigits(std::string_view bytes) {
  std::string out;
  appendUnpackDigits(out, bytes);
  return out;
}

void appendUnpackZ(std::string& out, std::string_view bytes) {
  // With no 0xFF, find returns npos and substr keeps the whole input.
  appendUnpackDigits(out, bytes.substr(0, bytes.find('\xFF')));
}

std::string unpackZ(std::string_view bytes) {
  std::string out;
  appendUnpackZ(out, bytes);
  return out;
}

int64_t bcdToNumber(std::string_view bytes, int64_t byteCount) noexcept {
  int64_t value = 0;
  for (int64_t i = 0; i < byteCount; ++i) {
    const bool present = static_cast<uint64_t>(i) < bytes.size();
    // Once value is 0 and the bytes are used up, the result stays 0, so a huge byteCount costs no
    // loop.
    if (!present && value == 0) return 0;  // only zero bytes left to add
    // Checked before multiplying: any value below 10^16 grows to at most 10^18 - 1.
    if (value >= kValueCap / 100) return kValueCap;
    const int d = present ? byteDigits(static_cast<uint8_t>(bytes[static_cast<size_t>(i)])) : 0;
    // 0x02 0x00 with byteCount 2 gives 2, then 200; a lone 0x12 with byteCount 2 gives 1200.
    value = value * 100 + d;
  }
  return value;
}

void appendHexDump(std::string& out, std::string_view bytes) {
  const size_t start = out.size();
  out.resize(start + 2 * bytes.size());
  char* p = out.data() + start;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    *p++ = kHexDigits[b >> 4];
    *p++ = kHexDigits[b & 0x0F];
  }
}

std::string hexDump(std::string_view bytes, std::string_view separator) {
  std::string out;
  out.reserve(bytes.size() * (2 + separator.size()));
  for (const char c : bytes) {
    appendHexDump(out, std::string_view(&c, 1));
    out.append(separator);
  }
  // Only separator blanks can be trimmed, since hex digits are never blanks: 0x01 0xFF with
  // separator " " gives "01 FF".
  const size_t last = out.find_last_not_of(' ');
  out.resize(last == std::string::npos ? 0 : last + 1);
  return out;
}

void appendPairsToBytes(std::string& out, std::string_view text) {
  size_t i = 0;
  auto pairValue = [](char a, char b) {
    // Leading blanks skipped, then digits up to the first non-digit.
    if (a == ' ') return isDigit(b) ? b - '0' : 0;
    if (!isDigit(a)) return 0;
    // "7 " gives 7, " 7" gives 7, and "x5" gives 0.
    return isDigit(b) ? (a - '0') * 10 + (b - '0') : a - '0';
  };
  // An odd length pairs a "0" with the first character: "123" gives the bytes 1 and 23.
  if (text.size() % 2 != 0) {
    out.push_back(static_cast<char>(pairValue('0', text[0])));
    i = 1;
  }
  for (; i < text.size(); i += 2) {
    out.push_back(static_cast<char>(pairValue(text[i], text[i + 1])));
  }
}

std::string pairsToBytes(std::string_view text) {
  std::string out;
  appendPairsToBytes(out, text);
  return out;
}

uint8_t hexPairValue(std::string_view pair) noexcept {
  int value = 0;
  // At most two characters are read: "1F" gives 31, "A" or "Ax" gives 10, and "G1" gives 0.
  for (const char c : pair.substr(0, 2)) {
    int nibble;
    if (c >= '0' && c <= '9') {
      nibble = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      nibble = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      nibble = c - 'a' + 10;
    } else {
      break;
    }
    value = value * 16 + nibble;
  }
  return static_cast<uint8_t>(value);
}

}  // namespace msgforge::MathLib
