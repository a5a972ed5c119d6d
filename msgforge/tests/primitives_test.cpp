// The StrLib and MathLib primitives, one table per operation.
#include <gtest/gtest.h>

#include "msgforge/mathlib.h"
#include "msgforge/strlib.h"
#include "msgforge/tests/ayudas.h"

namespace msgforge {
namespace {

using test::bytes;
using test::hex;

// One row of the pad/fit table: the input text, fill and width, then the expected result of each
// of the four operations for that input.
struct PadCase {
  std::string_view text;
  std::string_view fill;
  int width;
  std::string_view padLeft, padRight, fitLeft, fitRight;
};

// Pads only grow the text and fits also cut it to exactly width. fitLeft keeps the rightmost
// characters ("abcdef" at 3 gives "def") and fitRight keeps the leftmost ("abc"). With fill "xy",
// padLeft of "ab" to 5 prepends "xy" twice, giving "xyxyab" (6 characters), and fitLeft then cuts
// that to "yxyab". A width of zero or below leaves pads unchanged and makes fits empty.
TEST(StrLibPad, PadAndFitTable) {
  const PadCase cases[] = {
      {"7", "0", 3, "007", "700", "007", "700"},
      {"abc", "", 5, "  abc", "abc  ", "  abc", "abc  "},     // empty fill is one blank
      {"abcdef", "0", 3, "abcdef", "abcdef", "def", "abc"},   // pads never truncate
      {"ab", "xy", 5, "xyxyab", "abxyxy", "yxyab", "abxyx"},  // each pass adds the whole fill
      {"", "*", 2, "**", "**", "**", "**"},
      {"abc", "0", 0, "abc", "abc", "", ""},
      {"abc", "0", -4, "abc", "abc", "", ""},
      {std::string_view("\0\xFF", 2), std::string_view("\0", 1), 3, std::string_view("\0\0\xFF", 3),
       std::string_view("\0\xFF\0", 3), std::string_view("\0\0\xFF", 3),
       std::string_view("\0\xFF\0", 3)},
  };
  for (const PadCase& c : cases) {
    // The trace labels each failure with its row, because EXPECT_EQ alone would not say which
    // table entry failed.
    SCOPED_TRACE(testing::Message()
                 << "text \"" << c.text << "\" fill \"" << c.fill << "\" width " << c.width);
    EXPECT_EQ(StrLib::padLeft(c.text, c.fill, c.width), c.padLeft);
    EXPECT_EQ(StrLib::padRight(c.text, c.fill, c.width), c.padRight);
    EXPECT_EQ(StrLib::fitLeft(c.text, c.fill, c.width), c.fitLeft);
    EXPECT_EQ(StrLib::fitRight(c.text, c.fill, c.width), c.fitRight);
    // The append forms take a single fill character, so only rows with an empty or one-character
    // fill can be compared. The "<" prefix checks that each call appends after existing content
    // rather than replacing it. The empty-fill row expects blanks, so fillChar of an empty fill
    // must give a blank.
    if (c.fill.size() <= 1) {
      // The one-character append forms that the encoders use agree with the text forms.
      const char fill = StrLib::fillChar(c.fill);
      std::string out = "<";
      StrLib::appendFitLeft(out, c.text, fill, c.width);
      EXPECT_EQ(out, "<" + std::string(c.fitLeft));
      out = "<";
      StrLib::appendFitRight(out, c.text, fill, c.width);
      EXPECT_EQ(out, "<" + std::string(c.fitRight));
      out = "<";
      StrLib::appendPadLeft(out, c.text, fill, c.width);
      EXPECT_EQ(out, "<" + std::string(c.padLeft));
      out = "<";
      StrLib::appendPadRight(out, c.text, fill, c.width);
      EXPECT_EQ(out, "<" + std::string(c.padRight));
    }
  }
}

// padNumber pads the decimal text of the value like any other text. That is why -5 at width 4
// becomes "00-5", with the zeros ahead of the sign, and an empty fill pads with blanks ("  42").
TEST(StrLibPad, PadNumberTable) {
  struct Case {
    int64_t value;
    std::string_view fill;
    int width;
    std::string_view expected;
  } const cases[] = {
      {5, "0", 2, "05"},    {5, "0", 3, "005"},  {123, "0", 2, "123"},   {0, "0", 4, "0000"},
      {-5, "0", 4, "00-5"}, {42, "", 4, "  42"}, {1234, "0", 4, "1234"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrLib::padNumber(c.value, c.fill, c.width), c.expected) << c.value;
  }
}

// Each row checks three readings of the same text. isNumeric accepts surrounding blanks, one
// leading sign, and at most one decimal point with at least one digit. numberText normalises the
// text: "  021  " gives "21", "+7" gives "7", "12.50" gives "12.5", ".5" gives "0.5", and "-0.0"
// gives "0". For non-numeric text it keeps the leading number ("1.2.3" gives "1.2") or gives "0".
// numericValue drops the fraction. The 23-digit text does not fit int64_t and is expected to give
// 10^18.
TEST(StrLibNumbers, NumericTestTable) {
  struct Case {
    std::string_view text;
    bool numeric;
    std::string_view numberText;
    int64_t value;
  } const cases[] = {
      {"3000", true, "3000", 3000},
      {"  021  ", true, "21", 21},
      {"000", true, "0", 0},
      {"-12", true, "-12", -12},
      {"+7", true, "7", 7},
      {"12.50", true, "12.5", 12},
      {".5", true, "0.5", 0},
      {"5.", true, "5", 5},
      {"-0.0", true, "0", 0},
      {"12A", false, "12", 12},
      {"A12", false, "0", 0},
      {"1 2", false, "1", 1},
      {"1.2.3", false, "1.2", 1},
      {"", false, "0", 0},
      {" ", false, "0", 0},
      {".", false, "0", 0},
      {"-", false, "0", 0},
      {"12345678901234567890123", true, "12345678901234567890123", 1'000'000'000'000'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\"");
    EXPECT_EQ(StrLib::isNumeric(c.text), c.numeric);
    EXPECT_EQ(StrLib::numberText(c.text), c.numberText);
    EXPECT_EQ(StrLib::numericValue(c.text), c.value);
  }
}

// Only spaces count as blanks here; tabs survive trimming.
TEST(StrLibTrim, RemovesOnlySurroundingBlanks) {
  EXPECT_EQ(StrLib::trim("  a b  "), "a b");
  EXPECT_EQ(StrLib::trim("   "), "");
  EXPECT_EQ(StrLib::trim("\ta\t"), "\ta\t");
}

// Each character becomes one nibble, first character high, and a non-digit becomes 0: 'A','5'
// gives 0x05 and '7','=' gives 0x70.
TEST(MathLibBcd, PackDigitPairTable) {
  struct Case {
    char first, second;
    uint8_t expected;
  } const cases[] = {{'1', '2', 0x12}, {'0', '0', 0x00}, {'9', '9', 0x99},
                     {'A', '5', 0x05}, {'7', '=', 0x70}, {' ', ' ', 0x00}};
  for (const Case& c : cases) {
    EXPECT_EQ(MathLib::packDigitPair(c.first, c.second), c.expected) << c.first << c.second;
  }
}

// Digits pack two per byte, and an odd count gets a leading 0 nibble ("123" gives 01 23). The
// result is left-filled with 00 bytes up to byteCount, and byteCount 0 means just the bytes
// needed. In "12.5" the point packs as a 0 nibble: ".5" becomes 05, so three bytes give 00 12 05.
TEST(MathLibBcd, PackBcdTable) {
  struct Case {
    std::string_view text;
    int byteCount;
    std::string_view expected;
  } const cases[] = {
      {"3000", 3, "00 30 00"},
      {"21", 2, "00 21"},
      {"0", 6, "00 00 00 00 00 00"},
      {"800", 2, "08 00"},
      {"16", 0, "16"},
      {"5", 0, "05"},
      {"123", 0, "01 23"},
      {"123456789", 3, "01 23 45 67 89"},  // never truncates
      {"  42  ", 2, "00 42"},              // surrounding blanks removed
      {"", 0, ""},
      {"", 1, "00"},
      {"4A", 1, "40"},  // a non-digit packs as 0
      {"12.5", 3, "00 12 05"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(MathLib::packBcd(c.text, c.byteCount)), c.expected)
        << "\"" << c.text << "\" in " << c.byteCount;
  }
  // The int64_t overload packs the number's digits the same way as the text form.
  EXPECT_EQ(hex(MathLib::packBcd(int64_t{200}, 2)), "02 00");
  EXPECT_EQ(hex(MathLib::packBcd(int64_t{300}, 2)), "03 00");
  EXPECT_EQ(hex(MathLib::packBcd(int64_t{21}, 0)), "21");
}

// Here '=' packs as D and '?' as F. After trimming, " 12 " packs to the single byte 12, and FF
// bytes fill the rest. "  1  " with length 5 packs to 01 and is filled to three bytes.
TEST(MathLibZ, PackZTable) {
  struct Case {
    std::string_view text;
    int length;
    std::string_view expected;
  } const cases[] = {
      {"4000123412341234=2512", 21, "04 00 01 23 41 23 41 23 4D 25 12"},
      {"1234", 4, "12 34"},
      {"123", 3, "01 23"},
      {" 12 ", 4, "12 FF"},  // trimming removed characters: FF up to length / 2
      {"  1  ", 5, "01 FF FF"},
      {"", 0, ""},
      {"?", 1, "0F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(MathLib::packZ(c.text, c.length)), c.expected) << "\"" << c.text << "\"";
  }
}

// Each nibble becomes '0' plus its value, so A to F come out as ':' to '?'. unpackZ reads the same
// way but ends the text at an FF byte.
TEST(MathLibUnpack, UnpackDigitsAndZTable) {
  struct Case {
    std::string_view bytes;
    std::string_view digits;
    std::string_view z;
  } const cases[] = {
      {"00 30 00", "003000", "003000"},
      {"4D 25", "4=25", "4=25"},
      {"AB CD EF", ":;<=>?", ":;<=>?"},
      {"12 FF 34", "12??34", "12"},  // unpackZ stops at the first FF
      {"FF", "??", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MathLib::unpackDigits(bytes(c.bytes)), c.digits) << c.bytes;
    EXPECT_EQ(MathLib::unpackZ(bytes(c.bytes)), c.z) << c.bytes;
  }
}

// Nibbles of the first byteCount bytes are read as decimal digits, stopping at the first nibble
// above 9. Bytes past the end read as 0, so "08" over 2 bytes reads as the digits 0 8 0 0, which
// is 800.
TEST(MathLibBcd, BcdToNumberTable) {
  struct Case {
    std::string_view bytes;
    int byteCount;
    int64_t expected;
  } const cases[] = {
      {"08 00", 2, 800}, {"02 00", 2, 200},
      {"16", 1, 16},     {"99 99", 2, 9999},
      {"1A", 1, 1},  // reading stops at the non-digit
      {"A1", 1, 0},      {"03 00", 2, 300},
      {"21 07", 1, 21},  // only byteCount bytes
      {"08", 2, 800},    // a missing byte counts as 0
      {"", 2, 0},        {"12 34 56 78 90", 5, 1234567890},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MathLib::bcdToNumber(bytes(c.bytes), c.byteCount), c.expected) << c.bytes;
  }
}

// The separator follows every byte. Only a trailing blank is removed, so "-" stays at the end.
TEST(MathLibHex, HexDumpTable) {
  EXPECT_EQ(MathLib::hexDump(bytes("01 0A"), ""), "010A");
  EXPECT_EQ(MathLib::hexDump(bytes("01 0A"), " "), "01 0A");  // trailing blank removed
  EXPECT_EQ(MathLib::hexDump(bytes("FF 00"), "-"), "FF-00-");
  EXPECT_EQ(MathLib::hexDump("", " "), "");
}

// Each two characters are read as a decimal number from 0 to 99 that becomes one byte: "12" gives
// 0x0C, and "123" becomes "0123", giving 01 and 23 = 0x17.
TEST(MathLibPairs, PairsToBytesTable) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  } const cases[] = {
      {"0102030405060708", "01 02 03 04 05 06 07 08"},
      {"0102", "01 02"},
      {"12", "0C"},  // the pair read as a decimal number
      {"99", "63"},
      {"123", "01 17"},  // odd length: "0" prepended
      {" 5", "05"},      // leading blank skipped
      {"5 ", "05"},      // reading stops at the blank
      {"A5", "00"},      // no digits
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(MathLib::pairsToBytes(c.text)), c.expected) << "\"" << c.text << "\"";
  }
}

