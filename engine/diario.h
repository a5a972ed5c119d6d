// The in-flight journal: every request an engine has taken and not yet finished, below the
// installation directory in "enCurso/". The engine moves the request there instead of
// deleting it, and removes the entry only once the answer file or the stored reversal is
// safely on disk; whatever dies in between, the launcher finds the entry and completes it
// as a time-out would have (engine/recuperacion.h).
//
// One entry, files named after its id ("20260305170709-4242-k3x9qa": universal time, process,
// random letters):
//   <id>.datos      what recovery needs, one "name=value" per line, written before the
//                   request is moved and ended by the line "fin" (a header without it was
//                   cut short: its request was never moved). The engine holds an exclusive
//                   flock on it for its whole life, so nobody completes a live entry.
//   <id>.pedido     the request file itself (renamed in; copied when it lives on another
//                   file system)
//   <id>.respuesta  the answer's slot, made empty when the entry is made: the answer is
//                   written into it and renamed into the answer path, so while it exists
//                   the practice software has not seen an answer, and once it is gone it
//                   has (or the outcome was a stored reversal)
//   <id>.entregando the slot, renamed so while an answer goes out to another file system
//                   through ".~<id>.tmp" in the answer folder
// Files are 0660, the folder 0770; no name holds ".txt" or ".xml".
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/files.h"

namespace orva::engine {

inline constexpr std::string_view kCarpetaDiario = "enCurso";

// What an entry records about its request.
struct Cabecera {
  std::string id;
  std::string entrada;  // request path, as the command line gave it
  std::string salida;   // answer path
  std::string modo;     // the flag
  // Where a reversal of this request goes. Not recorded: whoever completes the entry reads
  // it from the settings (the engine reads them while the journal is being flushed).
  std::string reversa;
  long pid = 0;
  unsigned long long inicio = 0;  // the engine's start, clock ticks after boot
  std::string arranque;           // the boot it started in
  // The request file before it was taken: after a power cut that lost the move, a file
  // with this identity still at the request path is the same request, not a new one.
  unsigned long long dispositivo = 0, inodo = 0;
  long long cambio = 0;  // ctime, nanoseconds

  std::string texto() const;
  // false when the text is cut short or not a header.
  static bool leer(std::string_view texto, Cabecera& c);
};

// A new id: universal time, process id and random letters.
std::string nuevoId();

// The running process's start (clock ticks after boot) and the boot's id.
unsigned long long inicioProceso();
std::string idArranque();

// An entry the engine holds: made by tomar(), closed by cerrar(). Dropping it without
// cerrar() leaves the entry for the launcher.
class EntradaDiario {
 public:
  EntradaDiario() = default;
  ~EntradaDiario();
  EntradaDiario(EntradaDiario&&) noexcept;
  EntradaDiario& operator=(EntradaDiario&&) noexcept;

  // Makes the entry and moves the request into it. The flushes that make the move survive a
  // power cut run meanwhile on threads of their own: esperarDisco() waits for them, and
  // must have been called before anything is sent. On failure nothing is left in the journal
  // and the request is where it was; the Status says why. ENOENT: the request is gone.
  static files::Status tomar(const std::filesystem::path& carpeta, Cabecera cabecera,
                             const std::filesystem::path& pedido, EntradaDiario& entrada);

  // Another process's entry, for recovery: the header read and the flock taken. nullopt
  // while its engine still runs (or another launcher is completing it).
  static std::optional<EntradaDiario> abrir(const std::filesystem::path& carpeta,
                                            std::string_view id, std::string* error = nullptr);
  // The ids of the folder's entries (their headers), in name order.
  static std::vector<std::string> ids(const std::filesystem::path& carpeta);
  // Removes headers that an engine died writing (never named, so never an entry).
  static void limpiarRestos(const std::filesystem::path& carpeta);

  // The flushes started by tomar(); a failure means the entry may not survive a power cut
  // (nothing should be sent).
  files::Status esperarDisco();

  const Cabecera& cabecera() const { return cabecera_; }
  bool completa() const { return completa_; }  // the header ends with "fin"
  std::filesystem::path ruta(std::string_view extension) const;
  bool tiene(std::string_view extension) const;

  // The request's bytes.
  files::ReadResult leerPedido() const;

  // Puts texto as the answer file at salida: into the slot, flushed, renamed over salida
  // (safely through the answer folder when it is on another file system), the folder flushed.
  // pausa runs between the flushed slot and the rename (tests stop the engine there).
  files::Status escribirRespuesta(std::string_view texto, const std::filesystem::path& salida,
                                  void (*pausa)(std::string_view) = nullptr);
  // This entry's outcome is no answer file (or one that could not be written): the slot goes.
  void soltarRespuesta();
  // Whether the answer slot is still there (nothing delivered), and a leftover of a
  // delivery to another file system taken away. For recovery.
  bool respuestaPendiente();
  // Removes the entry's files, the header last, and lets go of the lock.
  void cerrar();
  // Undoes tomar(): the request goes back to its path (never over a new file there) and
  // the entry is removed. false when it could not go back (it then stays in the journal).
  bool devolver(std::string* error = nullptr);

 private:
  void soltar();

  std::filesystem::path carpeta_;
  Cabecera cabecera_;
  bool completa_ = false;
  int fdDatos_ = -1;  // holds the flock
  int fdRespuesta_ = -1;
  // Flushes under way while the engine goes on.
  struct Discos {
    std::vector<int> fds;  // owned until the flushes are done
    std::vector<std::thread> hilos;
    std::vector<int> resultados;  // errno of each flush
    void empezar(std::vector<int> aSincronizar);
    int esperar();  // 0, or the errno of the first that failed
  };
  Discos discos_;
};

}  // namespace orva::engine
