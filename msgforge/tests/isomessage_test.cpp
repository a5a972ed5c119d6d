// ISOMessage: building and parsing, the secondary bitmap, and every reported error under
// both RaiseErr settings.
#include <gtest/gtest.h>

#include <vector>

#include "msgforge/isomessage.h"
#include "msgforge/tests/ayudas.h"

namespace msgforge {
namespace {

using test::bytes;
using test::hex;
using C = ISOFormatConstantsX;
using P = FillPosConstantsX;

// One Error event as received: its number and description. The defaulted == lets whole vectors of
// reports be compared in one check.
struct Report {
  int16_t number;
  std::string description;
  bool operator==(const Report&) const = default;
};

// An object whose Error events are recorded.
struct Recorded {
  ISOMessage message;
  std::vector<Report> reports;
  Recorded() {
    // The handler gets number and description by non-const reference and keeps copies in call
    // order.
    message.OnError([this](int16_t& n, std::string& d) { reports.push_back({n, d}); });
  }
};

// out and length start with junk values ("stale" and -1), so the checks show that
// GetFormatedMessage overwrites both. The reported length must equal the byte count.
std::string build(const ISOMessage& message, int16_t type, std::string_view tpdu = "") {
  std::string out = "stale";
  int32_t length = -1;
  message.GetFormatedMessage(type, out, length, tpdu);
  EXPECT_EQ(static_cast<size_t>(length), out.size());
  return out;
}

// ---- the 0800 example ----

ISOMessage network0800(FormatterModeConstantsX mode) {
  // Holds only STAN (bit 11, BCD 6) and terminal ID (bit 41, ANS 8) from the standard table, in
  // the given formatter mode.
  ISOMessage message;
  message.FormatterMode(mode);
  message.AddISOField(11, "123456");
  message.AddISOField(41, "TERM0001");
  return message;
}

// 21 bytes are 2 type bytes, an 8-byte primary bitmap, 3 bytes for the BCD STAN and 8 for the
// terminal ID. In the bitmap, bit 11 is 0x20 in byte 2 and bit 41 is 0x80 in byte 6.
TEST(ISOMessage0800, BuildsTwentyOneBytesUnderFmtBcd) {
  const std::string out = build(network0800(FormatterModeConstantsX::FMT_BCD), 800);
  EXPECT_EQ(out.size(), 21u);
  EXPECT_EQ(hex(out), "08 00 00 20 00 00 00 80 00 00 12 34 56 " + hex("TERM0001"));
}

// Under FMT_ANS the type is 4 ASCII digits and the bitmap is 16 hex characters, so the size is 4 +
// 16 + 3 + 8 = 31. Field 11 stays BCD-packed in this mode too.
TEST(ISOMessage0800, BuildsAsciiTypeAndHexBitmapUnderFmtAns) {
  const std::string out = build(network0800(FormatterModeConstantsX::FMT_ANS), 800);
  EXPECT_EQ(out.size(), 31u);
  EXPECT_EQ(out,
            "0800"
            "0020000000800000" +
                bytes("12 34 56") + "TERM0001");
}

// The receiver must use the sender's mode. Without the TPDU flag no TPDU is taken, exactly the two
// bits are present, and no error is reported.
TEST(ISOMessage0800, ParsesBackUnderBothModes) {
  for (const auto mode : {FormatterModeConstantsX::FMT_BCD, FormatterModeConstantsX::FMT_ANS}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const std::string out = build(network0800(mode), 800);
    Recorded received;
    received.message.FormatterMode(mode);
    received.message.SetReceivedMessage(out);
    EXPECT_EQ(received.message.GetReceivedMsgNumber(), 800);
    EXPECT_EQ(received.message.GetISOField(11), "123456");
    EXPECT_EQ(received.message.GetISOField(41), "TERM0001");
    EXPECT_EQ(received.message.GetReceivedTPDU(), "");
    for (int bit = 1; bit <= 128; ++bit) {
      EXPECT_EQ(received.message.IsISOFieldPresent(bit), bit == 11 || bit == 41) << bit;
    }
    EXPECT_TRUE(received.reports.empty());
  }
}

// The 5-byte TPDU goes in front, so 5 + 21 = 26. With true as the second argument,
// SetReceivedMessage takes the first five bytes as the TPDU and parses the rest.
TEST(ISOMessage0800, TpduLeadsTheMessageAndIsTakenBackWhateverItIs) {
  const ISOMessage sent = network0800(FormatterModeConstantsX::FMT_BCD);
  const std::string tpdu = bytes("60 00 01 00 00");
  const std::string out = build(sent, 800, tpdu);
  EXPECT_EQ(out.size(), 26u);
  EXPECT_EQ(out.substr(0, 5), tpdu);
  ISOMessage received;
  received.SetReceivedMessage(out, true);
  EXPECT_EQ(received.GetReceivedTPDU(), tpdu);
  EXPECT_EQ(received.GetReceivedMsgNumber(), 800);
  EXPECT_EQ(received.GetISOField(41), "TERM0001");
  // Any five bytes are the TPDU.
  received.SetReceivedMessage("ABCDE" + build(sent, 800), true);
  EXPECT_EQ(received.GetReceivedTPDU(), "ABCDE");
  EXPECT_EQ(received.GetISOField(11), "123456");
}

// Builds a message with no fields, so everything before the bitmap is the type. The bitmap is 8
// bytes under FMT_BCD and 16 characters under FMT_ANS. Under BCD, 12345 has an odd digit count and
// is zero-filled to "012345", 3 bytes.
TEST(ISOMessageBuild, TypeIsPackedOrPaddedAsGiven) {
  struct Case {
    FormatterModeConstantsX mode;
    int16_t type;
    std::string expected;  // hexadecimal, type part only
  } const cases[] = {
      {FormatterModeConstantsX::FMT_BCD, 200, "02 00"},
      {FormatterModeConstantsX::FMT_BCD, 810, "08 10"},
      {FormatterModeConstantsX::FMT_BCD, 12345, "01 23 45"},  // never truncated
      {FormatterModeConstantsX::FMT_ANS, 200, hex("0200")},
      {FormatterModeConstantsX::FMT_ANS, 12345, hex("12345")},
  };
  for (const Case& c : cases) {
    ISOMessage message;
    message.FormatterMode(c.mode);
    const std::string out = build(message, c.type);
    EXPECT_EQ(
        hex(out.substr(0, out.size() - (c.mode == FormatterModeConstantsX::FMT_BCD ? 8 : 16))),
        c.expected)
        << c.type;
  }
}

// Bit 0 sets the received type only. build still uses its type argument. "99999" throws
// std::out_of_range before anything is stored, so 200 remains.
TEST(ISOMessageBuild, ModifyBit0SetsTheReceivedTypeOnly) {
  ISOMessage message;
  message.ModifyISOField(0, "200");
  EXPECT_EQ(message.GetReceivedMsgNumber(), 200);
  EXPECT_EQ(hex(build(message, 800).substr(0, 2)), "08 00");
  EXPECT_THROW(message.ModifyISOField(0, "99999"), std::out_of_range);
  EXPECT_EQ(message.GetReceivedMsgNumber(), 200);
}

// Adding a present bit replaces its value. GetISOField returns the BCD 6 decoded text, so "2"
// reads back as "000002".
TEST(ISOMessageBuild, AddingAPresentBitReplacesItsValue) {
  ISOMessage message;
  message.AddISOField(11, "1");
  message.AddISOField(11, "2");
  EXPECT_EQ(message.GetISOField(11), "000002");
  message.ModifyISOField(11, "3");
  EXPECT_EQ(message.GetISOField(11), "000003");
}

// ---- values longer than their field ----

// Sent with a field after it: a value at its format's limit is read back and so is the
// field after it; one past the limit is refused (90) and reaches neither the bitmap nor
// the message, where its length prefix or width would shift every later field.
TEST(ISOMessageLimits, ValueBeyondItsFieldIsRefused) {
  // Builds n '7' characters. Each limit case checks both n and n + 1.
  const auto text = [](size_t n) { return std::string(n, '7'); };
  struct Case {
    std::string name;
    C code;
    int16_t len;
    std::string value;
    bool fits;
  } const cases[] = {
      {"llvar_99_digits", C::LLVar, 0, text(99), true},
      {"llvar_100_digit_pan", C::LLVar, 0, text(100), false},
      {"z_99", C::Z, 0, text(99), true},
      {"z_100", C::Z, 0, text(100), false},
      {"llvar_asc_99", C::LLVar_ASC, 0, text(99), true},
      {"llvar_asc_100", C::LLVar_ASC, 0, text(100), false},
      {"llvar_an_99", C::LLVar_AN, 0, text(99), true},
      {"llvar_an_100", C::LLVar_AN, 0, text(100), false},
      {"z_an_99", C::Z_AN, 0, text(99), true},
      {"z_an_100", C::Z_AN, 0, text(100), false},
      {"lllvar_an_999", C::LLLVar_AN, 0, text(999), true},
      {"lllvar_an_1000", C::LLLVar_AN, 0, text(1000), false},
      {"lllvar_9999", C::LLLVar, 0, text(9999), true},
      {"lllvar_10000", C::LLLVar, 0, text(10000), false},
      {"bcd6_6_digits", C::BCD, 6, "123456", true},
      {"bcd6_7_digits", C::BCD, 6, "1234567", false},
      {"bcd6_leading_zeros_do_not_count", C::BCD, 6, "000000123456", true},
      {"bcd3_4_digits_fill_its_2_bytes", C::BCD, 3, "1234", true},
      {"bcd3_5_digits", C::BCD, 3, "12345", false},
      {"binary8_16_digits", C::Binary, 8, text(16), true},
      {"binary8_17_digits", C::Binary, 8, text(17), false},
      {"binary_an4_4", C::Binary_AN, 4, "ABCD", true},
      {"binary_an4_5", C::Binary_AN, 4, "ABCDE", false},
      {"ans4_longer_is_cut_to_fit", C::ANS, 4, "ABCDEF", true},
      {"an4_longer_is_cut_to_fit", C::AN, 4, "123456", true},
  };
  // Limits shown by these rows: two-digit prefixes hold 99, LLLVar_AN's three-character prefix
  // holds 999, and LLLVar's two-byte prefix holds 9999. BCD 6 takes 6 significant digits, leading
  // zeros aside. BCD 3 is 2 bytes, so 4 digits fit. Binary 8 takes 16 digits. AN and ANS cut the
  // value instead of refusing it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded sent;
    Recorded received;
    // Bits 9 and 10 are not standard entries, so both ends must define them the same way. Bit 10
    // follows bit 9 so that any wrong width for bit 9 would show in "TAIL".
    for (Recorded* r : {&sent, &received}) {
      r->message.SetISOFieldFormat(9, c.code, c.len);
      r->message.SetISOFieldFormat(10, C::ANS, 4);
    }
    sent.message.AddISOField(9, c.value);
    sent.message.AddISOField(10, "TAIL");
    received.message.SetReceivedMessage(build(sent.message, 200));
    // The receiver must report nothing either way, because a refused value never reaches the
    // message.
    EXPECT_TRUE(received.reports.empty());
    EXPECT_EQ(received.message.GetISOField(10), "TAIL");
    if (c.fits) {
      EXPECT_TRUE(sent.reports.empty());
      // Compares stored bytes, not decoded text, so the packed form must survive the trip.
      EXPECT_EQ(received.message.StoredField(9), sent.message.StoredField(9));
    } else {
      EXPECT_EQ(sent.reports, (std::vector<Report>{{90, "Illegal value for ISO Field, Bit #9."}}));
      EXPECT_FALSE(sent.message.IsISOFieldPresent(9));
      EXPECT_EQ(sent.message.StoredField(9), "");
      EXPECT_FALSE(received.message.IsISOFieldPresent(9));
    }
  }
}

// AddISOField keeps the earlier value when the new one is refused. ModifyISOField removes the
// field before adding, so a refusal leaves it absent. The three reports are from the Add, the
// Modify and the Add on bit 70.
TEST(ISOMessageLimits, RefusedValueKeepsThePreviousOneAndModifyLeavesTheFieldRemoved) {
  Recorded r;
  const std::string pan = "4000123412341234";
  const std::string tooLong(100, '4');
  r.message.AddISOField(2, pan);
  r.message.AddISOField(2, tooLong);
  EXPECT_TRUE(r.message.IsISOFieldPresent(2));
  EXPECT_EQ(r.message.GetISOField(2), pan);
  r.message.ModifyISOField(2, tooLong);
  EXPECT_FALSE(r.message.IsISOFieldPresent(2));
  // Above 64 the refused value does not turn the secondary bitmap on either.
  r.message.SetISOFieldFormat(70, C::LLVar_AN, 0);
  r.message.AddISOField(70, tooLong);
  EXPECT_FALSE(r.message.IsISOFieldPresent(70));
  EXPECT_FALSE(r.message.IsISOFieldPresent(1));
  EXPECT_EQ(r.reports.size(), 3u);
}

// ---- secondary bitmap ----

TEST(ISOMessageSecondaryBitmap, BitAbove64TurnsBit1OnAndRemovalTurnsItOff) {
  ISOMessage message;
  // BCD 3 on bit 70 packs "301" into the 2 bytes 03 01.
  message.SetISOFieldFormat(70, C::BCD, 3);
  message.AddISOField(11, "1");
  message.AddISOField(70, "301");
  EXPECT_TRUE(message.IsISOFieldPresent(1));
  // Byte 0 holds 0x80 for bit 1 and 0x20 for bit 11. Byte 8 holds 0x04 for bit 70, which is the
  // sixth bit of bits 65 to 72.
  EXPECT_EQ(hex(message.GetISOBitmapBIN()), "80 20 00 00 00 00 00 00 04 00 00 00 00 00 00 00");
  // 2 type bytes, 16 bitmap bytes, 3 bytes for "000001" in BCD 6, then 2 bytes for bit 70.
  EXPECT_EQ(hex(build(message, 800)),
            "08 00 80 20 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 01 03 01");
  message.RemoveISOField(70);
  EXPECT_FALSE(message.IsISOFieldPresent(1));
  // Once bit 1 is off, only the 8-byte primary bitmap is reported and sent, so the message shrinks
  // to 2 + 8 + 3 bytes.
  EXPECT_EQ(hex(message.GetISOBitmapBIN()), "00 20 00 00 00 00 00 00");
  EXPECT_EQ(hex(build(message, 800)), "08 00 00 20 00 00 00 00 00 00 00 00 01");
}

// Removing bit 70 keeps bit 1 on because bit 128 is still present. It goes only with the last bit
// above 64.
TEST(ISOMessageSecondaryBitmap, Bit1StaysWhileAnotherBitFrom66Remains) {
  ISOMessage message;
  message.SetISOFieldFormat(70, C::AN, 1);
  message.SetISOFieldFormat(128, C::AN, 1);
  message.AddISOField(70, "1");
  message.AddISOField(128, "2");
  message.RemoveISOField(70);
  EXPECT_TRUE(message.IsISOFieldPresent(1));
  message.RemoveISOField(128);
  EXPECT_FALSE(message.IsISOFieldPresent(1));
}

// Bit 1 goes only when no bit from 65 up remains; whatever stays present is sent and read
// back (field 65 used to vanish from the message while still reading as present).
TEST(ISOMessageSecondaryBitmap, RemovalKeepsBit1WhileAnyBitFrom65Remains) {
  struct Case {
    std::string name;
    std::vector<int> added;
    std::vector<int> removed;
    bool bit1;
  } const cases[] = {
      {"65_stays_when_70_goes", {65, 70}, {70}, true},
      {"65_stays_when_128_goes", {65, 128}, {128}, true},
      {"128_stays_when_65_goes", {65, 128}, {65}, true},
      {"65_goes_alone", {65}, {65}, false},
      {"65_goes_after_70", {65, 70}, {70, 65}, false},
      {"bit_below_65_goes", {11, 65}, {11}, true},
  };
  // Each case adds and removes bits, then checks bit 1 and that every remaining field is sent and
  // parsed back unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ISOMessage sent;
    ISOMessage received;
    // Both ends give bits 65, 70 and 128 ANS 3 so that the values "65", "70" and "128" fit without
    // cutting.
    for (const int bit : {65, 70, 128}) {
      sent.SetISOFieldFormat(bit, C::ANS, 3);
      received.SetISOFieldFormat(bit, C::ANS, 3);
    }
    for (const int bit : c.added) sent.AddISOField(bit, std::to_string(bit));
    for (const int bit : c.removed) sent.RemoveISOField(bit);
    EXPECT_EQ(sent.IsISOFieldPresent(1), c.bit1);
    received.SetReceivedMessage(build(sent, 800));
    for (int bit = 2; bit <= 128; ++bit) {
      // ASSERT stops the case at the first mismatch, since later bits would be read from shifted
      // positions.
      ASSERT_EQ(received.IsISOFieldPresent(bit), sent.IsISOFieldPresent(bit)) << "bit " << bit;
      if (sent.IsISOFieldPresent(bit)) {
        EXPECT_EQ(received.GetISOField(bit), sent.GetISOField(bit));
      }
    }
  }
}

