// ISO 8583 field formats: the published enumerations, one field's format entry, how a value
// is encoded into message bytes, cut out of a received message and decoded again, the
// format names, the per-format defaults and the standard field table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace msgforge {

// Published enumerations: names and values are part of the contract, trailing X included.
enum class ISOFormatConstantsX : int32_t {
  Binary = 1,
  BCD = 2,
  AN = 3,
  ANS = 4,
  LLVar = 5,
  LLLVar = 6,
  Z = 7,
  N_AN = 8,
  LLVar_AN = 9,
  LLLVar_AN = 10,
  Z_AN = 11,
  Binary_AN = 12,
  LLVar_ASC = 13,
};
enum class FormatterModeConstantsX : int32_t { FMT_BCD = 1, FMT_ANS = 2 };
enum class FillPosConstantsX : int32_t { FillRight = 1, FillLeft = 2 };
enum class BitActionConstantsX : int32_t { BitON = 1, BitOFF = 2 };
enum class ISOStandardFormatConstants : int32_t { BCD = 2, AN = 3 };

// One bit's format. The enumerated members hold whatever value the caller set, including
// values outside the enumeration (a format code outside 1-13 is reported but stored).
struct FieldFormat {
  ISOFormatConstantsX ISOFormat{0};
  int16_t ISOLen = 0;  // digits for BCD, bytes for the fixed formats, 0 for variable ones
  char ISOFillWith = ' ';
  FillPosConstantsX ISOFillPos{0};
  bool Defined = false;
  bool MandatoryFlag = false;   // stored and reported only
  int32_t MultiPropBTM = 0;     // free flags for the caller
  std::string MultiPropBuffer;  // free text for the caller; the field's name by default
};

inline constexpr int kMaxBit = 128;
inline constexpr int32_t kFirstFormat = 1;
inline constexpr int32_t kLastFormat = 13;
inline bool isKnownFormat(ISOFormatConstantsX code) noexcept {
  return static_cast<int32_t>(code) >= kFirstFormat && static_cast<int32_t>(code) <= kLastFormat;
}

// Codes 2 (BCD), 3 (AN) and 8 (N_AN) take numeric values only (error 90 otherwise).
bool takesNumericValue(ISOFormatConstantsX code) noexcept;

// Appends the stored bytes of value under format; a code outside 1-13 appends nothing.
// The numeric test is the caller's: a non-numeric value is still encoded. The result says
// whether a receiver cuts exactly those bytes back out of a message: false for a value
// longer than its format holds, whose length prefix or width the receiver would misread
// (LLVar, Z, LLVar_ASC, LLVar_AN and Z_AN over 99 characters, LLLVar_AN over 999, LLLVar
// over 9999, Binary, BCD and Binary_AN values that encode longer than the fixed length).
bool appendEncodedField(std::string& out, const FieldFormat& format, std::string_view value);
std::string encodeField(const FieldFormat& format, std::string_view value);

// What the field takes from the front of what remains of a received message: width bytes,
// never more than remain; whole is false when the field needs more than remain (its length
// prefix, or the length that prefix declares).
struct FieldCut {
  size_t width;
  bool whole;
};
FieldCut cutField(const FieldFormat& format, std::string_view remaining) noexcept;
inline size_t cutWidth(const FieldFormat& format, std::string_view remaining) noexcept {
  return cutField(format, remaining).width;
}

// Appends the text that a stored field value reads back as; a code outside 1-13 gives
// nothing.
void appendDecodedField(std::string& out, const FieldFormat& format, std::string_view stored);
std::string decodeField(const FieldFormat& format, std::string_view stored);

// The published name of a format code ("B64", "N (bcd)", ...); "" for any other code.
std::string_view formatName(ISOFormatConstantsX code) noexcept;

// Fill and position that SetISOFieldFormat gives a known format when the caller leaves
// them empty or 0.
struct FormatDefaults {
  char fill;
  FillPosConstantsX position;
};
FormatDefaults formatDefaults(ISOFormatConstantsX code) noexcept;

