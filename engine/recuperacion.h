// Recovery of the in-flight journal, run by the launcher on start and on every revision tick
// before the terminals: every entry whose engine no longer runs is completed exactly as a
// time-out would have completed it. A caret-tilde request is stored for reversal (so a
// later tick sends it with the reversal flag); an XML request gets the XML time-out answer
// in its answer path; a reversal whose engine died goes back to the queue to be sent again.
// An entry whose answer is already in place (its engine died after writing it) is simply
// closed. An entry is completed by one process only: its engine's lock on the header (and
// the engine's lock on the request path) keeps a live engine's entry, and another
// launcher's, out of reach.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace orva::engine {

// instalacion: the installation's state folder (its "enCurso/" and "colaReversas/"). Each
// recovery is logged through log. Returns how many entries were completed or closed.
int recuperarDiario(const std::filesystem::path& instalacion,
                    const std::function<void(std::string_view)>& log);

}  // namespace orva::engine
