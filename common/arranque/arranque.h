// How a program with windows starts: the options every one of them answers alike (--help,
// --version, an option it does not know), one instance at a time, and no window without a
// display. Each program keeps its own texts and exit codes; the steps are these.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/process.h"

namespace orva::arranque {

// What a program says about itself.
struct Programa {
  std::string_view nombre;  // "editor": the start of its messages and the name of its lock
  std::string_view ayuda;   // the --help text
  std::string_view uso;     // what follows "<nombre>: error: <why>" for a refused option
  std::string version;      // the whole --version text, line end included
  // What follows "<nombre>: error: " when no window can be shown.
  std::string_view sinPantalla = "no display to show the window on (DISPLAY is not set)";
};

// The options every such program reads; a program adds its own.
struct Opciones {
  bool ayuda = false;
  bool version = false;
  std::string error;  // not empty: the options were refused
};

// One of the program's own options at args[i]: it may take the arguments after it (moving i
// on) and refuse them by setting the error. False when args[i] is not one of them.
using Propia = std::function<bool(const std::vector<std::string>& args, std::size_t& i)>;

// Reads --help (or -h), --version and, through propia, the program's own options; the
// first option nobody knows ("unknown option X"), or one propia refuses, ends the reading.
void leerOpciones(const std::vector<std::string>& args, Opciones& o, const Propia& propia = {});

enum class Paso {
  Sigue,  // nothing asked of the common options: the program runs
  Hecho,  // --help or --version answered on out
  Uso,    // the options were refused: said on err
};
Paso responder(const Opciones& o, const Programa& p, std::ostream& out, std::ostream& err);

// The same in the program's own exit codes (each program names them Hecho and Uso): nullopt
// when the program runs.
template <class Salida>
std::optional<Salida> responder(const Opciones& o, const Programa& p, std::ostream& out,
                                std::ostream& err) {
  switch (responder(o, p, out, err)) {
    case Paso::Hecho: return Salida::Hecho;
    case Paso::Uso: return Salida::Uso;
    case Paso::Sigue: break;
  }
  return std::nullopt;
}

// The program's single-instance lock, held while the result lives; nullptr when another
// instance holds it, said on err ("editor: another editor is already open").
std::unique_ptr<process::InstanceLock> unaInstancia(const Programa& p, std::ostream& err);

// True when a window can be shown: X11, Wayland, or a Qt platform named explicitly.
bool hayPantalla();

// Whether the program's windows can be shown: it has them (a build without Qt has none) and
// hayPantalla(). When not, said on err ("<nombre>: error: <sinPantalla>").
bool conPantalla(const Programa& p, std::ostream& err, bool conVentanas = true);

// For a program that runs with or without a display, from just before its QApplication is
// made until just after: unless QT_QPA_PLATFORM names a platform, Qt is told to use the
// display's own and to fall back to offscreen (no window) where it cannot reach one,
// instead of aborting. The variable is put back as it was at restaurar() or at the end, so
// the programs this one starts keep their own choice.
class RespaldoSinPantalla {
 public:
  RespaldoSinPantalla();
  ~RespaldoSinPantalla() { restaurar(); }
  RespaldoSinPantalla(const RespaldoSinPantalla&) = delete;
  RespaldoSinPantalla& operator=(const RespaldoSinPantalla&) = delete;

  // True when this chose the platform (none was named).
  bool activo() const { return activo_; }
  void restaurar();

 private:
  bool activo_ = false;
  bool restaurado_ = false;
  std::optional<std::string> antes_;
};

}  // namespace orva::arranque
