// The connection control "conexiones.conectar": sends one transaction text to the
// authorizer's transaction endpoint and hands back the answer (generarTrx), writes its own
// debug log (guardarLog), and opens, follows and closes dial-up links through the
// remote-access service (DialInternet, DialAutomatico, Status, Colgar, ...). Hosts create it
// through the component factory; a test registers a double under the same ProgID.
//
// Settings (machine store): "APLICACIONES\CLIGENER" "UsoProxy", "uProxy", "pProxy"
// (scrambled), "dProxy", "tipo"; "INTERFACE" "debug"; the section "conexiones" ("idComm",
// "varUser", "modoInternet", "DialZona<zona>OFF", "DialZona<zona>ON"); "VANTA" "Intentos",
// "NroT". The zone numbers come from "phonebook.dat" in the installation directory.
//
// A transaction reads its settings fail-closed (a store that cannot be read fails it), and
// only when the store changed since the last one. It ends within tiempoConec on either path;
// an answer longer than 1 MB is none. Integrators reach the control through the C interface
// <orva/conexiones.h> (liborva-conexiones.so).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dialogs.h"
#include "dialbox/caller.h"
#include "dialbox/marcador.h"
#include "platform/http/http.h"

namespace orva::conexiones {

inline constexpr std::string_view kProgId = "conexiones.conectar";
// The control's title: its settings section and the title of its message boxes.
inline constexpr std::string_view kTitulo = "conexiones";

// "^B39~" + code + "^T22~" + message + "^"; 133 is the time-out answer
// "^B39~133^T22~Supero el time out ^".
std::string textoError(int codigo);

// One telephone number of a dialling zone, read from phonebook.dat as the dial-up caller
// reads it, with its failure and success counters.
using NumeroZona = dialbox::Caller::NumeroZona;

class IConectar {
 public:
  virtual ~IConectar() = default;

  // ---- Transaction sending ----
  // The answer of the current transaction, filled by generarTrx.
  virtual std::string salida() const = 0;
  virtual void salida(const std::string& texto) = 0;
  virtual std::string DireccionHost() const = 0;
  virtual void DireccionHost(const std::string& url) = 0;
  virtual std::int16_t portHost() const = 0;
  virtual void portHost(std::int16_t puerto) = 0;
  // Seconds: the request's time-out and the longest wait for its answer.
  virtual std::int16_t tiempoConec() const = 0;
  virtual void tiempoConec(std::int16_t segundos) = 0;
  virtual std::string Usuario() const = 0;
  virtual void Usuario(const std::string& u) = 0;
  virtual std::string Password() const = 0;
  virtual void Password(const std::string& p) = 0;
  virtual void aplicacion(const std::string& a) = 0;      // write-only, kept
  virtual void tipoAplicacion(const std::string& t) = 0;  // write-only: overrides "tipo"

  // Sends mensaje and returns the answer, the time-out answer (code 133), or the
  // description of a failure that kept it from being sent.
  virtual std::string generarTrx(std::string& mensaje) = 0;
  // Appends one line to the control's log when "INTERFACE" "debug" is "Y".
  virtual void guardarLog(std::string& log) = 0;

  // ---- Dial-up links ----
  // Longest wait for one dial attempt, in seconds; both dial operations set it to 60.
  virtual std::int16_t TimeOut() const = 0;
  virtual void TimeOut(std::int16_t segundos) = 0;
  // Dials a phone-book entry, up to reintentos attempts; true once a link is up.
  virtual bool DialInternet(const std::string& Entry, std::uint8_t reintentos) = 0;
  // Dials the numbers of a zone of phonebook.dat with the control's own entry.
  virtual bool DialAutomatico(std::uint8_t Zona, const std::string& Usuario,
                              const std::string& Password, const std::string& Prefix) = 0;
  // State and error of the link this control dialled last.
  virtual void Status(std::int32_t& estado, std::int32_t& Error) = 0;
  // The machine's first active link is connected (state 8192).
  virtual bool Conectado() = 0;
  virtual std::int32_t ConectadoConHandle() = 0;
  virtual std::string ConectadoConEntry() = 0;
  // The machine's first active link is the one this control dialled.
  virtual bool ConectoControl() = 0;
  // Hangs up the machine's live link (this control's own when it is the first one).
  virtual void Colgar() = 0;
  virtual std::int32_t PhoneBookEntries() = 0;
  // Name of entry i, counted from 0; nothing when i is out of range (the host's
  // "subscript out of range").
  virtual std::optional<std::string> PhoneBookEntry(std::int16_t i) = 0;

  // Raised after a failed attempt with the platform's error code, when there is one.
  std::function<void(std::int32_t& CodError)> OnError;
  // Lets the host's window events run while the control waits (nothing without a host).
  std::function<void()> eventosPendientes;
};

class Trabajador;

class Conectar final : public IConectar {
 public:
  explicit Conectar(std::shared_ptr<Dialogs> dialogos = std::make_shared<SinDialogos>());
  ~Conectar() override;
  Conectar(Conectar&&) noexcept;
  Conectar& operator=(Conectar&&) = delete;

