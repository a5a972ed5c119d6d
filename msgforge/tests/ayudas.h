// Byte strings written as hexadecimal in the tables, and shown that way when a case fails.
#pragma once

#include <string>
#include <string_view>

namespace msgforge::test {

// "00 30 00" -> the three bytes; blanks between pairs are optional.
inline std::string bytes(std::string_view hexText) {
  std::string out;
  int pending = -1;
  for (const char c : hexText) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      continue;
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<char>(pending << 4 | v));
      pending = -1;
    }
  }
  return out;
}

// The bytes as "00 30 00".
inline std::string hex(std::string_view data) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : data) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

}  // namespace msgforge::test
