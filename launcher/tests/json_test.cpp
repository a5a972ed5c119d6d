// The status's JSON is written by hand: every text must come out as a string a JSON reader
// takes, whatever bytes a path or a store's message holds.
#include <gtest/gtest.h>

#include "launcher/estado.h"

namespace orva::launcher {
namespace {

TEST(JsonTexto, EscapesWhatJsonForbidsAndKeepsUtf8) {
  struct Caso {
    std::string entrada, salida;
  } casos[] = {
      {"", "\"\""},
      {"C:\\ruta \"x\"", "\"C:\\\\ruta \\\"x\\\"\""},
      {"a\nb\r\tc", "\"a\\nb\\r\\tc\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {"Versión ñ €", "\"Versión ñ €\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      // Not UTF-8 (a Latin-1 file name, a cut sequence, an overlong form, a surrogate).
      {"a\xE9z", "\"a\\ufffdz\""},
      {"\xC3", "\"\\ufffd\""},
      {"\xC0\xAF", "\"\\ufffd\\ufffd\""},
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(jsonTexto(c.entrada), c.salida) << c.entrada;
  }
}

}  // namespace
}  // namespace orva::launcher
