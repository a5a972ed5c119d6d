/*
 * Answers --help, --version or an unknown option, then makes sure this is the only relayset and
 * that a display exists. Only then does it start Qt, load the form from the store and show the
 * window until it closes. Each early stop maps to its own Salida code.
 */
#include "relayset/programa.h"

#include <QApplication>
#include <iostream>
#include <string>

#include "platform/paths.h"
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
  arranque::leerOpciones(args, o);
  return o;
}

Salida ejecutar(int argc, char** argv) {
  paths::shareStateWithGroup();
  Opciones o = leerOpciones(std::vector<std::string>(argv + 1, argv + argc));
  const arranque::Programa programa{.nombre = "relayset",
                                    .ayuda = kAyuda,
                                    .uso = kAyuda,
                                    .version = orva::version::texto("relayset")};
  // Options are answered before the instance lock is taken, so --help and --version work while
  // another relayset is open.
  if (auto fin = arranque::responder<Salida>(o, programa, std::cout, std::cerr)) return *fin;
  // lock lives until ejecutar returns, so the instance stays held for the whole time the window is
  // open.
  auto lock = arranque::unaInstancia(programa, std::cerr);
  if (!lock) return Salida::OtraInstancia;
  if (!arranque::conPantalla(programa, std::cerr)) return Salida::SinPantalla;
  QApplication app(argc, argv);
  confProxy form;
  // Loaded before the view is built, because the view's constructor shows the model's state at
  // once.
  form.Form_Load();
  VistaConfProxy vista(form);
  vista.exec();
  return Salida::Hecho;
}

}  // namespace orva::relayset
