// The engine's fault-injection points, for tests that kill it (SIGKILL) at a given step.
//
// Inert unless the environment holds
//   ORVA_PAUSA_PRUEBA=<step>:<notice file>
// with a step below and an absolute path of a file that does not exist yet, in a folder that
// does. At that step the engine creates the notice file (holding its process id), says so on
// standard error, and waits there for at most kEsperaMaxima before it goes on as usual: a
// variable left set by mistake costs a delay, never a request. Anything else in the variable
// (an unknown step, a relative path, a notice file already there) arms nothing and says so
// on standard error.
//
// The steps, each reached once its work is done and before the next one begins:
//   leer       the request is there and has stopped changing; nothing is moved yet
//   diario     the request is in the journal and on disk; nothing is sent
//   envio      the message is ready and the post is about to go out
//   espera     the runner has returned (the answer, or none); nothing written yet
//   respuesta  the answer is flushed in the journal, not yet at its path
//   reversa    the reversal is stored in the queue; the entry is still open
//   cierre     the outcome is in place; the entry is about to be removed
#pragma once

#include <chrono>
#include <string_view>

namespace orva::engine::prueba {

inline constexpr std::string_view kVariable = "ORVA_PAUSA_PRUEBA";
inline constexpr std::chrono::seconds kEsperaMaxima{60};

// Whether the variable arms this step (checked again at every call).
bool armada(std::string_view paso);
// Stops here when armed for this step.
void pausa(std::string_view paso);

}  // namespace orva::engine::prueba
