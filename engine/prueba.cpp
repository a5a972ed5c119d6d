/*
 * Reads the fault-injection variable and, when it names a known step and a path starting with a
 * slash, holds the engine at that step. leerVariable splits the value at its first colon into step
 * and notice path and checks both. armada reads the environment again at every call. pausa calls
 * armada first, then creates the notice file exclusively, writes the process id into it and sleeps
 * up to kEsperaMaxima, resuming the sleep whenever a signal cuts it short.
 */
#include "engine/prueba.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace orva::engine::prueba {
namespace {

// The only step names the variable may arm; each must match the string the engine passes to pausa
// exactly.
constexpr std::array<std::string_view, 7> kPasos = {"leer",      "diario",  "envio", "espera",
                                                    "respuesta", "reversa", "cierre"};

struct Armado {
  std::string paso;
  std::string aviso;
};

// The variable, read and checked; an empty step when it arms nothing.
Armado leerVariable() {
  const char* v = std::getenv(std::string(kVariable).c_str());
  if (v == nullptr || *v == '\0') return {};
  std::string texto(v);
  // Splits at the first colon only, so the notice path may itself hold colons: "leer:/a:b" gives
  // step "leer" and path "/a:b". With no colon, both parts stay empty and the check below rejects
  // the value.
  auto dos = texto.find(':');
  Armado a;
  if (dos != std::string::npos) {
    a.paso = texto.substr(0, dos);
    a.aviso = texto.substr(dos + 1);
  }
  bool conocido = false;
  for (auto p : kPasos) conocido = conocido || p == a.paso;
  if (!conocido || a.aviso.empty() || a.aviso.front() != '/') {
    // Static, so a bad value is reported once per process even though it is read again at every
    // step.
    static bool dicho = false;
    if (!dicho) {
      std::fprintf(stderr, "interface: %s=\"%s\" no arma ninguna pausa (se espera paso:/archivo)\n",
                   std::string(kVariable).c_str(), texto.c_str());
      dicho = true;
    }
    return {};
  }
  return a;
}

}  // namespace

bool armada(std::string_view paso) {
  // Returns early when the variable is unset, so an engine run without it never parses anything
  // and never warns.
  if (std::getenv(std::string(kVariable).c_str()) == nullptr) return false;
  return leerVariable().paso == paso;
}

void pausa(std::string_view paso) {
  if (!armada(paso)) return;
  Armado a = leerVariable();
  // Never over an existing file and never through a link: the notice is ours alone.
  int fd = ::open(a.aviso.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "interface: pausa de prueba en \"%s\" no armada: %s: %s\n", a.paso.c_str(),
                 a.aviso.c_str(), std::strerror(errno));
    return;
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  [[maybe_unused]] ssize_t n = ::write(fd, pid.data(), pid.size());
  ::close(fd);
  std::fprintf(stderr, "interface: pausa de prueba en \"%s\" (%s), a lo sumo %lld s\n",
               a.paso.c_str(), std::string(kVariable).c_str(),
               static_cast<long long>(kEsperaMaxima.count()));
  timespec resto{static_cast<time_t>(kEsperaMaxima.count()), 0};
  // nanosleep stores the time still left in resto, so each resumed sleep waits only for the
  // remainder and the total never passes kEsperaMaxima.
  while (::nanosleep(&resto, &resto) != 0 && errno == EINTR) {
  }
}

}  // namespace orva::engine::prueba
