/*
 * Table-driven checks of the byte-level text helpers. Each row runs through the functions under
 * test, and the input is streamed into the failure message to name the failing row. The rows pin
 * down the edge cases: empty input, input made only of removable bytes, non-ASCII bytes left
 * alone, and cut or malformed UTF-8.
 */
#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace orva::text {
namespace {

TEST(Text, EachTrimTakesOnlyWhatItsNameSays) {
  struct Caso {
    // The blanks-only row shows what each trim keeps: trimSpaces keeps the tab, CR and LF between
    // its spaces, trimBlanks keeps the CR and LF, trimWhitespace keeps nothing, and trimSpacesEnd
    // keeps the leading space, since it cuts the end only.
    std::string entrada, espacios, blancos, todo, final;
  } casos[] = {
      {"  a b  ", "a b", "a b", "a b", "  a b"},
      {"\t a \t", "\t a \t", "a", "a", "\t a \t"},
      {"\r\n a \r\n", "\r\n a \r\n", "\r\n a \r\n", "a", "\r\n a \r\n"},
      {" \t\r\n ", "\t\r\n", "\r\n", "", " \t\r\n"},
      {"   ", "", "", "", ""},
      {"", "", "", "", ""},
      {"sin", "sin", "sin", "sin", "sin"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(trimSpaces(c.entrada), c.espacios) << '"' << c.entrada << '"';
    EXPECT_EQ(trimBlanks(c.entrada), c.blancos) << '"' << c.entrada << '"';
    EXPECT_EQ(trimWhitespace(c.entrada), c.todo) << '"' << c.entrada << '"';
    EXPECT_EQ(trimSpacesEnd(c.entrada), c.final) << '"' << c.entrada << '"';
  }
}

TEST(Text, AsciiCaseLeavesEveryOtherByteAlone) {
  EXPECT_EQ(lowerAscii("MÓDEM Ñandú 1-Z"), "mÓdem Ñandú 1-z");
  EXPECT_EQ(upperAscii("módem ñandú 1-a"), "MóDEM ñANDú 1-A");
  EXPECT_TRUE(equalsNoCaseAscii("Content-Length", "content-LENGTH"));
  // The accented letters differ in their bytes, and only ASCII letters fold.
  EXPECT_FALSE(equalsNoCaseAscii("Módem", "MÓDEM"));
  EXPECT_FALSE(equalsNoCaseAscii("ab", "abc"));
  EXPECT_TRUE(equalsNoCaseAscii("", ""));
}

TEST(Text, LatinCaseFoldsTheSpanishLettersOfUtf8Text) {
  struct Caso {
    // Each row is checked in both directions, so every pair must round-trip through upperLatin and
    // lowerLatin.
    std::string bajo, alto;
  } casos[] = {
      {"información", "INFORMACIÓN"},
      {"ñandú àþ", "ÑANDÚ ÀÞ"},
      {"áéíóúü", "ÁÉÍÓÚÜ"},
      {"a×b÷c", "A×B÷C"},  // the signs between the letters are not letters
      {"ÿ", "ÿ"},          // outside the pairs
      {"x\xC3", "X\xC3"},  // a cut sequence stays as it is
  };
  for (const auto& c : casos) {
    EXPECT_EQ(upperLatin(c.bajo), c.alto) << c.bajo;
    EXPECT_EQ(lowerLatin(c.alto), c.bajo) << c.alto;
  }
}

TEST(Text, ReplaceAllGoesLeftToRightAndNeverIntoItsOwnReplacement) {
  struct Caso {
    std::string texto, de, a, resultado;
    // The count replaceAll returns. "aaa" with "a" to "aa" counts 3 rather than looping, since a
    // replacement is never searched again. "aaaa" with "aa" counts 2, because matches do not
    // overlap.
    std::size_t veces;
  } casos[] = {
      {"<T>200</T><T>200</T>", "<T>200</T>", "<T>400</T>", "<T>400</T><T>400</T>", 2},
      {"aaa", "a", "aa", "aaaaaa", 3},
      {"aaaa", "aa", "a", "aa", 2},
      {"abc", "", "x", "abc", 0},
      {"abc", "z", "x", "abc", 0},
      {"abc", "b", "", "ac", 1},
  };
  // Taken by copy, since replaceAll rewrites texto in place.
  for (auto c : casos) {
    EXPECT_EQ(replaceAll(c.texto, c.de, c.a), c.veces) << c.resultado;
    EXPECT_EQ(c.texto, c.resultado);
  }
}

TEST(Text, SplitKeepsEmptyFields) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split("a.txt,b.txt ,R", ','), (V{"a.txt", "b.txt ", "R"}));
  // A trailing separator yields a trailing empty field.
  EXPECT_EQ(split("a,,b,", ','), (V{"a", "", "b", ""}));
  EXPECT_EQ(split("", ','), (V{""}));
  EXPECT_EQ(split("sin", ','), (V{"sin"}));
}

TEST(Text, AllDigitsIsAsciiDigitsAndNothingElse) {
  EXPECT_TRUE(allDigits(""));
  EXPECT_TRUE(allDigits("0123456789"));
  for (const char* t : {" 1", "1 ", "+1", "-1", "1.5", "1a", "\xd9\xa3" /* Arabic-Indic 3 */, "²"})
    EXPECT_FALSE(allDigits(t)) << t;
}

TEST(Text, Utf8SequencesAreWellFormedOrNothing) {
  struct Caso {
    std::string_view bytes;
    std::size_t largo;  // of the sequence at 0
  };
  // validUtf8 must be true exactly when the one sequence at 0 covers the whole string, which ties
  // the two functions together.
  const Caso casos[] = {
      {"a", 1},
      {"\xc3\xb1", 2},          // ñ
      {"\xe2\x82\xac", 3},      // €
      {"\xf0\x9f\x98\x80", 4},  // U+1F600
      {"\xf4\x8f\xbf\xbf", 4},  // U+10FFFF, the last
      {"\xc3", 0},              // cut short
      {"\x80", 0},              // a continuation byte alone
      {"\xc3\x28", 0},          // not followed by a continuation byte
      {"\xc0\xaf", 0},          // "/" in an overlong form
      {"\xe0\x80\xaf", 0},      // the same, three bytes
      {"\xf0\x80\x80\xaf", 0},  // and four
      {"\xed\xa0\x80", 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xff", 0},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(utf8Sequence(c.bytes, 0), c.largo) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(validUtf8(c.bytes), c.largo == c.bytes.size())
        << testing::PrintToString(std::string(c.bytes));
  }
  EXPECT_TRUE(validUtf8(""));
  EXPECT_TRUE(validUtf8("Información €"));
  EXPECT_FALSE(validUtf8("Informaci\xf3n"));  // Latin-1
}

}  // namespace
}  // namespace orva::text
