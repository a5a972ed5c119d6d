/*
 * Keeps a format for each bit, a 16-byte presence bitmap and the encoded value of each bit, and
 * moves values between these and a wire message. AddISOField encodes a value by its format into
 * fields_ and turns its bit on. GetFormatedMessage joins TPDU, message type, bitmap and the
 * present fields in bit order, and SetReceivedMessage reverses this, cutting each present field
 * out of the received text by its format. Bit 1 never holds a field: it marks the secondary
 * bitmap, and turnOn and RemoveISOField keep it in step with bits 65 and up. Both directions use
 * the same formats, so they must be set before fields are added or a message is parsed; the
 * constructor loads the standard table.
 */
#include "msgforge/isomessage.h"

#include "msgforge/strlib.h"

namespace msgforge {

namespace {

using MathLib::setBit;
using MathLib::testBit;
using StrLib::overlaps;

// Description texts: prefix, BitNum in decimal, suffix (97 adds its format code).
struct BitErrorText {
  int16_t number;
  std::string_view prefix;
  std::string_view suffix;
};
// reportBit picks the entry whose number matches and sends prefix, bit number, suffix;
// errFormatNotDefined for bit 7 gives "ISO Format for Bit #7 not defined.". A code absent from
// this table produces no report at all.
constexpr BitErrorText kBitErrorTexts[] = {
    {errIllegalValue, "Illegal value for ISO Field, Bit #", "."},
    {errMessageTooShort, "Message too short for ISO Field, Bit #", "."},
    {errFieldNotDefined, "ISO Field for Bit #", " not defined."},
    {errInvalidBit, "Invalid Bit number (Bit #", ")."},
    {errFormatNotDefined, "ISO Format for Bit #", " not defined."},
};
// The invalid-format text also carries the format code, so SetISOFieldFormat builds it itself: bit
// 5 with code 20 gives "Invalid Field format (Bit#5, selected format #20).".
constexpr std::string_view kInvalidFormatPrefix = "Invalid Field format (Bit#";
constexpr std::string_view kInvalidFormatMiddle = ", selected format #";
constexpr std::string_view kInvalidFormatSuffix = ").";

// Calls visit(bit) for every bit from 2 to last that is on, in ascending order.
template <class Visit>
void forEachPresent(const MathLib::Bitmap& bitmap, int last, Visit visit) {
  // Zero bytes are skipped whole. Callers pass 64 or 128, so the walk covers 8 or 16 bytes.
  for (int byte = 0; byte < last / 8; ++byte) {
    if (bitmap[static_cast<size_t>(byte)] == 0) continue;
    for (int bit = byte * 8 + 1; bit <= byte * 8 + 8; ++bit) {
      // Bit 1 is skipped because it only flags the secondary bitmap. A first byte of 0x70 visits
      // bits 2, 3 and 4.
      if (bit >= 2 && testBit(bitmap, bit)) visit(bit);
    }
  }
}

}  // namespace

// ClearBuffers runs before SetStandardISOFormat, which writes each standard field's name into its
// MultiPropBuffer, so those names survive construction.
ISOMessage::ISOMessage() {
  Clear();
  ClearBuffers();
  ClearFormats();
  SetStandardISOFormat();
  formatterMode_ = FormatterModeConstantsX::FMT_BCD;
}

void ISOMessage::checkBit(int BitNum) {
  // Keeps every index into formats_ and fields_ inside 1..kMaxBit. Bit 0 is refused here too;
  // ModifyISOField handles 0 before any check.
  if (BitNum < 1 || BitNum > kMaxBit) {
    throw std::out_of_range("Bit number " + std::to_string(BitNum) + " is outside 1-128.");
  }
}

FieldFormat& ISOMessage::entry(int BitNum) {
  checkBit(BitNum);
  return formats_[static_cast<size_t>(BitNum)];
}

const FieldFormat& ISOMessage::entry(int BitNum) const {
  checkBit(BitNum);
  return formats_[static_cast<size_t>(BitNum)];
}

void ISOMessage::reportBit(int16_t number, int BitNum) const {
  for (const BitErrorText& text : kBitErrorTexts) {
    if (text.number == number) {
      std::string description(text.prefix);
      description += std::to_string(BitNum);
      description += text.suffix;
      reporter_.report(number, std::move(description));
      return;
    }
  }
}

std::string ISOMessage::GetISOBitmapBIN() const {
  // Bit 1 decides the length, the same rule GetFormatedMessage uses.
  const size_t bytes = secondary() ? 16 : 8;
  return std::string(reinterpret_cast<const char*>(bitmap_.data()), bytes);
}

void ISOMessage::SetStandardISOFormat() {
  // Entries missing from the standard table stay undefined after the clear. Standard entries get
  // MandatoryFlag false, MultiPropBTM 0 and their name as MultiPropBuffer.
  ClearFormats();
  for (const StandardField& field : kStandardFields) {
    SetISOFieldFormat(field.bit, field.format, field.len, field.fill, field.position, false, 0,
                      field.name);
  }
}

void ISOMessage::SetISOFieldFormat(int BitNum, ISOFormatConstantsX ISOFormat, int16_t ISOLen,
                                   std::string_view ISOFillWith, FillPosConstantsX ISOFillPos,
                                   bool MandatoryFlag, int32_t MultiPropBTM,
                                   std::string_view MultiPropBuffer) {
  if (BitNum < 1 || BitNum > kMaxBit) {
    // The report comes first so the Error event sees the bad bit. If the report throws, checkBit
    // is never reached; otherwise checkBit throws, so the index below is never used with a bad
    // bit.
    reportBit(errInvalidBit, BitNum);
    checkBit(BitNum);
  }
  char fill = StrLib::fillChar(ISOFillWith);
  if (isKnownFormat(ISOFormat)) {
    const FormatDefaults defaults = formatDefaults(ISOFormat);
    if (ISOFillWith.empty()) fill = defaults.fill;
    if (ISOFillPos == FillPosConstantsX{0}) ISOFillPos = defaults.position;
  } else {
    // An unknown code is reported, yet the entry is still written and marked Defined with the fill
    // and position as given. AddISOField later turns such a bit on without storing a value.
    std::string description(kInvalidFormatPrefix);
    description += std::to_string(BitNum);
    description += kInvalidFormatMiddle;
    description += std::to_string(static_cast<int32_t>(ISOFormat));
    description += kInvalidFormatSuffix;
    reporter_.report(errInvalidFormat, std::move(description));
  }
  // Indexed directly because BitNum was already checked.
  FieldFormat& format = formats_[static_cast<size_t>(BitNum)];
  format.ISOLen = ISOLen;
  format.ISOFormat = ISOFormat;
  format.ISOFillWith = fill;
  format.ISOFillPos = ISOFillPos;
  format.Defined = true;
  format.MandatoryFlag = MandatoryFlag;
  format.MultiPropBTM = MultiPropBTM;
  format.MultiPropBuffer.assign(MultiPropBuffer);
}

void ISOMessage::ClearFormats() noexcept {
  // The getters keep returning the old length, format and fill of an undefined entry.
  for (FieldFormat& format : formats_) format.Defined = false;
}

void ISOMessage::ClearBuffers() noexcept {
  for (FieldFormat& format : formats_) format.MultiPropBuffer.clear();
}

void ISOMessage::Clear() noexcept {
  receivedTPDU_.clear();
  msgNumber_ = 0;
  bitmap_.fill(0);
  for (std::string& field : fields_) field.clear();
}

void ISOMessage::SetMultiPropBuffer(int BitNum, std::string_view BufData) {
  entry(BitNum).MultiPropBuffer.assign(BufData);
}

void ISOMessage::ModifyMultiPropBuffer(int BitNum, std::string_view BufData) {
  entry(BitNum).MultiPropBuffer.assign(BufData);
}

std::string ISOMessage::GetMultiPropBuffer(int BitNum) const {
  return entry(BitNum).MultiPropBuffer;
}

// A BTM of 0x05 with BitOFF 0x04 becomes 0x01; with BitON 0x02 it becomes 0x07.
void ISOMessage::SetMultiPropBTM(int BitNum, BitActionConstantsX Action, int32_t BitValue) {
  FieldFormat& format = entry(BitNum);
  if (Action == BitActionConstantsX::BitON) {
    format.MultiPropBTM |= BitValue;
  } else if (Action == BitActionConstantsX::BitOFF) {
    format.MultiPropBTM &= ~BitValue;
  }
}

bool ISOMessage::TestMultiPropBTM(int BitNum, int32_t BitValue) const {
  // True when any bit of BitValue is set, not only when all are: BTM 0x01 tested with 0x03 gives
  // true.
  return (entry(BitNum).MultiPropBTM & BitValue) != 0;
}

bool ISOMessage::IsISOFieldMandatory(int BitNum) const { return entry(BitNum).MandatoryFlag; }

bool ISOMessage::IsISOFieldFormatDefined(int BitNum) const { return entry(BitNum).Defined; }

bool ISOMessage::IsISOFieldPresent(int BitNum) const {
  checkBit(BitNum);
  return testBit(bitmap_, BitNum);
}

ISOFormatConstantsX ISOMessage::GetISOFieldFormat(int BitNum) const {
  return entry(BitNum).ISOFormat;
}

int32_t ISOMessage::GetISOFieldLen(int BitNum) const { return entry(BitNum).ISOLen; }

FillPosConstantsX ISOMessage::GetISOFillPos(int BitNum) const { return entry(BitNum).ISOFillPos; }

std::string ISOMessage::GetISOFillWith(int BitNum) const {
  return std::string(1, entry(BitNum).ISOFillWith);
}

int32_t ISOMessage::GetMultiPropBTM(int BitNum) const { return entry(BitNum).MultiPropBTM; }

void ISOMessage::turnOn(int BitNum) noexcept {
  // Bit 1 is never turned off here; only RemoveISOField clears it.
  if (BitNum > 64) setBit(bitmap_, 1, true);
  setBit(bitmap_, BitNum, true);
}

void ISOMessage::RemoveISOField(int BitNum) {
  checkBit(BitNum);
  // An absent bit returns early, leaving bit 1 untouched.
  if (!testBit(bitmap_, BitNum)) return;
  setBit(bitmap_, BitNum, false);
  if (BitNum >= 65) {
    // Bit 65 counts too: without bit 1 the message would go out without it while the bit
    // still reads as present.
    bool anyHigh = false;
    // The scan stops at the first high bit still on. With 70 and 90 on, removing 90 leaves bit 1
    // on; removing 70 afterwards clears it.
    for (int bit = 65; bit <= kMaxBit && !anyHigh; ++bit) anyHigh = testBit(bitmap_, bit);
    if (!anyHigh) setBit(bitmap_, 1, false);
  }
}

void ISOMessage::AddISOField(int BitNum, std::string_view AsciiData) {
  const FieldFormat& format = entry(BitNum);
  // The report only warns: encoding goes on with whatever the entry holds.
  if (!format.Defined) reportBit(errFormatNotDefined, BitNum);
  if (!isKnownFormat(format.ISOFormat)) {
    // The bit goes on, but nothing is stored, so any earlier stored value goes out with it.
    turnOn(BitNum);
    return;
  }
  // Tested before encoding, which may move the field that AsciiData lies in.
  const bool nonNumeric = takesNumericValue(format.ISOFormat) &&
                          !StrLib::isNumeric(AsciiData.empty() ? std::string_view("0") : AsciiData);
  // The new value is encoded behind the old one, so that a refused value leaves the old one
  // as it was. AsciiData may lie inside that very field: then it is copied first.
  std::string& field = fields_[static_cast<size_t>(BitNum)];
  // before marks where the old value ends and the new encoding begins.
  const size_t before = field.size();
  const bool fits = overlaps(AsciiData, field)
                        ? appendEncodedField(field, format, std::string(AsciiData))
                        : appendEncodedField(field, format, AsciiData);
  if (!fits) {
    // Sent, it would make the receiver misread this field and every later one.
    field.resize(before);
    reportBit(errIllegalValue, BitNum);
    return;
  }
  // The bit goes on before the non-numeric report, so a report that throws leaves the bit on with
  // the old value.
  turnOn(BitNum);
  if (nonNumeric) {
    // Reported before the value is stored, as always: a report that aborts keeps the old.
    std::string encoded = field.substr(before);
    field.resize(before);
    reportBit(errIllegalValue, BitNum);
    fields_[static_cast<size_t>(BitNum)] = std::move(encoded);
    return;
  }
  // Drops the old value from the front, leaving only the new encoding.
  if (before != 0) field.erase(0, before);
}

void ISOMessage::ModifyISOField(int BitNum, std::string_view AsciiData) {
  if (BitNum == 0) {
    // Bit 0 is the message type, not a field: it sets msgNumber_, the same value
    // SetReceivedMessage fills.
    const int64_t value = StrLib::numericValue(AsciiData);
    if (value < INT16_MIN || value > INT16_MAX) {
      throw std::out_of_range("Message type " + std::to_string(value) + " does not fit 16 bits.");
    }
    msgNumber_ = static_cast<int16_t>(value);
    return;
  }
  RemoveISOField(BitNum);
  AddISOField(BitNum, AsciiData);
}

void ISOMessage::GetFormatedMessage(int16_t MsgNumber, std::string& outBuffer,
                                    int32_t& outBufferLen, std::string_view TPDU) const {
  // outBuffer.clear() below would destroy a TPDU that views outBuffer, so the TPDU is copied and
  // the call repeated with the copy, which no longer overlaps.
  if (overlaps(TPDU, outBuffer)) {
    const std::string tpdu(TPDU);
    GetFormatedMessage(MsgNumber, outBuffer, outBufferLen, tpdu);
    return;
  }
  // The type written comes from MsgNumber, not from the received msgNumber_.
  const bool bcd = formatterMode_ == FormatterModeConstantsX::FMT_BCD;
  const int last = secondary() ? 128 : 64;
  const std::string_view bitmapBytes(reinterpret_cast<const char*>(bitmap_.data()),
                                     static_cast<size_t>(last / 8));
  outBuffer.clear();
  outBuffer.append(TPDU);
  if (bcd) {
    // 200 packs as the bytes 0x02 0x00. In the other mode it becomes four digits, and each bitmap
    // byte becomes two hex characters, so 8 bitmap bytes take 16 characters.
    MathLib::appendPackBcd(outBuffer, MsgNumber, 2);
    outBuffer.append(bitmapBytes);
  } else {
    StrLib::appendPadNumber(outBuffer, MsgNumber, '0', 4);
    MathLib::appendHexDump(outBuffer, bitmapBytes);
  }
  // Stored values are already encoded, so they are appended unchanged.
  forEachPresent(bitmap_, last,
                 [&](int bit) { outBuffer.append(fields_[static_cast<size_t>(bit)]); });
  // Clamped to INT32_MAX so the length cannot wrap.
  outBufferLen = outBuffer.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(outBuffer.size());
}

std::string ISOMessage::GetISOField(int BitNum) const {
  const FieldFormat& format = entry(BitNum);
  if (!format.Defined) reportBit(errFormatNotDefined, BitNum);
  // Neither report stops the call: the stored value is decoded even for an absent bit, and it may
  // be one left behind by RemoveISOField.
  if (!testBit(bitmap_, BitNum)) reportBit(errFieldNotDefined, BitNum);
  std::string out;
  appendDecodedField(out, format, fields_[static_cast<size_t>(BitNum)]);
  return out;
}

std::string ISOMessage::GetISOFormatName(int BitNum) const {
  const FieldFormat& format = entry(BitNum);
  if (!format.Defined) reportBit(errFormatNotDefined, BitNum);
  return std::string(formatName(format.ISOFormat));
}

void ISOMessage::SetReceivedMessage(std::string_view ISOMsg, bool usingTPDU) {
  // The message is copied into a buffer this call owns: the caller's text may be one of
  // our own fields, and an Error handler may call back into the object.
  std::string message = std::move(input_);
  // The copy must come before Clear, which empties fields_ that ISOMsg may view. Taking input_'s
  // buffer reuses its capacity.
  message.assign(ISOMsg);
  Clear();
  std::string_view rest = message;
  const auto take = [&rest](size_t count) {
    // take never passes the end: asking for 5 bytes with 3 left returns those 3 and leaves rest
    // empty.
    const std::string_view front = rest.substr(0, count);
    rest.remove_prefix(front.size());
    return front;
  };
  // A message that ends early is reported once, where it first runs out (bit 0 before the
  // fields); the walk then goes on as it always did, reading missing bytes as 0.
  bool reportedShort = false;
  const auto ranShort = [&](int bit) {
    if (reportedShort) return;
    reportedShort = true;
    reportBit(errMessageTooShort, bit);
  };
  const bool bcd = formatterMode_ == FormatterModeConstantsX::FMT_BCD;
  const size_t typeWidth = bcd ? 2 : 4;
  // TPDU and type are checked together: in BCD with a TPDU, fewer than 7 bytes report at bit 0.
  if (rest.size() < (usingTPDU ? 5 : 0) + typeWidth) ranShort(0);
  if (usingTPDU) receivedTPDU_.assign(take(5));
  if (bcd) {
    // 0x02 0x00 reads as 200. A lone 0x02 also gives 200, because bcdToNumber counts a missing
    // byte as 0.
    msgNumber_ = static_cast<int16_t>(MathLib::bcdToNumber(take(2), 2));
  } else {
    msgNumber_ = static_cast<int16_t>(StrLib::numericValue(take(4)));
  }
  // Both bitmaps are read before either is dropped.
  const size_t unit = bcd ? 1 : 2;
  const auto readBitmap = [&](size_t first, size_t offset) {
    for (size_t i = 0; i < 8; ++i) {
      const size_t at = (offset + i) * unit;
      // Bitmap bytes past the end keep the 0 that Clear gave them.
      if (at >= rest.size()) break;
      bitmap_[first + i] =
          bcd ? static_cast<uint8_t>(rest[at]) : MathLib::hexPairValue(rest.substr(at, 2));
    }
  };
  readBitmap(0, 0);
  // The secondary bitmap is read only when the primary has bit 1 on; it starts 8 units into rest.
  if (secondary()) readBitmap(8, 8);
  const size_t bitmapWidth = (secondary() ? 16 : 8) * unit;
  if (rest.size() < bitmapWidth) ranShort(0);
  take(bitmapWidth);

  forEachPresent(bitmap_, secondary() ? 128 : 64, [&](int bit) {
    const FieldFormat& format = formats_[static_cast<size_t>(bit)];
    // cutField sets each width from the format and the remaining text. whole is false when the
    // text ran out, and take then returns what is left.
    const FieldCut cut = cutField(format, rest);
    // assign copies the bytes, so no field views message.
    fields_[static_cast<size_t>(bit)].assign(take(cut.width));
    // Decoding cannot fail; of GetISOField only its report on an undefined entry remains.
    if (!format.Defined) reportBit(errFormatNotDefined, bit);
    if (!cut.whole) ranShort(bit);
  });
  // Handing the buffer back keeps its capacity for the next call.
  input_ = std::move(message);
}

std::string_view ISOMessage::StoredField(int BitNum) const {
  checkBit(BitNum);
  // The view stays valid only until this field is next changed.
  return fields_[static_cast<size_t>(BitNum)];
}

}  // namespace msgforge
