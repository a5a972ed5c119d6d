// The updater: opens the configured link, downloads the manifest "config.xml" from the
// update server, compares every item with the version recorded under the updater key and
// either installs what is newer (full run) or only records that an update is pending
// (check-only run). What a full run installs, and what fails, goes to
// Actualizador_Log<month><year>.log in the installation's log folder (UTF-8).
//
// Trust: downloads go over HTTPS only, with the certificate's chain and host name checked on
// both paths (direct and through the proxy component). When the updater key holds
// "clavePublica", the manifest must come with "config.xml.sig", the Ed25519 signature of its
// exact bytes, and every item with its archive's SHA-256 in a "sha256" attribute; a manifest
// that fails installs nothing, an archive that differs is refused before it is opened.
//
// Programs and files are installed below the program folder given to the constructor (the
// installation directory); a manifest's subfolder that would leave it is refused. What the
// runs write for themselves (downloads, partial downloads, the local database, the
// connection trace) goes to the installation's state folder and the log to its log folder
// (platform/paths: beside the programs, or the package's folders). Each item is one step:
// its failure (an unreadable version, a failed download or copy) is logged with its reason,
// counted, and the run goes on with the next item. A run with failed items leaves
// "hayActPendiente" "true" and ends with its own exit code.
//
// Downloads stream to disk and never sit whole in memory; "timeOutEnvio" limits how long a
// download may go without receiving a byte. A download cut in one run is kept in
// <state>/parciales (outside the scratch folder "downloads") and resumed by the next run
// when the server takes ranges.
//
// On this platform: the local reference database is the SQLite file baseCli.db (its record
// keeps the name "/aplicaciones/baseCli.mdb" that the server and the records know); a table
// arrives as fixed-width text read through a schema.ini, and each table is refreshed all or
// nothing; programs are stopped by name from the /proc list, only those running from the
// installation folder, and started without a shell; a manifest's "x.exe" is installed and
// started as the program x; component registration needs nothing, since components are
// linked into the programs that use them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/base/files.h"
#include "updater/ajustes.h"

namespace pugi {
class xml_node;
class xml_document;
}  // namespace pugi
namespace orva::dialbox {
class ICaller;
}

