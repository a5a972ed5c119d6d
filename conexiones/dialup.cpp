// Dial-up links of the connection control: the remote-access calls (module caller) and the
// dial operations on them.
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/registry.h"
#include "conexiones/conectar.h"
#include "dialbox/caller1.h"
#include "platform/paths.h"
#include "platform/ras/ras.h"

namespace orva::conexiones {
namespace {

using Reloj = std::chrono::steady_clock;
namespace caller1 = dialbox::caller1;

constexpr std::int32_t kConectado = static_cast<std::int32_t>(ras::RASCS_Connected);
constexpr std::string_view kEntradaOrva = "ConexionOrva";
constexpr std::string_view kSinModem = "No hay configurado ningún modem";
constexpr std::string_view kTituloModem = "Modem";
constexpr std::string_view kTituloArchivo = "Cliente Orva";
constexpr std::string_view kArchivoNumeros = "phonebook.dat";

// The longest the wait goes without looking at the link when nothing is notified: a link
// hung up by another process sends no notification here, and window events must run.
constexpr auto kRebanadaEspera = std::chrono::milliseconds(100);

// ultimoErrorMarcado: the error of the latest dial notification, shared by every control
// of the process. The platform calls the notifier on its own thread; the dialling thread
// reads and waits here. Never destroyed: a notification may still come while the process
// ends.
struct Marcado {
  std::mutex m;
  std::condition_variable cv;
  std::int32_t ultimoError = 0;
  std::uint64_t recibidas = 0;
};

Marcado& marcado() {
  static Marcado* const estado = new Marcado;
  return *estado;
}

void notificarMarcado(ras::HRASCONN, unsigned, ras::RASCONNSTATE, ras::DWORD error, ras::DWORD) {
  auto& e = marcado();
  {
    std::lock_guard lock(e.m);
    e.ultimoError = static_cast<std::int32_t>(error);
    ++e.recibidas;
  }
  e.cv.notify_all();
}

std::int32_t ultimoErrorMarcado() {
  auto& e = marcado();
  std::lock_guard lock(e.m);
  return e.ultimoError;
}

// A new attempt starts without the code an earlier one left: that code would end the new
// attempt's wait before its first notification came.
void limpiarErrorMarcado() {
  auto& e = marcado();
  std::lock_guard lock(e.m);
  e.ultimoError = 0;
}

std::uint64_t notificacionesRecibidas() {
  auto& e = marcado();
  std::lock_guard lock(e.m);
  return e.recibidas;
}

void esperarNotificacion(std::uint64_t vistas, Reloj::time_point hasta) {
  auto& e = marcado();
  std::unique_lock lock(e.m);
  e.cv.wait_until(lock, hasta, [&] { return e.recibidas != vistas; });
}

Registry registro() { return Registry(bufferRegistro::conexiones); }

const char* verdadero(bool b) { return b ? "True" : "False"; }

std::string mayusculas(std::string t) {
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

std::uint8_t contador(const std::string& texto) {
  const long v = std::strtol(texto.c_str(), nullptr, 10);
  return static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
}

std::uint8_t mas1(std::uint8_t n) { return n == 255 ? n : static_cast<std::uint8_t>(n + 1); }

std::string valorContador(std::uint8_t zona, bool exitos) {
  return "DialZona" + std::to_string(zona) + (exitos ? "ON" : "OFF");
}

}  // namespace

void Conectar::Status(std::int32_t& estado, std::int32_t& Error) {
  ras::RASCONNSTATUS st;
  caller1::estadoConexion(static_cast<ras::HRASCONN>(handlePropio_), &st);
  estado = static_cast<std::int32_t>(st.rasconnstate);
  Error = static_cast<std::int32_t>(st.dwError);
}

bool Conectar::Conectado() {
  const auto conexiones = caller1::conexionesActivas();
  if (conexiones.empty()) return false;
  ras::RASCONNSTATUS st;
  if (caller1::estadoConexion(conexiones[0].hrasconn, &st) != ras::ERROR_SUCCESS) return false;
  return st.rasconnstate == ras::RASCS_Connected;
}

std::int32_t Conectar::ConectadoConHandle() {
  const auto conexiones = caller1::conexionesActivas();
  return conexiones.empty() ? 0 : static_cast<std::int32_t>(conexiones[0].hrasconn);
}

std::string Conectar::ConectadoConEntry() {
  const auto conexiones = caller1::conexionesActivas();
  return conexiones.empty() ? std::string() : conexiones[0].szEntryName;
}

bool Conectar::ConectoControl() {
  const auto conexiones = caller1::conexionesActivas();
  return !conexiones.empty() && static_cast<std::int32_t>(conexiones[0].hrasconn) == handlePropio_;
}

void Conectar::Colgar() {
  if (!Conectado()) return;
  caller1::colgarConexion(
      static_cast<ras::HRASCONN>(ConectoControl() ? handlePropio_ : ConectadoConHandle()));
}

std::int32_t Conectar::PhoneBookEntries() {
  return static_cast<std::int32_t>(caller1::entradasAgenda().size());
}

std::optional<std::string> Conectar::PhoneBookEntry(std::int16_t i) {
  auto entradas = caller1::entradasAgenda();
  if (i < 0 || static_cast<std::size_t>(i) >= entradas.size()) return std::nullopt;
  return entradas[static_cast<std::size_t>(i)];
}

void Conectar::esperarIntento(Reloj::time_point inicio) {
  const auto limite = inicio + std::chrono::seconds(std::max<int>(0, timeOut_));
  for (;;) {
    // Counted before the state is read, so a change in between ends the wait at once.
    const auto vistas = notificacionesRecibidas();
    std::int32_t estado = 0, error = 0;
    Status(estado, error);
    estado_ = estado;
    dejarCorrerEventos();
    const auto ahora = Reloj::now();
    if (!(ahora < limite && ultimoErrorMarcado() == 0 && estado != kConectado)) return;
    esperarNotificacion(vistas, std::min(limite, ahora + kRebanadaEspera));
  }
}

void Conectar::fallaIntento() {
  std::int32_t codigo = ultimoErrorMarcado();
  if (codigo != 0 && OnError) OnError(codigo);
}

void Conectar::mostrarErrorRas(std::uint32_t codigo) {
  dialogos_->msgBox(caller1::textoErrorRas(codigo), Botones::OK, Icono::Ninguno,
                    std::string(kTitulo));
}

void Conectar::marcarEntrada(const std::string& entrada) {
  ras::RASDIALPARAMS p;
  p.szEntryName = entrada;
  if (ras::DWORD rc = ras::RasGetEntryDialParams("", &p, nullptr); rc != ras::ERROR_SUCCESS) {
    mostrarErrorRas(rc);
  }
  ras::HRASCONN handle = 0;
  if (ras::DWORD rc = ras::RasDial("", p, notificarMarcado, &handle); rc != ras::ERROR_SUCCESS) {
    mostrarErrorRas(rc);
  }
  handlePropio_ = static_cast<std::int32_t>(handle);
}

bool Conectar::DialInternet(const std::string& Entry, std::uint8_t reintentos) {
  timeOut_ = timeOutAlMarcar;
  const auto reg = registro();
  reg.grabar("VANTA", "Intentos", "0");
  reg.grabar("VANTA", "NroT", "L");
  if (ConectadoConHandle() != 0) return true;
  modoInternet_ = true;
  int intentos = 0;
  estado_ = 0;
  for (;;) {
    if (intentos >= reintentos) return estado_ == kConectado;
    if (estado_ == kConectado) return true;
    const auto inicio = Reloj::now();
    limpiarErrorMarcado();
    marcarEntrada(Entry);
    reg.grabar(kTitulo, "idComm", std::to_string(handlePropio_));
    reg.grabar(kTitulo, "modoInternet", verdadero(modoInternet_));
    esperarIntento(inicio);
    if (estado_ != kConectado) {
      fallaIntento();
      ++intentos;
      caller1::colgarConexion(static_cast<ras::HRASCONN>(handlePropio_));
    }
    std::this_thread::sleep_for(pausaEntreIntentos);
  }
}

bool Conectar::DialAutomatico(std::uint8_t Zona, const std::string& Usuario,
                              const std::string& Password, const std::string& Prefix) {
  timeOut_ = timeOutAlMarcar;
  if (ConectadoConHandle() != 0) return true;
  const auto reg = registro();
  cargarZona(Zona);
  int total = 0;
  estado_ = 0;
  for (std::size_t i = 0; i < numeros_.size(); ++i) {
    for (int j = 1; j <= numeros_[i].intentos && estado_ != kConectado &&
                    numeros_[i].fallas < numeros_[i].umbralFallas;) {
      ++total;
      const auto inicio = Reloj::now();
      limpiarErrorMarcado();
      marcarNumero(Usuario, Password, Prefix + "," + numeros_[i].numero, numeros_[i].script);
      esperarIntento(inicio);
      if (estado_ == kConectado) {
        reg.grabar("VANTA", "Intentos", std::to_string(total));
        reg.grabar("VANTA", "NroT", "D" + numeros_[i].numero);
        registrarExito(i);
      } else {
        if (j == numeros_[i].intentos) numeros_[i].fallas = mas1(numeros_[i].fallas);
        fallaIntento();
        ++j;
        caller1::colgarConexion(static_cast<ras::HRASCONN>(handlePropio_));
      }
      std::this_thread::sleep_for(pausaEntreIntentos);
    }
  }
  reiniciarContadores();
  guardarEstadoZonas();
  return estado_ == kConectado;
}

void Conectar::marcarNumero(const std::string& usuario, const std::string& password,
                            const std::string& numero, const std::string& script) {
  std::string rutaScript;
  if (!script.empty()) {
    const auto ruta = paths::underInstall(script);
    std::error_code ec;
    if (std::filesystem::exists(ruta, ec)) rutaScript = ruta.string();
  }

  const auto dispositivos = caller1::dispositivosRas();
  const auto modem =
      std::find_if(dispositivos.begin(), dispositivos.end(),
                   [](const ras::RASDEVINFO& d) { return mayusculas(d.szDeviceType) == "MODEM"; });
  if (modem == dispositivos.end()) {
    dialogos_->msgBox(std::string(kSinModem), Botones::OK, Icono::Critico,
                      std::string(kTituloModem));
    return;
  }

  ras::RASENTRY entrada;
  entrada.dwfOptions = ras::RASEO_IpHeaderCompression | ras::RASEO_RemoteDefaultGateway;
  entrada.szLocalPhoneNumber = numero;
  entrada.szScript = rutaScript;
  entrada.szDeviceType = "modem";
  entrada.szDeviceName = modem->szDeviceName;
  entrada.dwfNetProtocols = ras::RASNP_Ip;
  entrada.dwFramingProtocol = ras::RASFP_Ppp;
  if (ras::DWORD rc = ras::RasSetEntryProperties("", kEntradaOrva, entrada);
      rc != ras::ERROR_SUCCESS) {
    mostrarErrorRas(rc);
  }

  ras::RASDIALPARAMS p;
  p.szEntryName = kEntradaOrva;
  p.szPhoneNumber = numero;
  p.szUserName = usuario;
  p.szPassword = password;
  ras::HRASCONN handle = 0;
  if (ras::DWORD rc = ras::RasDial("", p, notificarMarcado, &handle); rc != ras::ERROR_SUCCESS) {
    mostrarErrorRas(rc);
  }
  handlePropio_ = static_cast<std::int32_t>(handle);

  const auto reg = registro();
  reg.grabar(kTitulo, "idComm", std::to_string(handlePropio_));
  reg.grabar(kTitulo, "varUser", usuario);
  reg.grabar(kTitulo, "modoInternet", verdadero(modoInternet_));
}

void Conectar::cargarZona(std::uint8_t zona) {
  zona_ = zona;
  auto lectura = dialbox::Caller::leerZona(paths::underInstall(kArchivoNumeros), zona);
  if (!lectura.error.empty()) {
    dialogos_->msgBox(lectura.error, Botones::OK, Icono::Ninguno, std::string(kTituloArchivo));
  }
  const auto reg = registro();
  for (auto& n : lectura.numeros) {
    n.fallas = contador(reg.leer(kTitulo, valorContador(zona, false), "0"));
    n.exitos = contador(reg.leer(kTitulo, valorContador(zona, true), "0"));
  }
  numeros_ = std::move(lectura.numeros);
}

void Conectar::registrarExito(std::size_t i) { dialbox::Caller::registrarExito(numeros_, i); }

void Conectar::reiniciarContadores() {
  const bool quedaAlguno = std::any_of(numeros_.begin(), numeros_.end(), [](const NumeroZona& n) {
    return n.intentos > 0 && n.fallas < n.umbralFallas;
  });
  if (quedaAlguno) return;
  for (auto& n : numeros_) n.fallas = n.exitos = 0;
}

void Conectar::guardarEstadoZonas() const {
  const auto reg = registro();
  // One pair of values per zone: the last number's counters are the ones kept.
  for (const auto& n : numeros_) {
    reg.grabar(kTitulo, valorContador(zona_, false), std::to_string(n.fallas));
    reg.grabar(kTitulo, valorContador(zona_, true), std::to_string(n.exitos));
  }
}

}  // namespace orva::conexiones