  std::string salida() const override { return salida_; }
  void salida(const std::string& texto) override { salida_ = texto; }
  std::string DireccionHost() const override { return direccionHost_; }
  void DireccionHost(const std::string& url) override { direccionHost_ = url; }
  std::int16_t portHost() const override { return portHost_; }
  void portHost(std::int16_t puerto) override { portHost_ = puerto; }
  std::int16_t tiempoConec() const override { return tiempoConec_; }
  void tiempoConec(std::int16_t segundos) override { tiempoConec_ = segundos; }
  std::string Usuario() const override { return usuario_; }
  void Usuario(const std::string& u) override { usuario_ = u; }
  std::string Password() const override { return password_; }
  void Password(const std::string& p) override { password_ = p; }
  void aplicacion(const std::string& a) override { aplicacion_ = a; }
  void tipoAplicacion(const std::string& t) override { tipoAplicacion_ = t; }

  std::string generarTrx(std::string& mensaje) override;
  void guardarLog(std::string& log) override;

  // How the last generarTrx ended, for hosts that must not read it from the text: an answer
  // of the endpoint, an answer the control made because none came (the time-out answer, or
  // "^B39~135^" and the XML time-out answer for a body too short), or a failure whose
  // description is the result. causa() says why no answer came: the transport's kind and
  // reason ("refused: Failed to connect to 127.0.0.1 port 9 ..."), "" when it did come.
  enum class Desenlace { Respuesta, SinRespuesta, Fallo };
  Desenlace desenlace() const { return desenlace_; }
  const std::string& causa() const { return causa_; }

  std::int16_t TimeOut() const override { return marcador_.timeOut; }
  void TimeOut(std::int16_t segundos) override { marcador_.timeOut = segundos; }
  bool DialInternet(const std::string& Entry, std::uint8_t reintentos) override;
  bool DialAutomatico(std::uint8_t Zona, const std::string& Usuario, const std::string& Password,
                      const std::string& Prefix) override;
  void Status(std::int32_t& estado, std::int32_t& Error) override;
  bool Conectado() override;
  std::int32_t ConectadoConHandle() override;
  std::string ConectadoConEntry() override;
  bool ConectoControl() override;
  void Colgar() override;
  std::int32_t PhoneBookEntries() override;
  std::optional<std::string> PhoneBookEntry(std::int16_t i) override;

  // The answer handling of the direct path: what an answer body leaves in salida.
  void procesarRespuesta(const std::string& cuerpo);
  // The same for an answer kind already known.
  void procesarRespuesta(const std::string& cuerpo, const std::string& tipo);

  // The zone table of the last DialAutomatico, and the steps on it.
  const std::vector<NumeroZona>& numerosZona() const { return marcador_.numerosZona(); }
  void cargarZona(std::uint8_t zona) { marcador_.cargarZona(zona); }
  void registrarExito(std::size_t i) { marcador_.registrarExito(i); }
  void reiniciarContadores() { marcador_.reiniciarContadores(); }
  void guardarEstadoZonas() const { marcador_.guardarEstadoZonas(); }

  // The TimeOut both dial operations start with, and the pause after every attempt;
  // tests shorten them.
  std::int16_t timeOutAlMarcar = 60;
  std::chrono::milliseconds pausaEntreIntentos{1000};

 private:
  // The settings one transaction reads, once, before it is sent; a store that cannot be
  // read fails the transaction (never taken for absent values).
  struct Ajustes {
    bool conProxy = false;
    std::string usuario, clave, proxy, tipo;
    bool debug = false;
    std::filesystem::path carpetaLog;
  };
  Ajustes leerAjustes();
  // Each path fills salida; a failure that kept the transaction from being sent comes back
  // as its description.
  std::optional<std::string> enviarDirecto(const std::string& datos, const Ajustes& a);
  std::optional<std::string> enviarConProxy(const std::string& datos, const Ajustes& a);
  // One request of the direct path; with a host's window events to run, on the control's
  // worker thread while they run here.
  http::Response enviarPedido(const http::Request& pedido);
  // Why no answer came, logged and kept for causa(); the proxy's password never shows.
  void anotarCausa(http::Failure falla, const std::string& motivo, const Ajustes& a);
  void log(const std::string& texto);
  void log(const Ajustes& a, const std::string& texto);
  void dejarCorrerEventos() const;
  // What the host hears of a dial; sets the waits both dial operations start with.
  dialbox::Marcador::Avisos avisosMarcado();
  // Where the control keeps its link ("conexiones", machine store) and its rules.
  static const dialbox::PerfilMarcado& perfilMarcado();

  std::shared_ptr<Dialogs> dialogos_;
  std::string salida_, direccionHost_, usuario_, password_, aplicacion_, tipoAplicacion_;
  std::int16_t portHost_ = 0, tiempoConec_ = 0;
  Desenlace desenlace_ = Desenlace::Fallo;
  // The settings of the last transaction, and the state of the store they were read from.
  std::optional<Ajustes> ajustes_;
  std::string firmaAjustes_;
  std::string causa_;
  // Made the first time a host with window events sends, kept for the next sends.
  std::unique_ptr<Trabajador> trabajador_;
  dialbox::Marcador marcador_{perfilMarcado(), dialogos_};
};

// Puts the control into the component factory under kProgId, its message boxes going to
// dialogos; and the HTTP POST component it sends through, unless something (a host's own
// choice, a test double) already answers for it.
void registrarComponente(
    const std::shared_ptr<Dialogs>& dialogos = std::make_shared<SinDialogos>());

}  // namespace orva::conexiones
