// The launcher program: options, single instance, and the loop that drives the form,
// with a window and an icon when there is a display, without them otherwise.
#pragma once

#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>

#include "launcher/puertos.h"

namespace orva::launcher {

// How the program ended.
enum class Salida : int {
  Hecho = 0,             // closed with "Salir", stopped by a signal, or --once done
  Uso = 1,               // unknown option: nothing done
  OtraInstancia = 2,     // another launcher runs: ended at once, nothing touched
  SinBloqueo = 3,        // no lock folder of this user can be used (another user's, a link):
                         // nothing touched; said on standard error
  EstadoIncompleto = 4,  // --status: something could not be read (said in the output and on
                         // standard error); what is shown may leave things out
  SinEscritura = 5,      // the state or log folder cannot be written: nothing done; said on
                         // standard error
};

struct Opciones {
  bool headless = false;
  bool once = false;
  bool ayuda = false;
  bool version = false;
  bool estado = false;  // --status
  bool json = false;    // --json (with --status)
  std::string error;    // not empty: the options were refused
};

Opciones leerOpciones(const std::vector<std::string>& args);

extern const char* const kAyuda;

// The real process starter: remembers what it started so the program can collect the
// ended ones, or wait for all of them (--once). Each end is logged with its command line
// and what its exit code means; the updater's start and end are kept in the state folder
// (launcher/estado.h) for --status.
class ProcesoLanzador : public Lanzador {
 public:
  bool iniciar(const std::vector<std::string>& argv, std::string& error) override;
  // Collects the children that have ended, without waiting.
  void recoger();
  void esperarTodos();
  std::size_t enMarcha() const { return hijos_.size(); }

  // After an end is logged (the program brings the icon back once the updater has ended).
  std::function<void(const std::vector<std::string>& argv, int codigo)> alTerminar;

 private:
  struct Hijo {
    pid_t pid;
    std::vector<std::string> argv;
  };
  void terminado(const Hijo& h, int codigo);
  std::vector<Hijo> hijos_;
};

// Whether argv starts the updater.
bool esActualizador(const std::vector<std::string>& argv);

// True when a window can be shown: a Wayland or X11 display named in the environment whose
// local socket is there (a session not up yet, or gone, has none), a remote X11 display, or
// a Qt platform named explicitly. Asked again on every tick while the launcher runs without.
bool hayPantalla();

// --status: prints the installation's status (text, or JSON with json) on standard output.
Salida mostrarEstado(bool json);

// The window and the icon: the Qt build passes ejecutarConVentana (conventana.cpp).
using ConVentana = Salida (*)(int argc, char** argv, ProcesoLanzador& lanzador);
Salida ejecutarConVentana(int argc, char** argv, ProcesoLanzador& lanzador);

// The whole program; without conVentana it never shows a window.
Salida ejecutar(int argc, char** argv, ConVentana conVentana = nullptr);

}  // namespace orva::launcher