// Bits 100 and 128 have no standard entry, so sender and receiver both define them.
TEST(ISOMessageSecondaryBitmap, ParsedUnderBothModes) {
  for (const auto mode : {FormatterModeConstantsX::FMT_BCD, FormatterModeConstantsX::FMT_ANS}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ISOMessage sent;
    sent.FormatterMode(mode);
    sent.SetISOFieldFormat(100, C::LLVar_AN, 0);
    sent.SetISOFieldFormat(128, C::Binary, 8);
    sent.AddISOField(3, "3000");
    sent.AddISOField(100, "secondary");
    sent.AddISOField(128, "0102030405060708");
    const std::string out = build(sent, 210);
    EXPECT_EQ(out.size(),
              (mode == FormatterModeConstantsX::FMT_BCD ? 2u + 16 : 4u + 32) + 3 + 11 + 8);
    ISOMessage received;
    received.FormatterMode(mode);
    received.SetISOFieldFormat(100, C::LLVar_AN, 0);
    received.SetISOFieldFormat(128, C::Binary, 8);
    received.SetReceivedMessage(out);
    EXPECT_EQ(received.GetReceivedMsgNumber(), 210);
    EXPECT_TRUE(received.IsISOFieldPresent(1));
    // BCD 6 zero-fills on the left, so "3000" reads back as "003000".
    EXPECT_EQ(received.GetISOField(3), "003000");
    EXPECT_EQ(received.GetISOField(100), "secondary");
    EXPECT_EQ(received.GetISOField(128), "0102030405060708");
  }
}

