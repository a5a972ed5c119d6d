/*
 * Reads and writes .reg files in regedit's formats, with the store keeping text as UTF-8. parse()
 * accepts a UTF-16LE file with BOM, UTF-8 with BOM, or other bytes taken as UTF-8 when valid and
 * one character per byte when not. The header line decides whether text-typed hex data is UTF-16
 * (version 5) or bytes (REGEDIT4). Each [key] section becomes a Key holding its Values. format()
 * always writes version 5: UTF-16LE with BOM, CRLF line ends, quoted strings, dword: lines, and
 * hex lists wrapped at 80 columns.
 */
#include "tools/reg/regfile.h"

#include <cstdio>

#include "platform/base/text.h"
#include "platform/registry/winreg.h"

namespace orva::regfile {
namespace {

using winreg::REG_DWORD;
using winreg::REG_EXPAND_SZ;
using winreg::REG_MULTI_SZ;
using winreg::REG_SZ;

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

// Encodes one code point in 1 to 4 bytes; for example 0xE9 is below 0x800 and gives C3 A9.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at i; false when the bytes there are not valid UTF-8.
bool nextUtf8(std::string_view s, std::size_t& i, std::uint32_t& cp) {
  const std::size_t len = text::utf8Sequence(s, i);
  if (len == 0) return false;
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte keeps 5 payload bits for a 2-byte sequence, 4 for 3 bytes and 3 for 4 bytes, and
  // each continuation byte adds 6 more.
  cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return true;
}

// firstLineLength is the width of the "name"=hex: lead, so the first line wraps at the same column
// as the others.
std::string hexBytes(std::string_view data, std::size_t firstLineLength) {
  // Lines stay within 80 columns: "xx," pairs, "\" to continue, two blanks to indent.
  static const char* digits = "0123456789abcdef";
  std::string out;
  std::size_t column = firstLineLength;
  for (std::size_t i = 0; i < data.size(); ++i) {
    auto c = static_cast<unsigned char>(data[i]);
    out += digits[c >> 4];
    out += digits[c & 15];
    column += 2;
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
      // A line breaks only after a comma, once past column 76; the next line starts at column 2
      // after its indent, and the last byte has no comma.
      if (column > 76) {
        out += "\\\r\n  ";
        column = 2;
      }
    }
  }
  return out;
}

// Escapes only backslash and double quote, the two escapes parseQuoted undoes.
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Lines of the file, text already UTF-8, with their 1-based numbers.
struct Line {
  int number;
  std::string text;
};

// Splits on \n and drops one trailing \r per line. Text ending in a newline yields a final empty
// line, and empty text yields one empty line.
std::vector<Line> splitLines(const std::string& text) {
  std::vector<Line> lines;
  int number = 1;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back({number++, line});
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Each comma-separated item must be one or two hex digits, with blanks around allowed. An empty
// list gives no bytes, and a comma with nothing after it throws.
std::string parseHexList(const std::string& list, int line) {
  std::string out;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
    if (i >= list.size()) break;
    std::size_t comma = list.find(',', i);
    std::string item = orva::text::trimBlanks(
        list.substr(i, comma == std::string::npos ? std::string::npos : comma - i));
    if (item.empty() || item.size() > 2 ||
        item.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      throw Error(line, "dato hexadecimal no válido: \"" + item + "\"");
    }
    // At most two hex digits, so the value is 0 to 255 and fits a char.
    out += static_cast<char>(std::stoi(item, nullptr, 16));
    if (comma == std::string::npos) break;
    i = comma + 1;
    if (orva::text::trimBlanks(list.substr(i)).empty())
      throw Error(line, "dato hexadecimal incompleto");
  }
  return out;
}

// "text" with \\ and \" escapes; pos at the opening quote, left after the closing one.
std::string parseQuoted(const std::string& s, std::size_t& pos, int line) {
  std::string out;
  // Skips the opening quote.
  ++pos;
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return out;
    if (c == '\\' && pos < s.size()) {
      char next = s[pos++];
      out += next;  // regedit escapes only \ and "; anything else stands for itself
      continue;
    }
    out += c;
  }
  // Reached when no unescaped quote closes the text, including a backslash as the last character.
  throw Error(line, "falta la comilla de cierre");
}

}  // namespace

// Reads little-endian byte pairs. A high surrogate followed by a low one makes one code point, so
// D83D DE00 gives 0x1F600. An unpaired surrogate is encoded on its own, and an odd last byte is
// dropped.
std::string utf16leToUtf8(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t u =
        static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      std::uint32_t lo = static_cast<unsigned char>(bytes[i + 2]) |
                         (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    appendUtf8(out, u);
  }
  return out;
}