// The standard field table. An empty fill and position 0 take the format's defaults.
struct StandardField {
  int bit;
  ISOFormatConstantsX format;
  int16_t len;
  std::string_view fill;
  FillPosConstantsX position;
  std::string_view name;
};
inline constexpr std::string_view kNul{"\0", 1};
inline constexpr FillPosConstantsX kDefaultPos{0};
inline constexpr std::array<StandardField, 28> kStandardFields{{
    {2, ISOFormatConstantsX::LLVar, 0, "", kDefaultPos, "PAN"},
    {3, ISOFormatConstantsX::BCD, 6, kNul, FillPosConstantsX::FillLeft, "Prossecing Code"},
    {4, ISOFormatConstantsX::BCD, 12, kNul, FillPosConstantsX::FillLeft, "Transaction Amount"},
    {7, ISOFormatConstantsX::BCD, 10, kNul, FillPosConstantsX::FillLeft, "Trasmission Date/Time"},
    {11, ISOFormatConstantsX::BCD, 6, kNul, FillPosConstantsX::FillLeft, "STAN"},
    {12, ISOFormatConstantsX::BCD, 6, kNul, FillPosConstantsX::FillLeft, "Local Time"},
    {13, ISOFormatConstantsX::BCD, 4, kNul, FillPosConstantsX::FillLeft, "Local Date"},
    {20, ISOFormatConstantsX::BCD, 4, kNul, FillPosConstantsX::FillLeft, "Country Code"},
    {21, ISOFormatConstantsX::BCD, 4, kNul, FillPosConstantsX::FillLeft, "Country Code"},
    {22, ISOFormatConstantsX::BCD, 3, kNul, FillPosConstantsX::FillLeft, "POS Entry Mode"},
    {24, ISOFormatConstantsX::BCD, 3, kNul, FillPosConstantsX::FillLeft, "NII"},
    {25, ISOFormatConstantsX::BCD, 2, kNul, FillPosConstantsX::FillLeft, "POS Condition Code"},
    {35, ISOFormatConstantsX::Z, 0, "", kDefaultPos, "Track 2 Data"},
    {37, ISOFormatConstantsX::AN, 12, "0", FillPosConstantsX::FillLeft, "RRN"},
    {38, ISOFormatConstantsX::AN, 6, "0", FillPosConstantsX::FillLeft, "Authorization Code"},
    {39, ISOFormatConstantsX::AN, 2, "0", FillPosConstantsX::FillLeft, "Response Code"},
    {41, ISOFormatConstantsX::ANS, 8, " ", FillPosConstantsX::FillRight, "Terminal ID"},
    {42, ISOFormatConstantsX::ANS, 15, " ", FillPosConstantsX::FillRight, "Card Acq. ID"},
    {48, ISOFormatConstantsX::LLLVar, 0, "", kDefaultPos, "Add. Data Private"},
    {49, ISOFormatConstantsX::AN, 3, "0", FillPosConstantsX::FillLeft, "Transaction Currency Code"},
    {50, ISOFormatConstantsX::AN, 3, "0", FillPosConstantsX::FillLeft, "Settlement Currency Code"},
    {51, ISOFormatConstantsX::AN, 3, "0", FillPosConstantsX::FillLeft, "Currency Code"},
    {52, ISOFormatConstantsX::Binary, 8, kNul, FillPosConstantsX::FillRight, "PIN Data"},
    {55, ISOFormatConstantsX::LLLVar, 0, "", kDefaultPos, ""},
    {60, ISOFormatConstantsX::LLLVar, 0, "", kDefaultPos, "Add. Data Private"},
    {61, ISOFormatConstantsX::LLLVar, 0, "", kDefaultPos, "Add. Data Private"},
    {62, ISOFormatConstantsX::LLLVar, 0, "", kDefaultPos, "Add. Data Private"},
    {63, ISOFormatConstantsX::LLLVar, 0, "", kDefaultPos, "Add. Data Private"},
}};

}  // namespace msgforge
