/*
 * msgforge: ISO 8583 and token messages, C interface.
 *
 * Two object kinds, created and destroyed here: msgforge_iso (the ISOMessage object) and
 * msgforge_tkn (the TKNMessage object). Every member of the objects is one function named
 * msgforge_iso_<Member> or msgforge_tkn_<Member>; properties are msgforge_iso_get_<Name>
 * and msgforge_iso_set_<Name>.
 *
 * Byte strings: messages, fields and tokens hold any byte 0-255, so they pass as a pointer
 * and a length. A NULL pointer with length 0 is the empty string. Byte strings handed back
 * (const char **data, size_t *length) live inside the object and stay valid until the next
 * call on the same object that hands back a byte string, or until it is destroyed; they
 * are also followed by a NUL byte, for convenience with text.
 *
 * Errors: every function except create/destroy returns a msgforge_status. MSGFORGE_OK
 * means the call went through. With RaiseErr false (the ISO default), the library's
 * reported errors (numbers 90-99 and 197-300) go to the error callback and the call goes
 * on, returning MSGFORGE_OK. With RaiseErr true (the token default) they stop the call and
 * return MSGFORGE_E_REPORTED. After any failing call, msgforge_iso_ErrNumber and
 * msgforge_iso_ErrDescription (msgforge_tkn_... alike) give the number and description;
 * after a successful call they give 0 and "".
 *
 * An object is used by one thread at a time. The callback may call back into its object.
 */
#ifndef MSGFORGE_H
#define MSGFORGE_H

#include <stddef.h>
#include <stdint.h>

#if defined(MSGFORGE_BUILDING)
#define MSGFORGE_API __attribute__((visibility("default")))
#else
#define MSGFORGE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Published enumerations: the names after the prefix and the values are the contract. */

/* ISOFormatConstantsX */
enum {
  msgforge_Binary = 1,
  msgforge_BCD = 2,
  msgforge_AN = 3,
  msgforge_ANS = 4,
  msgforge_LLVar = 5,
  msgforge_LLLVar = 6,
  msgforge_Z = 7,
  msgforge_N_AN = 8,
  msgforge_LLVar_AN = 9,
  msgforge_LLLVar_AN = 10,
  msgforge_Z_AN = 11,
  msgforge_Binary_AN = 12,
  msgforge_LLVar_ASC = 13
};
/* ISOStandardFormatConstants (token record layout): BCD = 2 and AN = 3, the same values as
 * msgforge_BCD and msgforge_AN above. */
/* FormatterModeConstantsX */
enum { msgforge_FMT_BCD = 1, msgforge_FMT_ANS = 2 };
/* FillPosConstantsX */
enum { msgforge_FillRight = 1, msgforge_FillLeft = 2 };
/* BitActionConstantsX */
enum { msgforge_BitON = 1, msgforge_BitOFF = 2 };

enum { msgforge_MAX_TOKENS = 300 };

typedef enum msgforge_status {
  MSGFORGE_OK = 0,
  /* A reported error stopped the call (RaiseErr true): its number is 90-99 or 197-300. */
  MSGFORGE_E_REPORTED = 1,
  /* A bit number outside 1-128, an index outside a list, a count or message type that does
   * not fit: ErrNumber 9. */
  MSGFORGE_E_OUT_OF_RANGE = 2,
  /* Malformed token records, a token setting the record cannot hold, a NULL pointer where
   * data is needed: ErrNumber 5. */
  MSGFORGE_E_INVALID_ARGUMENT = 3,
  /* Memory ran out: ErrNumber 7. */
  MSGFORGE_E_NO_MEMORY = 4
} msgforge_status;

/* The Error event. The description is NUL-terminated and valid during the call only. */
typedef void (*msgforge_error_fn)(void* user_data, int16_t ErrNumber, const char* ErrDescription);

/* ---- ISOMessage ---- */

typedef struct msgforge_iso msgforge_iso;

/* A new object with the standard field table, FMT_BCD and RaiseErr false; NULL when memory
 * runs out. */
MSGFORGE_API msgforge_iso* msgforge_iso_create(void);
MSGFORGE_API void msgforge_iso_destroy(msgforge_iso* iso);

MSGFORGE_API int16_t msgforge_iso_ErrNumber(const msgforge_iso* iso);
MSGFORGE_API const char* msgforge_iso_ErrDescription(const msgforge_iso* iso);
/* Registers the Error event (fn NULL: none). */
MSGFORGE_API msgforge_status msgforge_iso_OnError(msgforge_iso* iso, msgforge_error_fn fn,
                                                  void* user_data);

