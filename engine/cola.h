// The reversal queue, below the installation directory in "colaReversas/". Engines (and the
// launcher, completing a dead engine's entry) store every caret-tilde request that needs a
// reversal here, never straight at the place the reversal file goes: a reversal that has not
// been sent yet is never overwritten. The launcher hands them over in the order they were
// stored, one at a time per place: it moves the next one into place (the terminal's
// "Reversa.txt", or the per-file reversal folder) once the one before has been taken by an
// engine, or starts an engine on it right here when there is no place the launcher would
// look at (its folder is missing, the place is an answer folder, no terminal names it).
//
// One reversal, files named <orden>-<id> (orden: microseconds since 1970, 20 digits, so the
// name order is the store order; id: the journal entry it comes from):
//   .reversa    the reversal file's content: the request text and CR LF
//   .destino    "destino=<path>": where the reversal file goes
//   .entregada  the .destino once the reversal was handed over; kept a week, so the same
//               entry's reversal is never stored twice
// Files are 0660, written through the safe writer; no name holds ".txt" or ".xml".
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/files.h"

namespace orva::engine {

inline constexpr std::string_view kCarpetaCola = "colaReversas";

struct ReversaEnCola {
  std::string nombre;  // <orden>-<id>
  std::string id;
  std::filesystem::path destino;
  bool entregada = false;         // handed to an engine that has not taken it yet
  std::filesystem::path reversa;  // the .reversa file: an engine's request path
};

class ColaReversas {
 public:
  explicit ColaReversas(std::filesystem::path carpeta) : carpeta_(std::move(carpeta)) {}
  const std::filesystem::path& carpeta() const { return carpeta_; }

  // Stores the request text of entry id for a reversal file at destino, at the end of the
  // queue. An id that has a reversal here already (waiting or handed over) is not stored
  // again: guardado is then false.
  files::Status guardar(std::string_view id, const std::filesystem::path& destino,
                        std::string_view texto, bool* guardado = nullptr);

  // The reversals still here, in store order: waiting ones, and handed-over ones no engine
  // has taken yet.
  std::vector<ReversaEnCola> pendientes() const;

  // Moves a waiting reversal to its place, never over a file there (EEXIST: the place is
  // taken, it keeps waiting), and marks it handed over.
  files::Status poner(const ReversaEnCola& r);
  // Marks it handed over: an engine is being started on r.reversa.
  files::Status entregar(const ReversaEnCola& r);

  // Removes the marks of reversals handed over before antesDe.
  void limpiar(std::time_t antesDe);

 private:
  std::filesystem::path ruta(std::string_view nombre, std::string_view extension) const;

  std::filesystem::path carpeta_;
};

}  // namespace orva::engine
