// What an operator needs at a glance, read from the installation as it stands: each
// terminal's pending request and last answer, the engines' in-flight journal, the stored
// reversals waiting, the link, the last update run and the log files to read. Read only:
// building it takes no lock and moves, completes or removes nothing. The launcher's --status
// prints it as text or JSON; the tray window and tooltip show it.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orva::launcher {

// A file the status looks at: whether it is there and when it last changed.
struct ArchivoVisto {
  std::string ruta;
  bool existe = false;
  std::time_t modificado = 0;
};

// One terminal of the per-terminal mode: its four exchange files.
struct TerminalVista {
  int numero = 0;
  ArchivoVisto pedido, respuesta, reversa, reversaRta;
};

// One folder pair of the per-file mode ("reversas" or "directas").
struct CarpetaVista {
  std::string nombre;
  std::string entrada, salida;
  std::vector<ArchivoVisto> pedidos;     // request files waiting in entrada
  std::vector<ArchivoVisto> respuestas;  // the newest answers in salida, newest first
  std::string nota;  // why the pass takes nothing from entrada ("" when it does)
};

// One journal entry: a request an engine took and has not finished.
struct EnCursoVista {
  std::string id, entrada, salida, modo;
  long pid = 0;
  bool motorVivo = false;  // its engine still holds the entry
  bool completa = true;    // false: a header cut short (the launcher clears it)
};

// One reversal stored in the queue.
struct ReversaVista {
  std::string nombre, destino;
  bool entregada = false;  // handed to an engine that has not taken it yet
  std::time_t guardada = 0;
};

struct EnlaceVista {
  std::string conexion;              // the "Conexion" setting
  std::string tipo;                  // "permanente", "marcado" or "sin enlace"
  std::vector<std::string> activos;  // dial-up links up now (entry names)
};

// The updater run the launcher started last (the state file it keeps) and what the updater
// itself wrote.
struct ActualizacionVista {
  std::string ultimaAct;        // date of the updater's last full run
  std::string corridaDiaria;    // date of the launcher's last daily run
  std::string hayActPendiente;  // "true": items failed or wait for the next run
  std::optional<int> codigo;    // the updater's exit code (128 + signal when killed)
  std::time_t inicio = 0, fin = 0;
  bool corriendo = false;   // started, end not seen yet
  std::string significado;  // what the exit code means
  bool fallida() const { return codigo.has_value() && *codigo != 0; }
};

struct Estado {
  std::string instalacion, estadoDir, logDir;
  bool porArchivo = false;
  std::vector<TerminalVista> terminales;
  std::vector<CarpetaVista> carpetas;
  std::vector<EnCursoVista> enCurso;
  std::vector<ReversaVista> reversas;
  EnlaceVista enlace;
  ActualizacionVista actualizacion;
  std::vector<ArchivoVisto> logs;  // this installation's log files, newest first
  // What could not be read, each with its reason. Not empty: the status is incomplete and
  // nothing it leaves out may be taken for "nothing there".
  std::vector<std::string> errores;

  bool completo() const { return errores.empty(); }
  int pedidosPendientes() const;
};

// Reads the status of the installation at directorio (its settings store, state and log
// folders as the paths layer gives them).
Estado leerEstado(const std::filesystem::path& directorio);

// The renderings: plain text for people, JSON for monitoring tools (one object, UTF-8,
// times as "YYYY-MM-DDTHH:MM:SS" local time), and the tooltip's one line (≤ 63 bytes).
std::string textoEstado(const Estado& e);
std::string jsonEstado(const Estado& e);
std::string resumenEstado(const Estado& e);

// A JSON string literal for texto, quotes included; bytes that are not valid UTF-8 become
// U+FFFD, so the output always parses.
std::string jsonTexto(std::string_view texto);

// ---- The updater's run, as the launcher records it ----
// "actualizador.estado" in the state folder: "inicio=<epoch>" when the launcher starts the
// updater, then "fin=<epoch>" and "codigo=<exit code>" once it has ended.
inline constexpr std::string_view kArchivoActualizador = "actualizador.estado";
void anotarInicioActualizador(const std::filesystem::path& estadoDir, std::time_t cuando);
void anotarFinActualizador(const std::filesystem::path& estadoDir, std::time_t cuando, int codigo);
// What an updater exit code means, in the operator's words.
std::string significadoActualizador(int codigo);

}  // namespace orva::launcher
