// The C interface: statuses, error numbers and descriptions, the event, byte strings with
// every byte value, and strings handed back being passed in again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "msgforge/msgforge.h"
#include "msgforge/tests/ayudas.h"

namespace {

using msgforge::test::bytes;
using msgforge::test::hex;

// These deleters let unique_ptr destroy each object when a test ends, including when a failed
// ASSERT leaves the test early.
struct IsoDeleter {
  void operator()(msgforge_iso* iso) const { msgforge_iso_destroy(iso); }
};
struct TknDeleter {
  void operator()(msgforge_tkn* tkn) const { msgforge_tkn_destroy(tkn); }
};
using Iso = std::unique_ptr<msgforge_iso, IsoDeleter>;
using Tkn = std::unique_ptr<msgforge_tkn, TknDeleter>;

// Builds the string from a pointer and a length, so NUL bytes inside the data are kept.
std::string str(const char* data, size_t length) { return std::string(data, length); }

struct Event {
  int16_t number;
  std::string description;
};
// The error callback used by the tests. user_data must point to a std::vector<Event>. The
// description is copied here because it is valid only during the callback.
void record(void* user, int16_t number, const char* description) {
  static_cast<std::vector<Event>*>(user)->push_back({number, description});
}

// With the default FMT_BCD, the message is 21 bytes: 2 for type 0800 in BCD, 8 for the primary
// bitmap, 3 for "123456" in BCD and 8 for TERM0001. Bit 11 is byte (11-1)/8 = 1 with mask 0x80>>2
// = 0x20, and bit 41 is byte 5 with mask 0x80.
TEST(CInterface, Builds0800AndParsesItBack) {
  Iso sender(msgforge_iso_create());
  ASSERT_EQ(msgforge_iso_AddISOField(sender.get(), 11, "123456", 6), MSGFORGE_OK);
  ASSERT_EQ(msgforge_iso_AddISOField(sender.get(), 41, "TERM0001", 8), MSGFORGE_OK);
  const char* message = nullptr;
  int32_t length = 0;
  ASSERT_EQ(msgforge_iso_GetFormatedMessage(sender.get(), 800, &message, &length, nullptr, 0),
            MSGFORGE_OK);
  EXPECT_EQ(length, 21);
  EXPECT_EQ(hex(str(message, 21)), "08 00 00 20 00 00 00 80 00 00 12 34 56 " + hex("TERM0001"));

  Iso receiver(msgforge_iso_create());
  ASSERT_EQ(msgforge_iso_SetReceivedMessage(receiver.get(), message, 21, 0), MSGFORGE_OK);
  int16_t type = 0;
  EXPECT_EQ(msgforge_iso_GetReceivedMsgNumber(receiver.get(), &type), MSGFORGE_OK);
  EXPECT_EQ(type, 800);
  const char* value = nullptr;
  size_t valueLength = 0;
  EXPECT_EQ(msgforge_iso_GetISOField(receiver.get(), 11, &value, &valueLength), MSGFORGE_OK);
  EXPECT_EQ(str(value, valueLength), "123456");
  // A byte string handed back is followed by a NUL byte.
  EXPECT_EQ(value[valueLength], '\0');
  int present = -1;
  EXPECT_EQ(msgforge_iso_IsISOFieldPresent(receiver.get(), 41, &present), MSGFORGE_OK);
  EXPECT_EQ(present, 1);
}

// In FMT_ANS mode the test expects the type as the text "0800" and the bitmap as 16 hex
// characters, both after the 5-byte TPDU. The one-digit value of bit 11 still goes out as the
// three bytes 00 00 01.
TEST(CInterface, FmtAnsAndTpdu) {
  Iso iso(msgforge_iso_create());
  EXPECT_EQ(msgforge_iso_set_FormatterMode(iso.get(), msgforge_FMT_ANS), MSGFORGE_OK);
  int32_t mode = 0;
  EXPECT_EQ(msgforge_iso_get_FormatterMode(iso.get(), &mode), MSGFORGE_OK);
  EXPECT_EQ(mode, msgforge_FMT_ANS);
  msgforge_iso_AddISOField(iso.get(), 11, "1", 1);
  const char* message = nullptr;
  int32_t length = 0;
  ASSERT_EQ(msgforge_iso_GetFormatedMessage(iso.get(), 800, &message, &length, "\x60\0\x01\0\0", 5),
            MSGFORGE_OK);
  const std::string sent = str(message, static_cast<size_t>(length));
  EXPECT_EQ(sent, std::string("\x60\0\x01\0\0", 5) +
                      "0800"
                      "0020000000000000" +
                      bytes("00 00 01"));
  // With usingTPDU set to 1, the receiver hands back the same five leading bytes as the TPDU.
  ASSERT_EQ(msgforge_iso_SetReceivedMessage(iso.get(), sent.data(), sent.size(), 1), MSGFORGE_OK);
  const char* tpdu = nullptr;
  size_t tpduLength = 0;
  EXPECT_EQ(msgforge_iso_GetReceivedTPDU(iso.get(), &tpdu, &tpduLength), MSGFORGE_OK);
  EXPECT_EQ(str(tpdu, tpduLength), std::string("\x60\0\x01\0\0", 5));
}

TEST(CInterface, ReportedErrorUnderBothRaiseErrSettings) {
  Iso iso(msgforge_iso_create());
  std::vector<Event> events;
  ASSERT_EQ(msgforge_iso_OnError(iso.get(), record, &events), MSGFORGE_OK);
  // With RaiseErr false, the bad value fires the event once and the call returns MSGFORGE_OK.
  // ErrNumber stays 0 because the call itself did not fail.
  EXPECT_EQ(msgforge_iso_AddISOField(iso.get(), 4, "12A", 3), MSGFORGE_OK);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 90);
  EXPECT_EQ(events[0].description, "Illegal value for ISO Field, Bit #4.");
  EXPECT_EQ(msgforge_iso_ErrNumber(iso.get()), 0);
  EXPECT_STREQ(msgforge_iso_ErrDescription(iso.get()), "");

