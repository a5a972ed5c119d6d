#include "dialbox/controlicaller.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/components.h"
#include "common/registry.h"
#include "dialbox/caller.h"
#include "dialbox/caller1.h"
#include "dialbox/global.h"
#include "platform/ras/ras.h"

namespace orva::dialbox {
namespace {

using Reloj = std::chrono::steady_clock;

constexpr std::int32_t kConectado = static_cast<std::int32_t>(ras::RASCS_Connected);
constexpr std::int32_t kAutenticando = static_cast<std::int32_t>(ras::RASCS_Authenticate);
constexpr std::int32_t kAutenticado = static_cast<std::int32_t>(ras::RASCS_Authenticated);

// Read defaults of the persisted properties.
constexpr std::int16_t kTimeOutPorDefecto = 50;
constexpr std::int16_t kTimeOutFtpPorDefecto = 20;
constexpr std::int16_t kTimeOutFtpFueraDeRango = 5000;

// The longest the wait goes without looking at the link when nothing is notified: a link
// hung up by another process sends no notification here, and window events must run.
constexpr auto kRebanadaEspera = std::chrono::milliseconds(100);

constexpr std::string_view kPreguntaColgar =
    "La conexión telefónica no fue establecida por la aplicación.\n¿ Desea cerrar la conexión "
    "actual ?";
constexpr std::string_view kTituloColgar = "Acceso Telefónico a Redes";
constexpr std::string_view kSinModem = "No hay configurado ningún modem";
constexpr std::string_view kTituloModem = "Modem";

Registry registro() { return Registry(bufferRegistro::dialbox); }

const char* verdadero(bool b) { return b ? "True" : "False"; }

bool comoBooleano(const std::string& texto) {
  std::string t;
  for (char c : texto) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "true" || t == "verdadero") return true;
  char* fin = nullptr;
  long n = std::strtol(t.c_str(), &fin, 10);
  return !t.empty() && *fin == '\0' && n != 0;
}

std::int32_t comoNumero(const std::string& texto) {
  return static_cast<std::int32_t>(std::strtoll(texto.c_str(), nullptr, 10));
}

std::string mayusculas(std::string t) {
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

}  // namespace

std::string PropertyBag::ReadProperty(std::string_view nombre, std::string_view defecto) const {
  auto it = valores.find(nombre);
  return it == valores.end() ? std::string(defecto) : it->second;
}

void PropertyBag::WriteProperty(std::string_view nombre, std::string_view valor) {
  valores.insert_or_assign(std::string(nombre), std::string(valor));
}

ControlICaller::ControlICaller(std::shared_ptr<Dialogs> dialogos) : dialogos_(std::move(dialogos)) {
  auto reg = registro();
  handlePropio_ = comoNumero(reg.leer("DIALBOX", "idComm", "0"));
  Caller::usuarioActual() = reg.leer("DIALBOX", "varUser", "");
  modoInternet_ = comoBooleano(reg.leer("DIALBOX", "modoInternet", "False"));
}

void ControlICaller::ReadProperties(const PropertyBag& bag) {
  Cartel(comoBooleano(bag.ReadProperty("Cartel", "False")));
  Mensaje(bag.ReadProperty("Mensaje", ""));
  auto entero = [&](std::string_view nombre, std::int16_t defecto) {
    return static_cast<std::int16_t>(comoNumero(bag.ReadProperty(nombre, std::to_string(defecto))));
  };
  TimeOut(entero("TimeOut", kTimeOutPorDefecto));
  // Written through timeOutMinFtp, so a host that never set it ends with 5000.
  timeOutMinFtp(entero("timeOutFtp", kTimeOutFtpPorDefecto));
  if (!ConectadoConEntry().empty()) {
    Cartel(true);
    Mensaje("Conectado");
  }
}

void ControlICaller::WriteProperties(PropertyBag& bag) const {
  bag.WriteProperty("Cartel", verdadero(panel_.ctlMsg.visible));
  bag.WriteProperty("Mensaje", panel_.ctlMsg.texto);
  bag.WriteProperty("TimeOut", std::to_string(timeOut_));
  bag.WriteProperty("timeOutFtp", std::to_string(timeOutMinFtp_));
}

void ControlICaller::Status(std::int32_t& estado, std::int32_t& Error) {
  ras::RASCONNSTATUS st;
  caller1::estadoConexion(static_cast<ras::HRASCONN>(handlePropio_), &st);
  estado = static_cast<std::int32_t>(st.rasconnstate);
  Error = static_cast<std::int32_t>(st.dwError);
}

bool ControlICaller::Conectado() {
  auto conexiones = caller1::conexionesActivas();
  if (conexiones.empty()) return false;
  ras::RASCONNSTATUS st;
  if (caller1::estadoConexion(conexiones[0].hrasconn, &st) != ras::ERROR_SUCCESS) return false;
  return st.rasconnstate == ras::RASCS_Connected;
}

bool ControlICaller::ConectoControl() {
  auto conexiones = caller1::conexionesActivas();
  return !conexiones.empty() && static_cast<std::int32_t>(conexiones[0].hrasconn) == handlePropio_;
}

std::int32_t ControlICaller::ConectadoConHandle() {
  auto conexiones = caller1::conexionesActivas();
  return conexiones.empty() ? 0 : static_cast<std::int32_t>(conexiones[0].hrasconn);
}

std::string ControlICaller::ConectadoConEntry() {
  auto conexiones = caller1::conexionesActivas();
  return conexiones.empty() ? std::string() : conexiones[0].szEntryName;
}

void ControlICaller::Colgar() {
  if (!Conectado()) return;
  if (ConectoControl()) {
    caller1::colgarConexion(static_cast<ras::HRASCONN>(handlePropio_));
    if (!modoInternet_) Caller::registrarLog("H");
  } else if (dialogos_->msgBox(std::string(kPreguntaColgar), Botones::YesNo, Icono::Ninguno,
                               std::string(kTituloColgar)) == Respuesta::Yes) {
    caller1::colgarConexion(static_cast<ras::HRASCONN>(ConectadoConHandle()));
  }
  Cartel(false);
}

void ControlICaller::esperarIntento(Reloj::time_point inicio) {
  const auto limite = inicio + std::chrono::seconds(std::max<int>(0, timeOut_));
  for (;;) {
    // Counted before the state is read, so a change in between ends the wait at once.
    const auto vistas = caller1::notificacionesRecibidas();
    std::int32_t estado = 0, error = 0;
    Status(estado, error);
    estado_ = estado;
    if (estado == kAutenticando && Mensaje() != "Autenticando...") Mensaje("Autenticando...");
    if (estado == kAutenticado && Mensaje() != "Autenticado") Mensaje("Autenticado");
    dejarCorrerEventos();
    const auto ahora = Reloj::now();
    if (!(ahora < limite && caller1::ultimoErrorMarcado() == 0 && estado != kConectado)) return;
    caller1::esperarNotificacion(vistas, std::min(limite, ahora + kRebanadaEspera));
  }
}

bool ControlICaller::DialInternet(const std::string& Entry, std::uint8_t reintentos) {
  auto reg = registro();
  reg.grabar("VANTA", "Intentos", "0");
  reg.grabar("VANTA", "NroT", "L");
  if (ConectadoConHandle() != 0) return true;
  modoInternet_ = true;
  int intentos = 0;
  estado_ = 0;
  for (;;) {
    if (intentos >= reintentos) {
      if (estado_ != kConectado) {
        Cartel(false);
        return false;
      }
      return true;
    }
    if (estado_ == kConectado) return true;

    const auto inicio = Reloj::now();
    caller1::limpiarErrorMarcado();
    handlePropio_ = static_cast<std::int32_t>(caller1::marcarEntrada(Entry, *dialogos_));
    reg.grabar("DIALBOX", "idComm", std::to_string(handlePropio_));
    reg.grabar("DIALBOX", "modoInternet", verdadero(modoInternet_));
    Cartel(true);
    Mensaje("Conectando con " + Entry);

    esperarIntento(inicio);
    if (estado_ == kConectado) {
      Mensaje("Conectado");
    } else {
      if (std::int32_t codigo = caller1::ultimoErrorMarcado(); codigo != 0) {
        Mensaje("Error: " + std::to_string(codigo));
        if (eventos.OnError) eventos.OnError(codigo);
      } else {
        Mensaje("Time Out");
      }
      ++intentos;
      caller1::colgarConexion(static_cast<ras::HRASCONN>(handlePropio_));
    }
    std::this_thread::sleep_for(pausaEntreIntentos);
  }
}

bool ControlICaller::DialAutomatico(std::uint8_t Zona, const std::string& Usuario,
                                    const std::string& Password, const std::string& Prefix) {
  auto reg = registro();
  if (ConectadoConHandle() != 0) {
    reg.grabar("VANTA", "Intentos", "0");
    reg.grabar("VANTA", "NroT", "L");
    return true;
  }
  modoInternet_ = false;
  Caller::usuarioActual() = Usuario;
  Caller::cargarZona(Zona, *dialogos_);
  std::int16_t total = 0;
  estado_ = 0;

  auto& numeros = Caller::numerosZona();
  for (std::size_t i = 0; i < numeros.size(); ++i) {
    for (int j = 1; j <= numeros[i].intentos && estado_ != kConectado &&
                    numeros[i].fallas < numeros[i].umbralFallas;) {
      const auto& n = numeros[i];
      ++total;
      const auto inicio = Reloj::now();
      caller1::limpiarErrorMarcado();
      Cartel(true);
      Mensaje("Conectando a " + n.nombre + " al " + n.numero);
      marcarNumero(Usuario, Password, Prefix + "," + n.numero, n.script);
      Caller::registrarLog("D" + n.numero);
      esperarIntento(inicio);

      if (estado_ == kConectado) {
        reg.grabar("VANTA", "Intentos", std::to_string(total));
        reg.grabar("VANTA", "NroT", "D" + n.numero);
        Caller::registrarLog("O");
        Mensaje("Conectado");
        Caller::registrarExito(i);
      } else {
        if (j == numeros[i].intentos && numeros[i].fallas < 255) ++numeros[i].fallas;
        if (std::int32_t codigo = caller1::ultimoErrorMarcado(); codigo != 0) {
          Caller::registrarLog("E" + std::to_string(codigo));
          Mensaje("Error: " + std::to_string(codigo));
          if (eventos.OnError) eventos.OnError(codigo);
        } else {
          Caller::registrarLog("T");
          Mensaje("Time Out");
        }
        ++j;
        caller1::colgarConexion(static_cast<ras::HRASCONN>(handlePropio_));
      }
      std::this_thread::sleep_for(pausaEntreIntentos);
    }
  }
  Global::reiniciarContadores();
  Caller::guardarEstadoZonas();
  if (estado_ != kConectado) {
    Cartel(false);
    return false;
  }
  return true;
}

void ControlICaller::marcarNumero(const std::string& Usuario, const std::string& Password,
                                  const std::string& numero, const std::string& script) {
  std::string rutaScript;
  if (!script.empty()) {
    auto ruta = std::filesystem::path(Global::obtenerDirectorio()) / script;
    std::error_code ec;
    if (std::filesystem::exists(ruta, ec)) rutaScript = ruta.string();
  }

  const ras::RASDEVINFO* modem = nullptr;
  auto dispositivos = caller1::dispositivosRas();
  for (const auto& d : dispositivos) {
    if (mayusculas(d.szDeviceType) == "MODEM") modem = &d;
  }
  if (modem == nullptr) {
    dialogos_->msgBox(std::string(kSinModem), Botones::OK, Icono::Critico,
                      std::string(kTituloModem));
    return;
  }

  ras::RASENTRY entrada;
  entrada.dwfOptions = ras::RASEO_IpHeaderCompression | ras::RASEO_RemoteDefaultGateway;
  entrada.szLocalPhoneNumber = numero;
  entrada.dwfNetProtocols = ras::RASNP_Ip;
  entrada.dwFramingProtocol = ras::RASFP_Ppp;
  entrada.szScript = rutaScript;
  entrada.szDeviceType = "modem";
  entrada.szDeviceName = modem->szDeviceName;
  caller1::crearEntrada("", caller1::kEntradaOrva, entrada, *dialogos_);

  ras::RASDIALPARAMS p;
  p.szEntryName = caller1::kEntradaOrva;
  p.szPhoneNumber = numero;
  p.szUserName = Usuario;
  p.szPassword = Password;
  handlePropio_ = static_cast<std::int32_t>(caller1::marcarParametros(p, *dialogos_));
  grabarConexion();
}

void ControlICaller::grabarConexion() const {
  auto reg = registro();
  reg.grabar("DIALBOX", "idComm", std::to_string(handlePropio_));
  reg.grabar("DIALBOX", "varUser", Caller::usuarioActual());
  reg.grabar("DIALBOX", "modoInternet", verdadero(modoInternet_));
}

std::string ControlICaller::Version() {
  return std::to_string(DIALBOX_VERSION_MAJOR) + "." + std::to_string(DIALBOX_VERSION_MINOR) + "." +
         std::to_string(DIALBOX_VERSION_PATCH);
}

void ControlICaller::Version(const std::string&) {}

std::int32_t ControlICaller::PhoneBookEntries() {
  return static_cast<std::int32_t>(caller1::entradasAgenda().size());
}

std::string ControlICaller::PhoneBookEntry(std::int16_t i) {
  auto entradas = caller1::entradasAgenda();
  if (i < 0 || static_cast<std::size_t>(i) >= entradas.size()) return {};
  return entradas[static_cast<std::size_t>(i)];
}

void ControlICaller::Cartel(bool Prendido) {
  panel_.mostrar(Prendido);
  repintar();
}

std::string ControlICaller::Mensaje() {
  std::string texto = panel_.ctlMsg.texto;
  if (eventos.evntMensaje) eventos.evntMensaje(texto);
  return texto;
}

void ControlICaller::Mensaje(const std::string& msg) {
  panel_.ctlMsg.texto = msg;
  repintar();
}

void ControlICaller::timeOutMinFtp(std::int16_t segundos) {
  timeOutMinFtp_ = (segundos >= 1000 && segundos <= 9999) ? segundos : kTimeOutFtpFueraDeRango;
}

void ControlICaller::dejarCorrerEventos() const {
  if (eventosPendientes) eventosPendientes();
}

void ControlICaller::repintar() const {
  if (alRepintar) alRepintar();
}

void registrarICaller(std::shared_ptr<Dialogs> dialogos) {
  components::registrar<ICaller>(kProgId, [dialogos]() -> std::shared_ptr<ICaller> {
    auto control = std::make_shared<ControlICaller>(dialogos);
    control->InitProperties();
    return control;
  });
}

}  // namespace orva::dialbox
