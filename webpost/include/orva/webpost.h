/*
 * orva/webpost.h: the ORVA HTTP POST component ("webpostD.Webpost"), C interface.
 *
 * One object kind, orva_webpost: one HTTPS request through a proxy that asks for
 * credentials when one is named, answered as text (execute) or saved as a file
 * (executeBinary, into <installation>/downloads/<name>.zip). Set the properties, then call
 * execute or executeBinary; one object may serve several calls. Every member is one function
 * named orva_webpost_<Member>; the write-only properties are orva_webpost_set_<Name>.
 *
 * Requests go to port 443 unless the URL names its own ("https://host:8443/x"), as HTTP/1.0,
 * with the certificate chain checked. A 401 or 407 answer is answered with UserName and
 * Password, three challenges at most. Every step of execute is logged to
 * <installation>/Log/Interface_Log_<month><year>.log. The installation is $ORVA_INSTALL_DIR,
 * else the installed suite (/opt/orva); never the host program's folder.
 *
 * Texts (URLs, names, credentials) are NUL-terminated UTF-8; request and answer bodies are
 * byte strings, a pointer and a length (NULL with length 0 is the empty string). Strings
 * handed back live inside the object until the next call on it that hands one back, or until
 * it is destroyed; they are followed by a NUL byte; length may be NULL.
 *
 * Errors: every function except create/destroy returns an orva_webpost_status; a failed
 * request is not an error of the call but its result (the empty text, "Failed to connect to
 * server", false), with LastError and LastFailure saying why. After a failing call,
 * orva_webpost_ErrNumber and orva_webpost_ErrDescription give the number and description.
 * An object is used by one thread at a time.
 */
#ifndef ORVA_WEBPOST_H
#define ORVA_WEBPOST_H

#include <stddef.h>
#include <stdint.h>

#if defined(ORVA_CAPI_BUILDING)
#define ORVA_WEBPOST_API __attribute__((visibility("default")))
#else
#define ORVA_WEBPOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum orva_webpost_status {
  ORVA_WEBPOST_OK = 0,
  /* A NULL pointer where data is needed: ErrNumber 5. */
  ORVA_WEBPOST_E_INVALID_ARGUMENT = 3,
  /* Memory ran out: ErrNumber 7. */
  ORVA_WEBPOST_E_NO_MEMORY = 4,
  /* The member itself failed: its number and description. */
  ORVA_WEBPOST_E_FAILED = 5
} orva_webpost_status;

/* What kept the last request from a good answer (orva_webpost_LastFailure). */
typedef enum orva_webpost_failure {
  ORVA_WEBPOST_FAILURE_NONE = 0,
  ORVA_WEBPOST_FAILURE_HTTP_STATUS = 1, /* the third challenge */
  ORVA_WEBPOST_FAILURE_BAD_URL = 2,
  ORVA_WEBPOST_FAILURE_DNS = 3,
  ORVA_WEBPOST_FAILURE_REFUSED = 4,
  ORVA_WEBPOST_FAILURE_TLS = 5,
  ORVA_WEBPOST_FAILURE_TIMEOUT = 6, /* RequestTimeout, or the connection's own */
  ORVA_WEBPOST_FAILURE_STALL = 7,   /* the server went silent (StallTimeout) */
  ORVA_WEBPOST_FAILURE_CUT = 8,     /* the connection ended before the answer did */
  ORVA_WEBPOST_FAILURE_FILE = 9,    /* the file could not be written; an answer too long */
  ORVA_WEBPOST_FAILURE_OTHER = 10
} orva_webpost_failure;

typedef struct orva_webpost orva_webpost;

/* A new object; NULL when memory runs out. */
ORVA_WEBPOST_API orva_webpost* orva_webpost_create(void);
ORVA_WEBPOST_API void orva_webpost_destroy(orva_webpost* w);

ORVA_WEBPOST_API int32_t orva_webpost_ErrNumber(const orva_webpost* w);
ORVA_WEBPOST_API const char* orva_webpost_ErrDescription(const orva_webpost* w);

/* Kept for callers that set them; they change nothing. */
ORVA_WEBPOST_API orva_webpost_status orva_webpost_set_RemotePort(orva_webpost* w, int16_t v);
ORVA_WEBPOST_API orva_webpost_status orva_webpost_set_Protocol(orva_webpost* w, int16_t v);
/* Seconds execute waits for the whole answer, challenges included (0: no such bound). */
ORVA_WEBPOST_API orva_webpost_status orva_webpost_set_RequestTimeout(orva_webpost* w,
                                                                     int16_t seconds);
ORVA_WEBPOST_API orva_webpost_status orva_webpost_set_Password(orva_webpost* w, const char* value);
ORVA_WEBPOST_API orva_webpost_status orva_webpost_set_UserName(orva_webpost* w, const char* value);
/* The proxy: ProxyName followed directly by proxyPort ("host:port" and ""); both empty: the
 * system's proxy settings (https_proxy of the environment). */
ORVA_WEBPOST_API orva_webpost_status orva_webpost_set_ProxyName(orva_webpost* w, const char* value);
ORVA_WEBPOST_API orva_webpost_status orva_webpost_set_proxyPort(orva_webpost* w, const char* value);
/* Additions: the certificate must also name the host (0 off, the default); seconds of
 * silence that fail a request (0: a minute); the longest answer execute takes (0: any). */
ORVA_WEBPOST_API orva_webpost_status orva_webpost_set_VerifyHostName(orva_webpost* w, int value);
ORVA_WEBPOST_API orva_webpost_status orva_webpost_set_StallTimeout(orva_webpost* w,
                                                                   int16_t seconds);
ORVA_WEBPOST_API orva_webpost_status orva_webpost_set_MaxResponseSize(orva_webpost* w,
                                                                      int32_t bytes);
/* Why the last request failed ("" after a success), and its kind (orva_webpost_failure). */
ORVA_WEBPOST_API orva_webpost_status orva_webpost_LastError(orva_webpost* w, const char** text);
ORVA_WEBPOST_API orva_webpost_status orva_webpost_LastFailure(orva_webpost* w, int* failure);

/* One request on the connection execute opened: from outside, there is none and it fails
 * (the empty text). For "GET" the data go into the object name after a "?". */
ORVA_WEBPOST_API orva_webpost_status orva_webpost_PostRequest(
    orva_webpost* w, const char* ScriptName, const char* sRequestType, const char* sData,
    size_t sDataLength, const char** answer, size_t* answerLength);
/* POST of inputData to URL (GET when it is blank); the answer's body whatever its status,
 * "" when the request failed, "Failed to connect to server" when the host or the proxy could
 * not be reached. Operation and imputHdrs are accepted and ignored. */
ORVA_WEBPOST_API orva_webpost_status orva_webpost_execute(
    orva_webpost* w, const char* URL, const char* Operation, const char* inputData,
    size_t inputDataLength, const char* imputHdrs, const char** answer, size_t* answerLength);
/* As execute, the body saved as <installation>/downloads/<nomArchivo>.zip; *saved 1 when it
 * was. */
ORVA_WEBPOST_API orva_webpost_status orva_webpost_executeBinary(
    orva_webpost* w, const char* URL, const char* Operation, const char* inputData,
    size_t inputDataLength, const char* imputHdrs, const char* nomArchivo, int* saved);
ORVA_WEBPOST_API orva_webpost_status orva_webpost_PostRequestBinary(
    orva_webpost* w, const char* ScriptName, const char* sRequestType, const char* sData,
    size_t sDataLength, const char* nomArchivo, int* saved);

#ifdef __cplusplus
}
#endif

#endif /* ORVA_WEBPOST_H */
