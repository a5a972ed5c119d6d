// ICaller: the dial-up caller control, as hosts drive it. The tray launcher and the updater
// create it by class identifier "dialbox.ICaller" through the component factory; a test
// registers a double under the same identifier.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/dialogs.h"

namespace orva::dialbox {

inline constexpr std::string_view kProgId = "dialbox.ICaller";

// The tables of one synchronisation, as hosts have always indexed them: row 0 and column 0
// stay empty; rows 1..n are the tables taken, columns 1 local file name (after transfer),
// 2 file name as listed by the server, 3 version listed, 4 version recorded before.
using ListaTransferencia = std::vector<std::array<std::string, 5>>;

// Events, in the order of the control's interface. A host sets the handlers it wants.
struct EventosICaller {
  // Newer tables or application on the server (raised by the table synchronisation).
  std::function<void(const ListaTransferencia& tablas, bool aplicacion,
                     const std::string& Direccion)>
      nuevaVersion;
  // A dial attempt ended with this error.
  std::function<void(std::int32_t CodError)> OnError;
  // Raised by every read of Mensaje, with the text read.
  std::function<void(const std::string& descripcion)> evntMensaje;
};

class ICaller {
 public:
  virtual ~ICaller() = default;

  // State and error of the connection this control dialled last.
  virtual void Status(std::int32_t& estado, std::int32_t& Error) = 0;
  // The first active connection of the machine is connected (state 8192).
  virtual bool Conectado() = 0;
  virtual void Colgar() = 0;
  // The first active connection is the one this control (or its settings) dialled.
  virtual bool ConectoControl() = 0;
  virtual std::int32_t ConectadoConHandle() = 0;
  virtual std::string ConectadoConEntry() = 0;
  virtual bool DialInternet(const std::string& Entry, std::uint8_t reintentos) = 0;
  virtual bool DialAutomatico(std::uint8_t Zona, const std::string& Usuario,
                              const std::string& Password, const std::string& Prefix) = 0;
  virtual std::string Version() = 0;
  virtual void Version(const std::string& ver) = 0;  // accepted and ignored
  virtual std::int16_t TimeOut() = 0;
  virtual void TimeOut(std::int16_t segundos) = 0;
  virtual std::int32_t PhoneBookEntries() = 0;
  virtual std::string PhoneBookEntry(std::int16_t i) = 0;
  virtual bool Cartel() = 0;
  virtual void Cartel(bool Prendido) = 0;
  virtual std::string Mensaje() = 0;
  virtual void Mensaje(const std::string& msg) = 0;
  virtual std::int16_t timeOutMinFtp() = 0;
  virtual void timeOutMinFtp(std::int16_t segundos) = 0;

  // Table synchronisation with the server at Server (scheme and host): hands over finished
  // SLA logs, fetches the index file Ejecutor, asks the user and downloads the outdated
  // tables. False only when an unexpected error ended it; forzado may be set by the run.
  // A control without tables (a host's double) synchronises nothing and says so.
  virtual bool Sincronizar(bool& forzado, const std::string& Server, const std::string& Ejecutor,
                           const std::string& nroVersion = {}) {
    (void)forzado, (void)Server, (void)Ejecutor, (void)nroVersion;
    return false;
  }
  // Recorded version of a table (0 when none).
  virtual std::uint8_t VersionTabla(const std::string& tabla) {
    (void)tabla;
    return 0;
  }
  // Every recorded table: (name, version); empty when there are none.
  virtual std::vector<std::pair<std::string, std::string>> tablas() { return {}; }

  EventosICaller eventos;
};

// Registers the control under kProgId; its message boxes go to dialogos.
void registrarICaller(const std::shared_ptr<Dialogs>& dialogos);

}  // namespace orva::dialbox
