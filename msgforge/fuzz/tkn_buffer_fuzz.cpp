// SetTokensFromBuffer over attacker-controlled bytes, with a record layout drawn from the
// input; then serialising and packing what was parsed. Beyond not crashing: a token whose
// record keeps its fields' widths parses back from its record unchanged.
//
// Input: flags byte (1 RaiseErr), layout byte (identifier length 1-4 and type, length
// field length 1-4 and type), bit array byte (count 1-8, place holder length), then the
// buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "msgforge/fuzz/fuzz_input.h"
#include "msgforge/tknmessage.h"

using msgforge::ISOStandardFormatConstants;
using msgforge::TKNMessage;

namespace {

void require(bool condition) {
  if (!condition) std::abort();  // a finding: the fuzzer keeps the input
}

ISOStandardFormatConstants type(int bit) {
  return bit ? ISOStandardFormatConstants::BCD : ISOStandardFormatConstants::AN;
}

void layout(TKNMessage& tokens, uint8_t b) {
  tokens.TknIDLen(static_cast<int16_t>(1 + (b & 3)));
  tokens.TknIDType(type(b & 4));
  tokens.TknLNGLen(static_cast<int16_t>(1 + ((b >> 3) & 3)));
  tokens.TknLNGType(type(b & 32));
}

size_t width(int16_t length, ISOStandardFormatConstants t) {
  const auto n = static_cast<size_t>(length);
  return t == ISOStandardFormatConstants::BCD ? (n + 1) / 2 : n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgforge::fuzz::Input input(data, size);
  const uint8_t flags = input.byte();
  const uint8_t layoutByte = input.byte();
  const uint8_t arrayByte = input.byte();
  TKNMessage tokens;
  tokens.RaiseErr((flags & 1) != 0);
  layout(tokens, layoutByte);
  try {
    tokens.SetTokensFromBuffer(input.rest());
  } catch (const msgforge::Error&) {
  } catch (const std::invalid_argument&) {
  }
  require(tokens.TokensCount() >= 0 && tokens.TokensCount() <= TKNMessage::MAX_TOKENS);

  const std::string serialised = tokens.SetBufferFromTokens();
  std::vector<std::string> pieces(8);
  tokens.SetBitArrayFromTokens(pieces, static_cast<uint8_t>(1 + arrayByte % 8),
                               static_cast<int16_t>(arrayByte * 8));

  // Round trip of the tokens whose records keep their fields' widths and values.
  const size_t fields =
      width(tokens.TknLNGLen(), tokens.TknLNGType()) + width(tokens.TknIDLen(), tokens.TknIDType());
  TKNMessage single;
  single.RaiseErr(false);
  layout(single, layoutByte);
  // Tokens are addressed by a 16-bit index: a count past its range must not wrap the loop.
  const int32_t count = std::min<int32_t>(tokens.TokensCount(), INT16_MAX);
  for (int32_t n = 1; n <= count; ++n) {
    const auto i = static_cast<int16_t>(n);
    const std::string tokenData = tokens.Tokens(i);
    tokens.ListTokenIndex(i);
    const int16_t id = tokens.ListTokenID();
    single.Clear();
    single.AddToken(id, tokenData);
    const std::string record = single.SetBufferFromTokens();
    // A number longer than its field widens the record; a negative identifier does not
    // read back (its sign packs as 0, or sits behind the zero padding).
    if (record.size() != fields + tokenData.size() || id < 0) continue;
    single.Clear();
    single.SetTokensFromBuffer(record);
    require(single.TokensCount() == 1);
    require(single.Tokens(1) == tokenData);
    single.ListTokenFirst();
    require(single.ListTokenID() == id);
  }
  return 0;
}
