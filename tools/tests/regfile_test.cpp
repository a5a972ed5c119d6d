/*
 * Checks regfile against sample files and inline text. A Windows export parses into the expected
 * keys, types and bytes, and format writes it back byte for byte. A Latin-1 REGEDIT4 file becomes
 * UTF-8, deletion markers are recognised, and each malformed input reports the right line with a
 * message fragment. The UTF-16 and Latin-1 helpers round-trip text outside the basic plane.
 */
#include "tools/reg/regfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/registry/winreg.h"

namespace orva::regfile {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(RegFile, WindowsExportParsesIntoKeysAndValues) {
  auto keys = parse(readFile(FIXTURES_DIR "/windows-export.reg"));
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[2].path, "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA\\APLICACIONES\\CLIGENER");
  EXPECT_EQ(keys[2].values[1].data, std::string("Conexión ORVA") + '\0');
  const auto& v = keys[3].values;
  ASSERT_EQ(v.size(), 10u);
  EXPECT_EQ(v[4].name, "intervalo");
  EXPECT_EQ(v[4].type, winreg::REG_DWORD);
  // A DWORD keeps its 4 bytes lowest first: 20 4E 00 00 is 0x4E20, which is 20000.
  EXPECT_EQ(v[4].data, std::string("\x20\x4e\0\0", 4));
  EXPECT_EQ(v[5].data, std::string("C:\\ORVA\\Intercambio\\") + '\0');
  EXPECT_EQ(v[6].data, std::string("dijo \"sí\"") + '\0');
  EXPECT_EQ(v[7].name, "");
  EXPECT_EQ(v[8].type, winreg::REG_BINARY);
  EXPECT_EQ(v[8].data, "\x01\x02\xff");
  EXPECT_EQ(v[9].type, winreg::REG_EXPAND_SZ);
  EXPECT_EQ(v[9].data, std::string("%SystemRoot%\\system32\\orva\\intercambio") + '\0');
}

// The same bytes include the BOM, the CR LF line ends and the UTF-16LE encoding.
TEST(RegFile, FormatWritesBackTheSameBytesWindowsWrote) {
  std::string original = readFile(FIXTURES_DIR "/windows-export.reg");
  EXPECT_EQ(format(parse(original)), original);
}

TEST(RegFile, Regedit4InLatin1IsReadAsText) {
  auto keys = parse(readFile(FIXTURES_DIR "/regedit4-latin1.reg"));
  ASSERT_EQ(keys.size(), 1u);
  // The Latin-1 byte in the source file comes back as UTF-8, with the stored NUL added.
  EXPECT_EQ(keys[0].values[0].data, std::string("Peña") + '\0');
  EXPECT_EQ(keys[0].values[1].data, std::string("\x07\0\0\0", 4));
}

TEST(RegFile, DeletionsAreRecognised) {
  auto keys = parse(
      "REGEDIT4\r\n[-HKEY_CURRENT_USER\\Software\\Viejo]\r\n[HKEY_CURRENT_USER\\Software\\X]"
      "\r\n\"a\"=-\r\n");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_TRUE(keys[0].remove);
  EXPECT_TRUE(keys[1].values[0].remove);
}

TEST(RegFile, MalformedLinesNameTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* fragment;
  };
  const Case cases[] = {
      {"", 0, "vacío"},
      {"hola\r\n", 1, "encabezado"},
      {"REGEDIT4\r\n\"a\"=\"1\"\r\n", 2, "fuera de una clave"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\X\r\n", 2, "corchete"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=\"sin cierre\r\n", 3, "comilla"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=dword:123456789\r\n", 3, "dword"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=hex:01,zz\r\n", 3, "hexadecimal"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=hex(q):01\r\n", 3, "tipo"},
      // A type beyond 32 bits: neither an escaped conversion failure nor a silent REG_NONE.
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=hex(12345678901234567890):01\r\n", 3,
       "fuera de rango"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=hex(100000000):01\r\n", 3, "fuera de rango"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=algo\r\n", 3, "no reconocido"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\r\nbasura\r\n", 4, "no reconocida"},
  };
  for (const Case& c : cases) {
    try {
      parse(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

TEST(RegFile, Utf16RoundTripKeepsCharactersOutsideTheBasicPlane) {
  // The four-byte UTF-8 sequence lies outside the basic plane, so in UTF-16 it needs a surrogate
  // pair.
  std::string text = "año \xF0\x9F\x98\x80 fin";
  EXPECT_EQ(utf16leToUtf8(utf8ToUtf16le(text)), text);
  // A lone byte 0xF1 is not valid UTF-8, so the text is read as Latin-1, where that byte is ñ.
  EXPECT_EQ(asUtf8("Pe\xF1"
                   "a"),
            "Peña");
}

}  // namespace
}  // namespace orva::regfile