MSGFORGE_API msgforge_status msgforge_iso_get_RaiseErr(msgforge_iso* iso, int* value);
MSGFORGE_API msgforge_status msgforge_iso_set_RaiseErr(msgforge_iso* iso, int value);
MSGFORGE_API msgforge_status msgforge_iso_get_FormatterMode(msgforge_iso* iso, int32_t* value);
MSGFORGE_API msgforge_status msgforge_iso_set_FormatterMode(msgforge_iso* iso, int32_t value);
/* All 16 bitmap bytes, primary then secondary. */
MSGFORGE_API msgforge_status msgforge_iso_GetISOBitmap(msgforge_iso* iso,
                                                       unsigned char outBitmap[16]);
/* 8 bitmap bytes, or 16 when bit 1 is on. */
MSGFORGE_API msgforge_status msgforge_iso_GetISOBitmapBIN(msgforge_iso* iso, const char** data,
                                                          size_t* length);
MSGFORGE_API msgforge_status msgforge_iso_SetStandardISOFormat(msgforge_iso* iso);
/* ISOFillWith: its first byte is the fill (NUL is a valid fill); empty takes the format's
 * default. ISOFillPos 0 takes the format's default position. */
MSGFORGE_API msgforge_status msgforge_iso_SetISOFieldFormat(
    msgforge_iso* iso, int BitNum, int32_t ISOFormat, int16_t ISOLen, const char* ISOFillWith,
    size_t ISOFillWithLength, int32_t ISOFillPos, int MandatoryFlag, int32_t MultiPropBTM,
    const char* MultiPropBuffer, size_t MultiPropBufferLength);
MSGFORGE_API msgforge_status msgforge_iso_ClearFormats(msgforge_iso* iso);
MSGFORGE_API msgforge_status msgforge_iso_ClearBuffers(msgforge_iso* iso);
MSGFORGE_API msgforge_status msgforge_iso_Clear(msgforge_iso* iso);
MSGFORGE_API msgforge_status msgforge_iso_SetMultiPropBuffer(msgforge_iso* iso, int BitNum,
                                                             const char* BufData,
                                                             size_t BufDataLength);
MSGFORGE_API msgforge_status msgforge_iso_ModifyMultiPropBuffer(msgforge_iso* iso, int BitNum,
                                                                const char* BufData,
                                                                size_t BufDataLength);
MSGFORGE_API msgforge_status msgforge_iso_GetMultiPropBuffer(msgforge_iso* iso, int BitNum,
                                                             const char** data, size_t* length);
MSGFORGE_API msgforge_status msgforge_iso_SetMultiPropBTM(msgforge_iso* iso, int BitNum,
                                                          int32_t Action, int32_t BitValue);
MSGFORGE_API msgforge_status msgforge_iso_TestMultiPropBTM(msgforge_iso* iso, int BitNum,
                                                           int32_t BitValue, int* result);
MSGFORGE_API msgforge_status msgforge_iso_IsISOFieldMandatory(msgforge_iso* iso, int BitNum,
                                                              int* result);
MSGFORGE_API msgforge_status msgforge_iso_IsISOFieldFormatDefined(msgforge_iso* iso, int BitNum,
                                                                  int* result);
MSGFORGE_API msgforge_status msgforge_iso_IsISOFieldPresent(msgforge_iso* iso, int BitNum,
                                                            int* result);
MSGFORGE_API msgforge_status msgforge_iso_GetISOFieldFormat(msgforge_iso* iso, int BitNum,
                                                            int32_t* result);
MSGFORGE_API msgforge_status msgforge_iso_GetISOFieldLen(msgforge_iso* iso, int BitNum,
                                                         int32_t* result);
MSGFORGE_API msgforge_status msgforge_iso_GetISOFillPos(msgforge_iso* iso, int BitNum,
                                                        int32_t* result);
MSGFORGE_API msgforge_status msgforge_iso_GetISOFillWith(msgforge_iso* iso, int BitNum,
                                                         const char** data, size_t* length);
MSGFORGE_API msgforge_status msgforge_iso_GetMultiPropBTM(msgforge_iso* iso, int BitNum,
                                                          int32_t* result);
