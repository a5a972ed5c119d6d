// ISOMessage: assembles an ISO 8583 style message from field values and splits a received
// one back into fields. It keeps the format of bits 1-128, the present-bit map, the encoded
// value of every bit, and the message type and TPDU of the last received message.
//
// Bit numbers are 1-128; any other fails with std::out_of_range (ModifyISOField takes 0 for
// the message type). Reported errors follow RaiseErr (see errors.h). An object is used by
// one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgforge/errors.h"
#include "msgforge/isoformat.h"
#include "msgforge/mathlib.h"

namespace msgforge {

class ISOMessage {
 public:
  // Clear, ClearBuffers, ClearFormats, SetStandardISOFormat, FormatterMode FMT_BCD.
  ISOMessage();

  // Members in the order the component has always published them.

  // false (the default): report through the Error event and go on; true: fail with Error.
  bool RaiseErr() const noexcept { return reporter_.raiseErr(); }
  void RaiseErr(bool value) noexcept { reporter_.setRaiseErr(value); }

  // FMT_BCD: message type as 2 BCD bytes, bitmaps as raw bytes. Any other mode (FMT_ANS):
  // message type as 4 ASCII digits, bitmaps as upper-case hexadecimal text.
  FormatterModeConstantsX FormatterMode() const noexcept { return formatterMode_; }
  void FormatterMode(FormatterModeConstantsX value) noexcept { formatterMode_ = value; }

  // All 16 bitmap bytes, primary then secondary.
  void GetISOBitmap(std::array<uint8_t, 16>& outBitmap) const noexcept { outBitmap = bitmap_; }
  // Bytes 1-8, or 1-16 when bit 1 (secondary bitmap) is on.
  std::string GetISOBitmapBIN() const;

  // ClearFormats, then the standard field table through SetISOFieldFormat.
  void SetStandardISOFormat();
  // Reports 98 (then std::out_of_range) for a bit outside 1-128 and 97 for a format code
  // outside 1-13 (the entry is still written). Known codes take their default fill for an
  // empty ISOFillWith and their default position for ISOFillPos 0.
  void SetISOFieldFormat(int BitNum, ISOFormatConstantsX ISOFormat, int16_t ISOLen,
                         std::string_view ISOFillWith = "",
                         FillPosConstantsX ISOFillPos = FillPosConstantsX{0},
                         bool MandatoryFlag = false, int32_t MultiPropBTM = 0,
                         std::string_view MultiPropBuffer = "");
  // Defined = false for every entry; the other members stay.
  void ClearFormats() noexcept;
  // MultiPropBuffer = "" for every entry.
  void ClearBuffers() noexcept;
  // TPDU, message type, bitmap and field values emptied; the formats stay.
  void Clear() noexcept;

  void SetMultiPropBuffer(int BitNum, std::string_view BufData);
  void ModifyMultiPropBuffer(int BitNum, std::string_view BufData);
  std::string GetMultiPropBuffer(int BitNum) const;
  // BitON: OR BitValue in; BitOFF: AND NOT BitValue; any other action does nothing.
  void SetMultiPropBTM(int BitNum, BitActionConstantsX Action, int32_t BitValue);
  bool TestMultiPropBTM(int BitNum, int32_t BitValue) const;
  bool IsISOFieldMandatory(int BitNum) const;
  bool IsISOFieldFormatDefined(int BitNum) const;
  bool IsISOFieldPresent(int BitNum) const;
  ISOFormatConstantsX GetISOFieldFormat(int BitNum) const;
  int32_t GetISOFieldLen(int BitNum) const;
  FillPosConstantsX GetISOFillPos(int BitNum) const;
  std::string GetISOFillWith(int BitNum) const;
  int32_t GetMultiPropBTM(int BitNum) const;

  // Turns a present bit off (bit 1 too when no bit 65-128 remains); the stored value stays.
  void RemoveISOField(int BitNum);
  // Reports 99 for an undefined entry and 90 for a non-numeric value of codes 2, 3 and 8;
  // turns the bit on (and bit 1 above 64) and stores the encoded value. A value longer than
  // its format holds (see appendEncodedField) is refused: report 90, and the bit and its stored
  // value stay as they were.
  void AddISOField(int BitNum, std::string_view AsciiData);
  // BitNum 0 sets the received message type to the numeric value of AsciiData (an
  // out-of-range failure when it does not fit 16 bits); other bits Remove then Add, so a
  // refused value leaves the field removed.
  void ModifyISOField(int BitNum, std::string_view AsciiData);
  // TPDU, message type, bitmap(s) and the present fields in ascending order. outBuffer is
  // overwritten; its capacity is reused.
  void GetFormatedMessage(int16_t MsgNumber, std::string& outBuffer, int32_t& outBufferLen,
                          std::string_view TPDU = "") const;
  // Reports 99 (entry not defined) and 96 (bit not present), then decodes the stored value.
  std::string GetISOField(int BitNum) const;
  // Reports 99 for an undefined entry, then names the entry's format code.
  std::string GetISOFormatName(int BitNum) const;
  // Clear, then the TPDU (5 bytes, when usingTPDU), type, bitmap(s) and present fields.
  // Never reads past the message; surplus bytes are ignored. A message shorter than its
  // fields need reports 95 once, at the first field it cuts short (bit 0 when it ends
  // before its bitmap does); when that does not abort, the later fields are short or empty.
  void SetReceivedMessage(std::string_view ISOMsg, bool usingTPDU = false);
  std::string GetReceivedTPDU() const { return receivedTPDU_; }
  int16_t GetReceivedMsgNumber() const noexcept { return msgNumber_; }

  // The Error event, fired for each report while RaiseErr is false.
  void OnError(ErrorEvent handler) { reporter_.setHandler(std::move(handler)); }

  // The stored (encoded) value of a bit, without decoding or reports.
  std::string_view StoredField(int BitNum) const;

 private:
  static void checkBit(int BitNum);
  FieldFormat& entry(int BitNum);
  const FieldFormat& entry(int BitNum) const;
  void reportBit(int16_t number, int BitNum) const;
  void turnOn(int BitNum) noexcept;  // and bit 1 for a bit above 64
  bool secondary() const noexcept { return MathLib::testBit(bitmap_, 1); }

  detail::Reporter reporter_{false};
  FormatterModeConstantsX formatterMode_ = FormatterModeConstantsX::FMT_BCD;
  MathLib::Bitmap bitmap_{};
  std::array<FieldFormat, kMaxBit + 1> formats_{};  // index 0 unused
  std::array<std::string, kMaxBit + 1> fields_{};   // index 0 unused
  std::string receivedTPDU_;
  std::string input_;  // the last received message; its capacity is reused
  int16_t msgNumber_ = 0;
};

}  // namespace msgforge
