// The C interface: each function forwards to one member of the C++ objects and turns what
// the member throws into a status with a number and a description. No exception crosses
// this boundary.
#include "msgforge/msgforge.h"

#include <new>
#include <optional>
#include <vector>

#include "msgforge/isomessage.h"
#include "msgforge/strlib.h"
#include "msgforge/tknmessage.h"

using msgforge::ISOMessage;
using msgforge::TKNMessage;
using msgforge::StrLib::overlaps;

namespace {

// The classic run-time numbers that the component's callers always saw for these failures.
constexpr int16_t kOutOfRangeNumber = 9;       // Subscript out of range
constexpr int16_t kInvalidArgumentNumber = 5;  // Invalid procedure call or argument
constexpr int16_t kNoMemoryNumber = 7;         // Out of memory

// What both handles keep beside their object.
struct HandleState {
  std::string out;  // the byte string last handed back
  // Zero after any call that guarded ran to completion, because guarded resets it on success.
  int16_t errNumber = 0;
  std::string errDescription;
  // Read by the handler that connectEvent installs each time the object reports an error; while it
  // is null nothing is forwarded.
  msgforge_error_fn errorFn = nullptr;
  void* errorUser = nullptr;
};

}  // namespace

// The opaque handle the C side holds. Deriving from HandleState lets guarded, fail, handBack and
// Input work the same way for either handle.
struct msgforge_iso : HandleState {
  ISOMessage object;
};

struct msgforge_tkn : HandleState {
  TKNMessage object;
  // Backing strings for the pointers that msgforge_tkn_SetBitArrayFromTokens returns. They are
  // kept apart from out, so a later call that hands back a single string leaves those pointers
  // alone.
  std::vector<std::string> pieces;  // SetBitArrayFromTokens
};

namespace {

// A caller's byte string. When it points into one of the handle's own buffers (a string
// handed back earlier, the last error description included) it is copied first: the
// call, or a callback during it, may overwrite that buffer.
class Input {
 public:
  // A null pointer with length 0 becomes an empty view. A null pointer with any other length
  // throws invalid_argument, which guarded turns into MSGFORGE_E_INVALID_ARGUMENT with number 5.
  // Any data that overlaps reports as sharing memory with out, errDescription or, when given, any
  // of the pieces is copied before use.
  Input(const HandleState& h, const char* data, size_t length,
        const std::vector<std::string>* pieces = nullptr) {
    if (data == nullptr && length != 0) {
      throw std::invalid_argument("Data pointer is NULL with length " + std::to_string(length) +
                                  ".");
    }
    view_ = data == nullptr ? std::string_view() : std::string_view(data, length);
    bool own = overlaps(view_, h.out) || overlaps(view_, h.errDescription);
    if (pieces != nullptr) {
      for (const std::string& piece : *pieces) own = own || overlaps(view_, piece);
    }
    // emplace returns the new string, so view_ now points into copy_ and stays valid for as long
    // as this Input exists. The Input must therefore outlive the member call that reads it.
    if (own) view_ = copy_.emplace(view_);
  }
  // This implicit conversion lets an Input be passed straight to members that take a string_view.
  operator std::string_view() const noexcept { return view_; }

