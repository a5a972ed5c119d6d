/*
 * orva/conexiones.h: the ORVA connection control ("conexiones.conectar"), C interface.
 *
 * One object kind, orva_conectar: it sends one transaction text to the authorizer's
 * transaction endpoint, directly or through the proxy the settings name, and returns the
 * answer (generarTrx); it writes its debug log (guardarLog); and it opens, follows and
 * closes dial-up links (DialInternet, DialAutomatico, Status, Colgar, ...). Every member of
 * the control is one function named orva_conectar_<Member>; properties are
 * orva_conectar_get_<Name> and orva_conectar_set_<Name>.
 *
 * The suite's installation: the settings store, the log folder and phonebook.dat are those of
 * $ORVA_INSTALL_DIR, else of the installed suite (/opt/orva); never the host program's folder.
 * Loading the library makes it ready: nothing needs registering.
 *
 * Texts: names, addresses and settings are NUL-terminated UTF-8. Transactions, answers and
 * log lines are byte strings, a pointer and a length (NULL with length 0 is the empty string).
 * Strings handed back (const char **data, size_t *length) live inside the object until the
 * next call on it that hands one back, or until it is destroyed; they are followed by a NUL
 * byte; length may be NULL.
 *
 * Errors: every function except create/destroy returns an orva_conectar_status. ORVA_CONECTAR_OK
 * means the call went through; what the transaction or the dial made of it is its result
 * (an answer text, a Boolean), as for any host of the control. After a failing call,
 * orva_conectar_ErrNumber and orva_conectar_ErrDescription give the number and description;
 * after a successful one, 0 and "".
 *
 * An object is used by one thread at a time; the callbacks run on that thread, during the
 * call that raises them, and may call back into the object only for its properties.
 */
#ifndef ORVA_CONEXIONES_H
#define ORVA_CONEXIONES_H

#include <stddef.h>
#include <stdint.h>

#if defined(ORVA_CAPI_BUILDING)
#define ORVA_CONECTAR_API __attribute__((visibility("default")))
#else
#define ORVA_CONECTAR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum orva_conectar_status {
  ORVA_CONECTAR_OK = 0,
  /* An index outside a list (PhoneBookEntry): ErrNumber 9. */
  ORVA_CONECTAR_E_OUT_OF_RANGE = 2,
  /* A NULL pointer where data is needed: ErrNumber 5. */
  ORVA_CONECTAR_E_INVALID_ARGUMENT = 3,
  /* Memory ran out: ErrNumber 7. */
  ORVA_CONECTAR_E_NO_MEMORY = 4,
  /* The member itself failed: its number and description. */
  ORVA_CONECTAR_E_FAILED = 5
} orva_conectar_status;

/* How the last generarTrx ended (orva_conectar_Desenlace). */
typedef enum orva_conectar_desenlace {
  /* The endpoint's answer. */
  ORVA_CONECTAR_RESPUESTA = 0,
  /* No answer came in time, or none that is one: the result is the control's own answer
   * ("^B39~133^T22~Supero el time out ^", "^B39~135^" or the XML time-out answer). */
  ORVA_CONECTAR_SIN_RESPUESTA = 1,
  /* The transaction could not be sent: the result is the failure's description. */
  ORVA_CONECTAR_FALLO = 2
} orva_conectar_desenlace;

/* Buttons, icons and answers of a message box, with the values hosts have always used. */
enum {
  ORVA_MB_OK = 0,
  ORVA_MB_OKCANCEL = 1,
  ORVA_MB_ABORTRETRYIGNORE = 2,
  ORVA_MB_YESNOCANCEL = 3,
  ORVA_MB_YESNO = 4,
  ORVA_MB_RETRYCANCEL = 5
};
enum {
  ORVA_ICON_NONE = 0,
  ORVA_ICON_CRITICAL = 16,
  ORVA_ICON_QUESTION = 32,
  ORVA_ICON_EXCLAMATION = 48,
  ORVA_ICON_INFORMATION = 64
};
enum {
  ORVA_ID_OK = 1,
  ORVA_ID_CANCEL = 2,
  ORVA_ID_ABORT = 3,
  ORVA_ID_RETRY = 4,
  ORVA_ID_IGNORE = 5,
  ORVA_ID_YES = 6,
  ORVA_ID_NO = 7
};

typedef struct orva_conectar orva_conectar;

/* Event OnError: a dial attempt failed with this platform error code. */
typedef void (*orva_conectar_error_fn)(void* user_data, int32_t* CodError);
/* Called about every 100 ms while the control waits (an answer, a dial): the host lets its
 * window events run here. */
typedef void (*orva_conectar_eventos_fn)(void* user_data);
/* A message box of the dial-up half (a remote-access error, "No hay configurado ningún
 * modem"): texts valid during the call; returns an ORVA_ID_ answer. Without one, no box is
 * shown and each is answered with its first button. */
