// SetTokensFromBuffer over attacker-controlled bytes, with a record layout drawn from the
// input; then serialising and packing what was parsed. Beyond not crashing: every record
// that gets written (one the layout cannot hold is refused) parses back unchanged.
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

  std::string serialised;
  bool wroteAll = true;
  try {
    serialised = tokens.SetBufferFromTokens();
    std::vector<std::string> pieces(8);
    tokens.SetBitArrayFromTokens(pieces, static_cast<uint8_t>(1 + arrayByte % 8),
                                 static_cast<int16_t>(arrayByte * 8));
  } catch (const msgforge::Error&) {
    wroteAll = false;  // RaiseErr: a parsed identifier the layout cannot write back
  }

  // Every token, one record at a time: a record that is written reads back unchanged.
  TKNMessage single;
  single.RaiseErr(false);
  layout(single, layoutByte);
  std::vector<std::string> written;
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
    if (record.empty()) continue;  // refused: its length or identifier does not fit
    written.push_back(tokenData);
    single.Clear();
    single.SetTokensFromBuffer(record);
    require(single.TokensCount() == 1);
    require(single.Tokens(1) == tokenData);
    single.ListTokenFirst();
    require(single.ListTokenID() == id);
  }

  // The whole buffer reads back whole, with exactly the records written.
  if (wroteAll) {
    TKNMessage again;
    again.RaiseErr(false);
    layout(again, layoutByte);
    bool cut = false;
    again.OnError([&cut](int16_t& number, std::string&) { cut = cut || number == 95; });
    again.SetTokensFromBuffer(serialised);
    require(!cut);
    require(again.TokensCount() == static_cast<int32_t>(written.size()));
    for (size_t k = 0; k < written.size(); ++k) {
      require(again.Tokens(static_cast<int16_t>(k + 1)) == written[k]);
    }
  }
  return 0;
}
