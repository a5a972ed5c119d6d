/*
 * Starts loopback test servers on the sandbox listeners and hands out loopback ports. A socket
 * bound to port 0 lets the system pick the port, and it is either closed at once (free port) or
 * kept bound without listening (refusing port).
 */
#include "testing/servidor.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace orva::pruebas {
namespace {

sockaddr_in loopback(int puerto) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(puerto));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A socket bound to a free loopback port; -1 when none could be had.
int enlazado(int* puerto) {
  // With CLOEXEC, programs that tests start do not inherit the socket.
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // Port 0 asks the kernel for any free port; getsockname then reads which one it gave.
  sockaddr_in a = loopback(0);
  socklen_t n = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    ::close(s);
    return -1;
  }
  *puerto = ntohs(a.sin_port);
  return s;
}

}  // namespace

ServidorLocal::ServidorLocal(const std::function<void(httplib::Server&)>& rutas)
    : ServidorLocal(rutas, Opciones{}) {}

ServidorLocal::ServidorLocal(const std::function<void(httplib::Server&)>& rutas,
                             const Opciones& opciones) {
  sandbox::ListenConfig c;
  // 0 when the listener is wanted, -1 when not.
  c.httpPort = opciones.http ? 0 : -1;
  c.httpsPort = opciones.https ? 0 : -1;
  c.tlsName = opciones.nombreTls;
  listo_ = escuchas_.start(c, rutas);
}

int puertoLibre() {
  int puerto = 0;
  const int s = enlazado(&puerto);
  // Closing frees the port, so another process may take it before the caller uses it.
  if (s >= 0) ::close(s);
  return puerto;
}

PuertoCerrado::PuertoCerrado() { s_ = enlazado(&puerto_); }

PuertoCerrado::~PuertoCerrado() {
  if (s_ >= 0) ::close(s_);
}

bool aceptaConexiones(int puerto) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  const sockaddr_in a = loopback(puerto);
  // connect succeeds only when something listens; a PuertoCerrado socket is bound but never
  // listening, so it is refused.
  const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

}  // namespace orva::pruebas
