/*
 * Implements the ICaller control on top of a Marcador. The Marcador dials with this caller's
 * profile, and the control adapts it to the host through the callbacks built in avisos(): panel,
 * events and SLA lines. The constructor restores the recorded handle, the current user and
 * modoInternet from the machine settings. ReadProperties and WriteProperties carry the panel state
 * and both time-outs through the host's PropertyBag. registrarICaller puts a factory under
 * kProgId.
 */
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

constexpr std::int32_t kAutenticando = static_cast<std::int32_t>(ras::RASCS_Authenticate);
constexpr std::int32_t kAutenticado = static_cast<std::int32_t>(ras::RASCS_Authenticated);

// Read defaults of the persisted properties.
constexpr std::int16_t kTimeOutPorDefecto = 50;
constexpr std::int16_t kTimeOutFtpPorDefecto = 20;
constexpr std::int16_t kTimeOutFtpFueraDeRango = 5000;

constexpr std::string_view kPreguntaColgar =
    "La conexión telefónica no fue establecida por la aplicación.\n¿ Desea cerrar la conexión "
    "actual ?";
constexpr std::string_view kTituloColgar = "Acceso Telefónico a Redes";

Registry registro() { return Registry(bufferRegistro::dialbox); }

std::filesystem::path directorioDatos() { return Global::obtenerDirectorio(); }

// The caller keeps its link under "DIALBOX", its zone counters per number in the per-user
// store and ultimoErrorMarcado per thread; it dials with the machine's last modem.
const PerfilMarcado kPerfil{
    .seccion = "DIALBOX",
    .bufferRegistro = bufferRegistro::dialbox,
    .tituloErrorRas = "dialbox",
    .ultimoModem = true,
    .carpeta = directorioDatos,
    .leerContadores = Caller::leerContadores,
    .guardarContadores = Caller::guardarContadores,
    .notificaciones = caller1::notificacionesDelHilo,
};

const char* verdadero(bool b) { return b ? "True" : "False"; }

// True for "true" or "verdadero" in any case, or for a whole decimal integer other than 0.
// "False", "", "0" and "12abc" give false.
bool comoBooleano(const std::string& texto) {
  std::string t;
  for (char c : texto) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "true" || t == "verdadero") return true;
  char* fin = nullptr;
  long n = std::strtol(t.c_str(), &fin, 10);
  return !t.empty() && *fin == '\0' && n != 0;
}

// Takes the leading decimal integer, 0 when there is none: "42x" gives 42, "abc" gives 0.
std::int32_t comoNumero(const std::string& texto) {
  return static_cast<std::int32_t>(std::strtoll(texto.c_str(), nullptr, 10));
}

}  // namespace

std::string PropertyBag::ReadProperty(std::string_view nombre, std::string_view defecto) const {
  auto it = valores.find(nombre);
  return it == valores.end() ? std::string(defecto) : it->second;
}

void PropertyBag::WriteProperty(std::string_view nombre, std::string_view valor) {
  valores.insert_or_assign(std::string(nombre), std::string(valor));
}

ControlICaller::ControlICaller(std::shared_ptr<Dialogs> dialogos)
    : dialogos_(std::move(dialogos)), marcador_(kPerfil, dialogos_) {
  auto reg = registro();
  // Restores what the last dial recorded, so this instance can recognise a live link dialled by
  // another instance.
  marcador_.handlePropio = comoNumero(reg.leer("DIALBOX", "idComm", "0"));
  Caller::usuarioActual() = reg.leer("DIALBOX", "varUser", "");
  marcador_.modoInternet = comoBooleano(reg.leer("DIALBOX", "modoInternet", "False"));
}

void ControlICaller::ReadProperties(const PropertyBag& bag) {
  Cartel(comoBooleano(bag.ReadProperty("Cartel", "False")));
  Mensaje(bag.ReadProperty("Mensaje", ""));
  // The default goes in written as digits, so a missing property parses back to it; the result is
  // narrowed to 16 bits.
  auto entero = [&](std::string_view nombre, std::int16_t defecto) {
    return static_cast<std::int16_t>(comoNumero(bag.ReadProperty(nombre, std::to_string(defecto))));
  };
  TimeOut(entero("TimeOut", kTimeOutPorDefecto));
  // Written through timeOutMinFtp, so a host that never set it ends with 5000.
  timeOutMinFtp(entero("timeOutFtp", kTimeOutFtpPorDefecto));
  // Runs after the stored Cartel and Mensaje are applied, so a live link overrides them.
  if (!ConectadoConEntry().empty()) {
    Cartel(true);
    Mensaje("Conectado");
  }
}

void ControlICaller::WriteProperties(PropertyBag& bag) const {
  bag.WriteProperty("Cartel", verdadero(panel_.ctlMsg.visible));
  bag.WriteProperty("Mensaje", panel_.ctlMsg.texto);
  bag.WriteProperty("TimeOut", std::to_string(marcador_.timeOut));
  bag.WriteProperty("timeOutFtp", std::to_string(timeOutMinFtp_));
}