MSGFORGE_API msgforge_status msgforge_iso_RemoveISOField(msgforge_iso* iso, int BitNum);
MSGFORGE_API msgforge_status msgforge_iso_AddISOField(msgforge_iso* iso, int BitNum,
                                                      const char* AsciiData,
                                                      size_t AsciiDataLength);
/* BitNum 0 sets the received message type. */
MSGFORGE_API msgforge_status msgforge_iso_ModifyISOField(msgforge_iso* iso, int BitNum,
                                                         const char* AsciiData,
                                                         size_t AsciiDataLength);
/* TPDU may be NULL (none). outBufferLen may be NULL. */
MSGFORGE_API msgforge_status msgforge_iso_GetFormatedMessage(msgforge_iso* iso, int16_t MsgNumber,
                                                             const char** outBuffer,
                                                             int32_t* outBufferLen,
                                                             const char* TPDU, size_t TPDULength);
MSGFORGE_API msgforge_status msgforge_iso_GetISOField(msgforge_iso* iso, int BitNum,
                                                      const char** data, size_t* length);
MSGFORGE_API msgforge_status msgforge_iso_GetISOFormatName(msgforge_iso* iso, int BitNum,
                                                           const char** data, size_t* length);
MSGFORGE_API msgforge_status msgforge_iso_SetReceivedMessage(msgforge_iso* iso, const char* ISOMsg,
                                                             size_t ISOMsgLength, int usingTPDU);
MSGFORGE_API msgforge_status msgforge_iso_GetReceivedTPDU(msgforge_iso* iso, const char** data,
                                                          size_t* length);
MSGFORGE_API msgforge_status msgforge_iso_GetReceivedMsgNumber(msgforge_iso* iso, int16_t* result);

/* ---- TKNMessage ---- */

typedef struct msgforge_tkn msgforge_tkn;

/* A new object with the default record layout and RaiseErr true; NULL when memory runs out. */
MSGFORGE_API msgforge_tkn* msgforge_tkn_create(void);
MSGFORGE_API void msgforge_tkn_destroy(msgforge_tkn* tkn);

MSGFORGE_API int16_t msgforge_tkn_ErrNumber(const msgforge_tkn* tkn);
MSGFORGE_API const char* msgforge_tkn_ErrDescription(const msgforge_tkn* tkn);
MSGFORGE_API msgforge_status msgforge_tkn_OnError(msgforge_tkn* tkn, msgforge_error_fn fn,
                                                  void* user_data);

MSGFORGE_API msgforge_status msgforge_tkn_get_TokensCount(msgforge_tkn* tkn, int32_t* value);
MSGFORGE_API msgforge_status msgforge_tkn_set_TokensCount(msgforge_tkn* tkn, int32_t value);
MSGFORGE_API msgforge_status msgforge_tkn_get_BuffersCount(msgforge_tkn* tkn, int32_t* value);
MSGFORGE_API msgforge_status msgforge_tkn_set_BuffersCount(msgforge_tkn* tkn, int32_t value);
MSGFORGE_API msgforge_status msgforge_tkn_get_ListTokenIndex(msgforge_tkn* tkn, int16_t* value);
MSGFORGE_API msgforge_status msgforge_tkn_set_ListTokenIndex(msgforge_tkn* tkn, int16_t value);
MSGFORGE_API msgforge_status msgforge_tkn_get_ListBufferIndex(msgforge_tkn* tkn, int16_t* value);
MSGFORGE_API msgforge_status msgforge_tkn_set_ListBufferIndex(msgforge_tkn* tkn, int16_t value);
MSGFORGE_API msgforge_status msgforge_tkn_get_RaiseErr(msgforge_tkn* tkn, int* value);
MSGFORGE_API msgforge_status msgforge_tkn_set_RaiseErr(msgforge_tkn* tkn, int value);
MSGFORGE_API msgforge_status msgforge_tkn_get_TknIDLen(msgforge_tkn* tkn, int16_t* value);
MSGFORGE_API msgforge_status msgforge_tkn_set_TknIDLen(msgforge_tkn* tkn, int16_t value);
MSGFORGE_API msgforge_status msgforge_tkn_get_TknIDType(msgforge_tkn* tkn, int32_t* value);
MSGFORGE_API msgforge_status msgforge_tkn_set_TknIDType(msgforge_tkn* tkn, int32_t value);
MSGFORGE_API msgforge_status msgforge_tkn_get_TknLNGLen(msgforge_tkn* tkn, int16_t* value);
MSGFORGE_API msgforge_status msgforge_tkn_set_TknLNGLen(msgforge_tkn* tkn, int16_t value);
MSGFORGE_API msgforge_status msgforge_tkn_get_TknLNGType(msgforge_tkn* tkn, int32_t* value);
MSGFORGE_API msgforge_status msgforge_tkn_set_TknLNGType(msgforge_tkn* tkn, int32_t value);

