// Dial-up links of the connection control: the dial-up caller's loop, with the control's
// own settings section, message titles and counters.
#include <algorithm>
#include <cstdlib>

#include "common/registry.h"
#include "conexiones/conectar.h"
#include "platform/paths.h"

namespace orva::conexiones {
namespace {

Registry registro() { return Registry(bufferRegistro::conexiones); }

std::uint8_t contador(const std::string& texto) {
  const long v = std::strtol(texto.c_str(), nullptr, 10);
  return static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
}

std::string valorContador(std::uint8_t zona, bool exitos) {
  return "DialZona" + std::to_string(zona) + (exitos ? "ON" : "OFF");
}

// One pair of values per zone in the control's section: every number starts from it.
void leerContadores(std::uint8_t zona, std::vector<NumeroZona>& numeros) {
  const auto reg = registro();
  for (auto& n : numeros) {
    n.fallas = contador(reg.leer(kTitulo, valorContador(zona, false), "0"));
    n.exitos = contador(reg.leer(kTitulo, valorContador(zona, true), "0"));
  }
}

// So the last number's counters are the ones kept.
void guardarContadores(std::uint8_t zona, const std::vector<NumeroZona>& numeros) {
  const auto reg = registro();
  for (const auto& n : numeros) {
    reg.grabar(kTitulo, valorContador(zona, false), std::to_string(n.fallas));
    reg.grabar(kTitulo, valorContador(zona, true), std::to_string(n.exitos));
  }
}

}  // namespace

const dialbox::PerfilMarcado& Conectar::perfilMarcado() {
  // The control dials with the machine's first modem, finds phonebook.dat and the dial
  // scripts in the installation folder, and shares ultimoErrorMarcado with every control
  // of the process.
  static const dialbox::PerfilMarcado perfil{
      .seccion = kTitulo,
      .bufferRegistro = bufferRegistro::conexiones,
      .tituloErrorRas = kTitulo,
      .ultimoModem = false,
      .carpeta = paths::installDir,
      .leerContadores = leerContadores,
      .guardarContadores = guardarContadores,
      .notificaciones = dialbox::caller1::notificacionesDelProceso,
  };
  return perfil;
}

dialbox::Marcador::Avisos Conectar::avisosMarcado() {
  marcador_.timeOut = timeOutAlMarcar;
  marcador_.pausaEntreIntentos = pausaEntreIntentos;
  dialbox::Marcador::Avisos a;
  a.error = [this](std::int32_t codigo) {
    if (OnError) OnError(codigo);
  };
  a.espera = [this](std::int32_t) { dejarCorrerEventos(); };
  return a;
}

bool Conectar::DialInternet(const std::string& Entry, std::uint8_t reintentos) {
  return marcador_.DialInternet(Entry, reintentos, avisosMarcado());
}

bool Conectar::DialAutomatico(std::uint8_t Zona, const std::string& Usuario,
                              const std::string& Password, const std::string& Prefix) {
  return marcador_.DialAutomatico(Zona, Usuario, Password, Prefix, avisosMarcado());
}

void Conectar::Status(std::int32_t& estado, std::int32_t& Error) {
  marcador_.Status(estado, Error);
}

bool Conectar::Conectado() { return marcador_.Conectado(); }

std::int32_t Conectar::ConectadoConHandle() { return marcador_.ConectadoConHandle(); }

std::string Conectar::ConectadoConEntry() { return marcador_.ConectadoConEntry(); }

bool Conectar::ConectoControl() { return marcador_.ConectoControl(); }

// The control hangs up whatever link is first, its own or not, without asking.
void Conectar::Colgar() {
  if (!Conectado()) return;
  marcador_.colgar(ConectoControl() ? marcador_.handlePropio : ConectadoConHandle());
}

std::int32_t Conectar::PhoneBookEntries() {
  return static_cast<std::int32_t>(marcador_.entradasAgenda().size());
}

std::optional<std::string> Conectar::PhoneBookEntry(std::int16_t i) {
  auto entradas = marcador_.entradasAgenda();
  if (i < 0 || static_cast<std::size_t>(i) >= entradas.size()) return std::nullopt;
  return entradas[static_cast<std::size_t>(i)];
}

}  // namespace orva::conexiones
