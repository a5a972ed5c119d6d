// Property: random field sets → GetFormatedMessage → SetReceivedMessage give back, through
// GetISOField, exactly what the encoding and decoding rules promise for values within the
// formats' limits. Over the standard table, and over random tables of every format code,
// under both formatter modes, with and without a TPDU.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "msgforge/isomessage.h"
#include "msgforge/tests/ayudas.h"

namespace msgforge {
namespace {

using C = ISOFormatConstantsX;
using P = FillPosConstantsX;

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  // Both ends are included, and a fresh distribution is built on each call. The fixed seed makes
  // every run draw the same sequence.
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool coin() { return between(0, 1) == 1; }
  // The alphabet must not be empty: between(0, -1) would have no valid range.
  std::string from(std::string_view alphabet, int length) {
    std::string out;
    for (int i = 0; i < length; ++i) {
      out.push_back(
          alphabet[static_cast<size_t>(between(0, static_cast<int>(alphabet.size()) - 1))]);
    }
    return out;
  }
  std::string digits(int length) { return from("0123456789", length); }
  // Any of the 256 byte values, the zero byte included.
  std::string anyBytes(int length) {
    std::string out;
    for (int i = 0; i < length; ++i) out.push_back(static_cast<char>(between(0, 255)));
    return out;
  }

 private:
  std::mt19937 rng_;
};

// Keeps the last n characters when s is too long, else pads on the left: fixedLeft("123", '0', 5)
// gives "00123" and fixedLeft("123456", '0', 4) gives "3456".
std::string fixedLeft(const std::string& s, char fill, size_t n) {
  return s.size() >= n ? s.substr(s.size() - n) : std::string(n - s.size(), fill) + s;
}
// Keeps the first n characters when s is too long, else pads on the right: fixedRight("AB", ' ',
// 4) gives "AB  ".
std::string fixedRight(const std::string& s, char fill, size_t n) {
  return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), fill);
}

// A value within the format's limits and the text GetISOField must give back for it.
struct Sample {
  std::string value;
  std::string expected;
};

// Draws a value whose length the format can carry and works out the text the receiver must give
// back, using the field's length n and its fill character and fill side.
Sample sample(Generator& g, C code, int n, char fill, P position) {
  const auto size = static_cast<size_t>(n);
  switch (code) {
    case C::Binary: {
      // Each pair of digits becomes one byte whose value is that two-digit number. For n = 3,
      // "507" is evened to "0507", giving bytes 5 and 7, then padded with the fill to 3 bytes. The
      // expected text is test::hex of those bytes with its spaces removed.
      const std::string text = g.digits(g.between(0, 2 * n));
      const std::string even = text.size() % 2 ? "0" + text : text;
      std::string bytesOut;
      for (size_t i = 0; i < even.size(); i += 2) {
        bytesOut.push_back(static_cast<char>((even[i] - '0') * 10 + (even[i + 1] - '0')));
      }
      std::string dump = test::hex(fixedRight(bytesOut, fill, size));
      std::erase(dump, ' ');
      return {text, dump};
    }
    case C::BCD: {
      const std::string text = g.digits(g.between(0, n));
      // Pads to the even digit count. For n = 5 the width is 6, so "123" is expected as "000123".
      const size_t width = 2 * ((size + 1) / 2);
      return {text, std::string(width - text.size(), '0') + text};
    }
    case C::AN:
    case C::N_AN: {
      // Lengths reach n + 3 so that values longer than the field are cut: with FillLeft, n = 4,
      // "123456" reads back as "3456". An empty value is expected as "0" before filling.
      const std::string text = g.digits(g.between(0, n + 3));
      const std::string stored = text.empty() ? "0" : text;
      return {text, position == P::FillRight ? fixedRight(stored, fill, size)
                                             : fixedLeft(stored, fill, size)};
    }
    case C::ANS: {
      const std::string text = g.anyBytes(g.between(0, n + 3));
      return {text, position == P::FillRight ? fixedRight(text, fill, size)
                                             : fixedLeft(text, fill, size)};
    }
    case C::LLVar: {
      const std::string text = g.digits(g.between(0, 99));
      return {text, text.size() % 2 ? "0" + text : text};
    }
    case C::Z: {
      const std::string text = g.from("0123456789=", g.between(0, 99));
      return {text, text.size() % 2 ? "0" + text : text};
    }
    case C::LLLVar:
    case C::LLLVar_AN: {
      // Half the draws stay short (up to 30 bytes) and the rest range up to 999, so both small and
      // three-digit lengths are covered.
      const std::string text = g.anyBytes(g.coin() ? g.between(0, 30) : g.between(0, 999));
      return {text, text};
    }
    case C::LLVar_AN:
    case C::Z_AN:
    case C::LLVar_ASC: {
      const std::string text = g.anyBytes(g.between(0, 99));
      return {text, text};
    }
    case C::Binary_AN: {
      const std::string text = g.anyBytes(g.between(0, n));
      return {text, fixedRight(text, fill, size)};
    }
  }
  // Only reached for a code outside the switch, which gets an empty sample.
  return {};
}