MSGFORGE_API msgforge_status msgforge_tkn_ClearBuffers(msgforge_tkn* tkn);
MSGFORGE_API msgforge_status msgforge_tkn_Buffers(msgforge_tkn* tkn, int16_t Index,
                                                  const char** data, size_t* length);
MSGFORGE_API msgforge_status msgforge_tkn_BufferExists(msgforge_tkn* tkn, int16_t TknID,
                                                       int* result);
MSGFORGE_API msgforge_status msgforge_tkn_AddBuffer(msgforge_tkn* tkn, int16_t TknID,
                                                    const char* BufData, size_t BufDataLength);
MSGFORGE_API msgforge_status msgforge_tkn_ModifyBuffer(msgforge_tkn* tkn, int16_t TknID,
                                                       const char* BufData, size_t BufDataLength);
MSGFORGE_API msgforge_status msgforge_tkn_GetBuffer(msgforge_tkn* tkn, int16_t TknID,
                                                    const char** data, size_t* length);
MSGFORGE_API msgforge_status msgforge_tkn_RemoveBuffer(msgforge_tkn* tkn, int16_t TknID);
MSGFORGE_API msgforge_status msgforge_tkn_ListBufferFirst(msgforge_tkn* tkn, const char** data,
                                                          size_t* length);
MSGFORGE_API msgforge_status msgforge_tkn_ListBufferNext(msgforge_tkn* tkn, const char** data,
                                                         size_t* length);
MSGFORGE_API msgforge_status msgforge_tkn_ListBuffersTokenID(msgforge_tkn* tkn, int16_t* result);
MSGFORGE_API msgforge_status msgforge_tkn_Clear(msgforge_tkn* tkn);
MSGFORGE_API msgforge_status msgforge_tkn_Tokens(msgforge_tkn* tkn, int16_t Index,
                                                 const char** data, size_t* length);
MSGFORGE_API msgforge_status msgforge_tkn_TokenExists(msgforge_tkn* tkn, int16_t TknID,
                                                      int* result);
MSGFORGE_API msgforge_status msgforge_tkn_AddToken(msgforge_tkn* tkn, int16_t TknID,
                                                   const char* TknData, size_t TknDataLength);
MSGFORGE_API msgforge_status msgforge_tkn_ModifyToken(msgforge_tkn* tkn, int16_t TknID,
                                                      const char* TknData, size_t TknDataLength);
MSGFORGE_API msgforge_status msgforge_tkn_GetToken(msgforge_tkn* tkn, int16_t TknID,
                                                   const char** data, size_t* length);
MSGFORGE_API msgforge_status msgforge_tkn_RemoveToken(msgforge_tkn* tkn, int16_t TknID);
MSGFORGE_API msgforge_status msgforge_tkn_ListTokenFirst(msgforge_tkn* tkn, const char** data,
                                                         size_t* length);
MSGFORGE_API msgforge_status msgforge_tkn_ListTokenNext(msgforge_tkn* tkn, const char** data,
                                                        size_t* length);
MSGFORGE_API msgforge_status msgforge_tkn_ListTokenID(msgforge_tkn* tkn, int16_t* result);
MSGFORGE_API msgforge_status msgforge_tkn_SetTokensFromBuffer(msgforge_tkn* tkn, const char* buffer,
                                                              size_t bufferLength);
MSGFORGE_API msgforge_status msgforge_tkn_SetBufferFromTokens(msgforge_tkn* tkn, const char** data,
                                                              size_t* length);
/* Fills BitArray[0 .. BitArrayCount-1] and BitArrayLengths alike with the pieces; *result
 * is 1 when every token was placed. BitArrayCount must be at least 1. The pieces live in
 * the object until its next msgforge_tkn_SetBitArrayFromTokens or its destruction. */
MSGFORGE_API msgforge_status msgforge_tkn_SetBitArrayFromTokens(
    msgforge_tkn* tkn, const char** BitArray, size_t* BitArrayLengths, uint8_t BitArrayCount,
    int16_t BitPlaceHolderLen, int* result);

#ifdef __cplusplus
}
#endif

#endif /* MSGFORGE_H */