namespace orva::updater {

namespace fs = std::filesystem;

// The record of the local database as a whole: peers know it by this name.
inline constexpr std::string_view kVersionBase = "/aplicaciones/baseCli.mdb";
inline constexpr std::string_view kBase = "baseCli.db";
inline constexpr std::string_view kBaseCompacta = "orvaCompact.db";
// Scratch folder of a run, and where downloads cut in an earlier run wait to be resumed.
inline constexpr std::string_view kDescargas = "downloads";
inline constexpr std::string_view kParciales = "parciales";

// A failure that ends one item; what() is the reason the log gives.
class FallaItem : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text helpers of the manifest's names.
// After the last "/"; the text itself when it has none.
std::string ultimoTramo(std::string_view texto);
// The last "/" part; a name ending in "tmp" gets every "tmp" replaced by "exe"
// (aplicaciones/Launcher.tmp -> Launcher.exe).
std::string nombreLocal(std::string_view nombre);
// The leading number of a text, as a 16-bit version ("12abc" -> 12, "x" -> 0). A number
// beyond -32768..32767 throws FallaItem.
std::int16_t valorVersion(std::string_view texto);
// The updater key named by "Actualizador.ini": the field after the first one whose first
// seven characters are "[PathO]" (fields separated by commas and line ends); "" when none.
std::string leerRutaRegistro(const fs::path& ini);
// Today as day/month/year, without leading zeros.
std::string hoy();
// The folder a manifest names below the installation: folder + sub, written with "\" or "/"
// ("\bin", "docs\"). Throws FallaItem when it would leave the folder: a ".." part, a drive
// ("C:"), a network path ("\\server"), or (inicioRelativo false) a leading separator.
fs::path bajo(const fs::path& carpeta, std::string_view sub, bool inicioRelativo = true);

// Stops every process whose executable lies inside `carpeta` and whose file name ends with
// exeName (without regard to case), except the calling process: SIGTERM first, SIGKILL for
// those still there a few seconds later. Waits until they are gone. "" does nothing. Returns
// how many were stopped.
int matarProceso(std::string_view exeName, const fs::path& carpeta);

// What the download control shows; a copy, for the window's thread.
struct Vista {
  std::string lblProcesar;
  std::string item;                        // the item being downloaded; "" between downloads
  std::uint64_t recibidos = 0, total = 0;  // its bytes so far and in all (0: not known)
  bool CuadroEspera[2] = {true, false};
  int intervaloTimer = 0;  // ms; 0 = off
  // "1,2 MB de 5,0 MB" (or only what came when the size is not known); "" when idle.
  std::string progreso() const;
};

// What a download must turn out to be.
struct Esperado {
  std::string sha256;   // lower-case hex digest of the archive; "" when not checked
  std::string version;  // the manifest's version; with it a cut download resumes next run
  bool reanudable = false;
};

// The download control: fetches one item as a ZIP archive into <folder>/downloads and
// extracts it there, keeping the text of the last failure.
class Archivos {
 public:
  // carpeta: the state folder, where downloads/ and parciales/ are.
  Archivos(fs::path carpeta, const ajustes::Ajustes& ajustes);
  // The waiting animation: two pictures that alternate every 500 ms while the timer is on.
  void iniciaTimer();
  void finalizarTimer();
  void tick();
  std::string version() const;
  std::string ultimoError() const;
  // Kept for callers that set it; values outside 1000..9999 become 5000.
  void timeOutMinFtp(std::int16_t valor);
  std::int16_t timeOutMinFtp() const { return timeOutMinFtp_; }
  bool GetArchivo(const std::string& url, const std::string& origen, const std::string& destino,
                  const Esperado& esperado = {});
  // The manifest's signature: asked for by its whole name (not cut at its first ".").
  bool GetFirma(const std::string& url, const std::string& nombre);
  void GetStringFile(const std::string& url, const std::string& origen, const std::string& destino);

  Vista vista() const;
  // Drops the downloads cut in earlier runs that this run did not ask for again.
  void limpiarParciales();

 private:
  bool traer(const std::string& url, const std::string& origen, const std::string& remoto,
             const std::string& nombre, const Esperado& esperado);
  bool extraer(const std::string& nombre);
  void fallaHttp(long codigo, const std::string& texto);
  void error(std::string texto);
  std::string leer(const ajustes::Ajuste& a) const { return ajustes_.texto(a); }

  fs::path carpeta_;
  const ajustes::Ajustes& ajustes_;
  std::int16_t timeOutMinFtp_ = 5000;
  std::set<std::string> parcialesUsados_;

  mutable std::mutex mutex_;  // vista_ and ultimoError_: the window reads them
  Vista vista_;
  std::string ultimoError_;
};

// How a run ended: the program's exit code (the launcher and the operations view read it).
enum class Salida : int {
  // The run ended: everything out of date was installed, or the check ended.
  Completa = 0,
  // The full run ended, but items failed: each is logged with its reason, and
  // "hayActPendiente" stays "true" so the next run tries them again.
  ConFallas = 1,
  // The run could not go ahead, nothing was installed: the settings cannot be read, no updater
  // key, an address that is not https, an invalid "clavePublica", no link, the manifest
  // missing, malformed or its signature invalid (each logged, except the missing link).
  NoSePudoCorrer = 2,
  // Another updater is running; nothing done.
  OtraInstancia = 3,
};

// The form `verificar` and the updater's procedures.
class Actualizador {
 public:
  Actualizador(fs::path carpeta, std::string claveActualizador);
  ~Actualizador();

  // Form
  void Form_Load(std::string lineaComandos);
  bool Form_Unload() const { return true; }  // cancel: the window closes with the program
  std::string lblVersionCliente, lblVersionDll;

  // Runs
  Salida Command1_Click();     // full run
  Salida verificaVersiones();  // check only

