// The transaction interface engine: one request file in, one answer file out.
//
// The launcher starts one engine per request file with the argument text
//   <request path>,<answer path>[ ,<flag>]
// (flag "R" reversal, "x" no link, "D" direct, anything else sent as a reversal type).
// The engine reads and deletes the request, completes caret-tilde text with its trace,
// time, date and message-type fields, sends it through the web-service runner and writes
// the answer; when no answer comes it writes the time-out answer and keeps caret-tilde
// requests for a later reversal.
#pragma once

#include <string>
#include <string_view>

namespace orva::engine {

// How a run ended; the launcher does not wait for it, tests and people read it.
enum class Salida : int {
  Hecho = 0,                  // request handled: answer written, or none as the flag says
  SinArgumentos = 1,          // empty argument text: nothing touched
  OtraInstancia = 2,          // another engine holds this request path: nothing touched
  ArgumentosIncompletos = 3,  // a field of the argument text is missing: logged, request kept
  ArchivoIlegible = 4,        // the request exists but cannot be read or removed: logged, kept
  ArchivoVacio = 5,           // empty caret-tilde request: logged and dropped, no answer
  Error = 6,                  // anything else: logged
};

// The whole run for one argument text (the program's arguments joined with one blank).
Salida inicio(std::string_view textoArgumentos);

// The answer for XML requests that got none (or the authorizer's general answer 133).
std::string respuestaTimeOutXml();

// Pieces of the engine that tests reach directly.
namespace detail {
// The `largo` characters after the first occurrence of marca, or "".
std::string extraerCampo(std::string_view texto, std::string_view marca, std::size_t largo);
// The part after the last "\" or "/".
std::string nombreArchivo(std::string_view ruta);
// "^B11~" mmss + two digits, "^B12~" hhmmss, "^B13~" MMdd, from the suite's clock.
std::string camposFechaHora();
// Two random digits, drawn anew on every call ("00".."99").
std::string digitosSorteo();
}  // namespace detail

}  // namespace orva::engine
