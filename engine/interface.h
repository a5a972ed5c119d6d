// The transaction interface engine: one request file in, one answer file out.
//
// The launcher starts one engine per request file with the argument text
//   <request path>,<answer path>[ ,<flag>]
// (flag "R" reversal, "x" no link, "D" direct, anything else sent as a reversal type).
// The engine waits until the request has stopped changing, moves it into its in-flight
// journal (engine/diario.h), completes caret-tilde text with its trace, time, date and
// message-type fields, sends it through the web-service runner and writes the answer; when
// no answer comes it writes the time-out answer and stores caret-tilde requests in the
// reversal queue (engine/cola.h) for the launcher to send. The journal entry goes only once
// the answer or the reversal is safely on disk: an engine that dies on the way leaves it for
// the launcher to complete (engine/recuperacion.h). Settings are read before the request is
// touched, and a store that cannot be read stops the engine with the request where it was.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orva::engine {

// How a run ended; the launcher does not wait for it, tests and people read it.
enum class Salida : int {
  Hecho = 0,                  // request handled: answer written, or none as the flag says (a
                              // time-out's reversal stored in the queue)
  SinArgumentos = 1,          // empty argument text: nothing touched
  OtraInstancia = 2,          // another engine holds this request path: nothing touched
  ArgumentosIncompletos = 3,  // a field of the argument text is missing: logged, request kept
  ArchivoIlegible = 4,        // the request is there but cannot be read, is a symbolic link
                              // (never followed) or no regular file: logged, kept
  ArchivoVacio = 5,           // empty (or missing) caret-tilde request: logged and dropped
  Error = 6,                  // anything else: logged; a request already taken stays in the
                              // journal for the launcher
  AlmacenIlegible = 7,        // the settings store cannot be opened or read (damaged, empty,
                              // locked past its time-out): nothing sent, request kept; logged
                              // and said on standard error
  ArchivoEnEscritura = 8,     // the request kept changing for the whole wait: kept, taken on
                              // a later tick
  DiarioIlegible = 9,         // the journal cannot take the request (folder, disk): nothing
                              // sent, request kept; logged
  RespuestaNoEscrita = 10,    // the answer could not be written (folder missing, a folder
                              // in its place, disk full, size limit): logged; a caret-tilde
                              // request stored for reversal
  Pendiente = 11,             // a reversal could not be stored: logged; the entry stays in
                              // the journal and the launcher completes it
  SinBloqueo = 12,            // no lock folder of this user can be used: nothing touched;
                              // said on standard error
};

struct Opciones {
  // Only the benchmark turns it off, to measure what the journal costs: the request is
  // then read and deleted, as before the journal.
  bool diario = true;
};

// $ORVA_ESPERA_ALMACEN_MS, when set: how long (milliseconds, up to ten minutes) a settings
// store locked by another process is waited for before the read fails. Tests shorten it; the
// engine's and the launcher's main read it.
void esperaDelAlmacenDesdeEntorno();

// The whole run for one argument text (the program's arguments joined with one blank).
Salida inicio(std::string_view textoArgumentos, const Opciones& opciones = {});

// The answer for XML requests that got none (or the authorizer's general answer 133).
std::string respuestaTimeOutXml();

// Pieces of the engine that tests reach directly.
namespace detail {
// The `largo` characters after the first occurrence of marca, or "".
std::string extraerCampo(std::string_view texto, std::string_view marca, std::size_t largo);
// The request's lines joined (every CR and LF dropped) and its leading and trailing blanks
// removed, in place.
void unirLineas(std::string& texto);
// The part after the last "\" or "/".
std::string nombreArchivo(std::string_view ruta);
// "^B11~" mmss + two digits, "^B12~" hhmmss, "^B13~" MMdd, from the suite's clock.
std::string camposFechaHora();
// Two random digits, drawn anew on every call ("00".."99").
std::string digitosSorteo();
// Waits until the file has not changed (size and modification time) for `quieto`, for at
// most `limite`. Estable also when it is already that old.
enum class Quietud { Estable, Cambiando, Ausente };
Quietud esperarQuieto(const std::string& ruta, std::chrono::milliseconds quieto,
                      std::chrono::milliseconds limite);
}  // namespace detail

}  // namespace orva::engine
