// TKNMessage: a list of numbered tokens (identifier and data) that serialises into one byte
// string of length-prefixed records, parses such a string back, and packs the records into
// a few strings that each stay below a size limit (by default three pieces below 999
// bytes, to travel in LLLVar fields). A second keyed list, the buffers, keeps texts by
// identifier and is never serialised.
//
// Record: length field (TknLNGLen, TknLNGType) holding length(data) + TknIDLen, identifier
// field (TknIDLen, TknIDType), then the data. A BCD number field of n digits takes
// ceil(n / 2) bytes; an AN field n zero-padded characters. Reported errors follow RaiseErr
// (see errors.h), which starts true here. An object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgforge/errors.h"
#include "msgforge/isoformat.h"

namespace msgforge {

class TKNMessage {
 public:
  static constexpr int32_t MAX_TOKENS = 300;

  TKNMessage();

  // Members in the order the component has always published them.

  // Counts in use, 0-300. Setting a count outside 0-300 fails with std::out_of_range;
  // a larger count shows entries kept from before (or empty ones), as it always did.
  int32_t TokensCount() const noexcept { return tokens_.count; }
  void TokensCount(int32_t value) { tokens_.setCount(value); }
  int32_t BuffersCount() const noexcept { return buffers_.count; }
  void BuffersCount(int32_t value) { buffers_.setCount(value); }
  // Iteration cursors; -1 = no current entry.
  int16_t ListTokenIndex() const noexcept { return tokens_.cursor; }
  void ListTokenIndex(int16_t value) noexcept { tokens_.cursor = value; }
  int16_t ListBufferIndex() const noexcept { return buffers_.cursor; }
  void ListBufferIndex(int16_t value) noexcept { buffers_.cursor = value; }
  bool RaiseErr() const noexcept { return reporter_.raiseErr(); }
  void RaiseErr(bool value) noexcept { reporter_.setRaiseErr(value); }
  // Record layout. Lengths must be at least 1 and types BCD or AN; anything else fails with
  // std::invalid_argument and leaves the setting as it was.
  int16_t TknIDLen() const noexcept { return idLen_; }
  void TknIDLen(int16_t value);
  ISOStandardFormatConstants TknIDType() const noexcept { return idType_; }
  void TknIDType(ISOStandardFormatConstants value);
  int16_t TknLNGLen() const noexcept { return lngLen_; }
  void TknLNGLen(int16_t value);
  ISOStandardFormatConstants TknLNGType() const noexcept { return lngType_; }
  void TknLNGType(ISOStandardFormatConstants value);

  void ClearBuffers() noexcept { buffers_.count = 0; }
  // Index above BuffersCount reports 198 (and gives ""); an index outside 1-300 then fails
  // with std::out_of_range.
  std::string Buffers(int16_t Index) const;
  bool BufferExists(int16_t TknID) const noexcept;
  void AddBuffer(int16_t TknID, std::string_view BufData);
  void ModifyBuffer(int16_t TknID, std::string_view BufData);
  std::string GetBuffer(int16_t TknID) const;
  void RemoveBuffer(int16_t TknID);
  std::string ListBufferFirst();
  std::string ListBufferNext();
  int16_t ListBuffersTokenID() const;

  void Clear() noexcept { tokens_.count = 0; }
  std::string Tokens(int16_t Index) const;
  bool TokenExists(int16_t TknID) const noexcept;
  // 300 tokens already → report 200, nothing stored. Identifier present → report 199 and,
  // when that does not abort, append anyway (the earlier entry keeps winning lookups).
  // The record layout is checked when the records are written, since it may change after.
  void AddToken(int16_t TknID, std::string_view TknData);
  void ModifyToken(int16_t TknID, std::string_view TknData);
  std::string GetToken(int16_t TknID) const;
  void RemoveToken(int16_t TknID);
  // First: cursor 1 and entry 1's data, or cursor -1 and "" on an empty list. Next: cursor
  // + 1; past the count "" and cursor -1. Next after that moves the cursor to 0 and fails
  // with std::out_of_range.
  std::string ListTokenFirst();
  std::string ListTokenNext();
  int16_t ListTokenID() const;

