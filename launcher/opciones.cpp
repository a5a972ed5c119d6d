// The launcher's command line, its --help, and --status.
#include <cstdio>

#include "launcher/estado.h"
#include "launcher/programa.h"
#include "platform/paths.h"

namespace orva::launcher {

const char* const kAyuda =
    "usage: launcher [--headless] [--once]\n"
    "       launcher --status [--json]\n"
    "       launcher --help | --version\n"
    "\n"
    "Watches the request files of the configured terminals or directories and starts the\n"
    "engine (interface) once for each request it finds; once a day it starts the updater.\n"
    "Only one launcher runs at a time: a second one ends at once (exit code 2).\n"
    "\n"
    "  --headless  no window and no icon, even with a display (the same revision ticks);\n"
    "              without a display the launcher runs like this anyway, and shows its\n"
    "              window and icon once a display comes up\n"
    "  --once      one revision tick, including the daily part, without window or icon;\n"
    "              then waits until the programs it started have ended, and exits\n"
    "  --status    what is pending at a glance, then exits (another launcher may be\n"
    "              running): each terminal's request and last answer, requests in flight\n"
    "              and whether their engine still runs, stored reversals waiting, the link,\n"
    "              the last update run, and the log files to read\n"
    "  --json      with --status: the same as one JSON object, for monitoring tools\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "Settings are read from the settings store ($ORVA_REGISTRY); the log is\n"
    "Log/Launcher_Log_<month><year>.log in the log folder (/var/log/orva in a packaged\n"
    "suite). It names every engine started and how it ended. Under systemd the log lines\n"
    "also go to the journal.\n"
    "\n"
    "Exit codes:\n"
    "  0  closed with \"Salir\", stopped by SIGTERM or SIGINT, --once done, or --status read\n"
    "     everything\n"
    "  1  unknown option: nothing done\n"
    "  2  another launcher runs: ended at once, nothing touched\n"
    "  3  no lock folder of this user can be used: nothing touched\n"
    "  4  --status could not read everything (said on standard error): what it shows may\n"
    "     leave out requests or reversals\n"
    "  5  the state or log folder cannot be written by this user: nothing done\n";

// Each known flag sets its field, and repeating a flag changes nothing. "-h" is the same as
// "--help". Once all arguments are read, two combinations are refused.
Opciones leerOpciones(const std::vector<std::string>& args) {
  Opciones o;
  for (const auto& a : args) {
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--once") {
      o.once = true;
    } else if (a == "--help" || a == "-h") {
      o.ayuda = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--status") {
      o.estado = true;
    } else if (a == "--json") {
      o.json = true;
    } else {
      // The first unknown argument ends the scan, so nothing after it is read. Its error is
      // returned as the only one.
      o.error = "unknown option " + a;
      return o;
    }
  }
  // The check below runs after this one and overwrites this error if both apply.
  if (o.json && !o.estado) o.error = "--json goes with --status";
  if (o.estado && (o.headless || o.once))
    o.error =
        "--status runs no revision: not with " + std::string(o.once ? "--once" : "--headless");
  return o;
}

Salida mostrarEstado(bool json) {
  Estado e = leerEstado(paths::installDir());
  // The rendering is printed even when the read was incomplete. The errors go to standard error,
  // so the JSON on standard output stays a single object.
  std::fputs((json ? jsonEstado(e) : textoEstado(e)).c_str(), stdout);
  // Completeness alone decides the exit code: any entry in errores gives EstadoIncompleto,
  // whatever was printed.
  if (e.completo()) return Salida::Hecho;
  for (const auto& m : e.errores) std::fprintf(stderr, "launcher: error: %s\n", m.c_str());
  std::fputs("launcher: error: estado incompleto; puede faltar lo pendiente\n", stderr);
  return Salida::EstadoIncompleto;
}

}  // namespace orva::launcher
