// MathLib: the number and bit primitives of the message library: packed BCD, track 2
// nibbles, hexadecimal dumps and bitmap bits. Bytes travel in std::string, one char per
// byte 0-255.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace msgforge::MathLib {

// One byte from two characters: high nibble the first digit, low nibble the second; a
// character that is not a digit counts as 0.
uint8_t packDigitPair(char first, char second) noexcept;

// The text without surrounding blanks, left-padded with "0" to 2 * byteCount characters
// when byteCount > 0, and to an even length; each pair becomes one byte. Never truncates.
std::string packBcd(std::string_view text, int64_t byteCount);
std::string packBcd(int64_t value, int64_t byteCount);
void appendPackBcd(std::string& out, std::string_view text, int64_t byteCount);
void appendPackBcd(std::string& out, int64_t value, int64_t byteCount);

// Track 2 packing: the trimmed text, "0"-prefixed to an even length, each pair from the
// low four bits of the two character codes ("=" gives nibble D); then 0xFF bytes while
// fewer than originalLength / 2 bytes came out (only when trimming removed characters).
std::string packZ(std::string_view text, int originalLength);
void appendPackZ(std::string& out, std::string_view text, int originalLength);

// Each byte as the characters 48 + high nibble and 48 + low nibble (10-15 give ":;<=>?").
std::string unpackDigits(std::string_view bytes);
void appendUnpackDigits(std::string& out, std::string_view bytes);

// As unpackDigits, stopping at the first byte 0xFF.
std::string unpackZ(std::string_view bytes);
void appendUnpackZ(std::string& out, std::string_view bytes);

// Sum of d(i) * 100^(byteCount - i) for the first byteCount bytes, d(i) the number read
// from the two unpacked characters of byte i up to a non-digit. Bytes missing from a short
// text count as 0. Held within 10^18 so that no byte count overflows it.
int64_t bcdToNumber(std::string_view bytes, int64_t byteCount) noexcept;

// Each byte as two upper-case hexadecimal digits followed by separator; trailing blanks
// removed.
std::string hexDump(std::string_view bytes, std::string_view separator);
void appendHexDump(std::string& out, std::string_view bytes);

// "0"-prefixed to an even length; each pair becomes the byte of its decimal value
// (leading blanks skipped, reading stops at the first non-digit, no digits gives 0).
std::string pairsToBytes(std::string_view text);
void appendPairsToBytes(std::string& out, std::string_view text);

// The value of a hexadecimal pair, reading up to the first character that is not a
// hexadecimal digit; no digits gives 0. Used for the bitmap of FMT_ANS messages.
uint8_t hexPairValue(std::string_view pair) noexcept;

// Bitmaps: bit n (1-128) is byte (n - 1) / 8 under mask 0x80 >> ((n - 1) % 8).
using Bitmap = std::array<uint8_t, 16>;
inline constexpr uint8_t bitMask(int n) noexcept {
  return static_cast<uint8_t>(0x80u >> ((n - 1) % 8));
}
inline constexpr int bitByte(int n) noexcept { return (n - 1) / 8; }
inline bool testBit(const Bitmap& bitmap, int n) noexcept {
  return (bitmap[bitByte(n)] & bitMask(n)) != 0;
}
inline void setBit(Bitmap& bitmap, int n, bool on) noexcept {
  if (on) {
    bitmap[bitByte(n)] |= bitMask(n);
  } else {
    bitmap[bitByte(n)] &= static_cast<uint8_t>(~bitMask(n));
  }
}

}  // namespace msgforge::MathLib