// With bit 1 cleared by hand, bit 70 still reads as present, but the built message holds only the
// type and an all-zero 8-byte primary bitmap.
TEST(ISOMessageSecondaryBitmap, WithoutBit1BitsAbove64AreNeitherSentNorRead) {
  ISOMessage message;
  message.SetISOFieldFormat(70, C::AN, 1);
  message.AddISOField(70, "7");
  message.RemoveISOField(1);  // bit 1 is a bit like others here
  EXPECT_TRUE(message.IsISOFieldPresent(70));
  EXPECT_EQ(hex(build(message, 800)), "08 00 00 00 00 00 00 00 00 00");
}

// The last bitmap byte 0x0a sets bits 61 and 63. Reading the lower-case 'a' as a hex digit is what
// turns them on. Only presence is checked; the message ends before those fields.
TEST(ISOMessageParse, AnsBitmapAcceptsLowerCaseHex) {
  ISOMessage received;
  received.FormatterMode(FormatterModeConstantsX::FMT_ANS);
  received.SetReceivedMessage(
      "0800"
      "002000000080000a" +
      bytes("12 34 56") + "TERM0001");
  EXPECT_TRUE(received.IsISOFieldPresent(11));
  EXPECT_TRUE(received.IsISOFieldPresent(41));
  EXPECT_TRUE(received.IsISOFieldPresent(61));
  EXPECT_TRUE(received.IsISOFieldPresent(63));
}