  EXPECT_EQ(msgforge_iso_set_RaiseErr(iso.get(), 1), MSGFORGE_OK);
  // With RaiseErr true, the undefined format of bit 5 stops the call with error 99. No event
  // fires: the events vector stays at its single entry.
  EXPECT_EQ(msgforge_iso_AddISOField(iso.get(), 5, "1", 1), MSGFORGE_E_REPORTED);
  EXPECT_EQ(msgforge_iso_ErrNumber(iso.get()), 99);
  EXPECT_STREQ(msgforge_iso_ErrDescription(iso.get()), "ISO Format for Bit #5 not defined.");
  EXPECT_EQ(events.size(), 1u);
  int present = -1;
  EXPECT_EQ(msgforge_iso_IsISOFieldPresent(iso.get(), 5, &present), MSGFORGE_OK);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(msgforge_iso_ErrNumber(iso.get()), 0);  // a successful call clears it
}

// Where the component lost data: a value longer than its field is refused (90), a message
// shorter than its fields is reported (95), and removing bit 70 keeps bit 1 for bit 65.
// Each case runs with RaiseErr false (the event, MSGFORGE_OK) and true (the status).
TEST(CInterface, LossyInputIsRefusedOrReported) {
  std::string received0800;
  {
    Iso sender(msgforge_iso_create());
    msgforge_iso_AddISOField(sender.get(), 11, "123456", 6);
    msgforge_iso_AddISOField(sender.get(), 41, "TERM0001", 8);
    const char* message = nullptr;
    int32_t length = 0;
    msgforge_iso_GetFormatedMessage(sender.get(), 800, &message, &length, nullptr, 0);
    // message lives inside sender, so it is copied before sender is destroyed at the end of this
    // block.
    received0800.assign(message, static_cast<size_t>(length));
  }
  // Both values are longer than their fields allow, so each should be refused with error 90.
  const std::string pan(100, '4');
  const std::string lllvar(10000, 'x');
  // number 0 marks a case that reports nothing. after runs further checks on the same object once
  // the case has run.
  struct Case {
    std::string name;
    std::function<msgforge_status(msgforge_iso*)> call;
    int16_t number;  // 0: nothing reported
    std::string description;
    std::function<void(msgforge_iso*)> after;
  } const cases[] = {
      {"pan_of_100_digits",
       [&](msgforge_iso* iso) { return msgforge_iso_AddISOField(iso, 2, pan.data(), pan.size()); },
       90, "Illegal value for ISO Field, Bit #2.",
       [](msgforge_iso* iso) {
         int present = -1;
         msgforge_iso_IsISOFieldPresent(iso, 2, &present);
         EXPECT_EQ(present, 0);
       }},
      {"lllvar_of_10000_bytes",
       [&](msgforge_iso* iso) {
         return msgforge_iso_AddISOField(iso, 48, lllvar.data(), lllvar.size());
       },
       90, "Illegal value for ISO Field, Bit #48.",
       [](msgforge_iso* iso) {
         const char* message = nullptr;
         int32_t length = 0;
         msgforge_iso_GetFormatedMessage(iso, 200, &message, &length, nullptr, 0);
         // 10 bytes are 2 for the type and 8 for the primary bitmap, so the refused bit 48 was not
         // stored.
         EXPECT_EQ(length, 10);  // type and bitmap only
       }},
      {"message_cut_in_bit_41",
       [&](msgforge_iso* iso) {
         // 20 of the 21 bytes cuts off the last byte of bit 41. Bit 11 still reads back
         // afterwards.
         return msgforge_iso_SetReceivedMessage(iso, received0800.data(), 20, 0);
       },
       95, "Message too short for ISO Field, Bit #41.",
       [](msgforge_iso* iso) {
         const char* data = nullptr;
         size_t length = 0;
         msgforge_iso_GetISOField(iso, 11, &data, &length);
         EXPECT_EQ(str(data, length), "123456");
       }},
      {"empty_message",
       [](msgforge_iso* iso) { return msgforge_iso_SetReceivedMessage(iso, nullptr, 0, 0); }, 95,
       "Message too short for ISO Field, Bit #0.", nullptr},
      {"whole_message",
       [&](msgforge_iso* iso) {
         return msgforge_iso_SetReceivedMessage(iso, received0800.data(), received0800.size(), 0);
       },
       0, "", nullptr},
      {"bit65_stays_when_70_goes",
       [](msgforge_iso* iso) {
         // Fields 65 and 70 both live in the secondary bitmap, so bit 1 must stay on after 70 is
         // removed while 65 remains.
         for (const int bit : {65, 70}) {
           msgforge_iso_SetISOFieldFormat(iso, bit, msgforge_ANS, 2, nullptr, 0, 0, 0, 0, nullptr,
                                          0);
           msgforge_iso_AddISOField(iso, bit, "ab", 2);
         }
         return msgforge_iso_RemoveISOField(iso, 70);
       },
       0, "",
       [](msgforge_iso* iso) {
         int present = -1;
         msgforge_iso_IsISOFieldPresent(iso, 1, &present);
         EXPECT_EQ(present, 1);
         const char* message = nullptr;
         int32_t length = 0;
         msgforge_iso_GetFormatedMessage(iso, 800, &message, &length, nullptr, 0);
         // 2 for the type, 16 for both bitmaps, and 2 for the value of bit 65.
         EXPECT_EQ(length, 2 + 16 + 2);
         EXPECT_EQ(str(message + 18, 2), "ab");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs on a fresh object, once with each RaiseErr setting, so one run cannot leave
    // state for the next.
    for (const int raise : {0, 1}) {
      SCOPED_TRACE(raise ? "RaiseErr true" : "RaiseErr false");
      Iso iso(msgforge_iso_create());
      std::vector<Event> events;
      msgforge_iso_OnError(iso.get(), record, &events);
      msgforge_iso_set_RaiseErr(iso.get(), raise);
      const msgforge_status status = c.call(iso.get());
      // The status and ErrNumber change only when something is reported and RaiseErr is true.
      if (c.number == 0 || !raise) {
        EXPECT_EQ(status, MSGFORGE_OK);
        EXPECT_EQ(msgforge_iso_ErrNumber(iso.get()), 0);
      } else {
        EXPECT_EQ(status, MSGFORGE_E_REPORTED);
        EXPECT_EQ(msgforge_iso_ErrNumber(iso.get()), c.number);
        EXPECT_EQ(msgforge_iso_ErrDescription(iso.get()), c.description);
      }
      // The event fires only for a reported error while RaiseErr is false.
      if (c.number != 0 && !raise) {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].number, c.number);
        EXPECT_EQ(events[0].description, c.description);
      } else {
        EXPECT_TRUE(events.empty());
      }
      // RaiseErr is turned off before the after checks, so those checks cannot fail with
      // MSGFORGE_E_REPORTED.
      msgforge_iso_set_RaiseErr(iso.get(), 0);
      if (c.after) c.after(iso.get());
    }
  }
}

