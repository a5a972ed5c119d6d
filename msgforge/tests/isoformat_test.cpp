// Field formats: every encoding run both ways (encode, then decode), the cutting widths,
// the format names and defaults, and the standard table.
#include <gtest/gtest.h>

#include "msgforge/isoformat.h"
#include "msgforge/isomessage.h"
#include "msgforge/tests/ayudas.h"

namespace msgforge {
namespace {

using test::bytes;
using test::hex;
using C = ISOFormatConstantsX;
using P = FillPosConstantsX;

// Builds a FieldFormat from an explicit code, length, fill character and fill position, and marks
// it Defined. It is used for rows that do not come from the standard table.
FieldFormat format(C code, int16_t len, char fill, P position) {
  FieldFormat f;
  f.ISOFormat = code;
  f.ISOLen = len;
  f.ISOFillWith = fill;
  f.ISOFillPos = position;
  f.Defined = true;
  return f;
}

// The standard table's entry for a bit, as a new object holds it.
FieldFormat standard(int bit) {
  // A fresh ISOMessage is built on each call, so the entry is the one a new object starts with and
  // no other test can change it. GetISOFillWith returns a string, and only its first character
  // becomes the FieldFormat fill.
  const ISOMessage message;
  FieldFormat f;
  f.ISOFormat = message.GetISOFieldFormat(bit);
  f.ISOLen = static_cast<int16_t>(message.GetISOFieldLen(bit));
  f.ISOFillWith = message.GetISOFillWith(bit)[0];
  f.ISOFillPos = message.GetISOFillPos(bit);
  f.Defined = true;
  return f;
}

// One round-trip row: the format, the input value, the expected stored bytes as spaced
// hexadecimal, the text that decodeField must give back, and whether the value fits its field.
struct EncodeCase {
  std::string name;
  FieldFormat format;
  std::string value;
  std::string stored;  // hexadecimal
  std::string decoded;
  bool fits = true;  // false where the value is longer than its field holds
};

// Worked rows. Bit 3 is BCD length 6, so "3000" is zero-filled on the left to "003000" and packed
// into 3 bytes. Bit 22 has odd length 3, which rounds up to 2 bytes and decodes as "0021". Bit 2
// with 19 digits gets prefix 19 and a leading 0 nibble, 11 bytes in all. In bit 52, each digit
// pair becomes one byte, so "12" is stored as 0x0C.
std::vector<EncodeCase> encodeCases() {
  // At 21 characters the track has an odd count, so the Z packing adds a leading 0 nibble and the
  // decoded text gains a "0" in front. The "=" is stored as nibble D.
  const std::string track = "4000123412341234=2512";
  // At 300 bytes the text is longer than one byte can count, so LLLVar writes the two-byte prefix
  // "03 00".
  const std::string longText(300, 'x');
  return {
      {"bit3_bcd6_3000", standard(3), "3000", "00 30 00", "003000"},
      {"bit22_bcd3_021", standard(22), "021", "00 21", "0021"},
      {"bit4_bcd12_empty", standard(4), "", "00 00 00 00 00 00", "000000000000"},
      {"bit4_bcd12_non_numeric_packs_its_number", standard(4), "12A", "00 00 00 00 00 12",
       "000000000012"},
      {"bit11_bcd6_leading_blanks_and_zeros", standard(11), "  000123", "00 01 23", "000123"},
      {"bit3_bcd6_too_long_not_truncated", standard(3), "1234567", "01 23 45 67", "01234567",
       false},
      {"bit2_llvar_16_digits", standard(2), "4000123412341234", "16 40 00 12 34 12 34 12 34",
       "4000123412341234"},
      {"bit2_llvar_19_digits_leading_zero", standard(2), "4000123412341234567",
       "19 04 00 01 23 41 23 41 23 45 67", "04000123412341234567"},
      {"bit2_llvar_empty", standard(2), "", "00", ""},
      {"bit35_z_track", standard(35), track, "21 04 00 01 23 41 23 41 23 4D 25 12", "0" + track},
      {"bit41_ans8_short_right_filled", standard(41), "AB", hex("AB      "), "AB      "},
      {"bit41_ans8_long_keeps_first_8", standard(41), "ABCDEFGHIJ", hex("ABCDEFGH"), "ABCDEFGH"},
      {"bit37_an12_left_zero_filled", standard(37), "123", hex("000000000123"), "000000000123"},
      {"bit39_an2_empty_is_zero", standard(39), "", hex("00"), "00"},
      {"bit39_an2_long_keeps_last_2", standard(39), "1234", hex("34"), "34"},
      {"bit52_binary8_sixteen_digits", standard(52), "0102030405060708", "01 02 03 04 05 06 07 08",
       "0102030405060708"},
      {"bit52_binary8_four_digits_nul_filled", standard(52), "0102", "01 02 00 00 00 00 00 00",
       "0102000000000000"},
      {"bit52_binary8_pair_12_is_0C", standard(52), "12", "0C 00 00 00 00 00 00 00",
       "0C00000000000000"},
      {"bit48_lllvar_300", standard(48), longText, "03 00 " + hex(longText), longText},
      {"bit48_lllvar_bytes_round_trip", standard(48), std::string("\0\x80\xFF", 3),
       "00 03 00 80 FF", std::string("\0\x80\xFF", 3)},
      {"llvar_an_5", format(C::LLVar_AN, 0, ' ', P::FillRight), "HELLO", hex("05HELLO"), "HELLO"},
      {"z_an_5", format(C::Z_AN, 0, '0', P::FillLeft), "HELLO", hex("05HELLO"), "HELLO"},
      {"lllvar_an_5", format(C::LLLVar_AN, 0, ' ', P::FillRight), "HELLO", hex("005HELLO"),
       "HELLO"},
      {"llvar_asc_5", format(C::LLVar_ASC, 0, ' ', P::FillRight), "HELLO", "05 " + hex("HELLO"),
       "HELLO"},
      {"binary_an_6_f_filled", format(C::Binary_AN, 6, 'F', P::FillRight), "AB", hex("ABFFFF"),
       "ABFFFF"},
      {"binary_an_long_not_truncated", format(C::Binary_AN, 2, 'F', P::FillRight), "ABCD",
       hex("ABCD"), "ABCD", false},
      {"n_an_4_left", format(C::N_AN, 4, '0', P::FillLeft), "12", hex("0012"), "0012"},
      {"an_4_fill_right", format(C::AN, 4, 'x', P::FillRight), "12", hex("12xx"), "12xx"},
      {"ans_4_fill_left", format(C::ANS, 4, ' ', P::FillLeft), "ab", hex("  ab"), "  ab"},
      {"ans_4_position_0_fits_left", format(C::ANS, 4, '.', P{0}), "abcdef", hex("cdef"), "cdef"},
      {"unknown_code_stores_nothing", format(C{14}, 4, ' ', P::FillRight), "abc", "", "", false},
  };
}

// Each case is checked four ways: the append result, agreement with encodeField, the exact stored
// bytes, and the decoded text. A final check cuts the stored bytes back out of a longer buffer.
TEST(FieldEncoding, EveryCaseEncodesAndDecodesBack) {
  for (const EncodeCase& c : encodeCases()) {
    SCOPED_TRACE(c.name);
    // The "before" prefix shows that appendEncodedField adds to the end of the target and does not
    // overwrite it.
    std::string stored = "before";
    EXPECT_EQ(appendEncodedField(stored, c.format, c.value), c.fits);
    // Removes the six characters of "before", which leaves only the bytes that were appended.
    stored.erase(0, 6);
    EXPECT_EQ(stored, encodeField(c.format, c.value));
    EXPECT_EQ(hex(stored), c.stored);
    EXPECT_EQ(decodeField(c.format, stored), c.decoded);
    // A received message holding the stored bytes cuts exactly them, unless the value was
    // too long for its field.
    const FieldCut cut = cutField(c.format, stored + "surplus");
    // The trailing "surplus" must stay unconsumed. For values that do not fit, the check must
    // fail. For example, BCD 6 given "1234567" stores 4 bytes, while a cut for length 6 takes 3.
    EXPECT_EQ(cut.whole && cut.width == stored.size(), c.fits);
  }
}

// Codes 2, 3 and 8 are BCD, AN and N_AN, as PublishedEnumerations pins them. The loop also covers
// 0 and 14, which are not named formats.
TEST(FieldEncoding, NumericCheckCoversCodes2_3_8Only) {
  for (int32_t code = 0; code <= 14; ++code) {
    const bool expected = code == 2 || code == 3 || code == 8;
    EXPECT_EQ(takesNumericValue(C{code}), expected) << code;
  }
}

// A row for cutField: the bytes left in a received message, written as hex, the width cutField
// must claim, and whether the whole field was there.
struct CutCase {
  std::string name;
  FieldFormat format;
  std::string remaining;  // hexadecimal
  size_t width;
  bool whole = true;  // false where the field needs more than remains
};

// Worked widths. BCD 3 rounds up to 2 bytes. BCD 12 needs 6 bytes but only 2 remain, so the width
// is held at 2 and whole is false. LLVar prefix 16 means 8 data bytes plus 1 prefix byte, 9 in
// all; 19 digits give 10 + 1 = 11. Z with 21 digits gives 11 + 1 = 12. LLVar_AN has a
// two-character prefix, so 2 + 5 = 7. LLLVar "03 00" declares 300 but only 2 bytes follow, so the
// width is 4 and whole is false.
TEST(FieldCutting, WidthTable) {
  const CutCase cases[] = {
      {"bcd6", format(C::BCD, 6, '0', P::FillLeft), "00 30 00 99", 3},
      {"bcd3_rounds_up", format(C::BCD, 3, '0', P::FillLeft), "00 21 99", 2},
      {"bcd_negative_length", format(C::BCD, -3, '0', P::FillLeft), "00 21", 0},
      {"bcd_short_message", format(C::BCD, 12, '0', P::FillLeft), "00 21", 2, false},
      {"llvar_16", format(C::LLVar, 0, ' ', P::FillRight), "16" + std::string(30, '0'), 9},
      {"llvar_19", format(C::LLVar, 0, ' ', P::FillRight), "19" + std::string(30, '0'), 11},
      {"llvar_nothing_left", format(C::LLVar, 0, ' ', P::FillRight), "", 0, false},
      {"llvar_prefix_only", format(C::LLVar, 0, ' ', P::FillRight), "16", 1, false},
      {"llvar_non_bcd_prefix", format(C::LLVar, 0, ' ', P::FillRight), "A9 00 00", 1},
      {"z_21", format(C::Z, 0, '0', P::FillLeft), "21" + std::string(30, '0'), 12},
      {"llvar_asc_5", format(C::LLVar_ASC, 0, ' ', P::FillRight), "05 " + hex("HELLOx"), 6},
      {"lllvar_300_clamped", format(C::LLLVar, 0, ' ', P::FillRight), "03 00 41 42", 4, false},
      {"lllvar_one_byte", format(C::LLLVar, 0, ' ', P::FillRight), "03", 0, false},
      {"llvar_an_5", format(C::LLVar_AN, 0, ' ', P::FillRight), hex("05HELLOxx"), 7},
      {"llvar_an_one_byte", format(C::LLVar_AN, 0, ' ', P::FillRight), hex("5"), 1, false},
      {"llvar_an_negative", format(C::LLVar_AN, 0, ' ', P::FillRight), hex("-1xxxx"), 1},
      {"llvar_an_letters", format(C::LLVar_AN, 0, ' ', P::FillRight), hex("ABxx"), 2},
      {"z_an_5", format(C::Z_AN, 0, '0', P::FillLeft), hex("05HELLOxx"), 7},
      {"lllvar_an_5", format(C::LLLVar_AN, 0, ' ', P::FillRight), hex("005HELLOx"), 8},
      {"lllvar_an_two_bytes", format(C::LLLVar_AN, 0, ' ', P::FillRight), hex("00"), 2, false},
      {"lllvar_an_one_byte", format(C::LLLVar_AN, 0, ' ', P::FillRight), hex("0"), 0, false},
      {"an12", format(C::AN, 12, '0', P::FillLeft), hex(std::string(20, '1')), 12},
      {"binary8", format(C::Binary, 8, '\0', P::FillRight), std::string(30, '1'), 8},
      {"ans_negative", format(C::ANS, -1, ' ', P::FillRight), "41", 0},
      {"unknown_code_by_length", format(C{0}, 3, ' ', P::FillRight), "41 42 43 44", 3},
  };
  // bytes turns each hex row into raw bytes before cutting. Width and completeness are checked
  // separately, so a row can match on one and fail on the other.
  for (const CutCase& c : cases) {
    const FieldCut cut = cutField(c.format, bytes(c.remaining));
    EXPECT_EQ(cut.width, c.width) << c.name;
    EXPECT_EQ(cut.whole, c.whole) << c.name;
  }
}

// A stored value that holds only a length prefix, or part of one, decodes to empty text instead of
// failing.
TEST(FieldDecoding, ShortStoredValuesGiveTheEmptyText) {
  struct Case {
    C code;
    std::string stored;  // hexadecimal
  } const cases[] = {
      {C::LLVar, "16"},         {C::LLLVar, "00 05"}, {C::Z, "21"},
      {C::LLVar_AN, hex("05")}, {C::Z_AN, hex("05")}, {C::LLLVar_AN, hex("005")},
      {C::LLVar_ASC, "05"},
  };
  for (const auto& c : cases) {
    // Length, fill and position play no part for these variable-length codes. The code number is
    // printed on failure.
    EXPECT_EQ(decodeField(format(c.code, 0, ' ', P::FillRight), bytes(c.stored)), "")
        << static_cast<int>(c.code);
  }
  // A declared length beyond the stored bytes gives what is there.
  EXPECT_EQ(decodeField(format(C::LLVar_ASC, 0, ' ', P::FillRight), bytes("09 41 42")), "AB");
}

// The names are indexed by format code. Codes 0 and 14, and negative codes, have the empty name.
TEST(FormatNames, Table) {
  const std::string_view names[] = {"",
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
                                    "LLVar (bcd X)",
                                    ""};
  for (int32_t code = 0; code <= 14; ++code) {
    EXPECT_EQ(formatName(C{code}), names[code]) << code;
  }
  // A negative code must not index outside the table; it gives the empty name.
  EXPECT_EQ(formatName(C{-1}), "");
}

// Binary formats default to 'F' on the right. BCD, AN, Z, N_AN and Z_AN default to '0' on the
// left. ANS and every length-prefixed format default to a space on the right.
TEST(FormatDefaults, Table) {
  struct Case {
    C code;
    char fill;
    P position;
  } const cases[] = {
      {C::Binary, 'F', P::FillRight},    {C::Binary_AN, 'F', P::FillRight},
      {C::BCD, '0', P::FillLeft},        {C::AN, '0', P::FillLeft},
      {C::Z, '0', P::FillLeft},          {C::N_AN, '0', P::FillLeft},
      {C::Z_AN, '0', P::FillLeft},       {C::ANS, ' ', P::FillRight},
      {C::LLVar, ' ', P::FillRight},     {C::LLLVar, ' ', P::FillRight},
      {C::LLVar_AN, ' ', P::FillRight},  {C::LLLVar_AN, ' ', P::FillRight},
      {C::LLVar_ASC, ' ', P::FillRight},
  };
  for (const auto& c : cases) {
    const FormatDefaults d = formatDefaults(c.code);
    EXPECT_EQ(d.fill, c.fill) << static_cast<int>(c.code);
    EXPECT_EQ(d.position, c.position) << static_cast<int>(c.code);
  }
}

// Pins the integer value of each enumerator. Reordering or inserting an enumerator makes these
// checks fail.
TEST(PublishedEnumerations, Values) {
  EXPECT_EQ(static_cast<int>(C::Binary), 1);
  EXPECT_EQ(static_cast<int>(C::BCD), 2);
  EXPECT_EQ(static_cast<int>(C::AN), 3);
  EXPECT_EQ(static_cast<int>(C::ANS), 4);
  EXPECT_EQ(static_cast<int>(C::LLVar), 5);
  EXPECT_EQ(static_cast<int>(C::LLLVar), 6);
  EXPECT_EQ(static_cast<int>(C::Z), 7);
  EXPECT_EQ(static_cast<int>(C::N_AN), 8);
  EXPECT_EQ(static_cast<int>(C::LLVar_AN), 9);
  EXPECT_EQ(static_cast<int>(C::LLLVar_AN), 10);
  EXPECT_EQ(static_cast<int>(C::Z_AN), 11);
  EXPECT_EQ(static_cast<int>(C::Binary_AN), 12);
  EXPECT_EQ(static_cast<int>(C::LLVar_ASC), 13);
  EXPECT_EQ(static_cast<int>(FormatterModeConstantsX::FMT_BCD), 1);
  EXPECT_EQ(static_cast<int>(FormatterModeConstantsX::FMT_ANS), 2);
  EXPECT_EQ(static_cast<int>(P::FillRight), 1);
  EXPECT_EQ(static_cast<int>(P::FillLeft), 2);
  EXPECT_EQ(static_cast<int>(BitActionConstantsX::BitON), 1);
  EXPECT_EQ(static_cast<int>(BitActionConstantsX::BitOFF), 2);
  EXPECT_EQ(static_cast<int>(ISOStandardFormatConstants::BCD), 2);
  EXPECT_EQ(static_cast<int>(ISOStandardFormatConstants::AN), 3);
}

// One expected standard-table entry: the bit, format code, length, fill, fill position and the
// buffer text.
struct StandardRow {
  int bit;
  C code;
  int len;
  char fill;
  P position;
  std::string_view name;
};

// The standard table's BCD entries fill with '\0', not the '0' that formatDefaults gives for BCD,
// so the two tables are checked separately.
TEST(StandardTable, NewObjectHoldsEveryEntry) {
  const StandardRow rows[] = {
      {2, C::LLVar, 0, ' ', P::FillRight, "PAN"},
      {3, C::BCD, 6, '\0', P::FillLeft, "Prossecing Code"},
      {4, C::BCD, 12, '\0', P::FillLeft, "Transaction Amount"},
      {7, C::BCD, 10, '\0', P::FillLeft, "Trasmission Date/Time"},
      {11, C::BCD, 6, '\0', P::FillLeft, "STAN"},
      {12, C::BCD, 6, '\0', P::FillLeft, "Local Time"},
      {13, C::BCD, 4, '\0', P::FillLeft, "Local Date"},
      {20, C::BCD, 4, '\0', P::FillLeft, "Country Code"},
      {21, C::BCD, 4, '\0', P::FillLeft, "Country Code"},
      {22, C::BCD, 3, '\0', P::FillLeft, "POS Entry Mode"},
      {24, C::BCD, 3, '\0', P::FillLeft, "NII"},
      {25, C::BCD, 2, '\0', P::FillLeft, "POS Condition Code"},
      {35, C::Z, 0, '0', P::FillLeft, "Track 2 Data"},
      {37, C::AN, 12, '0', P::FillLeft, "RRN"},
      {38, C::AN, 6, '0', P::FillLeft, "Authorization Code"},
      {39, C::AN, 2, '0', P::FillLeft, "Response Code"},
      {41, C::ANS, 8, ' ', P::FillRight, "Terminal ID"},
      {42, C::ANS, 15, ' ', P::FillRight, "Card Acq. ID"},
      {48, C::LLLVar, 0, ' ', P::FillRight, "Add. Data Private"},
      {49, C::AN, 3, '0', P::FillLeft, "Transaction Currency Code"},
      {50, C::AN, 3, '0', P::FillLeft, "Settlement Currency Code"},
      {51, C::AN, 3, '0', P::FillLeft, "Currency Code"},
      {52, C::Binary, 8, '\0', P::FillRight, "PIN Data"},
      {55, C::LLLVar, 0, ' ', P::FillRight, ""},
      {60, C::LLLVar, 0, ' ', P::FillRight, "Add. Data Private"},
      {61, C::LLLVar, 0, ' ', P::FillRight, "Add. Data Private"},
      {62, C::LLLVar, 0, ' ', P::FillRight, "Add. Data Private"},
      {63, C::LLLVar, 0, ' ', P::FillRight, "Add. Data Private"},
  };
  const ISOMessage message;
  int defined = 0;
  // Counts defined entries across all 128 bits.
  for (int bit = 1; bit <= 128; ++bit) defined += message.IsISOFieldFormatDefined(bit) ? 1 : 0;
  // 28 is the number of rows listed above, so the table can hold no entry beyond them.
  EXPECT_EQ(defined, 28);
  for (const StandardRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "bit " << row.bit);
    EXPECT_TRUE(message.IsISOFieldFormatDefined(row.bit));
    EXPECT_EQ(message.GetISOFieldFormat(row.bit), row.code);
    EXPECT_EQ(message.GetISOFieldLen(row.bit), row.len);
    // The fill comes back as a one-character string, even when that character is '\0'.
    EXPECT_EQ(message.GetISOFillWith(row.bit), std::string(1, row.fill));
    EXPECT_EQ(message.GetISOFillPos(row.bit), row.position);
    EXPECT_EQ(message.GetMultiPropBuffer(row.bit), row.name);
    // No standard entry is mandatory, and every BTM value starts at 0.
    EXPECT_FALSE(message.IsISOFieldMandatory(row.bit));
    EXPECT_EQ(message.GetMultiPropBTM(row.bit), 0);
  }
}

}  // namespace
}  // namespace msgforge