  // Steps of the runs
  bool establecerConexion();
  void cortarConexion();
  bool necesitaActualizar(const std::string& nombre, std::int16_t version) const;
  void guardarVersion(const std::string& nombre, std::int16_t version) const;
  bool bajarArchivo(const std::string& origen, const std::string& destino,
                    const Esperado& esperado = {});
  bool verificarNodo(const pugi::xml_node& nodo) const;
  void escribirLog(std::string_view mensaje) const;

  // Installation
  void actualizarAplicaciones(const pugi::xml_node& aplicaciones);
  void actualizarArchivosVarios(const pugi::xml_node& archivos);
  void procesarEjecutarSiempre(const pugi::xml_node& siempre);
  // versionBase: the database's version, recorded after the tables; none when unreadable.
  void actualizarTablas(const pugi::xml_node& tablas, std::optional<std::int16_t> versionBase);
  bool verificarTablas(const pugi::xml_node& tablas);
  void compactarBase();
  // The copy of a downloaded file over its target, flushed to disk before it takes the
  // target's name; a program is made executable for its owner and group.
  files::Status copiarArchivo(const fs::path& carpetaOrigen, const std::string& nombreOrigen,
                              const fs::path& carpetaDestino, const std::string& nombreDestino,
                              bool programa = false) const;
  bool detenerIniciarAplicacion(bool iniciar, const std::string& nombre, long bandera) const;
  bool faltaArchivo(const std::string& archivo, const fs::path& carpeta) const;

  // Tables
  bool faltaBaseLocal() const;
  bool estructuraDesactualizada(const std::string& nombre, const std::string& clave,
                                std::int16_t version);
  bool recrearTabla(const std::string& nombre, const pugi::xml_node& campos,
                    const pugi::xml_node& indices);
  bool importarTablaRapida(const std::string& nombre, const pugi::xml_node& campos,
                           const pugi::xml_node& indices);
  bool importarTablaPorFilas(const std::string& nombre, const pugi::xml_node& campos);
  const std::string& ultimoErrorBase() const { return ultimoErrorBase_; }

  // Items that failed in the current run.
  int fallidos() const { return fallidos_; }
  Archivos* archivos() { return archivos_.get(); }
  const fs::path& carpeta() const { return carpeta_; }
  const ajustes::Ajustes& ajustes() const { return ajustes_; }

 private:
  bool preparar();
  bool cargarManifiesto(pugi::xml_document& doc, bool conLog);
  bool manifiestoConfiable(const std::string& bytes);
  Esperado esperadoDe(const pugi::xml_node& item, std::int16_t version) const;
  void fallar(const std::string& nombre, const std::string& motivo);
  void quitarRestos(const pugi::xml_document& doc) const;
  void registrarFechas();
  void traza(std::string_view linea) const;
  void rehacerDescargas() const;
  void borrarDescargas() const;
  // Recreate and row import of one table as one transaction.
  bool recrearEImportar(const std::string& nombre, const pugi::xml_node& campos,
                        const pugi::xml_node& indices);
  template <class F>
  void paso(F&& f);

  fs::path carpeta_;  // the programs and the files the manifest installs
  fs::path estado_;   // downloads, partial downloads, baseCli.db, debug.tmp
  fs::path log_;      // Actualizador_Log<month><year>.log
  std::string clave_;
  ajustes::Ajustes ajustes_;
  std::unique_ptr<Archivos> archivos_;
  std::string lineaComandos_;
  std::shared_ptr<dialbox::ICaller> marcador_;
  bool conectado_ = false;
  std::string ultimoErrorBase_;
  std::string clavePublica_;  // raw 32 bytes; "" when manifests are not verified
  bool firmado_ = false;      // the manifest of this run was verified
  int fallidos_ = 0;
};

// The program: --help and --version print and end; otherwise single instance, the updater
// key from Actualizador.ini, then the full run (no arguments) or the check-only run (any
// other argument).
// conVentana, when given, shows the form while `trabajo` runs on another thread and returns
// its result (the window stays responsive during a download).
using ConVentana = std::function<Salida(Actualizador&, const std::function<Salida()>& trabajo)>;
Salida ejecutar(int argc, char** argv, const ConVentana& conVentana = {});

// The text of --help.
std::string ayuda();

}  // namespace orva::updater