// The token side: a record its layout cannot hold is left out (90), a buffer cut inside a
// record is reported (95); RaiseErr is true by default here.
TEST(CInterface, TokenRecordBeyondItsLayoutAndShortBuffer) {
  Tkn tkn(msgforge_tkn_create());
  const std::string long98(98, 'x');
  ASSERT_EQ(msgforge_tkn_AddToken(tkn.get(), 1, "ABC", 3), MSGFORGE_OK);
  // The 98-byte token plus its two identifier characters makes a 100-byte record, which the
  // default layout cannot hold when the buffer is built.
  ASSERT_EQ(msgforge_tkn_AddToken(tkn.get(), 2, long98.data(), long98.size()), MSGFORGE_OK);
  const char* buffer = nullptr;
  size_t length = 0;
  EXPECT_EQ(msgforge_tkn_SetBufferFromTokens(tkn.get(), &buffer, &length), MSGFORGE_E_REPORTED);
  EXPECT_EQ(msgforge_tkn_ErrNumber(tkn.get()), 90);
  EXPECT_STREQ(msgforge_tkn_ErrDescription(tkn.get()), "Illegal value for Token #2.");
  std::vector<Event> events;
  msgforge_tkn_OnError(tkn.get(), record, &events);
  msgforge_tkn_set_RaiseErr(tkn.get(), 0);
  // With RaiseErr false, token 2 is left out and token 1 is still written. Its length byte 05
  // counts the identifier "01" plus "ABC".
  ASSERT_EQ(msgforge_tkn_SetBufferFromTokens(tkn.get(), &buffer, &length), MSGFORGE_OK);
  EXPECT_EQ(str(buffer, length), bytes("05") + "01ABC");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 90);

  Tkn parsed(msgforge_tkn_create());
  // The length byte 09 claims more bytes than the four that follow, so parsing stops with error 95
  // and keeps no token.
  EXPECT_EQ(msgforge_tkn_SetTokensFromBuffer(parsed.get(),
                                             "\x09"
                                             "01AB",
                                             5),
            MSGFORGE_E_REPORTED);
  EXPECT_EQ(msgforge_tkn_ErrNumber(parsed.get()), 95);
  EXPECT_STREQ(msgforge_tkn_ErrDescription(parsed.get()), "Token buffer too short.");
  int32_t count = -1;
  msgforge_tkn_get_TokensCount(parsed.get(), &count);
  EXPECT_EQ(count, 0);
}

