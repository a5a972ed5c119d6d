/*
 * Dials either a phone-book entry (DialInternet) or each number of a zone through one rewritten
 * entry (DialAutomatico via marcarNumero), then follows every attempt in esperarIntento until it
 * connects, an error is recorded or timeOut runs out. Shared state ties the steps together: every
 * dial overwrites handlePropio and persists it under the profile's section, esperarIntento leaves
 * the last state read in estado_ for the loops to test, and avisos_ carries the dial error that
 * ends a wait. The link queries look only at the machine's first active connection.
 */
#include "dialbox/marcador.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "common/registry.h"
#include "platform/paths.h"
#include "platform/ras/ras.h"

namespace orva::dialbox {
namespace {

using Reloj = std::chrono::steady_clock;

constexpr std::int32_t kConectado = static_cast<std::int32_t>(ras::RASCS_Connected);
constexpr std::string_view kSinModem = "No hay configurado ningún modem";
constexpr std::string_view kTituloModem = "Modem";

// The longest the wait goes without looking at the link when nothing is notified: a link
// hung up by another process sends no notification here, and window events must run.
constexpr auto kRebanadaEspera = std::chrono::milliseconds(100);

// Text form of a bool as stored under "modoInternet".
const char* verdadero(bool b) { return b ? "True" : "False"; }

std::string mayusculas(std::string t) {
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

// Every Avisos member is optional, so an empty callback is skipped instead of called.
template <typename F, typename... A>
void avisar(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}

}  // namespace

Marcador::Marcador(const PerfilMarcado& perfil, std::shared_ptr<Dialogs> dialogos)
    : perfil_(perfil), dialogos_(std::move(dialogos)), avisos_(perfil.notificaciones()) {}

void Marcador::grabar(std::string_view seccion, std::string_view valor,
                      const std::string& dato) const {
  Registry(perfil_.bufferRegistro).grabar(seccion, valor, dato);
}

// Reads the handle this control dialled last, so it reports the attempt being followed, not
// whichever link is first.
void Marcador::Status(std::int32_t& estado, std::int32_t& Error) const {
  ras::RASCONNSTATUS st;
  caller1::estadoConexion(static_cast<ras::HRASCONN>(handlePropio), &st);
  estado = static_cast<std::int32_t>(st.rasconnstate);
  Error = static_cast<std::int32_t>(st.dwError);
}

// A status call that fails reads as not connected.
bool Marcador::Conectado() const {
  const auto conexiones = caller1::conexionesActivas();
  if (conexiones.empty()) return false;
  ras::RASCONNSTATUS st;
  if (caller1::estadoConexion(conexiones[0].hrasconn, &st) != ras::ERROR_SUCCESS) return false;
  return st.rasconnstate == ras::RASCS_Connected;
}

std::int32_t Marcador::ConectadoConHandle() const {
  const auto conexiones = caller1::conexionesActivas();
  return conexiones.empty() ? 0 : static_cast<std::int32_t>(conexiones[0].hrasconn);
}

std::string Marcador::ConectadoConEntry() const {
  const auto conexiones = caller1::conexionesActivas();
  return conexiones.empty() ? std::string() : conexiones[0].szEntryName;
}

bool Marcador::ConectoControl() const {
  const auto conexiones = caller1::conexionesActivas();
  // With no active link this is false even while handlePropio is 0.
  return !conexiones.empty() && static_cast<std::int32_t>(conexiones[0].hrasconn) == handlePropio;
}

std::vector<std::string> Marcador::entradasAgenda() const { return caller1::entradasAgenda(); }

void Marcador::colgar(std::int32_t handle) const {
  caller1::colgarConexion(static_cast<ras::HRASCONN>(handle));
}

void Marcador::esperarIntento(Reloj::time_point inicio, const Avisos& avisos) {
  // A negative timeOut counts as 0; e.g. timeOut 30 and a dial that took 2 s to start leave about
  // 28 s of waiting, since the limit counts from inicio.
  const auto limite = inicio + std::chrono::seconds(std::max<int>(0, timeOut));
  for (;;) {
    // Counted before the state is read, so a change in between ends the wait at once.
    const auto vistas = avisos_->recibidas();
    std::int32_t estado = 0, error = 0;
    Status(estado, error);
    estado_ = estado;
    avisar(avisos.espera, estado);
    const auto ahora = Reloj::now();
    // Ends at the deadline, on a recorded dial error or on the connected state; estado_ keeps the
    // last state read for the caller.
    if (!(ahora < limite && avisos_->ultimoErrorMarcado() == 0 && estado != kConectado)) return;
    // Each wait lasts at most 100 ms or until the deadline, whichever comes first, and ends sooner
    // when a notification arrives after vistas.
    avisos_->esperar(vistas, std::min(limite, ahora + kRebanadaEspera));
  }
}

bool Marcador::DialInternet(const std::string& Entry, std::uint8_t reintentos,
                            const Avisos& avisos) {
  // Written before the link check, so a dial that finds a link up also resets them.
  grabar("VANTA", "Intentos", "0");
  grabar("VANTA", "NroT", "L");
  if (ConectadoConHandle() != 0) {
    avisar(avisos.enlaceExistente);
    return true;
  }
  modoInternet = true;
  int intentos = 0;
  estado_ = 0;
  for (;;) {
    // With reintentos 0 this runs on the first pass: estado_ was just reset, so the panel is
    // hidden and false returned.
    if (intentos >= reintentos) {
      if (estado_ == kConectado) return true;
      avisar(avisos.cartel, false);
      return false;
    }
    // A connected attempt does not count, so after the pause the loop comes back and returns true
    // here.
    if (estado_ == kConectado) return true;

    const auto inicio = Reloj::now();
    // Cleared before dialling, so an error left by an earlier attempt does not end this wait at
    // once.
    avisos_->limpiarErrorMarcado();
    handlePropio = static_cast<std::int32_t>(
        caller1::marcarEntrada(Entry, avisos_, *dialogos_, perfil_.tituloErrorRas));
    grabar(perfil_.seccion, "idComm", std::to_string(handlePropio));
    grabar(perfil_.seccion, "modoInternet", verdadero(modoInternet));
    avisar(avisos.cartel, true);
    avisar(avisos.mensaje, "Conectando con " + Entry);

    // A dial that could not start (its error already shown) has nothing to wait for.
    if (handlePropio != 0) esperarIntento(inicio, avisos);
    if (estado_ == kConectado) {
      avisar(avisos.mensaje, "Conectado");
    } else {
      if (std::int32_t codigo = avisos_->ultimoErrorMarcado(); codigo != 0) {
        avisar(avisos.mensaje, "Error: " + std::to_string(codigo));
        avisar(avisos.error, codigo);
      } else {
        avisar(avisos.mensaje, "Time Out");
      }
      // Only failed attempts count; with reintentos 3, the third failure ends the loop at the next
      // pass.
      ++intentos;
      colgar(handlePropio);
    }
    std::this_thread::sleep_for(pausaEntreIntentos);
  }
}

bool Marcador::DialAutomatico(std::uint8_t Zona, const std::string& Usuario,
                              const std::string& Password, const std::string& Prefix,
                              const Avisos& avisos) {
  if (ConectadoConHandle() != 0) {
    avisar(avisos.enlaceExistente);
    return true;
  }
  avisar(avisos.ronda);
  // Also reads the zone's stored counters into numeros_.
  cargarZona(Zona);
  std::int16_t total = 0;
  estado_ = 0;

  for (std::size_t i = 0; i < numeros_.size(); ++i) {
    // j advances only on failure; once connected, this loop and every later one stop at their
    // first test, and a number whose failures reached umbralFallas is skipped.
    for (int j = 1; j <= numeros_[i].intentos && estado_ != kConectado &&
                    numeros_[i].fallas < numeros_[i].umbralFallas;) {
      // A copy: registrarExito may change the list.
      const Caller::NumeroZona n = numeros_[i];
      // Counts attempts over the whole round: two failures on one number and a success on the next
      // write "Intentos" = "3".
      ++total;
      const auto inicio = Reloj::now();
      avisos_->limpiarErrorMarcado();
      avisar(avisos.cartel, true);
      avisar(avisos.mensaje, "Conectando a " + n.nombre + " al " + n.numero);
      // An empty Prefix still leaves the leading comma in the dialled string.
      const bool iniciado = marcarNumero(Usuario, Password, Prefix + "," + n.numero, n.script);
      avisar(avisos.sla, "D" + n.numero);
      if (iniciado) esperarIntento(inicio, avisos);

      if (estado_ == kConectado) {
        grabar("VANTA", "Intentos", std::to_string(total));
        grabar("VANTA", "NroT", "D" + n.numero);
        avisar(avisos.sla, "O");
        avisar(avisos.mensaje, "Conectado");
        // May change numeros_, which is why n is a copy taken before the attempt.
        registrarExito(i);
      } else {
        // Only the last try of a number adds a failure, and the count stops at 255.
        if (j == n.intentos && numeros_[i].fallas < 255) ++numeros_[i].fallas;
        if (std::int32_t codigo = avisos_->ultimoErrorMarcado(); codigo != 0) {
          avisar(avisos.sla, "E" + std::to_string(codigo));
          avisar(avisos.mensaje, "Error: " + std::to_string(codigo));
          avisar(avisos.error, codigo);
        } else {
          avisar(avisos.sla, "T");
          avisar(avisos.mensaje, "Time Out");
        }
        ++j;
        colgar(handlePropio);
      }
      std::this_thread::sleep_for(pausaEntreIntentos);
    }
  }
  // Counters are reset and stored whether or not the round connected.
  reiniciarContadores();
  guardarEstadoZonas();
  if (estado_ == kConectado) return true;
  avisar(avisos.cartel, false);
  return false;
}

bool Marcador::marcarNumero(const std::string& Usuario, const std::string& Password,
                            const std::string& numero, const std::string& script) {
  std::string rutaScript;
  if (!script.empty()) {
    // Relative to the folder, whichever separators the file used.
    std::string relativo = paths::fromText(script).string();
    // Leading slashes are removed so the path joins under the folder instead of replacing it.
    relativo.erase(0, relativo.find_first_not_of('/'));
    const auto ruta = perfil_.carpeta() / relativo;
    std::error_code ec;
    if (std::filesystem::exists(ruta, ec)) rutaScript = ruta.string();
  }

  const auto dispositivos = caller1::dispositivosRas();
  const ras::RASDEVINFO* modem = nullptr;
  for (const auto& d : dispositivos) {
    // Device types are compared in upper case; with ultimoModem the loop runs on and keeps the
    // last modem, otherwise it keeps the first.
    if (mayusculas(d.szDeviceType) != "MODEM") continue;
    modem = &d;
    if (!perfil_.ultimoModem) break;
  }
  if (modem == nullptr) {
    dialogos_->msgBox(std::string(kSinModem), Botones::OK, Icono::Critico,
                      std::string(kTituloModem));
    return false;
  }

  ras::RASENTRY entrada;
  entrada.dwfOptions = ras::RASEO_IpHeaderCompression | ras::RASEO_RemoteDefaultGateway;
  entrada.szLocalPhoneNumber = numero;
  entrada.dwfNetProtocols = ras::RASNP_Ip;
  entrada.dwFramingProtocol = ras::RASFP_Ppp;
  entrada.szScript = rutaScript;
  entrada.szDeviceType = "modem";
  entrada.szDeviceName = modem->szDeviceName;
  // The same entry name is rewritten for every number, with its own number, script and device.
  caller1::crearEntrada("", caller1::kEntradaOrva, entrada, *dialogos_, perfil_.tituloErrorRas);

  ras::RASDIALPARAMS p;
  p.szEntryName = caller1::kEntradaOrva;
  p.szPhoneNumber = numero;
  p.szUserName = Usuario;
  p.szPassword = Password;
  handlePropio = static_cast<std::int32_t>(
      caller1::marcarParametros(p, avisos_, *dialogos_, perfil_.tituloErrorRas));
  grabar(perfil_.seccion, "idComm", std::to_string(handlePropio));
  grabar(perfil_.seccion, "varUser", Usuario);
  grabar(perfil_.seccion, "modoInternet", verdadero(modoInternet));
  // A handle of 0 means the dial could not start.
  return handlePropio != 0;
}

void Marcador::cargarZona(std::uint8_t zona) {
  // Kept so guardarEstadoZonas stores the counters under the zone they were read from.
  zona_ = zona;
  numeros_ =
      Caller::leerZonaMostrando(perfil_.carpeta() / Caller::kArchivoNumeros, zona, *dialogos_);
  perfil_.leerContadores(zona, numeros_);
}

}  // namespace orva::dialbox
