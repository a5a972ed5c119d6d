// The web-service runner: one synchronous SOAP call. ejecutar() wraps a message into the
// envelope of the template file WSConfig.ini (installation directory), posts it to the
// given URL and returns the text of the answer's "autorizarResult" element, or "" when no
// answer came within "TimeOutConection" seconds (section INTERFACE) or the post failed.
// An answer with a status other than 2xx, or a SOAP fault, is no answer either: an error
// page must never reach the practice software as the authorizer's word. Settings that
// cannot be read (a damaged or locked store) mean nothing is sent.
//
// The wait is one blocking request with that time-out: the process sleeps until the
// answer is complete. Hosts create the runner through the component factory under
// "svcrunner.Executer", so tests can put a double in its place.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orva::svcrunner {

inline constexpr std::string_view kProgId = "svcrunner.Executer";

// What a host calls.
class IExecuter {
 public:
  virtual ~IExecuter() = default;
  // sDir: target URL. mensaje is changed in place: afterwards it holds the message with
  // "<" and ">" escaped, as it went into the envelope.
  virtual std::string ejecutar(std::string& sDir, std::string& mensaje) = 0;
  // As ejecutar, leaving the message as it is: the envelope is the only copy of it made, so
  // a host sending a large message holds it once. Doubles that only answer ejecutar get a
  // copy passed to it.
  virtual std::string enviar(std::string_view sDir, std::string_view mensaje) {
    std::string d(sDir), m(mensaje);
    return ejecutar(d, m);
  }
  // Called once the connection to the authorizer is up, right before the message goes out:
  // a host that must have something safe on disk before the authorizer can act on the
  // message waits there. false: the message is not sent (the answer is then "").
  virtual void antesDeEnviar(const std::function<bool()>& aviso) { (void)aviso; }
};

class Executer : public IExecuter {
 public:
  Executer();
  std::string ejecutar(std::string& sDir, std::string& mensaje) override;
  std::string enviar(std::string_view sDir, std::string_view mensaje) override;
  void antesDeEnviar(const std::function<bool()>& aviso) override { antesDeEnviar_ = aviso; }

 private:
  std::function<bool()> antesDeEnviar_;
  // "!!!" while no answer has arrived; an answer that is literally "!!!" therefore reads as
  // none, as it always has.
  std::string respuesta_;
};

// Puts Executer into the component factory under kProgId.
void registrarComponente();

// The template file's pieces and the answer's extraction, for the runner and its tests.
namespace detail {
// Content of section "[nombre]" of <install>/WSConfig.ini: its lines joined without
// separators; "" when the file or the section is missing. The header must match exactly.
std::string leerSeccionConfig(std::string_view nombre);
// Escapes "<" and ">" of mensaje in place and returns the envelope with every
// "#reemplazarMensaje#" replaced by it.
std::string armarSoap(std::string& mensaje);
// The same envelope as pieces to send one after another: the template's text around each
// "#reemplazarMensaje#" and, at each, the message (a view of the caller's when it has no
// "<" or ">", else of one escaped copy). The caller's message must outlive it.
class Sobre {
 public:
  explicit Sobre(std::string_view mensaje);
  Sobre(const Sobre&) = delete;  // the pieces point into it
  Sobre& operator=(const Sobre&) = delete;
  const std::vector<std::string_view>& partes() const { return partes_; }
  std::string texto() const;  // the pieces joined

 private:
  std::string plantilla_, escapado_;
  std::vector<std::string_view> partes_;
};
// The envelope as one text, built from the message as it stands.
std::string armarSobre(std::string_view mensaje);
// The text between the first "<autorizarResult>" and the first "</autorizarResult>", or
// the whole body when either is missing; then "&lt;" and "&gt;" decoded. Cut out of the
// body it is given, so a large answer is not held twice.
std::string extraerResultado(std::string body);
// A SOAP fault instead of a result: the body has a Fault element and no "autorizarResult".
// Its faultstring (or "" when it has none) goes to motivo.
bool esFalla(std::string_view body, std::string& motivo);
// "TimeOutConection" as a 16-bit integer, halves rounded to even; false when it is not a
// number or does not fit.
bool convertirTimeOut(std::string_view texto, int& segundos);
}  // namespace detail

}  // namespace orva::svcrunner
