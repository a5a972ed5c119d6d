/*
 * Wraps the remote-access calls the dialler needs and turns their failures into message boxes
 * under the caller's title. Dials go through marcarParametros, which hands the platform a notifier
 * bound to a shared Notificaciones. The platform runs that notifier on its own thread, where it
 * stores the latest error and bumps a counter under the mutex. The dialling thread reads
 * recibidas() and blocks in esperar() until the count moves or a deadline passes. colgarConexion
 * hangs up, then polls the status for at most ten seconds.
 */
#include "dialbox/caller1.h"

#include <thread>

namespace orva::dialbox::caller1 {
namespace {

// The longest colgarConexion waits for the platform to let go of a handle.
constexpr auto kEsperaColgado = std::chrono::seconds(10);

void mostrarError(DWORD codigo, Dialogs& dialogos, std::string_view titulo) {
  dialogos.msgBox(textoErrorRas(codigo), Botones::OK, Icono::Ninguno, std::string(titulo));
}

}  // namespace

// The lambda owns a copy of the shared_ptr, so the target lives as long as the platform keeps the
// notifier. Every call, with or without an error, overwrites ultimoError_ (0 when none) and counts
// once. notify_all comes after the lock is released.
ras::RasDialFunc1 Notificaciones::notificador(std::shared_ptr<Notificaciones> destino) {
  return [destino = std::move(destino)](HRASCONN, unsigned, ras::RASCONNSTATE, DWORD error, DWORD) {
    {
      std::lock_guard lock(destino->m_);
      destino->ultimoError_ = static_cast<std::int32_t>(error);
      ++destino->recibidas_;
    }
    destino->cv_.notify_all();
  };
}

std::int32_t Notificaciones::ultimoErrorMarcado() const {
  std::lock_guard lock(m_);
  return ultimoError_;
}

void Notificaciones::limpiarErrorMarcado() {
  std::lock_guard lock(m_);
  ultimoError_ = 0;
}

std::uint64_t Notificaciones::recibidas() const {
  std::lock_guard lock(m_);
  return recibidas_;
}

// Pass the value of recibidas() read before the dial step. It returns when the count differs from
// it or at hasta, and the predicate also covers a notification that came before the wait began.
// Nothing says which, so re-read recibidas().
void Notificaciones::esperar(std::uint64_t vistas,
                             std::chrono::steady_clock::time_point hasta) const {
  std::unique_lock lock(m_);
  cv_.wait_until(lock, hasta, [&] { return recibidas_ != vistas; });
}

std::shared_ptr<Notificaciones> notificacionesDelHilo() {
  // Each thread gets its own set, made on its first call and reused by every later dial from that
  // thread.
  thread_local const auto estado = std::make_shared<Notificaciones>();
  return estado;
}

std::shared_ptr<Notificaciones> notificacionesDelProceso() {
  // Never destroyed: a notification may still come while the process ends.
  static const auto* const estado =
      new std::shared_ptr<Notificaciones>(std::make_shared<Notificaciones>());
  return *estado;
}

DWORD estadoConexion(HRASCONN handle, ras::RASCONNSTATUS* estado) {
  return ras::RasGetConnectStatus(handle, estado);
}

std::vector<ras::RASCONN> conexionesActivas() {
  std::vector<ras::RASCONN> r;
  ras::RasEnumConnections(&r);
  return r;
}

std::vector<std::string> entradasAgenda() {
  std::vector<ras::RASENTRYNAME> nombres;
  ras::RasEnumEntries("", &nombres);
  std::vector<std::string> r;
  for (auto& n : nombres) r.push_back(std::move(n.szEntryName));
  return r;
}

std::vector<ras::RASDEVINFO> dispositivosRas() {
  std::vector<ras::RASDEVINFO> r;
  ras::RasEnumDevices(&r);
  return r;
}

HRASCONN marcarEntrada(const std::string& entrada, const std::shared_ptr<Notificaciones>& avisos,
                       Dialogs& dialogos, std::string_view titulo) {
  ras::RASDIALPARAMS p;
  p.szEntryName = entrada;
  // A failed read of the stored parameters is shown but does not stop the dial, which goes ahead
  // with whatever p holds.
  if (DWORD rc = ras::RasGetEntryDialParams("", &p, nullptr); rc != ras::ERROR_SUCCESS) {
    mostrarError(rc, dialogos, titulo);
  }
  return marcarParametros(p, avisos, dialogos, titulo);
}

DWORD crearEntrada(std::string_view agenda, std::string_view entrada, const ras::RASENTRY& registro,
                   Dialogs& dialogos, std::string_view titulo) {
  DWORD rc = ras::RasSetEntryProperties(agenda, entrada, registro);
  if (rc != ras::ERROR_SUCCESS) mostrarError(rc, dialogos, titulo);
  return rc;
}

HRASCONN marcarParametros(const ras::RASDIALPARAMS& parametros,
                          const std::shared_ptr<Notificaciones>& avisos, Dialogs& dialogos,
                          std::string_view titulo) {
  // Starts at 0 and is returned even after a shown failure, so callers test the handle.
  HRASCONN handle = 0;
  if (DWORD rc = ras::RasDial("", parametros, Notificaciones::notificador(avisos), &handle);
      rc != ras::ERROR_SUCCESS) {
    mostrarError(rc, dialogos, titulo);
  }
  return handle;
}

void colgarConexion(HRASCONN handle) {
  // An error of the hang-up itself changes nothing for the caller; the status says when
  // the link is gone.
  ras::RasHangUp(handle);
  // Polling ends when the status call stops succeeding or after ten seconds, 10 ms apart; either
  // way it returns without saying which.
  const auto limite = std::chrono::steady_clock::now() + kEsperaColgado;
  ras::RASCONNSTATUS estado;
  while (estadoConexion(handle, &estado) == ras::ERROR_SUCCESS &&
         std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string textoErrorRas(DWORD codigo) {
  std::string texto;
  if (codigo < 601) {
    texto = ras::FormatMessage(codigo);
  } else {
    ras::RasGetErrorString(codigo, &texto);
  }
  // An empty lookup from either table falls back to the bare code, e.g. "Error 9999".
  if (texto.empty()) texto = "Error " + std::to_string(codigo);
  return texto;
}

}  // namespace orva::dialbox::caller1
