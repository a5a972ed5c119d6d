// The launcher program: options, single instance, and the loop that drives the form,
// with a window and an icon when there is a display, without them otherwise.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "launcher/puertos.h"

namespace orva::launcher {

// How the program ended.
enum class Salida : int {
  Hecho = 0,          // closed with "Salir", stopped by a signal, or --once done
  Uso = 1,            // unknown option: nothing done
  OtraInstancia = 2,  // another launcher runs: ended at once, nothing touched
  SinBloqueo = 3,     // no lock folder of this user can be used (another user's, a link):
                      // nothing touched; said on standard error
};

struct Opciones {
  bool headless = false;
  bool once = false;
  bool ayuda = false;
  std::string error;  // not empty: the options were refused
};

Opciones leerOpciones(const std::vector<std::string>& args);

extern const char* const kAyuda;

// The real process starter: remembers what it started so the program can collect the
// ended ones, or wait for all of them (--once).
class ProcesoLanzador : public Lanzador {
 public:
  bool iniciar(const std::vector<std::string>& argv, std::string& error) override;
  void recoger();
  void esperarTodos();

 private:
  std::vector<pid_t> pids_;
};

// True when a window can be shown (X11, Wayland, or a Qt platform named explicitly).
bool hayPantalla();

// The window and the icon: the Qt build passes ejecutarConVentana (conventana.cpp).
using ConVentana = Salida (*)(int argc, char** argv, ProcesoLanzador& lanzador);
Salida ejecutarConVentana(int argc, char** argv, ProcesoLanzador& lanzador);

// The whole program; without conVentana it never shows a window.
Salida ejecutar(int argc, char** argv, ConVentana conVentana = nullptr);

}  // namespace orva::launcher
