// The sandbox transaction endpoint: a local stand-in for the network's endpoint that the
// connection control posts one transaction to, as plain text, over HTTP or HTTPS. It takes
// any POST, reads the message from the body (the control puts two blanks in front; blanks
// and line ends around it are dropped) and answers by the authorizer's rules (authorizer.h):
//
//   caret-tilde text   the authorizer's answer framed as an HL7 block: start byte 0x0B,
//                      the answer, end-of-block byte 0x1C, CR
//   XML                the authorizer's answer as it is, without framing
//
// Switches change the answer, named in the message ("^SBX~a,b" or <SBX>a,b</SBX>) or, for
// every message that names none, by the start option --mode:
//   delay=MS     answer after MS milliseconds (also --delay MS)
//   general133   the authorizer's general answer 133
//   empty        status 200 with no body
//   html         status 500 with an HTML error page in lower case ("<html>...")
//   htmlmayus    status 200 with a page starting "<HTML>", tags in upper case only
//   corta        status 200 with the two-character body "OK"
//   sinmarco     the answer without the HL7 framing
//   pideclave    status 401 with a Basic challenge to a request without credentials
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sandbox/authorizer.h"
#include "sandbox/listeners.h"
#include "sandbox/server.h"

namespace httplib {
class Server;
}

namespace orva::sandbox::transactions {

inline constexpr char kInicioBloque = '\x0b';
inline constexpr char kFinBloque = '\x1c';

struct Switches {
  sandbox::Switches autorizador;  // delay, general133, empty, html
  bool htmlMayus = false, corta = false, sinMarco = false, pideClave = false;
};

// "delay=300,corta" -> Switches; unknown names are ignored.
Switches parseSwitches(std::string_view text);
// The names parseSwitches knows besides delay=MS (the start option --mode refuses others).
inline const std::vector<std::string_view> kConmutadores = {
    "general133", "empty", "html", "htmlmayus", "corta", "sinmarco", "pideclave"};

// The message inside a posted body: the body without the blanks and line ends around it.
std::string mensajeDe(std::string_view body);

// What the endpoint answers for a message.
struct Respuesta {
  int status = 200;
  std::string contentType;
  std::string body;
};
// conCredenciales: the request brought an Authorization header.
Respuesta responder(std::string_view mensaje, const Switches& s, bool conCredenciales = false);

// What one POST brought.
struct Recibido {
  std::string metodo, ruta, tipo, autorizacion, agente, cuerpo;
};

class TransactionServer {
 public:
  explicit TransactionServer(ServerConfig config);
  ~TransactionServer();

  // Binds and starts serving; false with error() set when a port cannot be bound.
  bool start();
  void stop();

  int httpPort() const { return listeners_.httpPort(); }
  int httpsPort() const { return listeners_.httpsPort(); }
  std::string httpUrl() const;   // "http://127.0.0.1:PORT"
  std::string httpsUrl() const;  // "https://127.0.0.1:PORT"
  const std::string& certPem() const { return listeners_.certPem(); }
  const std::string& error() const { return listeners_.error(); }

  // Every request received so far, in arrival order.
  std::vector<Recibido> recibidos() const;

 private:
  void atender(const std::string& metodo, const std::string& ruta,
               const std::vector<std::pair<std::string, std::string>>& cabeceras,
               const std::string& cuerpo, Respuesta* r);
  bool configurar(httplib::Server& server);

  ServerConfig config_;
  AuthorizerState state_;
  mutable std::mutex mutex_;
  std::vector<Recibido> recibidos_;
  Listeners listeners_;  // last: stopped before what its handlers use goes away
};

}  // namespace orva::sandbox::transactions
