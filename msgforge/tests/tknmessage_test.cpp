// TKNMessage: records, parsing, the bit array, the keyed lists and every reported error
// under both RaiseErr settings.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "msgforge/tests/ayudas.h"
#include "msgforge/tknmessage.h"

namespace msgforge {
namespace {

using test::bytes;
using test::hex;
using T = ISOStandardFormatConstants;

// One OnError event. The defaulted == lets whole report lists be compared.
struct Report {
  int16_t number;
  std::string description;
  bool operator==(const Report&) const = default;
};

// Collects every OnError report in order. The handler captures this, so a Recorded must stay where
// it was built.
struct Recorded {
  TKNMessage tokens;
  std::vector<Report> reports;
  explicit Recorded(bool raiseErr = false) {
    tokens.RaiseErr(raiseErr);
    tokens.OnError([this](int16_t& n, std::string& d) { reports.push_back({n, d}); });
  }
};

// ---- records ----

TEST(TKNRecords, DefaultsSerialiseAndParseBack) {
  TKNMessage sent;
  sent.AddToken(1, "ABC");
  sent.AddToken(12, "XY");
  // A default record is a one-byte BCD length, two ASCII identifier characters, then the data. The
  // length counts identifier plus data: 2 + 3 = 5 for "ABC", so the buffer is 1 + 5 + 1 + 4 = 11
  // bytes.
  const std::string buffer = sent.SetBufferFromTokens();
  EXPECT_EQ(buffer.size(), 11u);
  EXPECT_EQ(buffer, bytes("05") + "01ABC" + bytes("04") + "12XY");
  TKNMessage received;
  received.SetTokensFromBuffer(buffer);
  EXPECT_EQ(received.TokensCount(), 2);
  // Tokens(i) is by 1-based position, while GetToken takes the identifier.
  EXPECT_EQ(received.Tokens(1), "ABC");
  EXPECT_EQ(received.Tokens(2), "XY");
  EXPECT_EQ(received.GetToken(1), "ABC");
  EXPECT_EQ(received.GetToken(12), "XY");
}

// A record layout: identifier length and type, length field length and type.
struct Layout {
  int16_t idLen;
  T idType;
  int16_t lngLen;
  T lngType;
  void applyTo(TKNMessage& tokens) const {
    tokens.TknIDLen(idLen);
    tokens.TknIDType(idType);
    tokens.TknLNGLen(lngLen);
    tokens.TknLNGType(lngType);
  }
};

struct LayoutCase {
  std::string name;
  Layout layout;
  int16_t id;
  std::string data;
  std::string record;  // hexadecimal
};

TEST(TKNRecords, LayoutTable) {
  // The length field counts identifier digits plus data bytes, whatever their encoding. In
  // id_bcd_4, 1234 takes two bytes 12 34 but counts 4, so the length is 4 + 1 = 5. In
  // id_bcd_3_odd, 7 becomes 00 07 and the length is 3 + 1 = 4. In length_bcd_4, 3 is written as 00
  // 03.
  const LayoutCase cases[] = {
      {"defaults", {2, T::AN, 2, T::BCD}, 1, "ABC", "05 " + hex("01ABC")},
      {"id_an_3_empty_data", {3, T::AN, 2, T::BCD}, 7, "", "03 " + hex("007")},
      {"id_bcd_4", {4, T::BCD, 2, T::BCD}, 1234, "Z", "05 12 34 " + hex("Z")},
      {"id_bcd_3_odd", {3, T::BCD, 2, T::BCD}, 7, "Z", "04 00 07 " + hex("Z")},
      {"length_an_3", {2, T::AN, 3, T::AN}, 1, "ABC", hex("005") + " " + hex("01ABC")},
      {"length_bcd_4", {2, T::AN, 4, T::BCD}, 99, "Q", "00 03 " + hex("99Q")},
      {"negative_id_an", {2, T::AN, 2, T::BCD}, -5, "", "02 " + hex("-5")},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TKNMessage sent;
    // The receiver must be given the same layout, since nothing in the record describes it.
    c.layout.applyTo(sent);
    sent.AddToken(c.id, c.data);
    EXPECT_EQ(hex(sent.SetBufferFromTokens()), c.record);
    TKNMessage received;
    c.layout.applyTo(received);
    received.SetTokensFromBuffer(bytes(c.record));
    ASSERT_EQ(received.TokensCount(), 1);
    EXPECT_EQ(received.GetToken(c.id), c.data);
  }
}

TEST(TKNRecords, EveryByteValueRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  TKNMessage sent;
  // A 4-digit length is needed: 2 + 256 = 258 would not fit in 2 digits. Every byte value, zero
  // included, must come back unchanged.
  sent.TknLNGLen(4);
  sent.AddToken(3, all);
  TKNMessage received;
  received.TknLNGLen(4);
  received.SetTokensFromBuffer(sent.SetBufferFromTokens());
  EXPECT_EQ(received.GetToken(3), all);
}

TEST(TKNRecords, ParsingAppendsToTheTokensThere) {
  TKNMessage tokens;
  tokens.AddToken(50, "old");
  // Parsing does not clear first, so the parsed record follows "old" at position 2.
  tokens.SetTokensFromBuffer(bytes("05") + "01ABC");
  EXPECT_EQ(tokens.TokensCount(), 2);
  EXPECT_EQ(tokens.Tokens(1), "old");
  EXPECT_EQ(tokens.Tokens(2), "ABC");
}

TEST(TKNRecords, LengthBelowIdLengthIsMalformed) {
  TKNMessage tokens;
  // The second record's length 01 is below the 2-character identifier, so parsing throws. The
  // first record, already added, stays.
  const std::string buffer = bytes("05") + "01ABC" + bytes("01") + "12XY";
  EXPECT_THROW(tokens.SetTokensFromBuffer(buffer), std::invalid_argument);
  EXPECT_EQ(tokens.TokensCount(), 1);  // the record before stays
  EXPECT_EQ(tokens.GetToken(1), "ABC");
}

TEST(TKNRecords, IdentifierBeyond16BitsIsMalformed) {
  TKNMessage tokens;
  tokens.TknIDLen(5);
  // The length 06 covers the 5-digit identifier 40000 plus "x". 40000 exceeds 32767, so nothing is
  // added.
  EXPECT_THROW(tokens.SetTokensFromBuffer(bytes("06") + "40000x"), std::invalid_argument);
  EXPECT_EQ(tokens.TokensCount(), 0);
}

// A buffer that ends inside a record reports 95 once; when that does not abort, the cut
// record is added with what is there (missing number bytes read as 0).
TEST(TKNRecords, ShortBufferIsReported) {
  using Tokens = std::vector<std::pair<int16_t, std::string>>;
  // tokens lists (identifier, data) pairs in list order as parsed with RaiseErr off.
  struct Case {
    std::string name;
    int16_t lngLen;
    std::string buffer;  // hexadecimal
    bool whole;
    Tokens tokens;  // RaiseErr false
  } const cases[] = {
      {"data_cut", 2, "09 " + hex("01AB"), false, {{1, "AB"}}},
      {"identifier_missing", 2, "05", false, {{0, ""}}},
      {"identifier_cut", 2, "05 " + hex("1"), false, {{1, ""}}},
      {"length_field_cut", 4, "03", false, {{0, ""}}},
      {"second_record_cut",
       2,
       "05 " + hex("01ABC") + " 04 " + hex("12X"),
       false,
       {{1, "ABC"}, {12, "X"}}},
      {"whole", 2, "05 " + hex("01ABC") + " 04 " + hex("12XY"), true, {{1, "ABC"}, {12, "XY"}}},
      {"empty", 2, "", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded r(false);
    r.tokens.TknLNGLen(c.lngLen);
    r.tokens.SetTokensFromBuffer(bytes(c.buffer));
    // Exactly one 95 report for a cut buffer; none for a whole or empty one.
    const std::vector<Report> expected =
        c.whole ? std::vector<Report>{} : std::vector<Report>{{95, "Token buffer too short."}};
    EXPECT_EQ(r.reports, expected);
    Tokens parsed;
    for (int32_t i = 1; i <= r.tokens.TokensCount(); ++i) {
      // Positioning the cursor is what lets ListTokenID report the identifier at position i.
      r.tokens.ListTokenIndex(i);
      parsed.emplace_back(r.tokens.ListTokenID(), r.tokens.Tokens(i));
    }
    EXPECT_EQ(parsed, c.tokens);

    Recorded raising(true);
    raising.tokens.TknLNGLen(c.lngLen);
    try {
      raising.tokens.SetTokensFromBuffer(bytes(c.buffer));
      EXPECT_TRUE(c.whole);
    } catch (const Error& e) {
      EXPECT_FALSE(c.whole);
      EXPECT_EQ(e.number(), 95);
      EXPECT_EQ(e.description(), "Token buffer too short.");
      // When raising, the cut record is not added, so one fewer token than with RaiseErr off.
      EXPECT_EQ(raising.tokens.TokensCount(), static_cast<int32_t>(c.tokens.size()) - 1);
    }
  }
}

// A length or identifier that would not read back from its field leaves its record out
// (90) when the records are written; the records around it are written and read back.
TEST(TKNRecords, RecordTheLayoutCannotHoldIsLeftOut) {
  struct Case {
    std::string name;
    Layout layout;
    int16_t id;
    size_t dataLength;
    bool fits;
  } const cases[] = {
      {"length_99_in_2_bcd_digits", {2, T::AN, 2, T::BCD}, 1, 97, true},
      {"length_100_in_2_bcd_digits", {2, T::AN, 2, T::BCD}, 1, 98, false},
      {"length_9999_in_3_bcd_digits_2_bytes", {2, T::AN, 3, T::BCD}, 1, 9997, true},
      {"length_10000_in_3_bcd_digits", {2, T::AN, 3, T::BCD}, 1, 9998, false},
      {"length_999_in_3_an", {2, T::AN, 3, T::AN}, 1, 997, true},
      {"length_1000_in_3_an", {2, T::AN, 3, T::AN}, 1, 998, false},
      {"id_99_in_2_an", {2, T::AN, 2, T::BCD}, 99, 1, true},
      {"id_100_in_2_an", {2, T::AN, 2, T::BCD}, 100, 1, false},
      {"id_minus_9_in_2_an", {2, T::AN, 2, T::BCD}, -9, 1, true},
      {"id_minus_10_in_2_an", {2, T::AN, 2, T::BCD}, -10, 1, false},
      {"id_minus_5_in_3_an_padded_before_its_sign", {3, T::AN, 2, T::BCD}, -5, 1, false},
      {"id_9999_in_3_bcd", {3, T::BCD, 2, T::BCD}, 9999, 1, true},
      {"id_minus_1_in_bcd", {2, T::BCD, 2, T::BCD}, -1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded sent(false);
    Recorded received(false);
    c.layout.applyTo(sent.tokens);
    c.layout.applyTo(received.tokens);
    const std::string data(c.dataLength, 'd');
    sent.tokens.AddToken(41, "HEAD");
    sent.tokens.AddToken(c.id, data);
    sent.tokens.AddToken(42, "TAIL");
    EXPECT_TRUE(sent.reports.empty());  // adding does not check: the layout may change after
    received.tokens.SetTokensFromBuffer(sent.tokens.SetBufferFromTokens());
    EXPECT_TRUE(received.reports.empty());
    // The report names the identifier of the record left out.
    const std::vector<Report> refused{
        {90, "Illegal value for Token #" + std::to_string(c.id) + "."}};
    EXPECT_EQ(sent.reports, c.fits ? std::vector<Report>{} : refused);
    // The neighbouring records are written and read back whether or not the middle one fits.
    EXPECT_EQ(received.tokens.TokensCount(), c.fits ? 3 : 2);
    EXPECT_EQ(received.tokens.GetToken(41), "HEAD");
    EXPECT_EQ(received.tokens.GetToken(42), "TAIL");
    if (c.fits) {
      EXPECT_EQ(received.tokens.GetToken(c.id), data);
    }

    sent.reports.clear();
    std::vector<std::string> pieces(1);
    // With one element and the largest placeholder length, only the layout limits apply. The
    // bit-array writer refuses the same records with the same report.
    EXPECT_EQ(sent.tokens.SetBitArrayFromTokens(pieces, 1, INT16_MAX), c.fits);
    EXPECT_EQ(sent.reports, c.fits ? std::vector<Report>{} : refused);
  }
}

TEST(TKNRecords, FullListReportsAndDropsEveryFurtherRecord) {
  Recorded r;
  std::string buffer;
  // 302 copies of an empty record with identifier 01. Each copy after the first is a duplicate
  // (199) and is still appended, up to 300. The last two each report 200 and are dropped.
  for (int i = 0; i < 302; ++i) buffer += bytes("02") + "01";
  r.tokens.SetTokensFromBuffer(buffer);
  EXPECT_EQ(r.tokens.TokensCount(), 300);
  ASSERT_EQ(r.reports.size(), 299u + 2u);  // 299 duplicates, then 2 past the limit
  EXPECT_EQ(r.reports.back(), (Report{200, "Cannot add a new token, MAX_TOKENS=300."}));
}

TEST(TKNRecords, LayoutSettingsRefuseWhatTheRecordCannotHold) {
  TKNMessage tokens;
  // Each refused setting throws and leaves the defaults checked below. T{4} is refused as an
  // identifier type and T{1} as a length type.
  EXPECT_THROW(tokens.TknIDLen(0), std::invalid_argument);
  EXPECT_THROW(tokens.TknLNGLen(-1), std::invalid_argument);
  EXPECT_THROW(tokens.TknIDType(T{4}), std::invalid_argument);
  EXPECT_THROW(tokens.TknLNGType(T{1}), std::invalid_argument);
  EXPECT_EQ(tokens.TknIDLen(), 2);
  EXPECT_EQ(tokens.TknIDType(), T::AN);
  EXPECT_EQ(tokens.TknLNGLen(), 2);
  EXPECT_EQ(tokens.TknLNGType(), T::BCD);
}

// ---- the bit array ----

TKNMessage tokensOf400Bytes(int count) {
  TKNMessage tokens;
  tokens.TknLNGLen(4);  // 2 length bytes + 2 id characters + 396 data bytes
  // Identifiers run 1..count, each with 396 data bytes.
  for (int i = 1; i <= count; ++i) tokens.AddToken(static_cast<int16_t>(i), std::string(396, 'd'));
  return tokens;
}

TEST(TKNBitArray, FourHundredByteRecordsTwoPerElement) {
  // "stale" content must be replaced, not appended to.
  std::vector<std::string> pieces(3, "stale");
  // With a placeholder length of 999, two 400-byte records fit in an element (800) but three
  // (1200) do not. Six records fill three elements.
  EXPECT_TRUE(tokensOf400Bytes(6).SetBitArrayFromTokens(pieces, 3, 999));
  EXPECT_EQ(pieces[0].size(), 800u);
  EXPECT_EQ(pieces[1].size(), 800u);
  EXPECT_EQ(pieces[2].size(), 800u);
  // After its 2 length bytes, element 1 starts with the third record's identifier "03". Element 2
  // holds the sixth record from offset 400 + 2.
  EXPECT_EQ(pieces[1].substr(2, 2), "03");
  EXPECT_EQ(pieces[2].substr(402, 2), "06");
  // A seventh record has no room, so the call returns false. Records already placed are not
  // removed.
  EXPECT_FALSE(tokensOf400Bytes(7).SetBitArrayFromTokens(pieces, 3, 999));
  EXPECT_EQ(pieces[2].size(), 800u);  // the records placed stay
}

TEST(TKNBitArray, DefaultsAreThreePiecesBelow999) {
  std::vector<std::string> pieces(3);
  // Called with no count or placeholder length, it behaves as three elements below 999.
  EXPECT_TRUE(tokensOf400Bytes(6).SetBitArrayFromTokens(pieces));
  EXPECT_FALSE(tokensOf400Bytes(7).SetBitArrayFromTokens(pieces));
}

TEST(TKNBitArray, RecordMustStayBelowThePlaceHolderLength) {
  struct Case {
    size_t recordLength;
    bool fits;
  } const cases[] = {{99, true}, {100, false}, {50, true}};
  for (const Case& c : cases) {
    TKNMessage tokens;
    tokens.TknLNGLen(4);  // 2 length bytes + 2 id characters + data
    tokens.AddToken(1, std::string(c.recordLength - 4, 'x'));
    std::vector<std::string> pieces(1);
    // The record must be shorter than the placeholder length: with 100, a 99-byte record fits and
    // a 100-byte one does not. On refusal the element stays empty.
    EXPECT_EQ(tokens.SetBitArrayFromTokens(pieces, 1, 100), c.fits) << c.recordLength;
    EXPECT_EQ(pieces[0].size(), c.fits ? c.recordLength : 0u);
  }
}

TEST(TKNBitArray, SmallRecordsFillTheFirstElementFirst) {
  TKNMessage tokens;
  tokens.AddToken(1, "ABC");
  tokens.AddToken(12, "XY");
  std::vector<std::string> pieces(5, "x");
  // Both records fit in the first element, in the same bytes SetBufferFromTokens writes. Elements
  // 1 and 2 are emptied.
  EXPECT_TRUE(tokens.SetBitArrayFromTokens(pieces, 3));
  EXPECT_EQ(pieces[0], tokens.SetBufferFromTokens());
  EXPECT_EQ(pieces[1], "");
  EXPECT_EQ(pieces[2], "");
  EXPECT_EQ(pieces[3], "x");  // beyond BitArrayCount: untouched
}

TEST(TKNBitArray, ArrayMustHoldBitArrayCountElements) {
  TKNMessage tokens;
  std::vector<std::string> pieces(2);
  // A count beyond the vector's size throws out_of_range; a count of zero throws invalid_argument.
  // A count equal to the size is accepted.
  EXPECT_THROW(tokens.SetBitArrayFromTokens(pieces, 3), std::out_of_range);
  EXPECT_THROW(tokens.SetBitArrayFromTokens(pieces, 0), std::invalid_argument);
  EXPECT_TRUE(tokens.SetBitArrayFromTokens(pieces, 2));
}

// ---- the keyed lists ----

TEST(TKNLists, RemovingTheMiddleTokenMovesTheLaterOnesUp) {
  TKNMessage tokens;
  tokens.AddToken(1, "one");
  tokens.AddToken(2, "two");
  tokens.AddToken(3, "three");
  // Removal is by identifier. Later entries move up, so position 2 now holds "three" and the
  // cursor walk goes from 1 to 3.
  tokens.RemoveToken(2);
  EXPECT_EQ(tokens.TokensCount(), 2);
  EXPECT_EQ(tokens.GetToken(3), "three");
  EXPECT_EQ(tokens.Tokens(2), "three");
  EXPECT_FALSE(tokens.TokenExists(2));
  tokens.ListTokenFirst();
  tokens.ListTokenNext();
  EXPECT_EQ(tokens.ListTokenID(), 3);
}

TEST(TKNLists, DuplicateIdentifierWithRaiseErrFalseIsAppended) {
  Recorded r;
  r.tokens.AddToken(1, "first");
  // With RaiseErr off, the duplicate is reported and still appended. GetToken finds the first
  // entry with that identifier.
  r.tokens.AddToken(1, "second");
  EXPECT_EQ(r.tokens.TokensCount(), 2);
  EXPECT_EQ(r.tokens.GetToken(1), "first");
  EXPECT_EQ(r.tokens.Tokens(2), "second");
  EXPECT_EQ(r.reports, (std::vector<Report>{{199, "Token already exist."}}));
}

TEST(TKNLists, IterationWalksTheListAndThenFails) {
  TKNMessage tokens;
  // A new object's cursor is 0.
  EXPECT_EQ(tokens.ListTokenIndex(), 0);
  // On an empty list ListTokenFirst returns "" and parks the cursor at -1. ListTokenNext from -1
  // throws and puts the cursor back at 0.
  EXPECT_EQ(tokens.ListTokenFirst(), "");
  EXPECT_EQ(tokens.ListTokenIndex(), -1);
  EXPECT_THROW(tokens.ListTokenNext(), std::out_of_range);
  EXPECT_EQ(tokens.ListTokenIndex(), 0);
  tokens.AddToken(4, "a");
  tokens.AddToken(5, "b");
  EXPECT_EQ(tokens.ListTokenFirst(), "a");
  EXPECT_EQ(tokens.ListTokenID(), 4);
  EXPECT_EQ(tokens.ListTokenNext(), "b");
  EXPECT_EQ(tokens.ListTokenID(), 5);
  EXPECT_EQ(tokens.ListTokenIndex(), 2);
  // Stepping past the end returns "" and sets -1 again. Setting the cursor to 0 makes the next
  // step return the first entry.
  EXPECT_EQ(tokens.ListTokenNext(), "");
  EXPECT_EQ(tokens.ListTokenIndex(), -1);
  EXPECT_THROW(tokens.ListTokenNext(), std::out_of_range);
  EXPECT_EQ(tokens.ListTokenFirst(), "a");
  tokens.ListTokenIndex(0);
  EXPECT_EQ(tokens.ListTokenNext(), "a");
}

TEST(TKNLists, BufferIterationWalksTheBuffers) {
  TKNMessage tokens;
  // Buffers have their own cursor with the same rules as the token cursor.
  EXPECT_EQ(tokens.ListBufferFirst(), "");
  EXPECT_EQ(tokens.ListBufferIndex(), -1);
  tokens.AddBuffer(8, "x");
  tokens.AddBuffer(9, "y");
  EXPECT_EQ(tokens.ListBufferFirst(), "x");
  EXPECT_EQ(tokens.ListBuffersTokenID(), 8);
  EXPECT_EQ(tokens.ListBufferNext(), "y");
  EXPECT_EQ(tokens.ListBuffersTokenID(), 9);
  EXPECT_EQ(tokens.ListBufferNext(), "");
  EXPECT_THROW(tokens.ListBufferNext(), std::out_of_range);
}

TEST(TKNLists, BuffersNeverTouchTheTokens) {
  TKNMessage tokens;
  // Buffers are a separate list keyed by identifier. Identifier 1 can exist in both lists, and
  // only tokens are written by SetBufferFromTokens.
  tokens.AddToken(1, "token");
  tokens.AddBuffer(1, "buffer");
  tokens.AddBuffer(2, "other");
  EXPECT_EQ(tokens.TokensCount(), 1);
  EXPECT_EQ(tokens.BuffersCount(), 2);
  EXPECT_EQ(tokens.GetToken(1), "token");
  EXPECT_EQ(tokens.GetBuffer(1), "buffer");
  EXPECT_EQ(tokens.SetBufferFromTokens(), bytes("07") + "01token");
  tokens.ModifyBuffer(1, "changed");
  tokens.RemoveBuffer(2);
  EXPECT_EQ(tokens.Buffers(1), "changed");
  EXPECT_FALSE(tokens.BufferExists(2));
  EXPECT_EQ(tokens.GetToken(1), "token");
  tokens.ClearBuffers();
  EXPECT_EQ(tokens.BuffersCount(), 0);
  EXPECT_EQ(tokens.TokensCount(), 1);
  // Clear is checked only against the token count; ClearBuffers left the tokens alone.
  tokens.Clear();
  EXPECT_EQ(tokens.TokensCount(), 0);
}

TEST(TKNLists, CountsAreSettableWithin0To300) {
  TKNMessage tokens;
  tokens.AddToken(1, "a");
  tokens.AddToken(2, "b");
  // Clear resets the count but leaves the stored entries. Raising the count again exposes them,
  // and slots never written read "".
  tokens.Clear();
  tokens.TokensCount(2);  // the entries are still there
  EXPECT_EQ(tokens.Tokens(2), "b");
  tokens.TokensCount(4);
  EXPECT_EQ(tokens.Tokens(4), "");
  // Counts outside 0..300 throw and leave the count as it was.
  EXPECT_THROW(tokens.TokensCount(301), std::out_of_range);
  EXPECT_THROW(tokens.BuffersCount(-1), std::out_of_range);
  EXPECT_EQ(tokens.TokensCount(), 4);
}

TEST(TKNLists, NewObjectDefaults) {
  const TKNMessage tokens;
  // RaiseErr is on by default, so errors throw unless a caller turns it off.
  EXPECT_TRUE(tokens.RaiseErr());
  EXPECT_EQ(tokens.TokensCount(), 0);
  EXPECT_EQ(tokens.BuffersCount(), 0);
  EXPECT_EQ(tokens.ListTokenIndex(), 0);
  EXPECT_EQ(tokens.ListBufferIndex(), 0);
  EXPECT_EQ(tokens.TknIDLen(), 2);
  EXPECT_EQ(tokens.TknIDType(), T::AN);
  EXPECT_EQ(tokens.TknLNGLen(), 2);
  EXPECT_EQ(tokens.TknLNGType(), T::BCD);
  EXPECT_EQ(TKNMessage::MAX_TOKENS, 300);
}

// ---- reported errors under both RaiseErr settings ----

struct ErrorCase {
  // setup runs before call. wentOn checks state after the call with RaiseErr off, and stopped with
  // it on. nullptr means no check.
  std::string name;
  std::function<void(TKNMessage&)> setup;
  std::function<void(TKNMessage&)> call;
  int16_t number;
  std::string description;
  std::function<void(TKNMessage&)> wentOn;   // RaiseErr false
  std::function<void(TKNMessage&)> stopped;  // RaiseErr true
};

// Fills the chosen list with 300 entries (identifiers 1..300) with RaiseErr off, then restores the
// caller's setting.
void fill(TKNMessage& t, bool buffers) {
  const bool raise = t.RaiseErr();
  t.RaiseErr(false);
  for (int i = 1; i <= 300; ++i) {
    if (buffers) {
      t.AddBuffer(static_cast<int16_t>(i), "b");
    } else {
      t.AddToken(static_cast<int16_t>(i), "t");
    }
  }
  t.RaiseErr(raise);
}

std::vector<ErrorCase> errorCases() {
  const auto oneToken = [](TKNMessage& t) { t.AddToken(1, "a"); };
  const auto oneBuffer = [](TKNMessage& t) { t.AddBuffer(1, "a"); };
  // Returns a check that the token count equals n.
  const auto countStays = [](int32_t n) {
    return [n](TKNMessage& t) { EXPECT_EQ(t.TokensCount(), n); };
  };
  return {
      {"90_record_length_beyond_its_field",
       [](TKNMessage& t) {
         t.AddToken(1, "a");
         // 98 data bytes plus 2 identifier characters make 100, beyond the two BCD digits of the
         // default length field.
         t.AddToken(2, std::string(98, 'x'));
       },
       [](TKNMessage& t) { t.SetBufferFromTokens(); }, 90, "Illegal value for Token #2.", nullptr,
       nullptr},
      {"95_buffer_short", [](TKNMessage&) {},
       [](TKNMessage& t) { t.SetTokensFromBuffer(bytes("09") + "01AB"); }, 95,
       "Token buffer too short.", [](TKNMessage& t) { EXPECT_EQ(t.GetToken(1), "AB"); },
       countStays(0)},
      {"197_modify", oneToken, [](TKNMessage& t) { t.ModifyToken(2, "x"); }, 197,
       "Token does not exist.", [](TKNMessage& t) { EXPECT_EQ(t.GetToken(1), "a"); }, nullptr},
      {"197_get", oneToken, [](TKNMessage& t) { EXPECT_EQ(t.GetToken(2), ""); }, 197,
       "Token does not exist.", nullptr, nullptr},
      {"197_remove", oneToken, [](TKNMessage& t) { t.RemoveToken(2); }, 197,
       "Token does not exist.", countStays(1), countStays(1)},
      {"197_list_id_without_cursor", [](TKNMessage& t) { t.ListTokenFirst(); },
       [](TKNMessage& t) { EXPECT_EQ(t.ListTokenID(), 0); }, 197, "Token does not exist.", nullptr,
       nullptr},
      {"198_tokens_index", oneToken, [](TKNMessage& t) { EXPECT_EQ(t.Tokens(2), ""); }, 198,
       "Index out of bound.", nullptr, nullptr},
      {"198_buffers_index", oneBuffer, [](TKNMessage& t) { EXPECT_EQ(t.Buffers(2), ""); }, 198,
       "Index out of bound.", nullptr, nullptr},
      {"198_tokens_index_301_then_out_of_range", oneToken,
       [](TKNMessage& t) {
         // Index 301 is beyond MAX_TOKENS: with RaiseErr off it reports 198 and then throws
         // out_of_range, which is caught here. With RaiseErr on, the Error reaches the outer
         // catch.
         try {
           t.Tokens(301);
           ADD_FAILURE() << "no out-of-range failure";
         } catch (const std::out_of_range&) {
         }
       },
       198, "Index out of bound.", nullptr, nullptr},
      {"199_add_existing", oneToken, [](TKNMessage& t) { t.AddToken(1, "b"); }, 199,
       "Token already exist.", countStays(2), countStays(1)},
      {"200_tokens_full", [](TKNMessage& t) { fill(t, false); },
       [](TKNMessage& t) { t.AddToken(301, "x"); }, 200, "Cannot add a new token, MAX_TOKENS=300.",
       countStays(300), countStays(300)},
      {"297_modify", oneBuffer, [](TKNMessage& t) { t.ModifyBuffer(2, "x"); }, 297,
       "Buffer does not exist.", [](TKNMessage& t) { EXPECT_EQ(t.GetBuffer(1), "a"); }, nullptr},
      {"297_get", oneBuffer, [](TKNMessage& t) { EXPECT_EQ(t.GetBuffer(2), ""); }, 297,
       "Buffer does not exist.", nullptr, nullptr},
      {"297_remove", oneBuffer, [](TKNMessage& t) { t.RemoveBuffer(2); }, 297,
       "Buffer does not exist.", [](TKNMessage& t) { EXPECT_EQ(t.BuffersCount(), 1); }, nullptr},
      {"297_list_id_without_cursor", [](TKNMessage& t) { t.ListBufferFirst(); },
       [](TKNMessage& t) { EXPECT_EQ(t.ListBuffersTokenID(), 0); }, 297, "Buffer does not exist.",
       nullptr, nullptr},
      {"299_add_existing", oneBuffer, [](TKNMessage& t) { t.AddBuffer(1, "b"); }, 299,
       "Buffer already exist.", [](TKNMessage& t) { EXPECT_EQ(t.BuffersCount(), 2); },
       [](TKNMessage& t) { EXPECT_EQ(t.BuffersCount(), 1); }},
      {"300_buffers_full", [](TKNMessage& t) { fill(t, true); },
       [](TKNMessage& t) { t.AddBuffer(301, "x"); }, 300,
       "Cannot add a new buffer, MAX_TOKENS=300.",
       [](TKNMessage& t) { EXPECT_EQ(t.BuffersCount(), 300); }, nullptr},
  };
}

TEST(TKNErrors, RaiseErrFalseFiresTheEventAndGoesOn) {
  for (const ErrorCase& c : errorCases()) {
    SCOPED_TRACE(c.name);
    Recorded r(false);
    c.setup(r.tokens);
    r.reports.clear();
    c.call(r.tokens);
    // With RaiseErr off each case fires exactly one event, with its number and text, and the call
    // returns.
    EXPECT_EQ(r.reports, (std::vector<Report>{{c.number, c.description}}));
    if (c.wentOn) c.wentOn(r.tokens);
  }
}

TEST(TKNErrors, RaiseErrTrueFailsWithNumberAndDescription) {
  for (const ErrorCase& c : errorCases()) {
    SCOPED_TRACE(c.name);
    Recorded r(true);
    c.setup(r.tokens);
    try {
      c.call(r.tokens);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      // With RaiseErr on, the same number and text come back in the thrown Error, and the event
      // never fires.
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(e.description(), c.description);
    }
    EXPECT_TRUE(r.reports.empty());
    if (c.stopped) c.stopped(r.tokens);
  }
}

TEST(TKNErrors, IndexBelow1FailsWithoutAReport) {
  Recorded r(false);
  r.tokens.AddToken(1, "a");
  // An index below 1 throws out_of_range directly, with no OnError report even when RaiseErr is
  // off.
  EXPECT_THROW(r.tokens.Tokens(0), std::out_of_range);
  EXPECT_THROW(r.tokens.Buffers(-1), std::out_of_range);
  EXPECT_TRUE(r.reports.empty());
}

}  // namespace
}  // namespace msgforge