// Bit 1 is the high bit of byte 0, so bit n lands in byte (n-1)/8 with mask 0x80 >> ((n-1)%8). For
// example, bit 11 gives byte 1, mask 0x20, and bit 128 gives byte 15, mask 0x01. Clearing the bit
// must return the whole bitmap to zeros.
TEST(MathLibBits, BitPositionTable) {
  struct Case {
    int bit;
    int byte;
    uint8_t mask;
  } const cases[] = {{1, 0, 0x80},  {8, 0, 0x01},  {9, 1, 0x80},  {11, 1, 0x20},
                     {41, 5, 0x80}, {64, 7, 0x01}, {65, 8, 0x80}, {128, 15, 0x01}};
  for (const Case& c : cases) {
    MathLib::Bitmap bitmap{};
    MathLib::setBit(bitmap, c.bit, true);
    MathLib::Bitmap expected{};
    expected[static_cast<size_t>(c.byte)] = c.mask;
    EXPECT_EQ(bitmap, expected) << "bit " << c.bit;
    EXPECT_TRUE(MathLib::testBit(bitmap, c.bit));
    MathLib::setBit(bitmap, c.bit, false);
    EXPECT_EQ(bitmap, MathLib::Bitmap{}) << "bit " << c.bit;
  }
}

// Hex digits are read in either case, and reading stops at the first non-hex character. So "8G"
// gives 8, "G8" gives 0, and a single "F" gives 0x0F.
TEST(MathLibHex, HexPairValueTable) {
  EXPECT_EQ(MathLib::hexPairValue("20"), 0x20);
  EXPECT_EQ(MathLib::hexPairValue("ff"), 0xFF);
  EXPECT_EQ(MathLib::hexPairValue("8G"), 0x08);
  EXPECT_EQ(MathLib::hexPairValue("G8"), 0x00);
  EXPECT_EQ(MathLib::hexPairValue("F"), 0x0F);
  EXPECT_EQ(MathLib::hexPairValue(""), 0x00);
}

}  // namespace
}  // namespace msgforge
