// The launcher's process starter and its display test.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "common/monthlylog.h"
#include "engine/opciones.h"
#include "launcher/estado.h"
#include "launcher/principal.h"
#include "launcher/programa.h"
#include "platform/paths.h"
#include "platform/process/process.h"

namespace orva::launcher {

namespace fs = std::filesystem;

namespace {

// Appends one line to this month's log. The file name is built from the title plus "_Log_", the
// same way principal::log builds it, so both write to the same file.
void anotar(std::string_view mensaje) {
  appendLog(monthlyLogPath(std::string(kTitulo) + "_Log_"), kTitulo, mensaje);
}

// Joins the arguments from index desde onward with one space between them. For example,
// {"/d/interface", "in.xml,out.xml", ",R"} from 1 gives "in.xml,out.xml ,R". If desde is at or
// past the end, the result is "".
std::string unir(const std::vector<std::string>& argv, std::size_t desde) {
  std::string t;
  for (std::size_t i = desde; i < argv.size(); ++i) t += (i > desde ? " " : "") + argv[i];
  return t;
}

}  // namespace

// The updater is recognised only by the file name of argv[0], whatever folder it was started from.
bool esActualizador(const std::vector<std::string>& argv) {
  return !argv.empty() && fs::path(argv[0]).filename() == paths::programName("actualizador.exe");
}

bool ProcesoLanzador::iniciar(const std::vector<std::string>& argv, std::string& error) {
  process::StartOptions o;
  o.argv = argv;
  process::StartResult r = process::start(o);
  if (!r.started) {
    error = r.error;
    return false;
  }
  // Only a started process is tracked. If recording the updater's start fails, the failure is
  // logged but iniciar still returns true, because the child is already running.
  hijos_.push_back({r.pid, argv});
  if (esActualizador(argv)) {
    try {
      anotarInicioActualizador(paths::stateDir(), std::time(nullptr));
    } catch (const std::exception& e) {
      anotar(std::string("ERROR: no se anota el inicio del actualizador: ") + e.what());
    }
  }
  return true;
}

void ProcesoLanzador::terminado(const Hijo& h, int codigo) {
  if (esActualizador(h.argv)) {
    anotar("Terminó el actualizador (proceso " + std::to_string(h.pid) + "): código " +
           std::to_string(codigo) + ", " + significadoActualizador(codigo));
    try {
      anotarFinActualizador(paths::stateDir(), std::time(nullptr), codigo);
    } catch (const std::exception& e) {
      anotar(std::string("ERROR: no se anota el fin del actualizador: ") + e.what());
    }
  } else {
    // The engine's argument text: request path "," answer path [" ," flag].
    const std::string texto = unir(h.argv, 1);
    // If the argument text has no ",", find returns npos and the whole text is logged as the
    // request.
    anotar("Terminó el motor (proceso " + std::to_string(h.pid) + ") de " +
           texto.substr(0, texto.find(',')) + ": código " + std::to_string(codigo) + ", " +
           engine::significado(codigo) + " [" + texto + "]");
  }
  // The callback runs after the log line and the updater's end record have been written.
  if (alTerminar) alTerminar(h.argv, codigo);
}

void ProcesoLanzador::recoger() {
  std::vector<Hijo> siguen;
  std::vector<std::pair<Hijo, int>> fin;
  for (auto& h : hijos_) {
    int st = 0;
    // WNOHANG makes the call return 0 for a child that is still running. EINTR keeps the child for
    // the next call. Any other failure, or a different pid, drops it without a callback.
    pid_t r = ::waitpid(h.pid, &st, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) {
      siguen.push_back(std::move(h));
    } else if (r == h.pid) {
      // A child killed by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
      fin.emplace_back(std::move(h), WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st));
    }
    // ECHILD: collected elsewhere; nothing to say about it.
  }
  // hijos_ is replaced before the callbacks run. If alTerminar starts a new child, that child
  // lands in the new list and is kept.
  hijos_ = std::move(siguen);
  process::reapDetached();  // what the starter itself keeps of them
  for (const auto& [h, codigo] : fin) terminado(h, codigo);
}

void ProcesoLanzador::esperarTodos() {
  // The list is taken out first, so children started from alTerminar during the wait stay tracked
  // but are not waited for here. A pid that waitFor cannot report gets no callback.
  std::vector<Hijo> hijos = std::move(hijos_);
  hijos_.clear();
  for (const auto& h : hijos) {
    if (auto r = process::waitFor(h.pid)) terminado(h, r->exitCode);
  }
}

bool hayPantalla() {
  auto valor = [](const char* v) -> std::string {
    const char* e = std::getenv(v);
    return e != nullptr ? e : "";
  };
  // Any non-empty QT_QPA_PLATFORM counts as a display; its value is not checked.
  if (!valor("QT_QPA_PLATFORM").empty()) return true;
  auto esSocket = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  };
  if (std::string w = valor("WAYLAND_DISPLAY"); !w.empty()) {
    fs::path p = w.front() == '/' ? fs::path(w) : fs::path(valor("XDG_RUNTIME_DIR")) / w;
    if (esSocket(p)) return true;
  }
  std::string d = valor("DISPLAY");
  if (d.empty()) return false;
  // ":N" or ":N.S" is a local server with its socket in /tmp/.X11-unix (or an abstract one
  // we cannot see: its lock file tells); "host:N" is remote and taken as it is.
  if (d.front() != ':') return true;
  // ":0.1" gives find('.') = 2 and n = "0". For ":1", find returns npos, npos - 1 runs to the end,
  // and n = "1".
  std::string n = d.substr(1, d.find('.') - 1);
  return esSocket("/tmp/.X11-unix/X" + n) || fs::exists("/tmp/.X" + n + "-lock");
}

}  // namespace orva::launcher