typedef int (*orva_conectar_msgbox_fn)(void* user_data, const char* texto, int botones, int icono,
                                       const char* titulo);

/* A new control: every number 0, every text empty. NULL when memory runs out. */
ORVA_CONECTAR_API orva_conectar* orva_conectar_create(void);
ORVA_CONECTAR_API void orva_conectar_destroy(orva_conectar* c);

ORVA_CONECTAR_API int32_t orva_conectar_ErrNumber(const orva_conectar* c);
ORVA_CONECTAR_API const char* orva_conectar_ErrDescription(const orva_conectar* c);

ORVA_CONECTAR_API orva_conectar_status orva_conectar_OnError(orva_conectar* c,
                                                             orva_conectar_error_fn fn,
                                                             void* user_data);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_OnEventos(orva_conectar* c,
                                                               orva_conectar_eventos_fn fn,
                                                               void* user_data);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_OnMsgBox(orva_conectar* c,
                                                              orva_conectar_msgbox_fn fn,
                                                              void* user_data);

/* ---- Transaction sending ---- */

/* The answer of the current transaction, filled by generarTrx. */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_get_salida(orva_conectar* c, const char** data,
                                                                size_t* length);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_set_salida(orva_conectar* c, const char* data,
                                                                size_t length);
/* The endpoint's address (a URL; without a scheme, HTTPS). */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_get_DireccionHost(orva_conectar* c,
                                                                       const char** url);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_set_DireccionHost(orva_conectar* c,
                                                                       const char* url);
/* The port of a direct send to an address that names none (0: the scheme's). */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_get_portHost(orva_conectar* c, int16_t* value);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_set_portHost(orva_conectar* c, int16_t value);
/* Seconds a transaction may take, on either path, from the request to the whole answer. */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_get_tiempoConec(orva_conectar* c,
                                                                     int16_t* value);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_set_tiempoConec(orva_conectar* c,
                                                                     int16_t value);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_get_Usuario(orva_conectar* c,
                                                                 const char** value);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_set_Usuario(orva_conectar* c,
                                                                 const char* value);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_get_Password(orva_conectar* c,
                                                                  const char** value);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_set_Password(orva_conectar* c,
                                                                  const char* value);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_set_aplicacion(orva_conectar* c,
                                                                    const char* value);
/* The answer's kind ("hl7", "xmM", "xmF", "xma"); empty: the setting "tipo". */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_set_tipoAplicacion(orva_conectar* c,
                                                                        const char* value);

/* Sends one transaction and hands back the answer text, the time-out answer, or the
 * description of a failure that kept it from being sent. */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_generarTrx(orva_conectar* c,
                                                                const char* mensaje,
                                                                size_t mensajeLength,
                                                                const char** answer,
                                                                size_t* answerLength);
/* Appends one line to the control's log when logging is on ("INTERFACE" "debug" = "Y"). */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_guardarLog(orva_conectar* c, const char* data,
                                                                size_t length);
/* Additions: how the last generarTrx ended (an orva_conectar_desenlace), and why no answer
 * came ("timeout: ...", "refused: ...", "tls: ...", "cut: ..."; "" when one did). */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_Desenlace(orva_conectar* c, int* value);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_Causa(orva_conectar* c, const char** data,
                                                           size_t* length);

/* ---- Dial-up links ---- */

/* Longest wait for one dial attempt, in seconds (both dial operations set it to 60). */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_get_TimeOut(orva_conectar* c, int16_t* value);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_set_TimeOut(orva_conectar* c, int16_t value);
/* Dials a phone-book entry, up to reintentos attempts; *result 1 once a link is up. */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_DialInternet(orva_conectar* c,
                                                                  const char* Entry,
                                                                  uint8_t reintentos, int* result);
/* Dials the numbers of a zone of phonebook.dat; *result 1 once a link is up. */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_DialAutomatico(orva_conectar* c, uint8_t Zona,
                                                                    const char* Usuario,
                                                                    const char* Password,
                                                                    const char* Prefix,
                                                                    int* result);
/* State (8192 = connected) and error of the link this control dialled last. */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_Status(orva_conectar* c, int32_t* estado,
                                                            int32_t* Error);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_Conectado(orva_conectar* c, int* result);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_ConectadoConHandle(orva_conectar* c,
                                                                        int32_t* result);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_ConectadoConEntry(orva_conectar* c,
                                                                       const char** entry);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_ConectoControl(orva_conectar* c, int* result);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_Colgar(orva_conectar* c);
ORVA_CONECTAR_API orva_conectar_status orva_conectar_PhoneBookEntries(orva_conectar* c,
                                                                      int32_t* count);
/* Name of entry i, counted from 0; ORVA_CONECTAR_E_OUT_OF_RANGE past the last. */
ORVA_CONECTAR_API orva_conectar_status orva_conectar_PhoneBookEntry(orva_conectar* c, int16_t i,
                                                                    const char** entry);

#ifdef __cplusplus
}
#endif

#endif /* ORVA_CONEXIONES_H */
