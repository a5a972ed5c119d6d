/*
 * Runs and supervises child processes for tests. ejecutar starts a program through process::start
 * with its output sent to files in a temporary folder, waits up to the order's bound, kills it
 * past that, then reads both files back. ProcesoEnMarcha keeps a pid until the child is reaped;
 * esperar then caches its exit code and clears the pid, and parar and the destructor escalate to
 * killing the whole process group. Waiting uses a pidfd with poll when the kernel provides one,
 * otherwise a 5 ms polling loop.
 */
#include "testing/procesos.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include "platform/process/process.h"
#include "testing/instalacion.h"

namespace orva::pruebas {
namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

namespace {

// A child ended by a signal reports 128 + signal number, as a shell does: SIGKILL (9) gives 137.
// -1 covers any other status.
int codigoDe(int estado) {
  if (WIFEXITED(estado)) return WEXITSTATUS(estado);
  if (WIFSIGNALED(estado)) return 128 + WTERMSIG(estado);
  return -1;
}

// Waits up to the bound for the child to end and reaps it; its exit code, or nullopt while
// it still runs. A process file descriptor makes this a blocking wait with a time-out.
std::optional<int> esperarHijo(pid_t pid, std::chrono::milliseconds limite) {
  // The pidfd becomes readable when the child exits, so poll blocks at most the bound; a negative
  // bound is clamped to 0.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::max<long long>(0, limite.count())));
    ::close(fd);
  }
  int estado = 0;
  pid_t r = ::waitpid(pid, &estado, WNOHANG);
  // Without a pidfd, the process is looked at every 5 ms until it ends or the bound passes.
  if (r == 0 && fd < 0) {
    // No process descriptors on this kernel: look now and then.
    const auto fin = Reloj::now() + limite;
    while (r == 0 && Reloj::now() < fin) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      r = ::waitpid(pid, &estado, WNOHANG);
    }
  }
  if (r == pid) return codigoDe(estado);
  // waitpid failing means the pid is no longer this process's child to reap.
  if (r < 0) return -1;  // not our child any more
  return std::nullopt;
}

// The child's group goes at once; then it is reaped.
int matar(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  // Killing both the group (-pid) and the pid reaches a child that never became a group leader. A
  // child not reaped within 10 s reports -1.
  return esperarHijo(pid, std::chrono::seconds(10)).value_or(-1);
}

process::StartOptions opciones(const Orden& orden) {
  process::StartOptions o;
  o.argv = orden.argv;
  o.environment = orden.entorno;
  o.workingDirectory = orden.carpeta;
  return o;
}

}  // namespace

fs::path binarios() {
  // Absolute: tests link and copy programs into folders of their own.
  if (const char* b = ::getenv("ORVA_BIN"); b != nullptr && *b != '\0') return fs::absolute(b);
  // Falls back to bin/ beside the folder that holds this test binary's folder, found through
  // /proc/self/exe.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

fs::path programa(std::string_view nombre) { return binarios() / nombre; }

Corrida ejecutar(const Orden& orden) {
  Carpeta salidas("salidas");
  // Output goes to files in a folder removed when ejecutar returns, so both files are read back
  // before then.
  ProcesoEnMarcha p(orden, salidas / "stdout", salidas / "stderr");
  Corrida c;
  c.inicio = p.inicio();
  c.error = p.error();
  if (c.inicio) {
    c.codigo = p.esperar(orden.limite);
    // A negative code from esperar means the child was still running at the bound.
    if (c.codigo < 0) {
      c.vencido = true;
      c.codigo = p.parar(SIGKILL);
    }
  }
  c.salida = leerArchivo(salidas / "stdout");
  c.errores = leerArchivo(salidas / "stderr");
  return c;
}

void instalarMotor(const fs::path& carpeta, std::string_view guion) {
  fs::create_symlink(programa("interface"), carpeta / "interface");
  fs::copy_file(programa("WSConfig.ini"), carpeta / "WSConfig.ini");
  escribirArchivo(carpeta / "actualizador", guion);
  fs::permissions(carpeta / "actualizador", fs::perms::owner_all);
}

Corrida launcherUnaVez(const std::vector<std::string>& entorno, const fs::path& carpeta) {
  return ejecutar(Orden{
      .argv = {programa("launcher").string(), "--once"}, .entorno = entorno, .carpeta = carpeta});
}

ProcesoEnMarcha::ProcesoEnMarcha(const Orden& orden, const fs::path& salida,
                                 const fs::path& errores) {
  auto o = opciones(orden);
  o.stdoutFile = salida;
  o.stderrFile = errores;
  const auto r = process::start(o);
  if (r.started) {
    pid_ = r.pid;
  } else {
    error_ = r.error;
  }
}

ProcesoEnMarcha::~ProcesoEnMarcha() {
  if (pid_ > 0) matar(pid_);
}

int ProcesoEnMarcha::esperar(std::chrono::milliseconds limite) {
  // Once reaped, the cached code is returned on every later call.
  if (pid_ <= 0) return codigo_;
  if (auto c = esperarHijo(pid_, limite)) {
    codigo_ = *c;
    pid_ = -1;
  }
  // -1 while still running, otherwise the code cached at reaping.
  return pid_ > 0 ? -1 : codigo_;
}

int ProcesoEnMarcha::parar(int senal, std::chrono::milliseconds limite) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, senal);
  // A child that ignores the signal past the bound is killed with its group and reaped.
  if (esperar(limite) < 0 && pid_ > 0) {
    codigo_ = matar(pid_);
    pid_ = -1;
  }
  return codigo_;
}

bool esperarQue(const std::function<bool()>& condicion, std::chrono::milliseconds limite) {
  const auto fin = Reloj::now() + limite;
  for (;;) {
    // The condition is tested before the deadline, so one that holds right at the bound still
    // counts.
    if (condicion()) return true;
    if (Reloj::now() >= fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool esperarArchivo(const fs::path& archivo, std::chrono::milliseconds limite,
                    const std::function<bool(const std::string&)>& listo) {
  return esperarQue(
      [&] {
        std::error_code ec;
        if (!fs::exists(archivo, ec)) return false;
        // Without listo, the file existing is enough.
        return !listo || listo(leerArchivo(archivo));
      },
      limite);
}

}  // namespace orva::pruebas
