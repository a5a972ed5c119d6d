/*
 * orva/cunzip.h: the ORVA archive extraction wrapper (cUnzip), C interface.
 *
 * One object kind, orva_cunzip: it lists the entries of a ZIP archive into a table
 * (Directory) or extracts them into a folder (Unzip), with the switches and events the
 * suite's programs have always used. One object serves one archive: set zipFile and
 * UnzipFolder, the switches, then Directory or Unzip. Every member is one function named
 * orva_cunzip_<Member>; properties are orva_cunzip_get_<Name> and orva_cunzip_set_<Name>;
 * the events are callbacks registered with orva_cunzip_On<Event>.
 *
 * Whatever the switches say, an entry whose name is absolute or climbs out of the folder,
 * and a symbolic link, are refused; nothing is written outside the folder.
 *
 * Texts are NUL-terminated UTF-8. Texts handed back live inside the object until the next
 * call on it that hands one back, or until it is destroyed. Entries are counted from 1.
 *
 * Errors: every function except create/destroy returns an orva_cunzip_status. After a
 * failing call, orva_cunzip_ErrNumber and orva_cunzip_ErrDescription give the number and
 * description (an index outside the table: 9, "Subscript out of range"; a run that could not
 * be prepared: its number, the description naming ".VBUnzip"). An object is used by one
 * thread at a time, and one extraction runs at a time in a process; the callbacks run on the
 * calling thread during Directory or Unzip.
 */
#ifndef ORVA_CUNZIP_H
#define ORVA_CUNZIP_H

#include <stddef.h>
#include <stdint.h>

#if defined(ORVA_CAPI_BUILDING)
#define ORVA_CUNZIP_API __attribute__((visibility("default")))
#else
#define ORVA_CUNZIP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum orva_cunzip_status {
  ORVA_CUNZIP_OK = 0,
  /* An entry index outside the table: ErrNumber 9. */
  ORVA_CUNZIP_E_OUT_OF_RANGE = 2,
  /* A NULL pointer where data is needed: ErrNumber 5. */
  ORVA_CUNZIP_E_INVALID_ARGUMENT = 3,
  /* Memory ran out: ErrNumber 7. */
  ORVA_CUNZIP_E_NO_MEMORY = 4,
  /* The member itself failed: its number and description. */
  ORVA_CUNZIP_E_FAILED = 5
} orva_cunzip_status;

/* Results of Directory, as the archive library gave them. */
enum {
  ORVA_CUNZIP_RESULT_OK = 0,
  ORVA_CUNZIP_RESULT_WARNING = 1,
  ORVA_CUNZIP_RESULT_ERROR = 2,
  ORVA_CUNZIP_RESULT_DAMAGED = 3,
  ORVA_CUNZIP_RESULT_NOT_ZIP = 9
};
/* Answers to OverwritePrompt: 100 (the answer it comes in with) keeps the file. */
enum {
  ORVA_CUNZIP_NO_REPLACE = 100,
  ORVA_CUNZIP_REPLACE = 102,
  ORVA_CUNZIP_REPLACE_ALL = 103,
  ORVA_CUNZIP_REPLACE_NONE = 104
};

typedef struct orva_cunzip orva_cunzip;

/* An entry's date (seconds always 0). */
typedef struct orva_cunzip_date {
  int32_t year, month, day, hour, minute, second;
} orva_cunzip_date;

/* Event Cancel: before each entry is extracted; set *bCancel to 1 to stop the run. */
typedef void (*orva_cunzip_cancel_fn)(void* user_data, const char* sMsg, int* bCancel);
/* Event OverwritePrompt: the target exists; *eResponse comes in as 100. */
typedef void (*orva_cunzip_overwrite_fn)(void* user_data, const char* sFile, int32_t* eResponse);
/* Event PasswordRequest: an entry is encrypted; write the password into sPassword (at most
 * size bytes with its closing NUL), or leave it empty or set *bCancel to refuse (nobody is
 * asked again in this run). */
typedef void (*orva_cunzip_password_fn)(void* user_data, char* sPassword, size_t size,
                                        int* bCancel);
/* Event Progress: a line of the library's text output; lCount is always 1. */
typedef void (*orva_cunzip_progress_fn)(void* user_data, int32_t lCount, const char* sMsg);

