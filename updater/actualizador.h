// The updater: opens the configured link, downloads the manifest "config.xml" from the
// update server, compares every item with the version recorded under the updater key and
// either installs what is newer (full run) or only records that an update is pending
// (check-only run). What a full run installs, and what fails, goes to
// <folder>/Log/Actualizador_Log<month><year>.log.
//
// Every path is below the program folder given to the constructor (the installation
// directory). Every step of a run catches its own failure and the run goes on, so one
// broken item never stops the rest.
//
// On this platform: the local reference database is the SQLite file baseCli.db (its record
// keeps the name "/aplicaciones/baseCli.mdb" that the server and the records know); a table
// arrives as fixed-width text read through a schema.ini; programs are stopped by name from
// the /proc list and started without a shell; a manifest's "x.exe" is installed and started
// as the program x; component registration needs nothing, since components are linked into
// the programs that use them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/registry.h"

namespace pugi {
class xml_node;
}
namespace orva::dialbox {
class ICaller;
}

namespace orva::updater {

namespace fs = std::filesystem;

// Network key (below "SOFTWARE\ORVA\") and the updater key's defaults.
inline constexpr std::string_view kSeccionRed = "APLICACIONES\\CLIGENER";
inline constexpr std::string_view kDireccionPorDefecto =
    "https://actualizaciones.orva.com.ar/archivos";
// The record of the local database as a whole: peers know it by this name.
inline constexpr std::string_view kVersionBase = "/aplicaciones/baseCli.mdb";
inline constexpr std::string_view kBase = "baseCli.db";
inline constexpr std::string_view kBaseCompacta = "orvaCompact.db";

// Text helpers of the manifest's names.
// After the last "/"; the text itself when it has none.
std::string ultimoTramo(std::string_view texto);
// The last "/" part; a name ending in "tmp" gets every "tmp" replaced by "exe"
// (aplicaciones/Launcher.tmp -> Launcher.exe).
std::string nombreLocal(std::string_view nombre);
// The leading number of a text, as a 16-bit version ("12abc" -> 12, "x" -> 0). Throws
// std::out_of_range beyond -32768..32767, which ends the item loop it happens in.
std::int16_t valorVersion(std::string_view texto);
// The leading number of a setting ("45", " 30s" -> 30); defecto when it has none.
long valorNumero(std::string_view texto, long defecto);
// The updater key named by "Actualizador.ini": the field after the first one whose first
// seven characters are "[PathO]" (fields separated by commas and line ends); "" when none.
std::string leerRutaRegistro(const fs::path& ini);
// Today as day/month/year, without leading zeros.
std::string hoy();
// folder + a subfolder written with "\" or "/" ("\bin" or "bin\").
fs::path bajo(const fs::path& carpeta, std::string_view sub);

// Stops every process whose executable's file name ends with exeName (without regard to
// case), except the calling process, and waits briefly for each to be gone. "" does nothing.
// Returns how many were stopped.
int matarProceso(std::string_view exeName);

// The download control: fetches one item as a ZIP archive into <folder>/downloads and
// extracts it there, keeping the text of the last failure.
class Archivos {
 public:
  Archivos(fs::path carpeta, std::string claveActualizador, const Registry& reg);
  // The waiting animation: two pictures that alternate every 500 ms while the timer is on.
  void iniciaTimer();
  void finalizarTimer();
  void tick();
  std::string version() const;
  const std::string& ultimoError() const { return ultimoError_; }
  // Kept for callers that set it; values outside 1000..9999 become 5000.
  void timeOutMinFtp(std::int16_t valor);
  std::int16_t timeOutMinFtp() const { return timeOutMinFtp_; }
  bool GetArchivo(const std::string& url, const std::string& origen, const std::string& destino);
  void GetStringFile(const std::string& url, const std::string& origen, const std::string& destino);

  // What the control shows.
  std::string lblProcesar;
  bool CuadroEspera[2] = {true, false};
  int intervaloTimer = 0;  // ms; 0 = off

 private:
  std::string leer(std::string_view valor, std::string_view defecto = {}) const;
  bool extraer(const std::string& nombre);
  void fallaHttp(long codigo, const std::string& texto);

  fs::path carpeta_;
  std::string clave_;
  const Registry& reg_;
  std::string ultimoError_;
  std::int16_t timeOutMinFtp_ = 5000;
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
  void Command1_Click();     // full run
  void verificaVersiones();  // check only

  // Steps of the runs
  bool establecerConexion();
  void cortarConexion();
  bool necesitaActualizar(const std::string& nombre, std::int16_t version) const;
  void guardarVersion(const std::string& nombre, std::int16_t version) const;
  bool bajarArchivo(const std::string& origen, const std::string& destino);
  bool verificarNodo(const pugi::xml_node& nodo) const;
  void escribirLog(std::string_view mensaje) const;

  // Installation
  void actualizarAplicaciones(const pugi::xml_node& aplicaciones);
  void actualizarArchivosVarios(const pugi::xml_node& archivos);
  void procesarEjecutarSiempre(const pugi::xml_node& siempre);
  void actualizarTablas(const pugi::xml_node& tablas, std::int16_t versionBase);
  bool verificarTablas(const pugi::xml_node& tablas);
  void compactarBase();
  bool copiarArchivo(const fs::path& carpetaOrigen, const std::string& nombreOrigen,
                     const fs::path& carpetaDestino, const std::string& nombreDestino) const;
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

  // Lets pending window events run at the points where a run waits or moves on (the
  // window and its waiting animation stay alive); nothing when there is no window.
  std::function<void()> eventos;
  void doEvents() const {
    if (eventos) eventos();
  }

  Archivos* archivos() { return archivos_.get(); }
  const fs::path& carpeta() const { return carpeta_; }

 private:
  std::string leerAct(std::string_view valor, std::string_view defecto = {}) const;
  void grabarAct(std::string_view valor, std::string_view texto) const;
  std::string leerRed(std::string_view valor, std::string_view defecto) const;
  void traza(std::string_view linea) const;
  void rehacerDescargas() const;
  void borrarDescargas() const;

  fs::path carpeta_;
  std::string clave_;
  Registry reg_;
  std::unique_ptr<Archivos> archivos_;
  std::string lineaComandos_;
  std::shared_ptr<dialbox::ICaller> marcador_;
  bool conectado_ = false;
  std::string ultimoErrorBase_;
};

// The program: single instance, the updater key from Actualizador.ini, then the full run
// (no arguments) or the check-only run (any argument).
enum class Salida : int {
  Terminado = 0,     // a run ended (what it did is in the log and the settings)
  OtraInstancia = 3  // another updater is running; nothing done
};
// mostrar, when given, shows the form for the run (a window where there is a display) and
// returns what must live while it runs.
using Mostrar = std::function<std::shared_ptr<void>(Actualizador&)>;
Salida ejecutar(int argc, char** argv, const Mostrar& mostrar = {});

}  // namespace orva::updater