// Cuts the 21-byte message at every length. From 14 to 20 bytes, bit 41 holds whatever follows
// byte 13. From 10 to 13, the header is whole and bit 41 is stored empty. Below 10 nothing is
// checked.
TEST(ISOMessageParse, ShortMessageLeavesLaterFieldsShortOrEmpty) {
  const std::string full = build(network0800(FormatterModeConstantsX::FMT_BCD), 800);
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    ISOMessage received;
    received.SetReceivedMessage(std::string_view(full).substr(0, cut));
    if (cut >= 21) {
      EXPECT_EQ(received.GetISOField(41), "TERM0001");
    } else if (cut > 13) {
      EXPECT_EQ(received.GetISOField(41), full.substr(13, cut - 13));
    } else if (cut >= 10) {
      EXPECT_EQ(received.StoredField(41), "");
    }
  }
}

// A message that ends before its fields do is reported once (95), at the first field it
// cuts short, or at bit 0 when it ends before its bitmaps do; a whole message, surplus
// bytes or not, reports nothing.
TEST(ISOMessageParse, ShortMessageIsReportedOnce) {
  using F = FormatterModeConstantsX;
  const std::string bcd = build(network0800(F::FMT_BCD), 800);  // 2 + 8 + 3 + 8 bytes
  const std::string ans = build(network0800(F::FMT_ANS), 800);  // 4 + 16 + 3 + 8 bytes
  ISOMessage withSecondary;
  withSecondary.SetISOFieldFormat(70, C::AN, 1);
  withSecondary.AddISOField(70, "7");
  const std::string secondary = build(withSecondary, 800);  // 2 + 16 + 1 bytes
  struct Case {
    std::string name;
    F mode;
    bool tpdu;
    std::string message;
    // Expected bit numbers: "primary_bitmap_cut" has 9 bytes, fewer than type plus bitmap, so bit
    // 0 is reported. "llvar_declares_more" sets bit 2 with prefix 16 but only 2 bytes follow. The
    // 0x01 in bitmap byte 5 is bit 48, whose two-byte LLLVar prefix is cut to one byte.
    int bit;  // -1: whole
  } const cases[] = {
      {"empty", F::FMT_BCD, false, "", 0},
      {"type_only", F::FMT_BCD, false, bcd.substr(0, 2), 0},
      {"primary_bitmap_cut", F::FMT_BCD, false, bcd.substr(0, 9), 0},
      {"secondary_bitmap_cut", F::FMT_BCD, false, secondary.substr(0, 17), 0},
      {"no_field_bytes", F::FMT_BCD, false, bcd.substr(0, 10), 11},
      {"bit11_cut", F::FMT_BCD, false, bcd.substr(0, 12), 11},
      {"bit41_cut", F::FMT_BCD, false, bcd.substr(0, 20), 41},
      {"bit70_missing", F::FMT_BCD, false, secondary.substr(0, 18), 70},
      {"whole", F::FMT_BCD, false, bcd, -1},
      {"whole_with_surplus", F::FMT_BCD, false, bcd + "xyz", -1},
      {"tpdu_cut", F::FMT_BCD, true, "ABCD", 0},
      {"tpdu_and_whole", F::FMT_BCD, true, "ABCDE" + bcd, -1},
      {"ans_type_cut", F::FMT_ANS, false, "080", 0},
      {"ans_bitmap_cut", F::FMT_ANS, false, ans.substr(0, 19), 0},
      {"ans_bit41_cut", F::FMT_ANS, false, ans.substr(0, 30), 41},
      {"ans_whole", F::FMT_ANS, false, ans, -1},
      {"llvar_declares_more", F::FMT_BCD, false, bytes("02 00 40 00 00 00 00 00 00 00 16 40 00"),
       2},
      {"llvar_prefix_missing", F::FMT_BCD, false, bytes("02 00 40 00 00 00 00 00 00 00"), 2},
      {"lllvar_prefix_cut", F::FMT_BCD, false, bytes("02 00 00 00 00 00 00 01 00 00 00"), 48},
      {"lllvar_empty_whole", F::FMT_BCD, false, bytes("02 00 00 00 00 00 00 01 00 00 00 00"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Report> expected =
        c.bit < 0 ? std::vector<Report>{}
                  : std::vector<Report>{{95, "Message too short for ISO Field, Bit #" +
                                                 std::to_string(c.bit) + "."}};
    Recorded r;
    r.message.FormatterMode(c.mode);
    // Every case defines bit 70 as AN 1, so the secondary-bitmap message parses with the same
    // width it was built with.
    r.message.SetISOFieldFormat(70, C::AN, 1);
    r.message.SetReceivedMessage(c.message, c.tpdu);
    EXPECT_EQ(r.reports, expected);
    // The same input is parsed again with RaiseErr on. The call must then throw Error 95 with the
    // same description, or throw nothing for whole messages.
    r.message.RaiseErr(true);
    try {
      r.message.SetReceivedMessage(c.message, c.tpdu);
      EXPECT_TRUE(expected.empty());
    } catch (const Error& e) {
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(e.number(), 95);
      EXPECT_EQ(e.description(), expected.front().description);
    }
  }
}

TEST(ISOMessageParse, SurplusBytesAreIgnored) {
  ISOMessage received;
  // "xyz" after a whole message is left unread.
  received.SetReceivedMessage(build(network0800(FormatterModeConstantsX::FMT_BCD), 800) + "xyz");
  EXPECT_EQ(received.GetISOField(41), "TERM0001");
}

// All 256 byte values go through LLLVar bit 48 unchanged. The last 16 bytes go to bit 42, ANS 15,
// which keeps the first 15 of them.
TEST(ISOMessageParse, EveryByteValueRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  ISOMessage sent;
  sent.AddISOField(48, all);
  sent.AddISOField(42, all.substr(240));
  ISOMessage received;
  received.SetReceivedMessage(build(sent, 200));
  EXPECT_EQ(received.GetISOField(48), all);
  EXPECT_EQ(received.GetISOField(42), all.substr(240, 15));  // ANS 15 keeps its first 15
}

// SetReceivedMessage clears every field before parsing, so bit 3, which is absent from the
// received message, is gone along with its stored bytes.
TEST(ISOMessageParse, ClearsEverythingFirst) {
  ISOMessage message;
  message.AddISOField(3, "1");
  message.SetReceivedMessage(build(network0800(FormatterModeConstantsX::FMT_BCD), 800));
  EXPECT_FALSE(message.IsISOFieldPresent(3));
  EXPECT_EQ(message.StoredField(3), "");
}

// ---- state members ----

TEST(ISOMessageState, RemoveOfAnAbsentBitChangesNothing) {
  // Removing an absent bit leaves the bitmap byte-for-byte as it was.
  ISOMessage message;
  message.AddISOField(11, "1");
  const std::string before = message.GetISOBitmapBIN();
  message.RemoveISOField(12);
  EXPECT_EQ(message.GetISOBitmapBIN(), before);
}

// Removal clears the bit but keeps the stored bytes. GetISOField reports 96 and still returns the
// decoded "000123".
TEST(ISOMessageState, RemovedBitReports96AndStillDecodesItsValue) {
  Recorded r;
  r.message.AddISOField(11, "123");
  r.message.RemoveISOField(11);
  EXPECT_EQ(r.message.GetISOField(11), "000123");
  EXPECT_EQ(r.reports, (std::vector<Report>{{96, "ISO Field for Bit #11 not defined."}}));
}

// Clear empties the fields only. ClearFormats clears Defined but keeps code, length and buffer.
// ClearBuffers empties the buffer text. SetStandardISOFormat restores both the definition and the
// buffer text.
TEST(ISOMessageState, ClearKeepsFormatsAndClearFormatsKeepsTheirMembers) {
  ISOMessage message;
  message.AddISOField(11, "1");
  message.Clear();
  EXPECT_FALSE(message.IsISOFieldPresent(11));
  EXPECT_EQ(message.StoredField(11), "");
  EXPECT_TRUE(message.IsISOFieldFormatDefined(11));
  message.ClearFormats();
  EXPECT_FALSE(message.IsISOFieldFormatDefined(11));
  EXPECT_EQ(message.GetISOFieldFormat(11), C::BCD);
  EXPECT_EQ(message.GetISOFieldLen(11), 6);
  EXPECT_EQ(message.GetMultiPropBuffer(11), "STAN");
  message.ClearBuffers();
  EXPECT_EQ(message.GetMultiPropBuffer(11), "");
  message.SetStandardISOFormat();
  EXPECT_TRUE(message.IsISOFieldFormatDefined(11));
  EXPECT_EQ(message.GetMultiPropBuffer(11), "STAN");
}

// SetStandardISOFormat clears Defined on bits outside the table but leaves their code in place.
TEST(ISOMessageState, SetStandardFormatUndefinesOtherEntries) {
  ISOMessage message;
  message.SetISOFieldFormat(70, C::AN, 3);
  message.SetStandardISOFormat();
  EXPECT_FALSE(message.IsISOFieldFormatDefined(70));
  EXPECT_EQ(message.GetISOFieldFormat(70), C::AN);
}

// Omitted fill and position come from formatDefaults for the code, here 'F' on the right for
// Binary_AN. Explicit arguments override them. Of a fill string only the first character is kept.
TEST(ISOMessageState, SetFieldFormatDefaultsAndStoresEveryMember) {
  ISOMessage message;
  message.SetISOFieldFormat(70, C::Binary_AN, 4);
  EXPECT_EQ(message.GetISOFillWith(70), "F");
  EXPECT_EQ(message.GetISOFillPos(70), P::FillRight);
  message.SetISOFieldFormat(70, C::AN, 4, "x", P::FillRight, true, 0x11, "mine");
  EXPECT_EQ(message.GetISOFillWith(70), "x");
  EXPECT_EQ(message.GetISOFillPos(70), P::FillRight);
  EXPECT_TRUE(message.IsISOFieldMandatory(70));
  EXPECT_EQ(message.GetMultiPropBTM(70), 0x11);
  EXPECT_EQ(message.GetMultiPropBuffer(70), "mine");
  EXPECT_EQ(message.GetISOFormatName(70), "AN");
  message.SetISOFieldFormat(70, C::ANS, 4, "xyz");
  EXPECT_EQ(message.GetISOFillWith(70), "x");  // first character only
  EXPECT_EQ(message.GetISOFillPos(70), P::FillRight);
}

// Bit 3 is marked mandatory but never added, and the build still succeeds with 10 bytes: type plus
// bitmap only.
TEST(ISOMessageState, MandatoryFlagIsNotEnforced) {
  ISOMessage message;
  message.SetISOFieldFormat(3, C::BCD, 6, "", P{0}, true);
  EXPECT_TRUE(message.IsISOFieldMandatory(3));
  EXPECT_EQ(build(message, 800).size(), 10u);
}

// BitON ORs the mask in and BitOFF clears the mask bits. Action 3 changes nothing. A test with
// mask 0 is false. top is the sign bit, built as int32 0x80000000.
TEST(ISOMessageState, MultiPropBtmFlags) {
  ISOMessage message;
  const auto top = static_cast<int32_t>(0x80000000u);
  message.SetMultiPropBTM(2, BitActionConstantsX::BitON, top);
  EXPECT_TRUE(message.TestMultiPropBTM(2, top));
  EXPECT_FALSE(message.TestMultiPropBTM(2, 0));
  message.SetMultiPropBTM(2, BitActionConstantsX::BitON, 0x5);
  EXPECT_EQ(message.GetMultiPropBTM(2), top | 0x5);
  message.SetMultiPropBTM(2, BitActionConstantsX::BitOFF, top | 0x1);
  EXPECT_EQ(message.GetMultiPropBTM(2), 0x4);
  message.SetMultiPropBTM(2, BitActionConstantsX{3}, 0x8);
  EXPECT_EQ(message.GetMultiPropBTM(2), 0x4);
  EXPECT_FALSE(message.TestMultiPropBTM(2, 0));
}

// The buffer keeps embedded NUL bytes, so the full 3-byte string comes back.
TEST(ISOMessageState, MultiPropBufferSetAndModify) {
  ISOMessage message;
  message.SetMultiPropBuffer(5, "a");
  EXPECT_EQ(message.GetMultiPropBuffer(5), "a");
  message.ModifyMultiPropBuffer(5, std::string("b\0c", 3));
  EXPECT_EQ(message.GetMultiPropBuffer(5), std::string("b\0c", 3));
}

// The first byte is 0xC0: 0x80 for bit 1, which bit 128 turns on, plus 0x40 for bit 2. Bit 128 is
// the lowest bit of byte 15.
TEST(ISOMessageState, GetISOBitmapCopiesAllSixteenBytes) {
  ISOMessage message;
  message.SetISOFieldFormat(128, C::AN, 1);
  message.AddISOField(2, "1");
  message.AddISOField(128, "1");
  std::array<uint8_t, 16> bitmap{};
  message.GetISOBitmap(bitmap);
  EXPECT_EQ(bitmap, (std::array<uint8_t, 16>{0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

// A new object does not throw on errors, uses FMT_BCD, has type 0 and no TPDU, and shows only the
// 8-byte primary bitmap.
TEST(ISOMessageState, NewObjectDefaults) {
  const ISOMessage message;
  EXPECT_FALSE(message.RaiseErr());
  EXPECT_EQ(message.FormatterMode(), FormatterModeConstantsX::FMT_BCD);
  EXPECT_EQ(message.GetReceivedMsgNumber(), 0);
  EXPECT_EQ(message.GetReceivedTPDU(), "");
  EXPECT_EQ(hex(message.GetISOBitmapBIN()), "00 00 00 00 00 00 00 00");
}

// ---- reported errors under both RaiseErr settings ----

// The out-of-range failure that follows a report which did not abort; a report that did
// abort (msgforge::Error) passes through.
void expectOutOfRange(const std::function<void()>& call) {
  // The call must end with std::out_of_range. Any other exception, including msgforge::Error, is
  // not caught here.
  try {
    call();
    ADD_FAILURE() << "no out-of-range failure";
  } catch (const std::out_of_range&) {
  }
}

// One reported error: the call that causes it, the number and description it must carry, and
// checks on the object afterwards for each RaiseErr setting. A null check means nothing is
// checked.
struct ErrorCase {
  std::string name;
  std::function<void(ISOMessage&)> call;
  int16_t number;
  std::string description;
  // What the object shows afterwards: when RaiseErr is false (the call went on) and when
  // it is true (the call stopped at the report).
  std::function<void(ISOMessage&)> wentOn;
  std::function<void(ISOMessage&)> stopped;
};

std::vector<ErrorCase> errorCases() {
  // A whole 21-byte 0800 message with STAN 123456 and terminal ID TERM0001, written out so it does
  // not depend on build.
  const std::string received0800 = bytes("08 00 00 20 00 00 00 80 00 00 12 34 56") + "TERM0001";
  return {
      {"90_bcd_not_numeric", [](ISOMessage& m) { m.AddISOField(4, "12A"); }, 90,
       "Illegal value for ISO Field, Bit #4.",
       [](ISOMessage& m) {
         // With RaiseErr false, the non-numeric value is still stored, packed from its digits as
         // 00 .. 00 12.
         EXPECT_TRUE(m.IsISOFieldPresent(4));
         EXPECT_EQ(hex(m.StoredField(4)), "00 00 00 00 00 12");
       },
       [](ISOMessage& m) {
         // With RaiseErr true the bit stays on but no value is stored, because the bit was set
         // before the value was checked.
         EXPECT_TRUE(m.IsISOFieldPresent(4));  // the bit was on before the value was tested
         EXPECT_EQ(m.StoredField(4), "");
       }},
      {"90_an_not_numeric", [](ISOMessage& m) { m.AddISOField(37, "12-3"); }, 90,
       "Illegal value for ISO Field, Bit #37.",
       [](ISOMessage& m) { EXPECT_EQ(m.GetISOField(37), "0000000012-3"); },
       [](ISOMessage& m) { EXPECT_EQ(m.StoredField(37), ""); }},
      {"90_n_an_via_modify",
       [](ISOMessage& m) {
         // N_AN 3 is numeric-checked, and ModifyISOField reports the same 90 as AddISOField. With
         // reporting only, "x" is zero-filled to "00x".
         m.SetISOFieldFormat(9, C::N_AN, 3);
         m.ModifyISOField(9, "x");
       },
       90, "Illegal value for ISO Field, Bit #9.",
       [](ISOMessage& m) { EXPECT_EQ(m.StoredField(9), "00x"); },
       [](ISOMessage& m) { EXPECT_EQ(m.StoredField(9), ""); }},
      {"90_value_beyond_its_field", [](ISOMessage& m) { m.AddISOField(2, std::string(100, '4')); },
       90, "Illegal value for ISO Field, Bit #2.",
       [](ISOMessage& m) { EXPECT_FALSE(m.IsISOFieldPresent(2)); },
       [](ISOMessage& m) { EXPECT_FALSE(m.IsISOFieldPresent(2)); }},
      {"95_message_short",
       [received0800](ISOMessage& m) { m.SetReceivedMessage(received0800.substr(0, 20)); }, 95,
       "Message too short for ISO Field, Bit #41.",
       [](ISOMessage& m) {
         // When parsing goes on, bit 41 keeps the 7 bytes that were there.
         EXPECT_EQ(m.GetISOField(11), "123456");
         EXPECT_EQ(m.GetISOField(41), "TERM000");
       },
       [](ISOMessage& m) {
         // The fields read before the report stay, the cut one with what there was.
         EXPECT_EQ(hex(m.StoredField(11)), "12 34 56");
         EXPECT_EQ(m.StoredField(41), "TERM000");
       }},
      {"96_field_not_present", [](ISOMessage& m) { m.GetISOField(11); }, 96,
       "ISO Field for Bit #11 not defined.", nullptr, nullptr},
      {"97_format_code_14", [](ISOMessage& m) { m.SetISOFieldFormat(5, C{14}, 3); }, 97,
       "Invalid Field format (Bit#5, selected format #14).",
       [](ISOMessage& m) {
         // With reporting only, format 14 is stored anyway: Defined, fill ' ', position 0 and an
         // empty name.
         EXPECT_TRUE(m.IsISOFieldFormatDefined(5));
         EXPECT_EQ(m.GetISOFieldFormat(5), C{14});
         EXPECT_EQ(m.GetISOFillWith(5), " ");
         EXPECT_EQ(m.GetISOFillPos(5), P{0});
         EXPECT_EQ(m.GetISOFormatName(5), "");
       },
       [](ISOMessage& m) { EXPECT_FALSE(m.IsISOFieldFormatDefined(5)); }},
      {"97_format_code_0", [](ISOMessage& m) { m.SetISOFieldFormat(128, C{0}, 3); }, 97,
       "Invalid Field format (Bit#128, selected format #0).", nullptr, nullptr},
      {"98_bit_0",
       [](ISOMessage& m) { expectOutOfRange([&] { m.SetISOFieldFormat(0, C::AN, 3); }); }, 98,
       "Invalid Bit number (Bit #0).", nullptr, nullptr},
      {"98_bit_129",
       [](ISOMessage& m) { expectOutOfRange([&] { m.SetISOFieldFormat(129, C::AN, 3); }); }, 98,
       "Invalid Bit number (Bit #129).", nullptr, nullptr},
      {"99_add_undefined", [](ISOMessage& m) { m.AddISOField(5, "1"); }, 99,
       "ISO Format for Bit #5 not defined.",
       [](ISOMessage& m) { EXPECT_TRUE(m.IsISOFieldPresent(5)); },
       [](ISOMessage& m) { EXPECT_FALSE(m.IsISOFieldPresent(5)); }},
      {"99_add_undefined_above_64", [](ISOMessage& m) { m.AddISOField(70, "1"); }, 99,
       "ISO Format for Bit #70 not defined.",
       [](ISOMessage& m) {
         // An undefined bit above 64 is still set when only reported, and it turns bit 1 on.
         EXPECT_TRUE(m.IsISOFieldPresent(70));
         EXPECT_TRUE(m.IsISOFieldPresent(1));
       },
       [](ISOMessage& m) { EXPECT_FALSE(m.IsISOFieldPresent(1)); }},
      {"99_format_name_undefined", [](ISOMessage& m) { EXPECT_EQ(m.GetISOFormatName(6), ""); }, 99,
       "ISO Format for Bit #6 not defined.", nullptr, nullptr},
      {"99_received_bit_undefined",
       [received0800](ISOMessage& m) {
         // ClearFormats keeps bit 11's code and length, so bit 11 is still cut at its old width
         // after the 99 report.
         m.ClearFormats();
         m.SetISOFieldFormat(41, C::ANS, 8);
         m.SetReceivedMessage(received0800);
       },
       99, "ISO Format for Bit #11 not defined.",
       [](ISOMessage& m) {
         // Bit 11 keeps its old format and width, so the walk goes on to bit 41.
         EXPECT_EQ(hex(m.StoredField(11)), "12 34 56");
         EXPECT_EQ(m.GetISOField(41), "TERM0001");
       },
       [](ISOMessage& m) {
         EXPECT_EQ(hex(m.StoredField(11)), "12 34 56");
         EXPECT_EQ(m.StoredField(41), "");
       }},
  };
}

// Only the first report is compared, since some calls report more than once. wentOn then checks
// what the object holds after going on.
TEST(ISOMessageErrors, RaiseErrFalseFiresTheEventAndGoesOn) {
  for (const ErrorCase& c : errorCases()) {
    SCOPED_TRACE(c.name);
    Recorded r;
    c.call(r.message);
    ASSERT_FALSE(r.reports.empty());
    EXPECT_EQ(r.reports.front(), (Report{c.number, c.description}));
    if (c.wentOn) c.wentOn(r.message);
  }
}

// With RaiseErr true, the call throws Error and the handler is never called. what() returns the
// same text as description().
TEST(ISOMessageErrors, RaiseErrTrueFailsWithNumberAndDescription) {
  for (const ErrorCase& c : errorCases()) {
    SCOPED_TRACE(c.name);
    Recorded r;
    r.message.RaiseErr(true);
    try {
      c.call(r.message);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(e.description(), c.description);
      EXPECT_STREQ(e.what(), c.description.c_str());
    }
    EXPECT_TRUE(r.reports.empty());
    if (c.stopped) {
      // Turned back off so the checks in stopped can read the object without throwing again.
      r.message.RaiseErr(false);
      c.stopped(r.message);
    }
  }
}

// An undefined, absent bit reports 99 and then 96, in that order, and returns the empty text.
TEST(ISOMessageErrors, GetISOFieldOfAnUndefinedAbsentBitReportsBoth) {
  Recorded r;
  EXPECT_EQ(r.message.GetISOField(5), "");
  EXPECT_EQ(r.reports, (std::vector<Report>{{99, "ISO Format for Bit #5 not defined."},
                                            {96, "ISO Field for Bit #5 not defined."}}));
}

// The removal step succeeds; the add then throws 99, so the bit stays absent.
TEST(ISOMessageErrors, ModifyOfAnUndefinedBitRemovesThenAdds) {
  Recorded r;
  r.message.RaiseErr(true);
  EXPECT_THROW(r.message.ModifyISOField(5, "1"), Error);
  EXPECT_FALSE(r.message.IsISOFieldPresent(5));
}

// Every listed member, const or not, throws std::out_of_range for bits outside 0 to 128 under both
// RaiseErr settings, and raises no Error event.
TEST(ISOMessageErrors, BitNumbersOutside1To128FailWithoutAReport) {
  const std::vector<std::function<void(ISOMessage&, int)>> calls = {
      [](ISOMessage& m, int b) { m.AddISOField(b, "1"); },
      [](ISOMessage& m, int b) { m.ModifyISOField(b, "1"); },
      [](ISOMessage& m, int b) { m.RemoveISOField(b); },
      [](ISOMessage& m, int b) { m.GetISOField(b); },
      [](ISOMessage& m, int b) { m.GetISOFormatName(b); },
      [](ISOMessage& m, int b) { m.SetMultiPropBuffer(b, "x"); },
      [](ISOMessage& m, int b) { m.ModifyMultiPropBuffer(b, "x"); },
      [](ISOMessage& m, int b) { m.GetMultiPropBuffer(b); },
      [](ISOMessage& m, int b) { m.SetMultiPropBTM(b, BitActionConstantsX::BitON, 1); },
      [](ISOMessage& m, int b) { m.TestMultiPropBTM(b, 1); },
      [](ISOMessage& m, int b) { m.IsISOFieldMandatory(b); },
      [](ISOMessage& m, int b) { m.IsISOFieldFormatDefined(b); },
      [](ISOMessage& m, int b) { m.IsISOFieldPresent(b); },
      [](ISOMessage& m, int b) { m.GetISOFieldFormat(b); },
      [](ISOMessage& m, int b) { m.GetISOFieldLen(b); },
      [](ISOMessage& m, int b) { m.GetISOFillPos(b); },
      [](ISOMessage& m, int b) { m.GetISOFillWith(b); },
      [](ISOMessage& m, int b) { m.GetMultiPropBTM(b); },
      [](ISOMessage& m, int b) { m.StoredField(b); },
  };
  for (const bool raise : {false, true}) {
    for (size_t i = 0; i < calls.size(); ++i) {
      // -1 and 129 are the nearest values outside the range. 255 and 256 are the largest 8-bit
      // value and one past it.
      for (const int bit : {-1, 129, 255, 256}) {
        Recorded r;
        r.message.RaiseErr(raise);
        EXPECT_THROW(calls[i](r.message, bit), std::out_of_range) << "call " << i << " bit " << bit;
        EXPECT_TRUE(r.reports.empty());
      }
    }
  }
  // Bit 0 is out of range everywhere except ModifyISOField.
  ISOMessage message;
  EXPECT_THROW(message.AddISOField(0, "1"), std::out_of_range);
  EXPECT_NO_THROW(message.ModifyISOField(0, "1"));
}

// The handler starts a new parse of a doubled message from inside an event. After ClearFormats,
// each parse reports 99 again, so calls keeps rising until the guard stops at the third call.
TEST(ISOMessageErrors, HandlerMayCallBackIntoTheObject) {
  ISOMessage message;
  const std::string out = build(network0800(FormatterModeConstantsX::FMT_BCD), 800);
  int calls = 0;
  message.OnError([&](int16_t&, std::string&) {
    if (++calls < 3) message.SetReceivedMessage(out + out);
  });
  // With no formats defined, the outer parse reports 99 at the first present bit, which sets off
  // the nested calls.
  message.ClearFormats();
  message.SetReceivedMessage(out);
  EXPECT_GE(calls, 3);
}

}  // namespace
}  // namespace msgforge
