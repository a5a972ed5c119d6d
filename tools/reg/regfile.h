// The .reg text format of the Windows registry editor, both ways:
//   "Windows Registry Editor Version 5.00" (UTF-16LE with BOM, as Windows writes it)
//   and "REGEDIT4" (8-bit text) on input.
// Value data is kept as the store holds it: text values as UTF-8 bytes with their NUL.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orva::regfile {

struct Value {
  std::string name;     // "" is the key's default value ("@")
  bool remove = false;  // "name"=-
  std::uint32_t type = 0;
  std::string data;
};

struct Key {
  std::string path;     // full path with its root spelled out: HKEY_LOCAL_MACHINE\SOFTWARE\ORVA
  bool remove = false;  // [-path]
  std::vector<Value> values;
};

struct Error : std::runtime_error {
  Error(int line, const std::string& what) : std::runtime_error(what), line(line) {}
  int line;  // 1-based; 0 for the file as a whole
};

// Throws Error naming the line for anything it does not understand; nothing partial.
std::vector<Key> parse(std::string_view fileBytes);

// "Windows Registry Editor Version 5.00" text, CR LF lines, UTF-16LE with BOM.
std::string format(const std::vector<Key>& keys);

// Helpers shared with the query printer.
std::string utf16leToUtf8(std::string_view bytes);
std::string utf8ToUtf16le(std::string_view text);
// Text as it stands when it is valid UTF-8, else read as Latin-1.
std::string asUtf8(std::string_view bytes);

}  // namespace orva::regfile