void ControlICaller::Status(std::int32_t& estado, std::int32_t& Error) {
  marcador_.Status(estado, Error);
}

bool ControlICaller::Conectado() { return marcador_.Conectado(); }

bool ControlICaller::ConectoControl() { return marcador_.ConectoControl(); }

std::int32_t ControlICaller::ConectadoConHandle() { return marcador_.ConectadoConHandle(); }

std::string ControlICaller::ConectadoConEntry() { return marcador_.ConectadoConEntry(); }

// Does nothing without a live link. This control's own link is hung up through the recorded
// handle, with an "H" SLA line only outside internet mode. A foreign link is hung up only on Yes.
// The panel goes off whenever a link was up, even after No.
void ControlICaller::Colgar() {
  if (!Conectado()) return;
  if (ConectoControl()) {
    marcador_.colgar(marcador_.handlePropio);
    if (!marcador_.modoInternet) Caller::registrarLog("H");
  } else if (dialogos_->msgBox(std::string(kPreguntaColgar), Botones::YesNo, Icono::Ninguno,
                               std::string(kTituloColgar)) == Respuesta::Yes) {
    marcador_.colgar(ConectadoConHandle());
  }
  Cartel(false);
}

Marcador::Avisos ControlICaller::avisos() {
  // Copied at every dial, so a change made between dials takes effect.
  marcador_.pausaEntreIntentos = pausaEntreIntentos;
  Marcador::Avisos a;
  a.mensaje = [this](const std::string& texto) { Mensaje(texto); };
  a.cartel = [this](bool mostrado) { Cartel(mostrado); };
  a.sla = [](std::string_view codigo) { Caller::registrarLog(codigo); };
  a.error = [this](std::int32_t codigo) {
    if (eventos.OnError) eventos.OnError(codigo);
  };
  // The text changes only on the two authentication states and only when it differs, so repeated
  // calls don't repaint. Each comparison reads Mensaje(), which raises evntMensaje. Host events
  // run on every call.
  a.espera = [this](std::int32_t estado) {
    if (estado == kAutenticando && Mensaje() != "Autenticando...") Mensaje("Autenticando...");
    if (estado == kAutenticado && Mensaje() != "Autenticado") Mensaje("Autenticado");
    dejarCorrerEventos();
  };
  return a;
}

bool ControlICaller::DialInternet(const std::string& Entry, std::uint8_t reintentos) {
  return marcador_.DialInternet(Entry, reintentos, avisos());
}

bool ControlICaller::DialAutomatico(std::uint8_t Zona, const std::string& Usuario,
                                    const std::string& Password, const std::string& Prefix) {
  auto a = avisos();
  // With a link up the caller still says how the link was made.
  a.enlaceExistente = [] {
    Registry reg = registro();
    reg.grabar("VANTA", "Intentos", "0");
    reg.grabar("VANTA", "NroT", "L");
  };
  bool ronda = false;
  // Captures locals by reference, so it is valid only during this call. Setting the user also
  // changes which SLA log file later lines go to, since the log name is taken from usuarioActual.
  a.ronda = [&] {
    ronda = true;
    marcador_.modoInternet = false;
    Caller::usuarioActual() = Usuario;
  };
  const bool conectado = marcador_.DialAutomatico(Zona, Usuario, Password, Prefix, a);
  // The zone list is this thread's, as the caller's modules keep it.
  if (ronda) Caller::numerosZona() = marcador_.numerosZona();
  return conectado;
}

std::string ControlICaller::Version() {
  return std::to_string(DIALBOX_VERSION_MAJOR) + "." + std::to_string(DIALBOX_VERSION_MINOR) + "." +
         std::to_string(DIALBOX_VERSION_PATCH);
}

void ControlICaller::Version(const std::string&) {}

std::int32_t ControlICaller::PhoneBookEntries() {
  return static_cast<std::int32_t>(marcador_.entradasAgenda().size());
}

// A negative or too-large index gives "". The phone book is listed again on every call, so an
// index refers to its current contents.
std::string ControlICaller::PhoneBookEntry(std::int16_t i) {
  auto entradas = marcador_.entradasAgenda();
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

// Only 1000..9999 is kept: 1500 stays, while 999 or the default 20 become 5000.
void ControlICaller::timeOutMinFtp(std::int16_t segundos) {
  timeOutMinFtp_ = (segundos >= 1000 && segundos <= 9999) ? segundos : kTimeOutFtpFueraDeRango;
}

void ControlICaller::dejarCorrerEventos() const {
  if (eventosPendientes) eventosPendientes();
}

void ControlICaller::repintar() const {
  if (alRepintar) alRepintar();
}

void registrarICaller(const std::shared_ptr<Dialogs>& dialogos) {
  // Each creation builds a fresh control sharing the same dialogos, with default properties.
  components::registrar<ICaller>(kProgId, [dialogos]() -> std::shared_ptr<ICaller> {
    auto control = std::make_shared<ControlICaller>(dialogos);
    control->InitProperties();
    return control;
  });
}

}  // namespace orva::dialbox
