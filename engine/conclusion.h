// How a request taken into the journal ends: the time-out rules, the answer file and the
// reversal, in an order that lets recovery finish any of it. The engine runs it with what the
// authorizer answered; the launcher runs it with a time-out for an engine that died, so a
// dead engine's request ends exactly as a time-out would have ended it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/cola.h"
#include "engine/diario.h"

namespace orva::engine {

inline constexpr std::string_view kTimeOutIse = "^B39~133^T22~Supero el time out ^";

// No answer in time: the empty answer, the engine's own caret-tilde time-out answer, or
// the authorizer's general answer 133 anywhere in it.
bool esTimeOut(std::string_view respuesta);

// Where a caret-tilde request is stored for reversal: per-file mode (porArchivo),
// pathReversaI + "\" + the answer's file name; otherwise the answer's folder + "Reversa.txt".
std::string destinoReversa(std::string_view salida, bool porArchivo, std::string_view pathReversaI);

struct Desenlace {
  std::function<void(std::string_view)> log;
  std::function<void(std::string_view)> error;  // failures, seen whatever "debug" says
  std::filesystem::path cola;                   // the reversal queue's folder
  void (*pausa)(std::string_view) = nullptr;    // the fault-injection points
};

enum class Fin {
  Hecho,               // the answer written, or none as the flag says; the reversal stored
                       // when one is due
  RespuestaNoEscrita,  // the answer could not be written: logged, and a caret-tilde request
                       // stored for reversal (the practice software never saw it)
  Pendiente,           // a reversal could not be stored: logged; the entry stays in the
                       // journal for the launcher to complete
};

// texto: the request as read (lines joined, blanks trimmed), never empty caret-tilde text;
// respuesta: the runner's answer (or the engine's time-out answer with flag "x"). entrada:
// the journal entry, closed when the outcome is in place; nullptr for a run without
// journal (the benchmark's comparison).
Fin concluir(const Desenlace& d, EntradaDiario* entrada, const Cabecera& c,
             const std::string& texto, std::string respuesta);

}  // namespace orva::engine
