// Module caller1 of the dial-up caller: the remote-access calls the control makes, and the
// notifier that follows a dial.
//
// The stand-in takes typed records, so the walk through the record sizes of older platform
// versions (632 = wrong size, try the next) has nothing to do here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/dialogs.h"
#include "platform/ras/ras.h"

namespace orva::dialbox::caller1 {

using ras::DWORD;
using ras::HRASCONN;

// Name of the entry the automatic dial writes and dials.
inline constexpr std::string_view kEntradaOrva = "ConexionOrva";

// State record of a connection and the call's result (6 once the handle is gone).
DWORD estadoConexion(HRASCONN handle, ras::RASCONNSTATUS* estado);
// Active connections of the machine, whoever dialled them, first one first.
std::vector<ras::RASCONN> conexionesActivas();
// Entry names of the default phone book.
std::vector<std::string> entradasAgenda();
std::vector<ras::RASDEVINFO> dispositivosRas();

// What the notifications of a set of dials leave behind: ultimoErrorMarcado (the error of
// the latest notification, 0 when it carried none) and how many came. The platform calls
// the notifier on its own thread; the dialling thread reads and waits here.
class Notificaciones {
 public:
  // The notifier of the dials that report here.
  static ras::RasDialFunc1 notificador(std::shared_ptr<Notificaciones> destino);

  std::int32_t ultimoErrorMarcado() const;
  // A new attempt starts without the code the last one may have left.
  void limpiarErrorMarcado();
  // Notifications received so far, and a bounded wait for the next.
  std::uint64_t recibidas() const;
  void esperar(std::uint64_t vistas, std::chrono::steady_clock::time_point hasta) const;

 private:
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::int32_t ultimoError_ = 0;
  std::uint64_t recibidas_ = 0;
};

// The dial-up caller keeps one set per thread that loads it; the connection control one
// for the whole process, shared by all its instances.
std::shared_ptr<Notificaciones> notificacionesDelHilo();
std::shared_ptr<Notificaciones> notificacionesDelProceso();

// Dials an entry of the default phone book with its stored parameters; returns the handle
// (0 when nothing was dialled). A failure is shown with its text under titulo, then the
// caller goes on.
HRASCONN marcarEntrada(const std::string& entrada, const std::shared_ptr<Notificaciones>& avisos,
                       Dialogs& dialogos, std::string_view titulo);
// Writes an entry; a failure is shown with its text.
DWORD crearEntrada(std::string_view agenda, std::string_view entrada, const ras::RASENTRY& registro,
                   Dialogs& dialogos, std::string_view titulo);
// Dials with the parameters given (entry, number, user, password) in the default phone book.
HRASCONN marcarParametros(const ras::RASDIALPARAMS& parametros,
                          const std::shared_ptr<Notificaciones>& avisos, Dialogs& dialogos,
                          std::string_view titulo);

// Hangs up and returns once the platform reports the handle gone.
void colgarConexion(HRASCONN handle);

// Platform text of a code: system texts below 601, remote-access texts from 601 on.
std::string textoErrorRas(DWORD codigo);

}  // namespace orva::dialbox::caller1