// Valid UTF-8 is kept as it is; otherwise each byte becomes the code point of the same value, so a
// lone 0xE9 turns into C3 A9.
std::string asUtf8(std::string_view bytes) {
  if (text::validUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

// asUtf8 runs first, so nextUtf8 only sees valid sequences and its result can go unchecked.
std::string utf8ToUtf16le(std::string_view text) {
  std::string in = asUtf8(text);
  std::string out;
  std::size_t i = 0;
  std::uint32_t cp = 0;
  auto put = [&](std::uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  while (i < in.size()) {
    nextUtf8(in, i, cp);
    if (cp >= 0x10000) {
      // Code points from 0x10000 are split into a high and a low surrogate of 10 bits each.
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

std::vector<Key> parse(std::string_view bytes) {
  std::string text;
  bool unicode = false;
  // An FF FE start makes the whole file UTF-16LE; an odd byte count cannot be whole code units.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    if (bytes.size() % 2 != 0) throw Error(0, "texto UTF-16 truncado");
    text = utf16leToUtf8(bytes.substr(2));
    unicode = true;
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    // After a UTF-8 BOM the rest is used unchanged, without the asUtf8 fallback.
    text = std::string(bytes.substr(3));
  } else {
    text = asUtf8(bytes);
  }
  auto lines = splitLines(text);
  std::size_t i = 0;
  while (i < lines.size() && orva::text::trimBlanks(lines[i].text).empty()) ++i;
  if (i == lines.size()) throw Error(0, "el archivo está vacío");
  std::string header = orva::text::trimBlanks(lines[i].text);
  // The header, not the encoding, sets unicode, so a UTF-16 file headed REGEDIT4 reads its hex
  // text as bytes.
  if (header == kHeader5) {
    unicode = true;
  } else if (header == kHeader4) {
    unicode = false;
  } else {
    throw Error(lines[i].number,
                "falta el encabezado \"Windows Registry Editor Version 5.00\" o \"REGEDIT4\"");
  }
  ++i;

  std::vector<Key> keys;
  for (; i < lines.size(); ++i) {
    // When hex lines are joined below, errors still report the number of the first line.
    int number = lines[i].number;
    std::string line = lines[i].text;
    // Hex data continues on the next lines after a trailing backslash.
    while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos &&
           i + 1 < lines.size()) {
      // The trailing backslash is removed and the next line is appended trimmed, so the pairs join
      // with nothing between them.
      line.pop_back();
      line += orva::text::trimBlanks(lines[++i].text);
    }
    std::string t = orva::text::trimBlanks(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      if (t.back() != ']') throw Error(number, "falta el corchete de cierre de la clave");
      Key key;
      std::string path = t.substr(1, t.size() - 2);
      // A leading '-' marks the key for deletion; the checks below then reject any value under it.
      if (!path.empty() && path[0] == '-') {
        key.remove = true;
        path.erase(0, 1);
      }
      if (path.empty()) throw Error(number, "clave vacía");
      key.path = path;
      keys.push_back(std::move(key));
      continue;
    }
    if (keys.empty()) throw Error(number, "valor fuera de una clave");
    if (keys.back().remove) throw Error(number, "valor dentro de una clave que se elimina");
    Value value;
    std::size_t pos = 0;
    if (t[0] == '@') {
      // @ is the default value, whose name stays empty.
      pos = 1;
    } else if (t[0] == '"') {
      value.name = parseQuoted(t, pos, number);
    } else {
      throw Error(number, "línea no reconocida: " + t);
    }
    while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t')) ++pos;
    if (pos >= t.size() || t[pos] != '=')
      throw Error(number, "falta \"=\" después del nombre del valor");
    ++pos;
    while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t')) ++pos;
    std::string rest = t.substr(pos);
    if (rest == "-") {
      // "name"=- deletes the value.
      value.remove = true;
    } else if (!rest.empty() && rest[0] == '"') {
      std::size_t q = 0;
      std::string s = parseQuoted(rest, q, number);
      if (!orva::text::trimBlanks(rest.substr(q)).empty())
        throw Error(number, "texto sobrante después de la cadena");
      value.type = REG_SZ;
      // The stored string keeps its terminating NUL, so "ab" becomes 3 bytes.
      value.data = s + '\0';
    } else if (rest.rfind("dword:", 0) == 0) {
      std::string digits = orva::text::trimBlanks(rest.substr(6));
      if (digits.empty() || digits.size() > 8 ||
          digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw Error(number, "valor dword no válido: " + digits);
      }
      // At most 8 hex digits, so the value fits 32 bits; dword:0000012c is stored as 2c 01 00 00.
      auto n = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
      value.type = REG_DWORD;
      value.data = std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                               static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
    } else if (rest.rfind("hex", 0) == 0) {
      std::size_t colon = rest.find(':');
      if (colon == std::string::npos) throw Error(number, "falta \":\" en el dato hexadecimal");
      std::string kind = rest.substr(3, colon - 3);
      std::uint32_t type = winreg::REG_BINARY;
      if (!kind.empty()) {
        // A value type is 32 bits: more than eight digits cannot be one, and must not be
        // cut down to another type (or thrown past the caller as a conversion failure).
        const std::string digits =
            kind.size() >= 2 ? kind.substr(1, kind.size() - 2) : std::string();
        // The type must be hex digits in parentheses, as in hex(7); hex() with nothing inside is
        // rejected.
        if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')' ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
          throw Error(number, "tipo hexadecimal no válido: hex" + kind);
        }
        // Leading zeros don't count toward the 8-digit limit, so hex(000000007) is type 7 and an
        // all-zero type is 0.
        if (digits.find_first_not_of('0') != std::string::npos &&
            digits.size() - digits.find_first_not_of('0') > 8) {
          throw Error(number, "tipo hexadecimal fuera de rango (más de 32 bits): hex" + kind);
        }
        type = static_cast<std::uint32_t>(std::stoull(digits, nullptr, 16));
      }
      std::string data = parseHexList(rest.substr(colon + 1), number);
      // Text types are UTF-16 in a version 5 file; the store keeps UTF-8.
      if (unicode && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
        // UTF-16 text must be a whole number of 2-byte units.
        if (data.size() % 2 != 0) throw Error(number, "texto UTF-16 de longitud impar");
        data = utf16leToUtf8(data);
      } else if (!unicode && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
        // In a REGEDIT4 file, text bytes that are not valid UTF-8 are taken one character per
        // byte.
        data = asUtf8(data);
      }
      value.type = type;
      value.data = data;
    } else {
      throw Error(number, "dato no reconocido: " + rest);
    }
    keys.back().values.push_back(std::move(value));
  }
  return keys;
}

// Writes the version 5 header even for keys read from REGEDIT4, and sets no removal markers.
std::string format(const std::vector<Key>& keys) {
  std::string text = std::string(kHeader5) + "\r\n\r\n";
  for (const Key& key : keys) {
    text += "[" + key.path + "]\r\n";
    for (const Value& v : key.values) {
      // An empty name is written as @, the same form parse reads back as an empty name.
      std::string lead = v.name.empty() ? "@=" : quote(v.name) + "=";
      // Uses the quoted form only when the single NUL is the last byte; data with an inner NUL or
      // no terminator falls to the hex form.
      bool plainText = v.type == REG_SZ && !v.data.empty() && v.data.back() == '\0' &&
                       v.data.find('\0') == v.data.size() - 1;
      if (plainText) {
        text += lead + quote(asUtf8(v.data.substr(0, v.data.size() - 1))) + "\r\n";
      } else if (v.type == REG_DWORD && v.data.size() == 4) {
        // A REG_DWORD whose size isn't exactly 4 bytes goes out as hex instead.
        std::uint32_t n = static_cast<unsigned char>(v.data[0]) |
                          (static_cast<unsigned char>(v.data[1]) << 8) |
                          (static_cast<unsigned char>(v.data[2]) << 16) |
                          (static_cast<std::uint32_t>(static_cast<unsigned char>(v.data[3])) << 24);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        text += lead + buf + "\r\n";
      } else {
        std::string data = v.data;
        // Text types go back to UTF-16LE, as parse expects for hex text in a version 5 file.
        if (v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ)
          data = utf8ToUtf16le(data);
        char kind[16];
        if (v.type == winreg::REG_BINARY) {
          std::snprintf(kind, sizeof kind, "hex:");
        } else {
          // Other types print as lowercase hex without padding, such as hex(7): or hex(2):.
          std::snprintf(kind, sizeof kind, "hex(%x):", v.type);
        }
        std::string head = lead + kind;
        // The width of the lead is passed so the first line's wrapping counts it.
        text += head + hexBytes(data, head.size()) + "\r\n";
      }
    }
    text += "\r\n";
  }
  // The whole text, header included, is converted to UTF-16LE behind the FF FE BOM that parse
  // checks for.
  return "\xFF\xFE" + utf8ToUtf16le(text);
}

}  // namespace orva::regfile
