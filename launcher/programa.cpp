#include "launcher/programa.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

#include "common/dialogs.h"
#include "common/monthlylog.h"
#include "dialbox/icaller.h"
#include "engine/interface.h"
#include "launcher/principal.h"
#include "launcher/vigilancia.h"
#include "platform/paths.h"
#include "platform/process/process.h"

namespace orva::launcher {

const char* const kAyuda =
    "usage: launcher [--headless] [--once] [--help]\n"
    "\n"
    "Watches the request files of the configured terminals or directories and starts the\n"
    "engine (interface) once for each request it finds; once a day it starts the updater.\n"
    "Only one launcher runs at a time: a second one ends at once (exit code 2).\n"
    "\n"
    "  --headless  no window and no icon, even with a display (the same revision ticks);\n"
    "              without a display the launcher runs like this anyway\n"
    "  --once      one revision tick, including the daily part, without window or icon;\n"
    "              then waits until the programs it started have ended, and exits\n"
    "  --help      this text\n"
    "\n"
    "Settings are read from the settings store ($ORVA_REGISTRY); the log is\n"
    "Log/Launcher_Log_<month><year>.log below the installation directory.\n";

Opciones leerOpciones(const std::vector<std::string>& args) {
  Opciones o;
  for (const auto& a : args) {
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--once") {
      o.once = true;
    } else if (a == "--help" || a == "-h") {
      o.ayuda = true;
    } else {
      o.error = "unknown option " + a;
      return o;
    }
  }
  return o;
}

bool ProcesoLanzador::iniciar(const std::vector<std::string>& argv, std::string& error) {
  process::StartOptions o;
  o.argv = argv;
  process::StartResult r = process::start(o);
  if (!r.started) {
    error = r.error;
    return false;
  }
  pids_.push_back(r.pid);
  return true;
}

void ProcesoLanzador::recoger() {
  process::reapDetached();
  pids_.clear();  // whatever reapDetached left is collected on its next call
}

void ProcesoLanzador::esperarTodos() {
  for (pid_t pid : pids_) process::waitFor(pid);
  pids_.clear();
}

bool hayPantalla() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* e = std::getenv(v);
    if (e != nullptr && *e != '\0') return true;
  }
  return false;
}

namespace {

// Without a window: pauses and the wait between ticks end early on SIGTERM or SIGINT.
class AnfitrionSinVentana : public Anfitrion {
 public:
  AnfitrionSinVentana() {
    sigemptyset(&senales_);
    sigaddset(&senales_, SIGTERM);
    sigaddset(&senales_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &senales_, nullptr);
  }
  void pausar(std::chrono::milliseconds ms) override {
    if (detener_) return;
    timespec t{static_cast<time_t>(ms.count() / 1000),
               static_cast<long>(ms.count() % 1000) * 1000000L};
    if (sigtimedwait(&senales_, nullptr, &t) > 0) senal();
  }
  void doEvents() override {
    timespec cero{0, 0};
    if (!detener_ && sigtimedwait(&senales_, nullptr, &cero) > 0) senal();
  }
  void terminar() override { detener_ = true; }
  bool detener() const { return detener_; }
  // From here on a signal ends the process at once (what is left is waiting for children).
  void soltarSenales() { pthread_sigmask(SIG_UNBLOCK, &senales_, nullptr); }

  // A stop signal closes the form like "Salir", so a pass under way ends early.
  std::function<void()> alDetener;

 private:
  void senal() {
    detener_ = true;
    if (alDetener) alDetener();
  }

  sigset_t senales_;
  bool detener_ = false;
};

void anotar(std::string_view mensaje) {
  appendLog(monthlyLogPath(std::string(kTitulo) + "_Log_"), kTitulo, mensaje);
}

}  // namespace

Salida ejecutar(int argc, char** argv, ConVentana conVentana) {
  Opciones o = leerOpciones(std::vector<std::string>(argv + 1, argv + argc));
  if (!o.error.empty()) {
    std::fprintf(stderr, "launcher: error: %s\n%s", o.error.c_str(), kAyuda);
    return Salida::Uso;
  }
  if (o.ayuda) {
    std::fputs(kAyuda, stdout);
    return Salida::Hecho;
  }

  // Single instance: the lock lives as long as the process. Its folder must be ours alone,
  // or another local user could hold it and keep the launcher from ever running.
  std::string errorBloqueo;
  auto lock = process::InstanceLock::acquire("launcher", {}, &errorBloqueo);
  if (!lock) {
    if (errorBloqueo.empty()) return Salida::OtraInstancia;
    std::fprintf(stderr, "launcher: error: %s\n", errorBloqueo.c_str());
    anotar("ERROR: " + errorBloqueo + "; el launcher no se inicia");
    return Salida::SinBloqueo;
  }
  engine::esperaDelAlmacenDesdeEntorno();

  ProcesoLanzador lanzador;
  if (conVentana != nullptr && !o.once && !o.headless && hayPantalla())
    return conVentana(argc, argv, lanzador);

  AnfitrionSinVentana anfitrion;
  SinAreaNotificacion area;
  dialbox::registrarICaller(std::make_shared<SinDialogos>());
  principal form(anfitrion, lanzador, area, paths::installDir());
  anfitrion.alDetener = [&form] { form.Form_Unload(); };
  if (!o.once) {
    anotar(o.headless ? "Sin ventana (--headless): sin formulario ni ícono, la revisión sigue igual"
                      : "Sin pantalla: sin formulario ni ícono, la revisión sigue igual");
  }
  form.iniciar();
  if (o.once) {
    form.RevisionC_Timer();
    anfitrion.soltarSenales();
    lanzador.esperarTodos();
    return Salida::Hecho;
  }
  Vigilancia vigia(form, anotar);
  vigia.bucle(
      anfitrion, [&] { return anfitrion.detener(); }, [&] { lanzador.recoger(); });
  return Salida::Hecho;
}

}  // namespace orva::launcher