 private:
  std::optional<std::string> copy_;
  std::string_view view_;
};

// Returns a reference so that a result can be written as out(p) = value in one expression. Some
// callers use it only to reject a null pointer before doing any work. A null pointer becomes
// MSGFORGE_E_INVALID_ARGUMENT through guarded.
template <class T>
T& out(T* pointer) {
  if (pointer == nullptr) throw std::invalid_argument("Result pointer is NULL.");
  return *pointer;
}

void handBack(HandleState& h, std::string value, const char** data, size_t* length) {
  // The pointer is checked before out is replaced. With a null data pointer the call fails and the
  // string handed back earlier stays intact.
  out(data);
  // The value is moved into out, so the returned pointer stays valid until the next call on this
  // handle replaces out. The length is optional because a null length pointer is simply skipped.
  h.out = std::move(value);
  *data = h.out.c_str();
  if (length != nullptr) *length = h.out.size();
}

// Stores the number first. If copying the description throws, the description is left empty rather
// than letting an exception escape a noexcept function. The status comes back unchanged, so
// guarded can return the call directly.
msgforge_status fail(HandleState& h, msgforge_status status, int16_t number,
                     const char* description) noexcept {
  h.errNumber = number;
  try {
    h.errDescription = description;
  } catch (...) {
    h.errDescription.clear();
  }
  return status;
}

// Runs one member call on a handle and turns its failure into a status. The last error
// stays until the call is through: the caller may pass its description in as data.
template <class Handle, class Body>
msgforge_status guarded(Handle* h, Body&& body) noexcept {
  // A null handle has nowhere to record an error, so only the status reports it.
  if (h == nullptr) return MSGFORGE_E_INVALID_ARGUMENT;
  try {
    body(*h);
    // The error is cleared only after body returns. If body throws, the old error is overwritten
    // by fail instead of being blanked first.
    h->errNumber = 0;
    h->errDescription.clear();
    return MSGFORGE_OK;
  } catch (const msgforge::Error& e) {
    return fail(*h, MSGFORGE_E_REPORTED, e.number(), e.what());
  } catch (const std::out_of_range& e) {
    return fail(*h, MSGFORGE_E_OUT_OF_RANGE, kOutOfRangeNumber, e.what());
  } catch (const std::invalid_argument& e) {
    return fail(*h, MSGFORGE_E_INVALID_ARGUMENT, kInvalidArgumentNumber, e.what());
  } catch (const std::bad_alloc&) {
    return fail(*h, MSGFORGE_E_NO_MEMORY, kNoMemoryNumber, "Out of memory.");
  } catch (const std::length_error&) {
    return fail(*h, MSGFORGE_E_NO_MEMORY, kNoMemoryNumber, "Out of memory.");
  } catch (const std::exception& e) {
    return fail(*h, MSGFORGE_E_INVALID_ARGUMENT, kInvalidArgumentNumber, e.what());
  } catch (...) {
    return fail(*h, MSGFORGE_E_INVALID_ARGUMENT, kInvalidArgumentNumber, "Unknown failure.");
  }
}

// The handler captures the handle by reference. That holds because the object is a member of the
// same handle and cannot outlive it. errorFn is read at every error, so msgforge_*_OnError takes
// effect without reconnecting. The description pointer is valid only during the callback.
template <class Handle>
void connectEvent(Handle& h) {
  h.object.OnError([&h](int16_t& number, std::string& description) {
    if (h.errorFn != nullptr) h.errorFn(h.errorUser, number, description.c_str());
  });
}

// Any exception from allocation, construction or connecting the event yields a null handle instead
// of crossing into C.
template <class Handle>
Handle* create() noexcept {
  try {
    auto* h = new Handle();
    connectEvent(*h);
    return h;
  } catch (...) {
    return nullptr;
  }
}

// The C side gets 1 for true and 0 for false.
int flag(bool value) { return value ? 1 : 0; }

}  // namespace