struct Mode {
  FormatterModeConstantsX formatter;
  bool tpdu;
};
// All four combinations of formatter mode and TPDU presence.
constexpr Mode kModes[] = {{FormatterModeConstantsX::FMT_BCD, false},
                           {FormatterModeConstantsX::FMT_BCD, true},
                           {FormatterModeConstantsX::FMT_ANS, false},
                           {FormatterModeConstantsX::FMT_ANS, true}};

// Sends the samples under every mode and checks what the receiver reads.
void checkRoundTrip(Generator& g, ISOMessage& sent, ISOMessage& received,
                    const std::map<int, Sample>& samples, const std::string& trace) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(trace + " mode " + std::to_string(static_cast<int>(mode.formatter)) +
                 (mode.tpdu ? " with TPDU" : ""));
    sent.FormatterMode(mode.formatter);
    received.FormatterMode(mode.formatter);
    // A new message type in 0..9999 for each mode; the receiver must read it back exactly.
    const auto type = static_cast<int16_t>(g.between(0, 9999));
    const std::string tpdu = mode.tpdu ? g.anyBytes(5) : "";
    std::string message;
    int32_t length = 0;
    sent.GetFormatedMessage(type, message, length, tpdu);
    // The length out-parameter must match the text actually produced.
    ASSERT_EQ(static_cast<size_t>(length), message.size());
    received.SetReceivedMessage(message, mode.tpdu);
    EXPECT_EQ(received.GetReceivedMsgNumber(), type);
    EXPECT_EQ(received.GetReceivedTPDU(), tpdu);
    // std::map keeps its keys ordered, so rbegin() is the highest sampled bit. Bit 1 must be
    // present exactly when some field lies above 64.
    const bool secondary = !samples.empty() && samples.rbegin()->first > 64;
    EXPECT_EQ(received.IsISOFieldPresent(1), secondary);
    for (int bit = 2; bit <= 128; ++bit) {
      const auto it = samples.find(bit);
      // ASSERT ends this mode at the first presence mismatch, so a misread bitmap does not cascade
      // into field failures.
      ASSERT_EQ(received.IsISOFieldPresent(bit), it != samples.end()) << "bit " << bit;
      if (it != samples.end()) {
        EXPECT_EQ(received.GetISOField(bit), it->second.expected)
            << "bit " << bit << " value " << test::hex(it->second.value);
      }
    }
  }
}

TEST(RoundTripProperty, RandomFieldSetsOverTheStandardTable) {
  Generator g(20240611);
  ISOMessage sent;
  ISOMessage received;
  int reports = 0;
  // The same counter is shared by both messages; no round may raise a report.
  sent.OnError([&](int16_t&, std::string&) { ++reports; });
  received.OnError([&](int16_t&, std::string&) { ++reports; });
  for (int round = 0; round < 3000; ++round) {
    sent.Clear();
    std::map<int, Sample> samples;
    for (const StandardField& field : kStandardFields) {
      // Each standard field is included with probability one half.
      if (!g.coin()) continue;
      // The sample follows the sender's own table: its format, its length, the first fill
      // character and the fill side for that bit.
      const Sample s = sample(g, sent.GetISOFieldFormat(field.bit), sent.GetISOFieldLen(field.bit),
                              sent.GetISOFillWith(field.bit)[0], sent.GetISOFillPos(field.bit));
      sent.AddISOField(field.bit, s.value);
      samples[field.bit] = s;
    }
    checkRoundTrip(g, sent, received, samples, "round " + std::to_string(round));
    // Stops at the first failing round to keep the output short.
    if (HasFailure()) return;
  }
  EXPECT_EQ(reports, 0);
}

TEST(RoundTripProperty, RandomTablesOfEveryFormatCode) {
  Generator g(7);
  const char fills[] = {'0', ' ', 'x', '\0', 'F'};
  for (int round = 0; round < 3000; ++round) {
    ISOMessage sent;
    ISOMessage received;
    // With RaiseErr on, any error throws and fails the round at its source.
    sent.RaiseErr(true);
    received.RaiseErr(true);
    sent.ClearFormats();
    received.ClearFormats();
    std::map<int, Sample> samples;
    const int count = g.between(0, 12);
    for (int i = 0; i < count; ++i) {
      // A bit may be drawn twice. The map then keeps only the last sample, which was drawn for the
      // last format set on that bit.
      const int bit = g.between(2, 128);
      // Codes 1 to 13 cover every format code in the switch of sample.
      const auto code = C{g.between(1, 13)};
      const auto len = static_cast<int16_t>(g.between(1, 20));
      const std::string fill(1, fills[g.between(0, 4)]);
      const auto position = P{g.between(0, 2)};
      for (ISOMessage* m : {&sent, &received}) m->SetISOFieldFormat(bit, code, len, fill, position);
      // Fill and position are read back as the message holds them, not taken from the drawn
      // values.
      samples[bit] = sample(g, code, len, sent.GetISOFillWith(bit)[0], sent.GetISOFillPos(bit));
    }
    // Fields are added only after every format is set.
    for (const auto& [bit, s] : samples) sent.AddISOField(bit, s.value);
    checkRoundTrip(g, sent, received, samples, "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace msgforge
