// SetReceivedMessage over attacker-controlled bytes, under both formatter modes, with and
// without a TPDU, with the standard table or a table drawn from the input. Beyond not
// crashing: a parsed message, built again and parsed again, gives the same bitmap and the
// same stored fields, and a message that was whole (no report 95) is whole again.
//
// Input: flags byte (1 FMT_ANS, 2 TPDU, 4 RaiseErr, 8 own table), then for an own table a
// count byte and 5 bytes per entry (bit, code, length high, length low, fill/position),
// then the message.
#include <cstdlib>
#include <stdexcept>

#include "msgforge/fuzz/fuzz_input.h"
#include "msgforge/isomessage.h"

using msgforge::FormatterModeConstantsX;
using msgforge::ISOMessage;

namespace {

void require(bool condition) {
  if (!condition) std::abort();  // a finding: the fuzzer keeps the input
}

void configure(ISOMessage& message, msgforge::fuzz::Input& input, uint8_t flags) {
  message.FormatterMode((flags & 1) ? FormatterModeConstantsX::FMT_ANS
                                    : FormatterModeConstantsX::FMT_BCD);
  if ((flags & 8) == 0) return;
  message.ClearFormats();
  const int entries = input.byte() % 24;
  for (int i = 0; i < entries; ++i) {
    const int bit = 1 + input.byte() % 128;
    const auto code = msgforge::ISOFormatConstantsX{input.byte() % 16};  // 0, 14, 15 invalid
    const int16_t length = input.int16();
    const uint8_t fillAndPosition = input.byte();
    const char fill[] = {static_cast<char>("0 F\0x"[fillAndPosition % 5]), '\0'};
    const auto position = msgforge::FillPosConstantsX{(fillAndPosition >> 4) % 3};
    message.SetISOFieldFormat(bit, code, length, std::string_view(fill, 1), position);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgforge::fuzz::Input input(data, size);
  const uint8_t flags = input.byte();
  const bool usingTPDU = (flags & 2) != 0;
  ISOMessage message;
  configure(message, input, flags);  // the table is set while RaiseErr is still false
  message.RaiseErr((flags & 4) != 0);
  const std::string_view received = input.rest();
  bool cut = false;
  message.OnError([&cut](int16_t& number, std::string&) { cut = cut || number == 95; });

  bool complete = true;
  try {
    message.SetReceivedMessage(received, usingTPDU);
  } catch (const msgforge::Error& e) {
    complete = false;  // RaiseErr: an undefined present bit or a cut stopped the walk
    cut = e.number() == 95;
  }
  for (int bit = 1; bit <= 128; ++bit) {
    try {
      message.GetISOField(bit);
      message.GetISOFormatName(bit);
    } catch (const msgforge::Error&) {
    }
  }
  std::string built;
  int32_t builtLength = 0;
  message.GetFormatedMessage(message.GetReceivedMsgNumber(), built, builtLength,
                             message.GetReceivedTPDU());
  require(static_cast<size_t>(builtLength) == built.size());

  // Parsed, built and parsed again: the same bitmap and stored fields, whenever the first
  // parse ran to its end with a whole TPDU.
  ISOMessage again;
  msgforge::fuzz::Input settings(data, size);
  const uint8_t sameFlags = settings.byte();
  configure(again, settings, sameFlags);
  bool cutAgain = false;
  again.OnError(
      [&cutAgain](int16_t& number, std::string&) { cutAgain = cutAgain || number == 95; });
  try {
    again.SetReceivedMessage(built, usingTPDU);
  } catch (const msgforge::Error&) {
    return 0;
  }
  if (complete && !cut) require(!cutAgain);
  if (complete && (!usingTPDU || message.GetReceivedTPDU().size() == 5)) {
    require(again.GetISOBitmapBIN() == message.GetISOBitmapBIN());
    for (int bit = 2; bit <= 128; ++bit) {
      if (message.IsISOFieldPresent(bit))
        require(again.StoredField(bit) == message.StoredField(bit));
    }
  }
  return 0;
}