extern "C" {

// ---- ISOMessage ----

msgforge_iso* msgforge_iso_create(void) { return create<msgforge_iso>(); }
// Deleting a null pointer does nothing, so destroying a null handle is harmless.
void msgforge_iso_destroy(msgforge_iso* iso) { delete iso; }

// With no handle there is no stored error, so these give 0 and an empty string rather than a
// status.
int16_t msgforge_iso_ErrNumber(const msgforge_iso* iso) { return iso ? iso->errNumber : 0; }
const char* msgforge_iso_ErrDescription(const msgforge_iso* iso) {
  return iso ? iso->errDescription.c_str() : "";
}

// fn may be null, which stops forwarding because the handler checks for null before calling.
msgforge_status msgforge_iso_OnError(msgforge_iso* iso, msgforge_error_fn fn, void* user_data) {
  return guarded(iso, [&](msgforge_iso& h) {
    h.errorFn = fn;
    h.errorUser = user_data;
  });
}

msgforge_status msgforge_iso_get_RaiseErr(msgforge_iso* iso, int* value) {
  return guarded(iso, [&](msgforge_iso& h) { out(value) = flag(h.object.RaiseErr()); });
}
msgforge_status msgforge_iso_set_RaiseErr(msgforge_iso* iso, int value) {
  // Any nonzero value counts as true.
  return guarded(iso, [&](msgforge_iso& h) { h.object.RaiseErr(value != 0); });
}
msgforge_status msgforge_iso_get_FormatterMode(msgforge_iso* iso, int32_t* value) {
  return guarded(
      iso, [&](msgforge_iso& h) { out(value) = static_cast<int32_t>(h.object.FormatterMode()); });
}
msgforge_status msgforge_iso_set_FormatterMode(msgforge_iso* iso, int32_t value) {
  return guarded(iso, [&](msgforge_iso& h) {
    // The raw number is brace-initialised into the mode type; this function does no range check.
    h.object.FormatterMode(msgforge::FormatterModeConstantsX{value});
  });
}

// The bitmap is filled into a local array first, so a throwing GetISOBitmap leaves the caller's 16
// bytes untouched. Only a null pointer is rejected, so the caller must supply at least 16 bytes.
msgforge_status msgforge_iso_GetISOBitmap(msgforge_iso* iso, unsigned char outBitmap[16]) {
  return guarded(iso, [&](msgforge_iso& h) {
    std::array<uint8_t, 16> bitmap{};
    h.object.GetISOBitmap(bitmap);
    std::copy(bitmap.begin(), bitmap.end(), &out(outBitmap));
  });
}
msgforge_status msgforge_iso_GetISOBitmapBIN(msgforge_iso* iso, const char** data, size_t* length) {
  return guarded(iso,
                 [&](msgforge_iso& h) { handBack(h, h.object.GetISOBitmapBIN(), data, length); });
}
msgforge_status msgforge_iso_SetStandardISOFormat(msgforge_iso* iso) {
  return guarded(iso, [&](msgforge_iso& h) { h.object.SetStandardISOFormat(); });
}
// Both Inputs are built before the member call. A null pointer with a length in either one fails
// before the field format changes. MandatoryFlag maps nonzero to true.
msgforge_status msgforge_iso_SetISOFieldFormat(msgforge_iso* iso, int BitNum, int32_t ISOFormat,
                                               int16_t ISOLen, const char* ISOFillWith,
                                               size_t ISOFillWithLength, int32_t ISOFillPos,
                                               int MandatoryFlag, int32_t MultiPropBTM,
                                               const char* MultiPropBuffer,
                                               size_t MultiPropBufferLength) {
  return guarded(iso, [&](msgforge_iso& h) {
    const Input fill(h, ISOFillWith, ISOFillWithLength);
    const Input buffer(h, MultiPropBuffer, MultiPropBufferLength);
    h.object.SetISOFieldFormat(BitNum, msgforge::ISOFormatConstantsX{ISOFormat}, ISOLen, fill,
                               msgforge::FillPosConstantsX{ISOFillPos}, MandatoryFlag != 0,
                               MultiPropBTM, buffer);
  });
}
msgforge_status msgforge_iso_ClearFormats(msgforge_iso* iso) {
  return guarded(iso, [&](msgforge_iso& h) { h.object.ClearFormats(); });
}
msgforge_status msgforge_iso_ClearBuffers(msgforge_iso* iso) {
  return guarded(iso, [&](msgforge_iso& h) { h.object.ClearBuffers(); });
}
msgforge_status msgforge_iso_Clear(msgforge_iso* iso) {
  return guarded(iso, [&](msgforge_iso& h) { h.object.Clear(); });
}
msgforge_status msgforge_iso_SetMultiPropBuffer(msgforge_iso* iso, int BitNum, const char* BufData,
                                                size_t BufDataLength) {
  return guarded(iso, [&](msgforge_iso& h) {
    // The temporary Input lives until the end of the full expression, so its view stays valid for
    // the whole member call.
    h.object.SetMultiPropBuffer(BitNum, Input(h, BufData, BufDataLength));
  });
}
msgforge_status msgforge_iso_ModifyMultiPropBuffer(msgforge_iso* iso, int BitNum,
                                                   const char* BufData, size_t BufDataLength) {
  return guarded(iso, [&](msgforge_iso& h) {
    h.object.ModifyMultiPropBuffer(BitNum, Input(h, BufData, BufDataLength));
  });
}
msgforge_status msgforge_iso_GetMultiPropBuffer(msgforge_iso* iso, int BitNum, const char** data,
                                                size_t* length) {
  return guarded(iso, [&](msgforge_iso& h) {
    handBack(h, h.object.GetMultiPropBuffer(BitNum), data, length);
  });
}
msgforge_status msgforge_iso_SetMultiPropBTM(msgforge_iso* iso, int BitNum, int32_t Action,
                                             int32_t BitValue) {
  return guarded(iso, [&](msgforge_iso& h) {
    h.object.SetMultiPropBTM(BitNum, msgforge::BitActionConstantsX{Action}, BitValue);
  });
}
msgforge_status msgforge_iso_TestMultiPropBTM(msgforge_iso* iso, int BitNum, int32_t BitValue,
                                              int* result) {
  return guarded(iso, [&](msgforge_iso& h) {
    out(result) = flag(h.object.TestMultiPropBTM(BitNum, BitValue));
  });
}
msgforge_status msgforge_iso_IsISOFieldMandatory(msgforge_iso* iso, int BitNum, int* result) {
  return guarded(
      iso, [&](msgforge_iso& h) { out(result) = flag(h.object.IsISOFieldMandatory(BitNum)); });
}
msgforge_status msgforge_iso_IsISOFieldFormatDefined(msgforge_iso* iso, int BitNum, int* result) {
  return guarded(
      iso, [&](msgforge_iso& h) { out(result) = flag(h.object.IsISOFieldFormatDefined(BitNum)); });
}
msgforge_status msgforge_iso_IsISOFieldPresent(msgforge_iso* iso, int BitNum, int* result) {
  return guarded(iso,
                 [&](msgforge_iso& h) { out(result) = flag(h.object.IsISOFieldPresent(BitNum)); });
}
msgforge_status msgforge_iso_GetISOFieldFormat(msgforge_iso* iso, int BitNum, int32_t* result) {
  return guarded(iso, [&](msgforge_iso& h) {
    out(result) = static_cast<int32_t>(h.object.GetISOFieldFormat(BitNum));
  });
}
msgforge_status msgforge_iso_GetISOFieldLen(msgforge_iso* iso, int BitNum, int32_t* result) {
  return guarded(iso, [&](msgforge_iso& h) { out(result) = h.object.GetISOFieldLen(BitNum); });
}
msgforge_status msgforge_iso_GetISOFillPos(msgforge_iso* iso, int BitNum, int32_t* result) {
  return guarded(iso, [&](msgforge_iso& h) {
    out(result) = static_cast<int32_t>(h.object.GetISOFillPos(BitNum));
  });
}
msgforge_status msgforge_iso_GetISOFillWith(msgforge_iso* iso, int BitNum, const char** data,
                                            size_t* length) {
  return guarded(
      iso, [&](msgforge_iso& h) { handBack(h, h.object.GetISOFillWith(BitNum), data, length); });
}
msgforge_status msgforge_iso_GetMultiPropBTM(msgforge_iso* iso, int BitNum, int32_t* result) {
  return guarded(iso, [&](msgforge_iso& h) { out(result) = h.object.GetMultiPropBTM(BitNum); });
}
msgforge_status msgforge_iso_RemoveISOField(msgforge_iso* iso, int BitNum) {
  return guarded(iso, [&](msgforge_iso& h) { h.object.RemoveISOField(BitNum); });
}
msgforge_status msgforge_iso_AddISOField(msgforge_iso* iso, int BitNum, const char* AsciiData,
                                         size_t AsciiDataLength) {
  return guarded(iso, [&](msgforge_iso& h) {
    h.object.AddISOField(BitNum, Input(h, AsciiData, AsciiDataLength));
  });
}
msgforge_status msgforge_iso_ModifyISOField(msgforge_iso* iso, int BitNum, const char* AsciiData,
                                            size_t AsciiDataLength) {
  return guarded(iso, [&](msgforge_iso& h) {
    h.object.ModifyISOField(BitNum, Input(h, AsciiData, AsciiDataLength));
  });
}
// The formatted bytes are written straight into out. outBuffer is checked first so a null pointer
// fails before out is touched. The TPDU Input is built before the call, so a TPDU that points into
// out is copied before out is overwritten.
msgforge_status msgforge_iso_GetFormatedMessage(msgforge_iso* iso, int16_t MsgNumber,
                                                const char** outBuffer, int32_t* outBufferLen,
                                                const char* TPDU, size_t TPDULength) {
  return guarded(iso, [&](msgforge_iso& h) {
    out(outBuffer);
    const Input tpdu(h, TPDU, TPDULength);
    int32_t length = 0;
    h.object.GetFormatedMessage(MsgNumber, h.out, length, tpdu);
    *outBuffer = h.out.c_str();
    // The length reported is the one the member produced, not out.size(). A null outBufferLen is
    // skipped.
    if (outBufferLen != nullptr) *outBufferLen = length;
  });
}
msgforge_status msgforge_iso_GetISOField(msgforge_iso* iso, int BitNum, const char** data,
                                         size_t* length) {
  return guarded(iso,
                 [&](msgforge_iso& h) { handBack(h, h.object.GetISOField(BitNum), data, length); });
}
msgforge_status msgforge_iso_GetISOFormatName(msgforge_iso* iso, int BitNum, const char** data,
                                              size_t* length) {
  return guarded(
      iso, [&](msgforge_iso& h) { handBack(h, h.object.GetISOFormatName(BitNum), data, length); });
}
msgforge_status msgforge_iso_SetReceivedMessage(msgforge_iso* iso, const char* ISOMsg,
                                                size_t ISOMsgLength, int usingTPDU) {
  return guarded(iso, [&](msgforge_iso& h) {
    // usingTPDU maps nonzero to true before parsing.
    h.object.SetReceivedMessage(Input(h, ISOMsg, ISOMsgLength), usingTPDU != 0);
  });
}
msgforge_status msgforge_iso_GetReceivedTPDU(msgforge_iso* iso, const char** data, size_t* length) {
  return guarded(iso,
                 [&](msgforge_iso& h) { handBack(h, h.object.GetReceivedTPDU(), data, length); });
}
msgforge_status msgforge_iso_GetReceivedMsgNumber(msgforge_iso* iso, int16_t* result) {
  return guarded(iso, [&](msgforge_iso& h) { out(result) = h.object.GetReceivedMsgNumber(); });
}

// ---- TKNMessage ----

msgforge_tkn* msgforge_tkn_create(void) { return create<msgforge_tkn>(); }
void msgforge_tkn_destroy(msgforge_tkn* tkn) { delete tkn; }

// These mirror the ISO handle: without a handle they give 0 and an empty string.
int16_t msgforge_tkn_ErrNumber(const msgforge_tkn* tkn) { return tkn ? tkn->errNumber : 0; }
const char* msgforge_tkn_ErrDescription(const msgforge_tkn* tkn) {
  return tkn ? tkn->errDescription.c_str() : "";
}

msgforge_status msgforge_tkn_OnError(msgforge_tkn* tkn, msgforge_error_fn fn, void* user_data) {
  return guarded(tkn, [&](msgforge_tkn& h) {
    h.errorFn = fn;
    h.errorUser = user_data;
  });
}

msgforge_status msgforge_tkn_get_TokensCount(msgforge_tkn* tkn, int32_t* value) {
  return guarded(tkn, [&](msgforge_tkn& h) { out(value) = h.object.TokensCount(); });
}
msgforge_status msgforge_tkn_set_TokensCount(msgforge_tkn* tkn, int32_t value) {
  return guarded(tkn, [&](msgforge_tkn& h) { h.object.TokensCount(value); });
}
msgforge_status msgforge_tkn_get_BuffersCount(msgforge_tkn* tkn, int32_t* value) {
  return guarded(tkn, [&](msgforge_tkn& h) { out(value) = h.object.BuffersCount(); });
}
msgforge_status msgforge_tkn_set_BuffersCount(msgforge_tkn* tkn, int32_t value) {
  return guarded(tkn, [&](msgforge_tkn& h) { h.object.BuffersCount(value); });
}
msgforge_status msgforge_tkn_get_ListTokenIndex(msgforge_tkn* tkn, int16_t* value) {
  return guarded(tkn, [&](msgforge_tkn& h) { out(value) = h.object.ListTokenIndex(); });
}
msgforge_status msgforge_tkn_set_ListTokenIndex(msgforge_tkn* tkn, int16_t value) {
  return guarded(tkn, [&](msgforge_tkn& h) { h.object.ListTokenIndex(value); });
}
msgforge_status msgforge_tkn_get_ListBufferIndex(msgforge_tkn* tkn, int16_t* value) {
  return guarded(tkn, [&](msgforge_tkn& h) { out(value) = h.object.ListBufferIndex(); });
}
msgforge_status msgforge_tkn_set_ListBufferIndex(msgforge_tkn* tkn, int16_t value) {
  return guarded(tkn, [&](msgforge_tkn& h) { h.object.ListBufferIndex(value); });
}
msgforge_status msgforge_tkn_get_RaiseErr(msgforge_tkn* tkn, int* value) {
  return guarded(tkn, [&](msgforge_tkn& h) { out(value) = flag(h.object.RaiseErr()); });
}
msgforge_status msgforge_tkn_set_RaiseErr(msgforge_tkn* tkn, int value) {
  return guarded(tkn, [&](msgforge_tkn& h) { h.object.RaiseErr(value != 0); });
}
msgforge_status msgforge_tkn_get_TknIDLen(msgforge_tkn* tkn, int16_t* value) {
  return guarded(tkn, [&](msgforge_tkn& h) { out(value) = h.object.TknIDLen(); });
}
msgforge_status msgforge_tkn_set_TknIDLen(msgforge_tkn* tkn, int16_t value) {
  return guarded(tkn, [&](msgforge_tkn& h) { h.object.TknIDLen(value); });
}
msgforge_status msgforge_tkn_get_TknIDType(msgforge_tkn* tkn, int32_t* value) {
  return guarded(tkn,
                 [&](msgforge_tkn& h) { out(value) = static_cast<int32_t>(h.object.TknIDType()); });
}
msgforge_status msgforge_tkn_set_TknIDType(msgforge_tkn* tkn, int32_t value) {
  return guarded(tkn, [&](msgforge_tkn& h) {
    // As with FormatterMode, the raw number is brace-initialised into the format type without a
    // range check here.
    h.object.TknIDType(msgforge::ISOStandardFormatConstants{value});
  });
}
msgforge_status msgforge_tkn_get_TknLNGLen(msgforge_tkn* tkn, int16_t* value) {
  return guarded(tkn, [&](msgforge_tkn& h) { out(value) = h.object.TknLNGLen(); });
}
msgforge_status msgforge_tkn_set_TknLNGLen(msgforge_tkn* tkn, int16_t value) {
  return guarded(tkn, [&](msgforge_tkn& h) { h.object.TknLNGLen(value); });
}
msgforge_status msgforge_tkn_get_TknLNGType(msgforge_tkn* tkn, int32_t* value) {
  return guarded(
      tkn, [&](msgforge_tkn& h) { out(value) = static_cast<int32_t>(h.object.TknLNGType()); });
}
msgforge_status msgforge_tkn_set_TknLNGType(msgforge_tkn* tkn, int32_t value) {
  return guarded(tkn, [&](msgforge_tkn& h) {
    h.object.TknLNGType(msgforge::ISOStandardFormatConstants{value});
  });
}

msgforge_status msgforge_tkn_ClearBuffers(msgforge_tkn* tkn) {
  return guarded(tkn, [&](msgforge_tkn& h) { h.object.ClearBuffers(); });
}
msgforge_status msgforge_tkn_Buffers(msgforge_tkn* tkn, int16_t Index, const char** data,
                                     size_t* length) {
  return guarded(tkn, [&](msgforge_tkn& h) { handBack(h, h.object.Buffers(Index), data, length); });
}
msgforge_status msgforge_tkn_BufferExists(msgforge_tkn* tkn, int16_t TknID, int* result) {
  return guarded(tkn, [&](msgforge_tkn& h) { out(result) = flag(h.object.BufferExists(TknID)); });
}
msgforge_status msgforge_tkn_AddBuffer(msgforge_tkn* tkn, int16_t TknID, const char* BufData,
                                       size_t BufDataLength) {
  return guarded(tkn, [&](msgforge_tkn& h) {
    // Passing the pieces means data that points into strings handed back by
    // msgforge_tkn_SetBitArrayFromTokens is copied first, just like data pointing at out or the
    // error description.
    h.object.AddBuffer(TknID, Input(h, BufData, BufDataLength, &h.pieces));
  });
}
msgforge_status msgforge_tkn_ModifyBuffer(msgforge_tkn* tkn, int16_t TknID, const char* BufData,
                                          size_t BufDataLength) {
  return guarded(tkn, [&](msgforge_tkn& h) {
    h.object.ModifyBuffer(TknID, Input(h, BufData, BufDataLength, &h.pieces));
  });
}
msgforge_status msgforge_tkn_GetBuffer(msgforge_tkn* tkn, int16_t TknID, const char** data,
                                       size_t* length) {
  return guarded(tkn,
                 [&](msgforge_tkn& h) { handBack(h, h.object.GetBuffer(TknID), data, length); });
}
msgforge_status msgforge_tkn_RemoveBuffer(msgforge_tkn* tkn, int16_t TknID) {
  return guarded(tkn, [&](msgforge_tkn& h) { h.object.RemoveBuffer(TknID); });
}
msgforge_status msgforge_tkn_ListBufferFirst(msgforge_tkn* tkn, const char** data, size_t* length) {
  return guarded(tkn,
                 [&](msgforge_tkn& h) { handBack(h, h.object.ListBufferFirst(), data, length); });
}
msgforge_status msgforge_tkn_ListBufferNext(msgforge_tkn* tkn, const char** data, size_t* length) {
  return guarded(tkn,
                 [&](msgforge_tkn& h) { handBack(h, h.object.ListBufferNext(), data, length); });
}
msgforge_status msgforge_tkn_ListBuffersTokenID(msgforge_tkn* tkn, int16_t* result) {
  return guarded(tkn, [&](msgforge_tkn& h) { out(result) = h.object.ListBuffersTokenID(); });
}
msgforge_status msgforge_tkn_Clear(msgforge_tkn* tkn) {
  return guarded(tkn, [&](msgforge_tkn& h) { h.object.Clear(); });
}
msgforge_status msgforge_tkn_Tokens(msgforge_tkn* tkn, int16_t Index, const char** data,
                                    size_t* length) {
  return guarded(tkn, [&](msgforge_tkn& h) { handBack(h, h.object.Tokens(Index), data, length); });
}
msgforge_status msgforge_tkn_TokenExists(msgforge_tkn* tkn, int16_t TknID, int* result) {
  return guarded(tkn, [&](msgforge_tkn& h) { out(result) = flag(h.object.TokenExists(TknID)); });
}
msgforge_status msgforge_tkn_AddToken(msgforge_tkn* tkn, int16_t TknID, const char* TknData,
                                      size_t TknDataLength) {
  return guarded(tkn, [&](msgforge_tkn& h) {
    h.object.AddToken(TknID, Input(h, TknData, TknDataLength, &h.pieces));
  });
}
msgforge_status msgforge_tkn_ModifyToken(msgforge_tkn* tkn, int16_t TknID, const char* TknData,
                                         size_t TknDataLength) {
  return guarded(tkn, [&](msgforge_tkn& h) {
    h.object.ModifyToken(TknID, Input(h, TknData, TknDataLength, &h.pieces));
  });
}
msgforge_status msgforge_tkn_GetToken(msgforge_tkn* tkn, int16_t TknID, const char** data,
                                      size_t* length) {
  return guarded(tkn,
                 [&](msgforge_tkn& h) { handBack(h, h.object.GetToken(TknID), data, length); });
}
msgforge_status msgforge_tkn_RemoveToken(msgforge_tkn* tkn, int16_t TknID) {
  return guarded(tkn, [&](msgforge_tkn& h) { h.object.RemoveToken(TknID); });
}
msgforge_status msgforge_tkn_ListTokenFirst(msgforge_tkn* tkn, const char** data, size_t* length) {
  return guarded(tkn,
                 [&](msgforge_tkn& h) { handBack(h, h.object.ListTokenFirst(), data, length); });
}
msgforge_status msgforge_tkn_ListTokenNext(msgforge_tkn* tkn, const char** data, size_t* length) {
  return guarded(tkn,
                 [&](msgforge_tkn& h) { handBack(h, h.object.ListTokenNext(), data, length); });
}
msgforge_status msgforge_tkn_ListTokenID(msgforge_tkn* tkn, int16_t* result) {
  return guarded(tkn, [&](msgforge_tkn& h) { out(result) = h.object.ListTokenID(); });
}
msgforge_status msgforge_tkn_SetTokensFromBuffer(msgforge_tkn* tkn, const char* buffer,
                                                 size_t bufferLength) {
  return guarded(tkn, [&](msgforge_tkn& h) {
    // The pieces are checked here too, so a piece returned earlier can be parsed back in as a
    // buffer.
    h.object.SetTokensFromBuffer(Input(h, buffer, bufferLength, &h.pieces));
  });
}
msgforge_status msgforge_tkn_SetBufferFromTokens(msgforge_tkn* tkn, const char** data,
                                                 size_t* length) {
  return guarded(
      tkn, [&](msgforge_tkn& h) { handBack(h, h.object.SetBufferFromTokens(), data, length); });
}
// All three output pointers are checked before any work. BitArrayCount is a uint8_t, so at most
// 255 pieces are requested.
msgforge_status msgforge_tkn_SetBitArrayFromTokens(msgforge_tkn* tkn, const char** BitArray,
                                                   size_t* BitArrayLengths, uint8_t BitArrayCount,
                                                   int16_t BitPlaceHolderLen, int* result) {
  return guarded(tkn, [&](msgforge_tkn& h) {
    out(BitArray);
    out(BitArrayLengths);
    out(result);
    // pieces only grows. After a call with 5 and then one with 3, it keeps 5 strings and only the
    // first 3 are handed back.
    if (h.pieces.size() < BitArrayCount) h.pieces.resize(BitArrayCount);
    const bool placed = h.object.SetBitArrayFromTokens(h.pieces, BitArrayCount, BitPlaceHolderLen);
    // The loop runs to BitArrayCount, not pieces.size(), so only the requested slots are filled.
    // Each pointer stays valid until a later call changes that piece.
    for (size_t i = 0; i < BitArrayCount; ++i) {
      BitArray[i] = h.pieces[i].c_str();
      BitArrayLengths[i] = h.pieces[i].size();
    }
    *result = flag(placed);
  });
}

}  // extern "C"
