#include "dialbox/caller1.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace orva::dialbox::caller1 {
namespace {

// What the notifications of one thread's dials leave behind. The platform calls the
// notifier on its own thread; the dialling thread reads and waits here.
struct Marcado {
  std::mutex m;
  std::condition_variable cv;
  std::int32_t ultimoError = 0;
  std::uint64_t recibidas = 0;
};

const std::shared_ptr<Marcado>& marcado() {
  thread_local const auto estado = std::make_shared<Marcado>();
  return estado;
}

// The longest colgarConexion waits for the platform to let go of a handle.
constexpr auto kEsperaColgado = std::chrono::seconds(10);

void mostrarError(DWORD codigo, Dialogs& dialogos) {
  dialogos.msgBox(textoErrorRas(codigo), Botones::OK, Icono::Ninguno, std::string(kTituloErrorRas));
}

}  // namespace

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

HRASCONN marcarEntrada(const std::string& entrada, Dialogs& dialogos) {
  ras::RASDIALPARAMS p;
  p.szEntryName = entrada;
  if (DWORD rc = ras::RasGetEntryDialParams("", &p, nullptr); rc != ras::ERROR_SUCCESS) {
    mostrarError(rc, dialogos);
  }
  return marcarParametros(p, dialogos);
}

DWORD crearEntrada(std::string_view agenda, std::string_view entrada, const ras::RASENTRY& registro,
                   Dialogs& dialogos) {
  DWORD rc = ras::RasSetEntryProperties(agenda, entrada, registro);
  if (rc != ras::ERROR_SUCCESS) mostrarError(rc, dialogos);
  return rc;
}

HRASCONN marcarParametros(const ras::RASDIALPARAMS& parametros, Dialogs& dialogos) {
  HRASCONN handle = 0;
  if (DWORD rc = ras::RasDial("", parametros, notificarMarcado(), &handle);
      rc != ras::ERROR_SUCCESS) {
    mostrarError(rc, dialogos);
  }
  return handle;
}

void colgarConexion(HRASCONN handle) {
  // An error of the hang-up itself changes nothing for the caller; the status says when
  // the link is gone.
  ras::RasHangUp(handle);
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
  if (texto.empty()) texto = "Error " + std::to_string(codigo);
  return texto;
}

ras::RasDialFunc1 notificarMarcado() {
  return [estado = marcado()](HRASCONN, unsigned, ras::RASCONNSTATE, DWORD error, DWORD) {
    {
      std::lock_guard lock(estado->m);
      estado->ultimoError = static_cast<std::int32_t>(error);
      ++estado->recibidas;
    }
    estado->cv.notify_all();
  };
}

std::int32_t ultimoErrorMarcado() {
  const auto& e = marcado();
  std::lock_guard lock(e->m);
  return e->ultimoError;
}

void limpiarErrorMarcado() {
  const auto& e = marcado();
  std::lock_guard lock(e->m);
  e->ultimoError = 0;
}

std::uint64_t notificacionesRecibidas() {
  const auto& e = marcado();
  std::lock_guard lock(e->m);
  return e->recibidas;
}

void esperarNotificacion(std::uint64_t vistas, std::chrono::steady_clock::time_point hasta) {
  const auto& e = marcado();
  std::unique_lock lock(e->m);
  e->cv.wait_until(lock, hasta, [&] { return e->recibidas != vistas; });
}

}  // namespace orva::dialbox::caller1
