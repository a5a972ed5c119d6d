#include "launcher/programa.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
#include "platform/version/version.h"

namespace orva::launcher {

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

// Why the state or the log folder cannot be written by this user ("" when both can).
// Missing ones are made, as the programs make them when they first write.
std::string carpetaSinEscritura() {
  for (const auto& [nombre, carpeta] :
       {std::pair{"de estado", paths::stateDir()}, std::pair{"de registros", paths::logDir()}}) {
    std::error_code ec;
    std::filesystem::create_directories(carpeta, ec);
    if (ec)
      return std::string("no se puede crear la carpeta ") + nombre + " " + carpeta.string() + ": " +
             ec.message();
    if (::access(carpeta.c_str(), R_OK | W_OK | X_OK) != 0)
      return std::string("la carpeta ") + nombre + " " + carpeta.string() +
             " no se puede escribir: " + std::strerror(errno);
  }
  return "";
}

}  // namespace

Salida ejecutar(int argc, char** argv, ConVentana conVentana) {
  paths::shareStateWithGroup();
  Opciones o = leerOpciones(std::vector<std::string>(argv + 1, argv + argc));
  if (!o.error.empty()) {
    std::fprintf(stderr, "launcher: error: %s\n%s", o.error.c_str(), kAyuda);
    return Salida::Uso;
  }
  if (o.ayuda) {
    std::fputs(kAyuda, stdout);
    return Salida::Hecho;
  }
  if (o.version) {
    std::fputs(version::texto("launcher").c_str(), stdout);
    return Salida::Hecho;
  }
  // Read only, beside a launcher that runs: no lock.
  if (o.estado) return mostrarEstado(o.json);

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
  // A launcher that can write neither its state nor its log would do nothing and say
  // nothing: it says why on standard error and ends.
  if (std::string motivo = carpetaSinEscritura(); !motivo.empty()) {
    std::fprintf(stderr, "launcher: error: %s; el launcher no se inicia\n", motivo.c_str());
    return Salida::SinEscritura;
  }
  engine::esperaDelAlmacenDesdeEntorno();

  ProcesoLanzador lanzador;
  const bool puedeVentana = conVentana != nullptr && !o.once && !o.headless;
  if (puedeVentana && hayPantalla()) return conVentana(argc, argv, lanzador);

  bool conPantalla = false;
  {
    AnfitrionSinVentana anfitrion;
    SinAreaNotificacion area;
    dialbox::registrarICaller(std::make_shared<SinDialogos>());
    principal form(anfitrion, lanzador, area, paths::installDir());
    anfitrion.alDetener = [&form] { form.Form_Unload(); };
    lanzador.alTerminar = [&form](const std::vector<std::string>& a, int) {
      if (esActualizador(a)) form.finActualizador();
    };
    if (!o.once) {
      anotar(o.headless
                 ? "Sin ventana (--headless): sin formulario ni ícono, la revisión sigue igual"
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
        anfitrion, [&] { return anfitrion.detener() || conPantalla; },
        [&] {
          lanzador.recoger();
          // A session's display that comes up later: the window and the icon from then on.
          if (puedeVentana && hayPantalla()) conPantalla = true;
        });
    lanzador.alTerminar = nullptr;
    if (!conPantalla) return Salida::Hecho;
  }
  anotar("Pantalla disponible: se muestran el formulario y el ícono");
  return conVentana(argc, argv, lanzador);
}

}  // namespace orva::launcher