TEST(CInterface, OutOfRangeAndInvalidArguments) {
  Iso iso(msgforge_iso_create());
  const char* data = nullptr;
  size_t length = 0;
  EXPECT_EQ(msgforge_iso_GetISOField(iso.get(), 129, &data, &length), MSGFORGE_E_OUT_OF_RANGE);
  EXPECT_EQ(msgforge_iso_ErrNumber(iso.get()), 9);
  EXPECT_STREQ(msgforge_iso_ErrDescription(iso.get()), "Bit number 129 is outside 1-128.");
  EXPECT_EQ(
      msgforge_iso_SetISOFieldFormat(iso.get(), 0, msgforge_AN, 3, nullptr, 0, 0, 0, 0, nullptr, 0),
      MSGFORGE_E_OUT_OF_RANGE);
  // A NULL pointer with a nonzero length is refused with error 5, but NULL with length 0 is the
  // empty string and is accepted.
  EXPECT_EQ(msgforge_iso_AddISOField(iso.get(), 11, nullptr, 3), MSGFORGE_E_INVALID_ARGUMENT);
  EXPECT_EQ(msgforge_iso_ErrNumber(iso.get()), 5);
  EXPECT_EQ(msgforge_iso_AddISOField(iso.get(), 11, nullptr, 0), MSGFORGE_OK);
  EXPECT_EQ(msgforge_iso_GetISOField(iso.get(), 11, nullptr, &length), MSGFORGE_E_INVALID_ARGUMENT);
  // A NULL object fails with MSGFORGE_E_INVALID_ARGUMENT, its ErrNumber reads 0, and destroying it
  // is accepted.
  EXPECT_EQ(msgforge_iso_Clear(nullptr), MSGFORGE_E_INVALID_ARGUMENT);
  EXPECT_EQ(msgforge_iso_ErrNumber(nullptr), 0);
  msgforge_iso_destroy(nullptr);
}

