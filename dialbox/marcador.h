// The dial-up loop: dial a phone-book entry up to a number of attempts (DialInternet), or
// walk the telephone numbers of a zone with an entry of its own (DialAutomatico), follow
// each attempt to the connected state, an error or the time-out, and keep the zone's
// counters. The dial-up caller control (ICaller) and the connection control
// ("conexiones.conectar") both dial through it; what differs between them is data (a
// PerfilMarcado) and what their hosts see (Avisos).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dialogs.h"
#include "dialbox/caller.h"
#include "dialbox/caller1.h"

namespace orva::dialbox {

// Where a control keeps what a dial leaves behind, and the few rules that are its own.
struct PerfilMarcado {
  // Machine settings section of "idComm", "varUser", "modoInternet", and the store's
  // value buffer size.
  std::string_view seccion;
  std::size_t bufferRegistro;
  // Title of the message boxes with a remote-access error.
  std::string_view tituloErrorRas;
  // The automatic dial uses the machine's last modem (the caller) or its first (the
  // connection control).
  bool ultimoModem;
  // Folder of phonebook.dat and of the dial scripts.
  std::filesystem::path (*carpeta)();
  // Where the zone's counters live.
  void (*leerContadores)(std::uint8_t zona, std::vector<Caller::NumeroZona>& numeros);
  void (*guardarContadores)(std::uint8_t zona, const std::vector<Caller::NumeroZona>& numeros);
  // Which dials share ultimoErrorMarcado.
  std::shared_ptr<caller1::Notificaciones> (*notificaciones)();
};

class Marcador {
 public:
  // What the host hears while a dial runs; every one is optional.
  struct Avisos {
    std::function<void(const std::string& texto)> mensaje;  // the progress line
    std::function<void(bool mostrado)> cartel;              // the progress panel
    std::function<void(std::string_view codigo)> sla;       // one SLA log line
    std::function<void(std::int32_t codigo)> error;         // OnError
    // Every look at the link while an attempt is followed (window events run here).
    std::function<void(std::int32_t estado)> espera;
    // A DialAutomatico round starts: no link was up.
    std::function<void()> ronda;
    // A dial found a link up and dialled nothing.
    std::function<void()> enlaceExistente;
  };

  Marcador(const PerfilMarcado& perfil, std::shared_ptr<Dialogs> dialogos);

  // The own handle's state and error.
  void Status(std::int32_t& estado, std::int32_t& Error) const;
  // The machine's first active link: connected (state 8192), its handle, its entry; and
  // whether it is the one this control dialled.
  bool Conectado() const;
  std::int32_t ConectadoConHandle() const;
  std::string ConectadoConEntry() const;
  bool ConectoControl() const;
  std::vector<std::string> entradasAgenda() const;

  // Writes "VANTA" "Intentos" = "0" and "NroT" = "L"; true at once when a link is up;
  // otherwise up to reintentos attempts, each followed until connected, an error or
  // timeOut seconds, a failed one hung up.
  bool DialInternet(const std::string& Entry, std::uint8_t reintentos, const Avisos& avisos = {});
  // Walks the numbers of zona in phonebook.dat, each up to its attempts while it is not
  // skipped by its failures; a success writes "VANTA" "Intentos" (attempts so far) and
  // "NroT" = "D" + number. The counters are stored at the end.
  bool DialAutomatico(std::uint8_t Zona, const std::string& Usuario, const std::string& Password,
                      const std::string& Prefix, const Avisos& avisos = {});
  // Writes the entry "ConexionOrva" for numero with the machine's modem and dials it; false
  // when the dial could not start (no modem, or the platform refused it: already shown).
  bool marcarNumero(const std::string& Usuario, const std::string& Password,
                    const std::string& numero, const std::string& script);
  void colgar(std::int32_t handle) const;

  // The zone list of the last DialAutomatico, and the steps on it.
  const std::vector<Caller::NumeroZona>& numerosZona() const { return numeros_; }
  void cargarZona(std::uint8_t zona);
  void registrarExito(std::size_t i) { Caller::registrarExito(numeros_, i); }
  void reiniciarContadores() { Caller::reiniciarContadores(numeros_); }
  void guardarEstadoZonas() const { perfil_.guardarContadores(zona_, numeros_); }

  // The link this control dialled last and how ("True": by entry); persisted at every dial.
  std::int32_t handlePropio = 0;
  bool modoInternet = false;
  // Longest wait for one attempt, in seconds.
  std::int16_t timeOut = 0;
  // Pause after every attempt; tests shorten it.
  std::chrono::milliseconds pausaEntreIntentos{1000};

 private:
  void esperarIntento(std::chrono::steady_clock::time_point inicio, const Avisos& avisos);
  void grabar(std::string_view seccion, std::string_view valor, const std::string& dato) const;

  PerfilMarcado perfil_;
  std::shared_ptr<Dialogs> dialogos_;
  std::shared_ptr<caller1::Notificaciones> avisos_;
  std::int32_t estado_ = 0;  // state of the attempt being followed
  std::uint8_t zona_ = 0;
  std::vector<Caller::NumeroZona> numeros_;
};

}  // namespace orva::dialbox
