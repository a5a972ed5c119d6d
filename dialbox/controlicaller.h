// The dial-up caller control: opens and closes a dial-up link through the remote-access
// service, by dialling a phone-book entry (DialInternet) or the numbers of a zone with an
// entry of its own (DialAutomatico); shows a progress panel, raises events, writes the SLA
// log, and records in the machine settings which link it dialled, so that another instance
// (another program, a later run) can tell whether the live link is its own and hang it up.
//
// Settings: "DIALBOX" "idComm", "varUser", "modoInternet" (read at creation, written at
// every dial), "directorio"; "VANTA" "Intentos" and "NroT" (how the last link was made).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/dialogs.h"
#include "dialbox/cartel.h"
#include "dialbox/icaller.h"
#include "dialbox/marcador.h"

namespace orva::dialbox {

// The host's property store of a placed control: text values by name.
class PropertyBag {
 public:
  std::string ReadProperty(std::string_view nombre, std::string_view defecto) const;
  void WriteProperty(std::string_view nombre, std::string_view valor);
  std::map<std::string, std::string, std::less<>> valores;
};

class ControlICaller final : public ICaller {
 public:
  // Reads "DIALBOX" "idComm", "varUser" and "modoInternet".
  explicit ControlICaller(std::shared_ptr<Dialogs> dialogos = std::make_shared<SinDialogos>());

  // A placed control: the host's stored properties ("Cartel", "Mensaje", "TimeOut",
  // "timeOutFtp"); then, with a link up, the panel shows "Conectado".
  void ReadProperties(const PropertyBag& bag);
  // A control created by class identifier: the same with nothing stored.
  void InitProperties() { ReadProperties(PropertyBag{}); }
  void WriteProperties(PropertyBag& bag) const;

  void Status(std::int32_t& estado, std::int32_t& Error) override;
  bool Conectado() override;
  void Colgar() override;
  bool ConectoControl() override;
  std::int32_t ConectadoConHandle() override;
  std::string ConectadoConEntry() override;
  bool DialInternet(const std::string& Entry, std::uint8_t reintentos) override;
  bool DialAutomatico(std::uint8_t Zona, const std::string& Usuario, const std::string& Password,
                      const std::string& Prefix) override;
  std::string Version() override;
  void Version(const std::string& ver) override;
  std::int16_t TimeOut() override { return marcador_.timeOut; }
  void TimeOut(std::int16_t segundos) override { marcador_.timeOut = segundos; }
  std::int32_t PhoneBookEntries() override;
  std::string PhoneBookEntry(std::int16_t i) override;
  bool Cartel() override { return panel_.mostrado(); }
  void Cartel(bool Prendido) override;
  std::string Mensaje() override;
  void Mensaje(const std::string& msg) override;
  std::int16_t timeOutMinFtp() override { return timeOutMinFtp_; }
  void timeOutMinFtp(std::int16_t segundos) override;
  bool Sincronizar(bool& forzado, const std::string& Server, const std::string& Ejecutor,
                   const std::string& nroVersion = {}) override;
  std::uint8_t VersionTabla(const std::string& tabla) override;
  std::vector<std::pair<std::string, std::string>> tablas() override;

  // Dials "ConexionOrva", written for this number with the machine's last modem.
  void marcarNumero(const std::string& Usuario, const std::string& Password,
                    const std::string& numero, const std::string& script) {
    marcador_.marcarNumero(Usuario, Password, numero, script);
  }

  const PanelCartel& panel() const { return panel_; }
  // The panel's timer fired (the view's timer, or a test).
  void tickTimer() {
    panel_.tick();
    repintar();
  }
  void redimensionar(int ancho, int alto) {
    panel_.redimensionar(ancho, alto);
    repintar();
  }

  // Lets the host's window events run while a dial is followed (nothing without a host).
  std::function<void()> eventosPendientes;
  // Called after every change of the panel, so a view repaints at once.
  std::function<void()> alRepintar;
  // Pause after every attempt; tests shorten it.
  std::chrono::milliseconds pausaEntreIntentos{1000};
  // Numbers in [0, 1) for the moment of the next table check; empty: a generator seeded
  // from the clock. Tests give fixed draws.
  std::function<double()> aleatorio;
  // Pause after every transfer of the table synchronisation; tests shorten it.
  std::chrono::milliseconds pausaTransferencia{500};
  // The longest one download of the table synchronisation may take, from the request to its
  // last byte: a server that answers a byte now and then must not hold the run (and the
  // host) for ever. Tables are small archives; two minutes carry a few hundred kilobytes
  // over a slow dial-up link.
  std::chrono::milliseconds limiteDescarga{std::chrono::minutes(2)};

 private:
  // What the panel and the host see of a dial.
  Marcador::Avisos avisos();
  void dejarCorrerEventos() const;
  void repintar() const;
  // Table synchronisation (sincronizar.cpp).
  bool transferirArchivo(const std::string& Server, const std::string& remoto,
                         const std::string& local, bool* completo);
  void enviarLogs();
  double sortear();

  std::shared_ptr<Dialogs> dialogos_;
  PanelCartel panel_;
  Marcador marcador_;
  // How the last link was dialled; the table synchronisation reads it.
  const bool& modoInternet_ = marcador_.modoInternet;
  std::int16_t timeOutMinFtp_ = 0;
};

}  // namespace orva::dialbox
