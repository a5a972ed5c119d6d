#include "editor/programa.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "editor/principal.h"
#include "editor/vistaqt.h"
#include "platform/paths.h"
#include "platform/process/process.h"
#include "platform/version/version.h"

namespace orva::editor {

const char* const kAyuda =
    "usage: editor [--pdf FILE] [--help] [--version]\n"
    "\n"
    "Sets up one transaction interface: its type, the authorizer's address, how often the\n"
    "launcher looks for requests, the link and the terminals with their exchange files.\n"
    "Saving writes the settings the engine and the launcher read, creates the exchange\n"
    "directories and offers to print the configuration sheet. Only one editor runs at a\n"
    "time: a second one ends at once (exit code 2).\n"
    "\n"
    "  --pdf FILE  the configuration sheet goes to FILE as a PDF instead of the printer\n"
    "  --help      this text\n"
    "  --version   the editor's version\n"
    "\n"
    "Settings go to the settings store ($ORVA_REGISTRY). The window needs a display\n"
    "(DISPLAY or WAYLAND_DISPLAY; QT_QPA_PLATFORM=offscreen runs it without one).\n"
    "\n"
    "Exit codes:\n"
    "  0  the window was closed (saved or not), or --help, --version\n"
    "  1  an option it does not know, or --pdf without a file: nothing done\n"
    "  2  another editor is open: this one ends at once\n"
    "  3  no display to show the window on\n";

std::string version() { return std::string(orva::version::suite()); }

Opciones leerOpciones(const std::vector<std::string>& args) {
  Opciones o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.ayuda = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--pdf" || a.rfind("--pdf=", 0) == 0) {
      std::string archivo = a == "--pdf" ? (i + 1 < args.size() ? args[++i] : "") : a.substr(6);
      if (archivo.empty()) {
        o.error = "--pdf needs a file name";
        return o;
      }
      o.pdf = std::filesystem::absolute(archivo).string();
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
  // The exchange folders it creates are shared with the launcher of another member.
  paths::shareStateWithGroup();
  Opciones o = leerOpciones(std::vector<std::string>(argv + 1, argv + argc));
  if (!o.error.empty()) {
    std::fprintf(stderr, "editor: error: %s\n%s", o.error.c_str(), kAyuda);
    return Salida::Uso;
  }
  if (o.ayuda) {
    std::fputs(kAyuda, stdout);
    return Salida::Hecho;
  }
  if (o.version) {
    std::fputs(orva::version::texto("editor").c_str(), stdout);
    return Salida::Hecho;
  }
  auto lock = process::InstanceLock::acquire("editor");
  if (!lock) {
    std::fputs("editor: another editor is already open\n", stderr);
    return Salida::OtraInstancia;
  }
  if (!hayPantalla()) {
    std::fputs("editor: error: no display to show the window on (DISPLAY is not set)\n", stderr);
    return Salida::SinPantalla;
  }

  QApplication app(argc, argv);
  DialogosQt dialogos;
  ImpresoraQt impresora(o.pdf);
  Entorno entorno{unidadesMontadas(), paths::stateDir().string(), version()};
  Principal form(dialogos, impresora, std::move(entorno));
  form.Form_Load();
  VistaPrincipal vista(form);
  vista.exec();
  return Salida::Hecho;
}

}  // namespace orva::editor