TEST(CInterface, NulFillAndEveryByteValue) {
  Iso iso(msgforge_iso_create());
  // The one-byte fill "\0" must be kept as a fill and must not be taken as empty, which would
  // select the format's default.
  ASSERT_EQ(msgforge_iso_SetISOFieldFormat(iso.get(), 70, msgforge_Binary_AN, 4, "\0", 1,
                                           msgforge_FillRight, 1, 0x10, "mine", 4),
            MSGFORGE_OK);
  const char* fill = nullptr;
  size_t fillLength = 0;
  EXPECT_EQ(msgforge_iso_GetISOFillWith(iso.get(), 70, &fill, &fillLength), MSGFORGE_OK);
  EXPECT_EQ(str(fill, fillLength), std::string(1, '\0'));
  int flag = 0;
  EXPECT_EQ(msgforge_iso_IsISOFieldMandatory(iso.get(), 70, &flag), MSGFORGE_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(msgforge_iso_TestMultiPropBTM(iso.get(), 70, 0x10, &flag), MSGFORGE_OK);
  EXPECT_EQ(flag, 1);
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // All 256 byte values go through bit 48 and come back unchanged.
  ASSERT_EQ(msgforge_iso_AddISOField(iso.get(), 48, all.data(), all.size()), MSGFORGE_OK);
  const char* value = nullptr;
  size_t valueLength = 0;
  ASSERT_EQ(msgforge_iso_GetISOField(iso.get(), 48, &value, &valueLength), MSGFORGE_OK);
  EXPECT_EQ(str(value, valueLength), all);
  unsigned char bitmap[16] = {};
  EXPECT_EQ(msgforge_iso_GetISOBitmap(iso.get(), bitmap), MSGFORGE_OK);
  // Bit 70 only has a format defined, so bit 1 stays off. Bit 48 is byte 5 with mask 0x80>>7 =
  // 0x01.
  EXPECT_EQ(bitmap[0], 0x00);
  EXPECT_EQ(bitmap[5], 0x01);
}

TEST(CInterface, StringHandedBackMayBePassedInAgain) {
  Iso iso(msgforge_iso_create());
  std::vector<Event> events;
  msgforge_iso_OnError(iso.get(), record, &events);
  msgforge_iso_AddISOField(iso.get(), 48, "payload", 7);
  const char* value = nullptr;
  size_t length = 0;
  ASSERT_EQ(msgforge_iso_GetISOField(iso.get(), 48, &value, &length), MSGFORGE_OK);
  // value points into the object, and it is passed back as the data of another field.
  ASSERT_EQ(msgforge_iso_AddISOField(iso.get(), 62, value, length), MSGFORGE_OK);
  ASSERT_EQ(msgforge_iso_GetISOField(iso.get(), 62, &value, &length), MSGFORGE_OK);
  EXPECT_EQ(str(value, length), "payload");
  const char* message = nullptr;
  int32_t messageLength = 0;
  ASSERT_EQ(msgforge_iso_GetFormatedMessage(iso.get(), 200, &message, &messageLength, nullptr, 0),
            MSGFORGE_OK);
  // The message buffer passed back as the next message and as a TPDU.
  ASSERT_EQ(
      msgforge_iso_SetReceivedMessage(iso.get(), message, static_cast<size_t>(messageLength), 0),
      MSGFORGE_OK);
  // The message buffer is also passed as its own TPDU. The expected length is the 5-byte TPDU, the
  // 2-byte type, the 8-byte bitmap, and bits 48 and 62, each with 2 bytes before its 7 data bytes.
  ASSERT_EQ(msgforge_iso_GetFormatedMessage(iso.get(), 200, &message, &messageLength, message, 5),
            MSGFORGE_OK);
  EXPECT_EQ(messageLength, 5 + 2 + 8 + 2 * (2 + 7));
  EXPECT_TRUE(events.empty());
}

// The description of the last failure is a string handed back too: passed in as data, it
// arrives whole, even when a callback during the call replaces the description.
void failInside(void* user, int16_t, const char*) {
  // Bit 0 is out of range, so this callback fails a call on the same object and replaces its error
  // description in the middle of the outer call.
  int present = 0;
  EXPECT_EQ(msgforge_iso_IsISOFieldPresent(static_cast<msgforge_iso*>(user), 0, &present),
            MSGFORGE_E_OUT_OF_RANGE);
}

TEST(CInterface, ErrorDescriptionMayBePassedInAsData) {
  Iso iso(msgforge_iso_create());
  ASSERT_EQ(msgforge_iso_set_RaiseErr(iso.get(), 1), MSGFORGE_OK);
  ASSERT_EQ(msgforge_iso_AddISOField(iso.get(), 5, "1", 1), MSGFORGE_E_REPORTED);
  const std::string reported = "ISO Format for Bit #5 not defined.";
  const char* text = msgforge_iso_ErrDescription(iso.get());
  ASSERT_EQ(text, reported);
  // The description of the previous failure is used as the multi-prop buffer of bit 44. The call
  // succeeds, which clears the error, yet the stored buffer is the whole text.
  ASSERT_EQ(msgforge_iso_SetMultiPropBuffer(iso.get(), 44, text, reported.size()), MSGFORGE_OK);
  EXPECT_EQ(msgforge_iso_ErrNumber(iso.get()), 0);
  EXPECT_STREQ(msgforge_iso_ErrDescription(iso.get()), "");
  const char* data = nullptr;
  size_t length = 0;
  ASSERT_EQ(msgforge_iso_GetMultiPropBuffer(iso.get(), 44, &data, &length), MSGFORGE_OK);
  EXPECT_EQ(str(data, length), reported);

  // Bit 37 (AN 12) takes numeric values only: the text fires the event, whose callback
  // fails another call.
  ASSERT_EQ(msgforge_iso_set_RaiseErr(iso.get(), 0), MSGFORGE_OK);
  ASSERT_EQ(msgforge_iso_OnError(iso.get(), failInside, iso.get()), MSGFORGE_OK);
  ASSERT_EQ(msgforge_iso_GetISOField(iso.get(), 130, &data, &length), MSGFORGE_E_OUT_OF_RANGE);
  const std::string outOfRange = "Bit number 130 is outside 1-128.";
  text = msgforge_iso_ErrDescription(iso.get());
  ASSERT_EQ(text, outOfRange);
  // The text is not numeric, so the event fires and its callback replaces the description. Bit 37
  // still stores the rightmost 12 bytes of the original text.
  ASSERT_EQ(msgforge_iso_AddISOField(iso.get(), 37, text, outOfRange.size()), MSGFORGE_OK);
  ASSERT_EQ(msgforge_iso_GetISOField(iso.get(), 37, &data, &length), MSGFORGE_OK);
  EXPECT_EQ(str(data, length), outOfRange.substr(outOfRange.size() - 12));
}

TEST(CInterface, TokensRecordsAndBitArray) {
  Tkn tkn(msgforge_tkn_create());
  int raise = 0;
  EXPECT_EQ(msgforge_tkn_get_RaiseErr(tkn.get(), &raise), MSGFORGE_OK);
  // Token objects start with RaiseErr true.
  EXPECT_EQ(raise, 1);
  ASSERT_EQ(msgforge_tkn_AddToken(tkn.get(), 1, "ABC", 3), MSGFORGE_OK);
  ASSERT_EQ(msgforge_tkn_AddToken(tkn.get(), 12, "XY", 2), MSGFORGE_OK);
  const char* buffer = nullptr;
  size_t length = 0;
  ASSERT_EQ(msgforge_tkn_SetBufferFromTokens(tkn.get(), &buffer, &length), MSGFORGE_OK);
  // Each record is a length byte, two identifier characters and the data. Identifier 12 is written
  // as "12", and 04 counts "12XY".
  EXPECT_EQ(str(buffer, length), bytes("05") + "01ABC" + bytes("04") + "12XY");

  Tkn parsed(msgforge_tkn_create());
  ASSERT_EQ(msgforge_tkn_SetTokensFromBuffer(parsed.get(), buffer, length), MSGFORGE_OK);
  int32_t count = 0;
  EXPECT_EQ(msgforge_tkn_get_TokensCount(parsed.get(), &count), MSGFORGE_OK);
  EXPECT_EQ(count, 2);
  const char* data = nullptr;
  EXPECT_EQ(msgforge_tkn_GetToken(parsed.get(), 12, &data, &length), MSGFORGE_OK);
  EXPECT_EQ(str(data, length), "XY");

  // A duplicate identifier is a reported error (199), so with RaiseErr true it stops the call.
  EXPECT_EQ(msgforge_tkn_AddToken(parsed.get(), 12, "again", 5), MSGFORGE_E_REPORTED);
  EXPECT_EQ(msgforge_tkn_ErrNumber(parsed.get()), 199);
  EXPECT_STREQ(msgforge_tkn_ErrDescription(parsed.get()), "Token already exist.");
  // The record length 1 is shorter than the two-character identifier, so the record is malformed
  // rather than reported.
  EXPECT_EQ(msgforge_tkn_SetTokensFromBuffer(parsed.get(),
                                             "\x01"
                                             "01",
                                             3),
            MSGFORGE_E_INVALID_ARGUMENT);
  EXPECT_EQ(msgforge_tkn_set_TknIDType(parsed.get(), 7), MSGFORGE_E_INVALID_ARGUMENT);

  const char* pieces[3] = {};
  size_t lengths[3] = {};
  int placed = 0;
  // With a placeholder length of 999, the whole buffer fits in piece 0. Piece 1 stays empty, and
  // placed is 1.
  ASSERT_EQ(msgforge_tkn_SetBitArrayFromTokens(tkn.get(), pieces, lengths, 3, 999, &placed),
            MSGFORGE_OK);
  EXPECT_EQ(placed, 1);
  EXPECT_EQ(str(pieces[0], lengths[0]), bytes("05") + "01ABC" + bytes("04") + "12XY");
  EXPECT_EQ(lengths[1], 0u);
  // A piece passed back as a buffer.
  ASSERT_EQ(msgforge_tkn_SetTokensFromBuffer(tkn.get(), pieces[0], lengths[0]),
            MSGFORGE_E_REPORTED);  // identifiers 1 and 12 are already there
  // A BitArrayCount of 0 is refused.
  EXPECT_EQ(msgforge_tkn_SetBitArrayFromTokens(tkn.get(), pieces, lengths, 0, 999, &placed),
            MSGFORGE_E_INVALID_ARGUMENT);
}

TEST(CInterface, TokenListsAndIteration) {
  Tkn tkn(msgforge_tkn_create());
  std::vector<Event> events;
  msgforge_tkn_OnError(tkn.get(), record, &events);
  msgforge_tkn_set_RaiseErr(tkn.get(), 0);
  // Buffers and tokens are kept in separate lists, so buffer 3 does not show up in the token
  // listing.
  msgforge_tkn_AddBuffer(tkn.get(), 3, "b", 1);
  msgforge_tkn_AddToken(tkn.get(), 4, "t", 1);
  const char* data = nullptr;
  size_t length = 0;
  EXPECT_EQ(msgforge_tkn_ListTokenFirst(tkn.get(), &data, &length), MSGFORGE_OK);
  EXPECT_EQ(str(data, length), "t");
  int16_t id = 0;
  EXPECT_EQ(msgforge_tkn_ListTokenID(tkn.get(), &id), MSGFORGE_OK);
  EXPECT_EQ(id, 4);
  // After the only token, ListTokenNext still succeeds once with empty data; the call after that
  // is out of range.
  EXPECT_EQ(msgforge_tkn_ListTokenNext(tkn.get(), &data, &length), MSGFORGE_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(msgforge_tkn_ListTokenNext(tkn.get(), &data, &length), MSGFORGE_E_OUT_OF_RANGE);
  // A missing buffer is reported as error 297 through the event, since RaiseErr is false here, and
  // the call returns MSGFORGE_OK.
  EXPECT_EQ(msgforge_tkn_GetBuffer(tkn.get(), 9, &data, &length), MSGFORGE_OK);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 297);
  EXPECT_EQ(events[0].description, "Buffer does not exist.");
  // Index 1 gives the first buffer added.
  EXPECT_EQ(msgforge_tkn_Buffers(tkn.get(), 1, &data, &length), MSGFORGE_OK);
  EXPECT_EQ(str(data, length), "b");
  // 301 is one more than msgforge_MAX_TOKENS.
  EXPECT_EQ(msgforge_tkn_set_TokensCount(tkn.get(), 301), MSGFORGE_E_OUT_OF_RANGE);
  int16_t len = 0;
  EXPECT_EQ(msgforge_tkn_get_TknLNGLen(tkn.get(), &len), MSGFORGE_OK);
  EXPECT_EQ(len, 2);
}

}  // namespace
