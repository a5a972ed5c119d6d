/*
 * Keeps two keyed lists of identifier and data entries, the tokens and the buffers, that share one
 * set of private helpers, and turns the tokens into length-prefixed records and back. Most public
 * list methods forward to add, modify, get, remove, byIndex, first, next or currentId with the
 * list they work on, and each KeyedList carries its own error numbers, so the helpers report the
 * right ones. A report may run the caller's handler and then return, so helpers check the list
 * again after reporting. The layout setters recompute idRange_ or lngRange_ on each change, and
 * appendRecord checks every record against them before it is written.
 */
#include "msgforge/tknmessage.h"

#include <iterator>
#include <stdexcept>

#include "msgforge/mathlib.h"
#include "msgforge/strlib.h"

namespace msgforge {

namespace {

struct ErrorText {
  int16_t number;
  std::string_view description;
};
constexpr ErrorText kErrorTexts[] = {
    {errTokenNotExist, "Token does not exist."},
    {errIndexOutOfBound, "Index out of bound."},
    {errTokenExists, "Token already exist."},
    {errTokensFull, "Cannot add a new token, MAX_TOKENS=300."},
    {errBufferNotExist, "Buffer does not exist."},
    {errBufferExists, "Buffer already exist."},
    {errBuffersFull, "Cannot add a new buffer, MAX_TOKENS=300."},
    {errMessageTooShort, "Token buffer too short."},
};

constexpr std::string_view kIllegalTokenPrefix = "Illegal value for Token #";
constexpr std::string_view kIllegalTokenSuffix = ".";

// Linear search of kErrorTexts; a number not in the table gives an empty text.
std::string errorText(int16_t number) {
  for (const ErrorText& text : kErrorTexts) {
    if (text.number == number) return std::string(text.description);
  }
  return {};
}

// The setters accept only these two types, so fieldWidth and appendNumberField never see another.
bool isRecordType(ISOStandardFormatConstants type) noexcept {
  return type == ISOStandardFormatConstants::BCD || type == ISOStandardFormatConstants::AN;
}

// Bytes a field takes: BCD packs two digits a byte, so length 3 gives (3 + 1) / 2 = 2 bytes; AN
// takes one byte per character, so length 3 gives 3.
size_t fieldWidth(int16_t length, ISOStandardFormatConstants type) noexcept {
  const auto n = static_cast<size_t>(length);
  return type == ISOStandardFormatConstants::BCD ? (n + 1) / 2 : n;
}

void appendNumberField(std::string& out, int64_t value, int16_t length,
                       ISOStandardFormatConstants type) {
  if (type == ISOStandardFormatConstants::BCD) {
    MathLib::appendPackBcd(out, value, static_cast<int64_t>(fieldWidth(length, type)));
  } else {
    StrLib::appendPadNumber(out, value, '0', length);
  }
}

// Index i holds 10^i, up to 10^18, the largest power of ten an int64_t holds.
constexpr int64_t kPow10[] = {1,
                              10,
                              100,
                              1'000,
                              10'000,
                              100'000,
                              1'000'000,
                              10'000'000,
                              100'000'000,
                              1'000'000'000,
                              10'000'000'000,
                              100'000'000'000,
                              1'000'000'000'000,
                              10'000'000'000'000,
                              100'000'000'000'000,
                              1'000'000'000'000'000,
                              10'000'000'000'000'000,
                              100'000'000'000'000'000,
                              1'000'000'000'000'000'000};
constexpr size_t kMaxPow = std::size(kPow10) - 1;

// The largest number of at most digits digits.
int64_t largest(size_t digits) noexcept {
  // largest(2) = 99; from 19 digits on, every non-negative int64_t fits, so INT64_MAX.
  return digits > kMaxPow ? INT64_MAX : kPow10[digits] - 1;
}

// Reads a number field from the front of rest and drops it.
int64_t takeNumberField(std::string_view& rest, int16_t length,
                        ISOStandardFormatConstants type) noexcept {
  const size_t width = fieldWidth(length, type);
  // substr clips at the end of rest, so a cut buffer yields a shorter field and rest is never
  // advanced past its end.
  const std::string_view field = rest.substr(0, width);
  rest.remove_prefix(field.size());
  return type == ISOStandardFormatConstants::BCD
             ? MathLib::bcdToNumber(field, static_cast<int64_t>(width))
             : StrLib::numericValue(field);
}

}  // namespace

// What a field, written as appendNumberField writes it, reads back unchanged: a BCD field of
// n digits holds 2 * ceil(n / 2) digits and no sign; an AN field n characters, and a
// negative value only when it needs no zero padding, which would stand in front of its
// sign ("0-5" reads as 0), so with exactly n - 1 digits.
TKNMessage::NumberRange TKNMessage::rangeOf(int16_t length,
                                            ISOStandardFormatConstants type) noexcept {
  const auto n = static_cast<size_t>(length);
  if (type == ISOStandardFormatConstants::BCD) {
    // The digit count comes from the bytes, so BCD length 3 (2 bytes) holds up to 9999, not 999;
    // no negatives (negMin 0 > negMax -1).
    return {largest(2 * fieldWidth(length, type)), 0, -1};
  }
  // One character has no room for both a sign and a digit, and n - 2 past kMaxPow would index
  // kPow10 beyond its end; both cases allow no negatives.
  if (n < 2 || n - 2 > kMaxPow) return {largest(n), 0, -1};
  // AN length 3: 0 to 999, and -10 to -99, whose "-" plus two digits fills all three characters.
  return {largest(n), -largest(n - 1), -kPow10[n - 2]};
}

// ---- settings ----

TKNMessage::TKNMessage()
    : idRange_(rangeOf(idLen_, idType_)), lngRange_(rangeOf(lngLen_, lngType_)) {}

void TKNMessage::TknIDLen(int16_t value) {
  if (value < 1) {
    throw std::invalid_argument("TknIDLen " + std::to_string(value) + " is below 1.");
  }
  idLen_ = value;
  // Every length or type change recomputes its range, so recordFits never checks against a stale
  // layout.
  idRange_ = rangeOf(idLen_, idType_);
}

void TKNMessage::TknLNGLen(int16_t value) {
  if (value < 1) {
    throw std::invalid_argument("TknLNGLen " + std::to_string(value) + " is below 1.");
  }
  lngLen_ = value;
  lngRange_ = rangeOf(lngLen_, lngType_);
}

void TKNMessage::TknIDType(ISOStandardFormatConstants value) {
  if (!isRecordType(value)) {
    throw std::invalid_argument("TknIDType " + std::to_string(static_cast<int32_t>(value)) +
                                " is neither BCD (2) nor AN (3).");
  }
  idType_ = value;
  idRange_ = rangeOf(idLen_, idType_);
}

void TKNMessage::TknLNGType(ISOStandardFormatConstants value) {
  if (!isRecordType(value)) {
    throw std::invalid_argument("TknLNGType " + std::to_string(static_cast<int32_t>(value)) +
                                " is neither BCD (2) nor AN (3).");
  }
  lngType_ = value;
  lngRange_ = rangeOf(lngLen_, lngType_);
}

// ---- the keyed lists ----

void TKNMessage::KeyedList::setCount(int32_t value) {
  if (value < 0 || value > MAX_TOKENS) {
    throw std::out_of_range("Count " + std::to_string(value) + " is outside 0-300.");
  }
  // Only grows the vector; lowering the count keeps the tail, so a later higher count shows those
  // entries again.
  if (static_cast<size_t>(value) > entries.size()) entries.resize(static_cast<size_t>(value));
  count = value;
}

int32_t TKNMessage::KeyedList::find(int16_t id) const noexcept {
  for (int32_t i = 0; i < count; ++i) {
    // Scans only the first count entries, so entries kept past count are never found; with
    // duplicate identifiers the earliest wins.
    if (entries[static_cast<size_t>(i)].id == id) return i + 1;
  }
  return 0;
}

const TKNMessage::Entry& TKNMessage::KeyedList::at(int32_t index) const {
  if (index < 1 || index > MAX_TOKENS) {
    throw std::out_of_range("Index " + std::to_string(index) + " is outside 1-300.");
  }
  // Indexes within 1-300 but past the vector read this shared empty Entry instead of growing the
  // vector, which lets at stay const.
  static const Entry never;
  return static_cast<size_t>(index) <= entries.size() ? entries[static_cast<size_t>(index) - 1]
                                                      : never;
}

void TKNMessage::add(KeyedList& list, int16_t id, std::string_view data) {
  if (list.count >= MAX_TOKENS) {
    reporter_.report(list.full, errorText(list.full));
    return;
  }
  // A duplicate is only reported; when the report returns, the entry is still appended.
  if (list.find(id) != 0) reporter_.report(list.exists, errorText(list.exists));
  // The report may have run the caller's handler, which may have changed the list.
  if (list.count >= MAX_TOKENS) return;
  const auto slot = static_cast<size_t>(list.count);
  // Reuses a slot kept past count when there is one, overwriting both fields, otherwise grows the
  // vector.
  if (slot < list.entries.size()) {
    list.entries[slot].id = id;
    list.entries[slot].data.assign(data);
  } else {
    list.entries.push_back(Entry{id, std::string(data)});
  }
  ++list.count;
}

void TKNMessage::modify(KeyedList& list, int16_t id, std::string_view data) {
  const int32_t index = list.find(id);
  if (index == 0) {
    reporter_.report(list.notFound, errorText(list.notFound));
    return;
  }
  list.entries[static_cast<size_t>(index) - 1].data.assign(data);
}

std::string TKNMessage::get(const KeyedList& list, int16_t id) const {
  const int32_t index = list.find(id);
  if (index == 0) {
    reporter_.report(list.notFound, errorText(list.notFound));
    return {};
  }
  return list.entries[static_cast<size_t>(index) - 1].data;
}

void TKNMessage::remove(KeyedList& list, int16_t id) {
  const int32_t index = list.find(id);
  if (index == 0) {
    reporter_.report(list.notFound, errorText(list.notFound));
    return;
  }
  // Later entries move up one place, identifier and data together.
  for (auto i = static_cast<size_t>(index); i < static_cast<size_t>(list.count); ++i) {
    std::swap(list.entries[i - 1], list.entries[i]);
  }
  // The removed entry now sits at slot count - 1: with count 3, removing index 1 swaps slots 0 and
  // 1, then 1 and 2, so it lands in slot 2 and falls out when count becomes 2.
  --list.count;
}

std::string TKNMessage::byIndex(const KeyedList& list, int16_t index) const {
  // An index below 1 is not reported; at throws for it, as for any index above 300 even after the
  // report returned.
  if (index > list.count) reporter_.report(errIndexOutOfBound, errorText(errIndexOutOfBound));
  const Entry& entry = list.at(index);
  return index > list.count ? std::string() : entry.data;
}

std::string TKNMessage::first(KeyedList& list) const {
  if (list.count == 0) {
    list.cursor = -1;
    return {};
  }
  // The cursor is 1-based like find's result, so next reads at(cursor + 1).
  list.cursor = 1;
  return list.entries[0].data;
}

std::string TKNMessage::next(KeyedList& list) const {
  // From cursor -1 this gives 0, which passes the count test, is stored, and makes at throw.
  const int32_t cursor = list.cursor + 1;
  if (cursor > list.count) {
    list.cursor = -1;
    return {};
  }
  // The cursor is at most count, and count at most 300, so it fits int16_t.
  list.cursor = static_cast<int16_t>(cursor);
  return list.at(cursor).data;
}

int16_t TKNMessage::currentId(const KeyedList& list) const {
  // Only -1 counts as no entry; a cursor of 0 goes on to at, which throws.
  if (list.cursor == -1) {
    reporter_.report(list.notFound, errorText(list.notFound));
    return 0;
  }
  return list.at(list.cursor).id;
}

// ---- buffers ----

std::string TKNMessage::Buffers(int16_t Index) const { return byIndex(buffers_, Index); }
bool TKNMessage::BufferExists(int16_t TknID) const noexcept { return buffers_.find(TknID) != 0; }
void TKNMessage::AddBuffer(int16_t TknID, std::string_view BufData) {
  add(buffers_, TknID, BufData);
}
void TKNMessage::ModifyBuffer(int16_t TknID, std::string_view BufData) {
  modify(buffers_, TknID, BufData);
}
std::string TKNMessage::GetBuffer(int16_t TknID) const { return get(buffers_, TknID); }
void TKNMessage::RemoveBuffer(int16_t TknID) { remove(buffers_, TknID); }
std::string TKNMessage::ListBufferFirst() { return first(buffers_); }
std::string TKNMessage::ListBufferNext() { return next(buffers_); }
int16_t TKNMessage::ListBuffersTokenID() const { return currentId(buffers_); }

// ---- tokens ----

std::string TKNMessage::Tokens(int16_t Index) const { return byIndex(tokens_, Index); }
bool TKNMessage::TokenExists(int16_t TknID) const noexcept { return tokens_.find(TknID) != 0; }
void TKNMessage::AddToken(int16_t TknID, std::string_view TknData) { add(tokens_, TknID, TknData); }
void TKNMessage::ModifyToken(int16_t TknID, std::string_view TknData) {
  modify(tokens_, TknID, TknData);
}
std::string TKNMessage::GetToken(int16_t TknID) const { return get(tokens_, TknID); }
void TKNMessage::RemoveToken(int16_t TknID) { remove(tokens_, TknID); }
std::string TKNMessage::ListTokenFirst() { return first(tokens_); }
std::string TKNMessage::ListTokenNext() { return next(tokens_); }
int16_t TKNMessage::ListTokenID() const { return currentId(tokens_); }

// ---- records ----

bool TKNMessage::recordFits(int16_t id, size_t dataLength) const noexcept {
  // The length field stores data size plus idLen_: 5 data bytes with idLen_ 2 store 7. Capping the
  // size at INT32_MAX keeps that sum far from int64_t overflow.
  return dataLength <= static_cast<size_t>(INT32_MAX) &&
         lngRange_.holds(static_cast<int64_t>(dataLength) + idLen_) && idRange_.holds(id);
}

// errIllegalValue gets its own text with the identifier in it rather than one from kErrorTexts.
void TKNMessage::reportIllegal(int16_t id) const {
  std::string description(kIllegalTokenPrefix);
  description += std::to_string(id);
  description += kIllegalTokenSuffix;
  reporter_.report(errIllegalValue, std::move(description));
}

bool TKNMessage::appendRecord(std::string& out, int32_t index) const {
  // Callers pass 0 to count - 1; the index is not checked here.
  const Entry& token = tokens_.entries[static_cast<size_t>(index)];
  // A length or identifier wider than its field would shift every later record.
  if (!recordFits(token.id, token.data.size())) {
    reportIllegal(token.id);
    return false;
  }
  // Length, identifier, data: the order SetTokensFromBuffer reads back.
  appendNumberField(out, static_cast<int64_t>(token.data.size()) + idLen_, lngLen_, lngType_);
  appendNumberField(out, token.id, idLen_, idType_);
  out.append(token.data);
  return true;
}

void TKNMessage::SetTokensFromBuffer(std::string_view buffer) {
  // Default layout: BCD length 2 takes 1 byte, AN identifier 2 takes 2, so 3 bytes of numbers
  // precede each record's data.
  const size_t numberWidths = fieldWidth(lngLen_, lngType_) + fieldWidth(idLen_, idType_);
  std::string_view rest = buffer;
  while (!rest.empty()) {
    // A cut record is the last one: it takes the rest of the buffer.
    const bool whole = rest.size() >= numberWidths;
    const int64_t length = takeNumberField(rest, lngLen_, lngType_);
    const int64_t id = takeNumberField(rest, idLen_, idType_);
    // Once the number fields were cut, rest is empty, so this record is the last one parsed.
    if (!whole) reporter_.report(errMessageTooShort, errorText(errMessageTooShort));
    if (length < idLen_) {
      throw std::invalid_argument("Token record length " + std::to_string(length) +
                                  " is below TknIDLen " + std::to_string(idLen_) + ".");
    }
    if (id < INT16_MIN || id > INT16_MAX) {
      throw std::invalid_argument("Token identifier " + std::to_string(id) +
                                  " does not fit 16 bits.");
    }
    // A length field of 7 with idLen_ 2 gives 5 data bytes, fewer if the buffer ends first.
    const std::string_view data = rest.substr(0, static_cast<size_t>(length - idLen_));
    rest.remove_prefix(data.size());
    // A record already reported as cut in its number fields is not reported a second time for its
    // data.
    if (whole && data.size() < static_cast<uint64_t>(length - idLen_)) {
      reporter_.report(errMessageTooShort, errorText(errMessageTooShort));
    }
    // add may report a full list or a duplicate; parsing still runs to the end of the buffer.
    add(tokens_, static_cast<int16_t>(id), data);
  }
}

std::string TKNMessage::SetBufferFromTokens() const {
  std::string out;
  // The result of appendRecord is ignored: a record that cannot be written is left out and the
  // rest still follow.
  for (int32_t i = 0; i < tokens_.count; ++i) appendRecord(out, i);
  return out;
}

bool TKNMessage::SetBitArrayFromTokens(std::vector<std::string>& BitArray, uint8_t BitArrayCount,
                                       int16_t BitPlaceHolderLen) const {
  if (BitArrayCount < 1) throw std::invalid_argument("BitArrayCount is 0; it must be at least 1.");
  if (BitArray.size() < BitArrayCount) {
    throw std::out_of_range("BitArray has " + std::to_string(BitArray.size()) +
                            " elements; BitArrayCount is " + std::to_string(BitArrayCount) + ".");
  }
  // Elements from BitArrayCount on are left untouched.
  for (size_t i = 0; i < BitArrayCount; ++i) BitArray[i].clear();
  std::string record;
  for (int32_t t = 0; t < tokens_.count; ++t) {
    record.clear();
    if (!appendRecord(record, t)) return false;
    bool placed = false;
    for (size_t i = 0; i < BitArrayCount && !placed; ++i) {
      // First fit, strictly below the limit: with 999 a piece holds at most 998 bytes. With pieces
      // of 990 and 10 bytes, a 20-byte record would bring piece 0 to 1010, so it goes to piece 1,
      // which becomes 30. A later smaller record may still go to piece 0, so token order across
      // pieces is not kept.
      if (static_cast<int64_t>(BitArray[i].size() + record.size()) < BitPlaceHolderLen) {
        BitArray[i].append(record);
        placed = true;
      }
    }
    // Records already placed stay in their pieces.
    if (!placed) return false;
  }
  return true;
}

}  // namespace msgforge
