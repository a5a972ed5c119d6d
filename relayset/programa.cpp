#include "relayset/programa.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/process/process.h"
#include "platform/version/version.h"
#include "relayset/confproxy.h"
#include "relayset/vistaqt.h"

namespace orva::relayset {

const char* const kAyuda =
    "usage: relayset [--help] [--version]\n"
    "\n"
    "Decides whether the suite's HTTP senders go through a proxy, and which one, with its\n"
    "user name and password (kept scrambled). Only one relayset runs at a time: a second\n"
    "one ends at once (exit code 2).\n"
    "\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "Settings go to the settings store ($ORVA_REGISTRY), section APLICACIONES\\CLIGENER.\n"
    "The window needs a display (DISPLAY or WAYLAND_DISPLAY; QT_QPA_PLATFORM=offscreen runs\n"
    "it without one).\n"
    "\n"
    "Exit codes:\n"
    "  0  the window was closed (saved or not), or --help, --version\n"
    "  1  an option it does not know: nothing done\n"
    "  2  another relayset is open: this one ends at once\n"
    "  3  no display to show the window on\n";

Opciones leerOpciones(const std::vector<std::string>& args) {
  Opciones o;
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      o.ayuda = true;
    } else if (a == "--version") {
      o.version = true;
    } else {
      o.error = "unknown option " + a;
      return o;
    }
  }
  return o;
}

namespace {

bool hayPantalla() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* e = std::getenv(v);
    if (e != nullptr && *e != '\0') return true;
  }
  return false;
}

}  // namespace

Salida ejecutar(int argc, char** argv) {
  paths::shareStateWithGroup();
  Opciones o = leerOpciones(std::vector<std::string>(argv + 1, argv + argc));
  if (!o.error.empty()) {
    std::fprintf(stderr, "relayset: error: %s\n%s", o.error.c_str(), kAyuda);
    return Salida::Uso;
  }
  if (o.ayuda) {
    std::fputs(kAyuda, stdout);
    return Salida::Hecho;
  }
  if (o.version) {
    std::fputs(orva::version::texto("relayset").c_str(), stdout);
    return Salida::Hecho;
  }
  auto lock = process::InstanceLock::acquire("relayset");
  if (!lock) {
    std::fputs("relayset: another relayset is already open\n", stderr);
    return Salida::OtraInstancia;
  }
  if (!hayPantalla()) {
    std::fputs("relayset: error: no display to show the window on (DISPLAY is not set)\n", stderr);
    return Salida::SinPantalla;
  }
  QApplication app(argc, argv);
  confProxy form;
  form.Form_Load();
  VistaConfProxy vista(form);
  vista.exec();
  return Salida::Hecho;
}

}  // namespace orva::relayset