/* A new object: every switch off, MessageLevel 0, no archive. NULL when memory runs out. */
ORVA_CUNZIP_API orva_cunzip* orva_cunzip_create(void);
ORVA_CUNZIP_API void orva_cunzip_destroy(orva_cunzip* z);

ORVA_CUNZIP_API int32_t orva_cunzip_ErrNumber(const orva_cunzip* z);
ORVA_CUNZIP_API const char* orva_cunzip_ErrDescription(const orva_cunzip* z);

ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_OnCancel(orva_cunzip* z, orva_cunzip_cancel_fn fn,
                                                        void* user_data);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_OnOverwritePrompt(orva_cunzip* z,
                                                                 orva_cunzip_overwrite_fn fn,
                                                                 void* user_data);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_OnPasswordRequest(orva_cunzip* z,
                                                                 orva_cunzip_password_fn fn,
                                                                 void* user_data);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_OnProgress(orva_cunzip* z,
                                                          orva_cunzip_progress_fn fn,
                                                          void* user_data);

/* Switches (Booleans as 0 / 1; MessageLevel 0 every message, 1 no per-entry lines, 2 or more
 * errors only). */
#define ORVA_CUNZIP_SWITCH(Name)                                                         \
  ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_get_##Name(orva_cunzip* z, int* value); \
  ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_set_##Name(orva_cunzip* z, int value);
ORVA_CUNZIP_SWITCH(ExtractOnlyNewer)
ORVA_CUNZIP_SWITCH(SpaceToUnderScore)
ORVA_CUNZIP_SWITCH(PromptToOverwrite)
ORVA_CUNZIP_SWITCH(MessageLevel)
ORVA_CUNZIP_SWITCH(TestZip)
ORVA_CUNZIP_SWITCH(UseFolderNames)
ORVA_CUNZIP_SWITCH(OverwriteExisting)
ORVA_CUNZIP_SWITCH(ConvertCRToCRLF)
ORVA_CUNZIP_SWITCH(CaseSensitiveFileNames)
#undef ORVA_CUNZIP_SWITCH

/* The archive; naming another one empties the table. */
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_get_zipFile(orva_cunzip* z, const char** path);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_set_zipFile(orva_cunzip* z, const char* path);
/* The extraction folder ("" is the current directory). */
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_get_UnzipFolder(orva_cunzip* z, const char** path);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_set_UnzipFolder(orva_cunzip* z, const char* path);

/* Lists the archive into the table; *result is the library's code (0 success). */
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_Directory(orva_cunzip* z, int32_t* result);
/* Extracts the selected entries (every entry when the table is empty); *failed 1 when
 * something failed or was refused. No archive named: 0, nothing done. */
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_Unzip(orva_cunzip* z, int* failed);

/* The table. */
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_FileCount(orva_cunzip* z, int32_t* count);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_Filename(orva_cunzip* z, int32_t lIndex,
                                                        const char** name);
/* The entry's folder with "\" separators, "" when none. */
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_FileDirectory(orva_cunzip* z, int32_t lIndex,
                                                             const char** folder);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_FileSize(orva_cunzip* z, int32_t lIndex,
                                                        int64_t* size);
/* Size x ratio / 100, integer division. */
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_FilePackedSize(orva_cunzip* z, int32_t lIndex,
                                                              int64_t* size);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_FileCompressionRatio(orva_cunzip* z, int32_t lIndex,
                                                                    int32_t* ratio);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_FileDate(orva_cunzip* z, int32_t lIndex,
                                                        orva_cunzip_date* date);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_FileCRC(orva_cunzip* z, int32_t lIndex,
                                                       uint32_t* crc);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_FileCompressionMethod(orva_cunzip* z, int32_t lIndex,
                                                                     const char** method);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_FileEncrypted(orva_cunzip* z, int32_t lIndex,
                                                             int* encrypted);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_get_FileSelected(orva_cunzip* z, int32_t lIndex,
                                                                int* selected);
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_set_FileSelected(orva_cunzip* z, int32_t lIndex,
                                                                int selected);

/* The extraction library's version numbers and the text that follows them. */
ORVA_CUNZIP_API orva_cunzip_status orva_cunzip_GetVersion(orva_cunzip* z, int32_t* lMajor,
                                                          int32_t* lMinor, int32_t* lRevision,
                                                          const char** sExtraInfo);

#ifdef __cplusplus
}
#endif

#endif /* ORVA_CUNZIP_H */
