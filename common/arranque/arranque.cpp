/*
 * Shared start-up steps for the programs with windows: reading options, answering --help,
 * --version and refused options, a single-instance lock, and finding a display from environment
 * variables. leerOpciones fills an Opciones that responder then turns into output and a Paso, so a
 * program calls them in that order. RespaldoSinPantalla changes QT_QPA_PLATFORM in its constructor
 * and puts the earlier value back once, in restaurar or in its destructor.
 */
#include "common/arranque/arranque.h"

#include <stdlib.h>

#include <ostream>

namespace orva::arranque {

namespace {

// An empty variable counts as unset, so DISPLAY="" gives no display.
bool nombrada(const char* variable) {
  const char* v = ::getenv(variable);
  return v != nullptr && *v != '\0';
}

}  // namespace

void leerOpciones(const std::vector<std::string>& args, Opciones& o, const Propia& propia) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.ayuda = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (!propia || !propia(args, i)) {
      o.error = "unknown option " + a;
    }
    // Checked after each argument, so an error set by propia stops the reading at once, just as an
    // unknown option does.
    if (!o.error.empty()) return;
  }
}

// A refusal wins over --help, and --help over --version, so "-h --version" prints only the help.
Paso responder(const Opciones& o, const Programa& p, std::ostream& out, std::ostream& err) {
  if (!o.error.empty()) {
    err << p.nombre << ": error: " << o.error << "\n" << p.uso << std::flush;
    return Paso::Uso;
  }
  if (o.ayuda) {
    out << p.ayuda << std::flush;
    return Paso::Hecho;
  }
  if (o.version) {
    out << p.version << std::flush;
    return Paso::Hecho;
  }
  return Paso::Sigue;
}

std::unique_ptr<process::InstanceLock> unaInstancia(const Programa& p, std::ostream& err) {
  auto lock = process::InstanceLock::acquire(p.nombre);
  if (!lock) err << p.nombre << ": another " << p.nombre << " is already open\n" << std::flush;
  return lock;
}

bool hayPantalla() {
  return nombrada("DISPLAY") || nombrada("WAYLAND_DISPLAY") || nombrada("QT_QPA_PLATFORM");
}

bool conPantalla(const Programa& p, std::ostream& err, bool conVentanas) {
  if (conVentanas && hayPantalla()) return true;
  err << p.nombre << ": error: " << p.sinPantalla << "\n" << std::flush;
  return false;
}

RespaldoSinPantalla::RespaldoSinPantalla() {
  if (const char* v = ::getenv("QT_QPA_PLATFORM"); v != nullptr) antes_ = v;
  // An empty QT_QPA_PLATFORM is treated like an unset one. Its earlier value, empty or not, is
  // still kept in antes_ so it can be put back.
  activo_ = !antes_ || antes_->empty();
  if (!activo_) return;
  // The display's own platform comes first, with offscreen last. For example, WAYLAND_DISPLAY set
  // gives "wayland;xcb;offscreen", and no display at all gives "offscreen".
  const char* plataformas = nombrada("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen"
                            : nombrada("DISPLAY")       ? "xcb;offscreen"
                                                        : "offscreen";
  ::setenv("QT_QPA_PLATFORM", plataformas, 1);
}

void RespaldoSinPantalla::restaurar() {
  // restaurado_ turns the destructor's call into a no-op after an explicit restaurar, so the
  // variable is put back only once.
  if (!activo_ || restaurado_) return;
  restaurado_ = true;
  if (antes_) {
    ::setenv("QT_QPA_PLATFORM", antes_->c_str(), 1);
  } else {
    ::unsetenv("QT_QPA_PLATFORM");
  }
}

}  // namespace orva::arranque