  // Parses records and appends them as tokens (as AddToken, without its layout check). A
  // length field smaller than TknIDLen, or an identifier that does not fit 16 bits, fails
  // with std::invalid_argument; tokens added before stay. Never reads past the buffer: a
  // last record cut short reports 95 and, when that does not abort, is added with the
  // bytes that are there (missing number bytes read as 0).
  void SetTokensFromBuffer(std::string_view buffer);
  // The records of tokens 1 to TokensCount. A record the layout cannot hold reports 90 and
  // is left out: its length (data + TknIDLen) or identifier would not read back from its
  // field (BCD: more than 2 * ceil(n / 2) digits, or negative; AN: more than n characters,
  // or a negative value shorter than n, whose zero padding would precede the sign).
  std::string SetBufferFromTokens() const;
  // Empties elements 0 to BitArrayCount - 1 and appends each token's record to the first
  // element that stays below BitPlaceHolderLen bytes with it; false as soon as one does
  // not fit, or cannot be written (report 90, as SetBufferFromTokens); the records placed
  // stay. BitArrayCount 0 fails with std::invalid_argument and an array with fewer
  // elements with std::out_of_range.
  bool SetBitArrayFromTokens(std::vector<std::string>& BitArray, uint8_t BitArrayCount = 3,
                             int16_t BitPlaceHolderLen = 999) const;

  // The Error event, fired for each report while RaiseErr is false.
  void OnError(ErrorEvent handler) { reporter_.setHandler(std::move(handler)); }

 private:
  struct Entry {
    int16_t id = 0;
    std::string data;
  };
  // The two lists behave alike and differ in their error numbers.
  struct KeyedList {
    int16_t notFound;
    int16_t exists;
    int16_t full;
    int32_t count = 0;
    int16_t cursor = 0;
    std::vector<Entry> entries;  // grows on demand; entries past count are kept

    void setCount(int32_t value);
    int32_t find(int16_t id) const noexcept;  // 1-based index or 0
    const Entry& at(int32_t index) const;     // 1-300; an entry never written reads empty
  };

  void add(KeyedList& list, int16_t id, std::string_view data);
  void modify(KeyedList& list, int16_t id, std::string_view data);
  std::string get(const KeyedList& list, int16_t id) const;
  void remove(KeyedList& list, int16_t id);
  std::string byIndex(const KeyedList& list, int16_t index) const;
  std::string first(KeyedList& list) const;
  std::string next(KeyedList& list) const;
  int16_t currentId(const KeyedList& list) const;
  // The values a number field of the layout reads back unchanged: 0 to max, and negMin to
  // negMax (none when negMin > negMax). Kept with the layout: records are checked often.
  struct NumberRange {
    int64_t max;
    int64_t negMin;
    int64_t negMax;
    bool holds(int64_t v) const noexcept { return v >= 0 ? v <= max : v >= negMin && v <= negMax; }
  };
  static NumberRange rangeOf(int16_t length, ISOStandardFormatConstants type) noexcept;
  bool recordFits(int16_t id, size_t dataLength) const noexcept;
  void reportIllegal(int16_t id) const;
  // Appends the record of token index (0-based); a record that does not fit its layout is
  // reported (90) and left out, and the result is false.
  bool appendRecord(std::string& out, int32_t index) const;

  detail::Reporter reporter_{true};
  int16_t idLen_ = 2;
  ISOStandardFormatConstants idType_ = ISOStandardFormatConstants::AN;
  int16_t lngLen_ = 2;
  ISOStandardFormatConstants lngType_ = ISOStandardFormatConstants::BCD;
  NumberRange idRange_;
  NumberRange lngRange_;
  KeyedList tokens_{errTokenNotExist, errTokenExists, errTokensFull, 0, 0, {}};
  KeyedList buffers_{errBufferNotExist, errBufferExists, errBuffersFull, 0, 0, {}};
};

}  // namespace msgforge
