/*
 * Runs the editor program: it reads the command line, answers help, version and option errors,
 * then takes the single-instance lock, checks for a display and opens the Qt window on the main
 * form until it is closed. leerOpciones hands the shared option reader a hook for --pdf, and
 * ejecutar turns each early stop into its Salida code before any window exists.
 */
#include "editor/programa.h"

#include <QApplication>
#include <filesystem>
#include <iostream>

#include "editor/principal.h"
#include "editor/vistaqt.h"
#include "platform/paths.h"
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
  arranque::leerOpciones(args, o, [&o](const std::vector<std::string>& a, std::size_t& i) {
    if (a[i] != "--pdf" && a[i].rfind("--pdf=", 0) != 0) return false;
    // Both spellings are taken: "--pdf FILE" consumes the next argument by advancing i, and
    // "--pdf=FILE" takes what follows the six characters of "--pdf=". A trailing "--pdf" or a bare
    // "--pdf=" leaves the name empty.
    std::string archivo = a[i] == "--pdf" ? (i + 1 < a.size() ? a[++i] : "") : a[i].substr(6);
    if (archivo.empty()) {
      o.error = "--pdf needs a file name";
    } else {
      // Resolved against the working directory at the time the options are read, so "hoja.pdf"
      // given in /tmp becomes /tmp/hoja.pdf.
      o.pdf = std::filesystem::absolute(archivo).string();
    }
    return true;
  });
  return o;
}

Salida ejecutar(int argc, char** argv) {
  // The exchange folders it creates are shared with the launcher of another member.
  paths::shareStateWithGroup();
  Opciones o = leerOpciones(std::vector<std::string>(argv + 1, argv + argc));
  const arranque::Programa programa{
      .nombre = "editor", .ayuda = kAyuda, .uso = kAyuda, .version = orva::version::texto("editor")};
  // Help, version and option errors end here, before the lock and the display check, so they work
  // with no display at all.
  if (auto fin = arranque::responder<Salida>(o, programa, std::cout, std::cerr)) return *fin;
  auto lock = arranque::unaInstancia(programa, std::cerr);
  if (!lock) return Salida::OtraInstancia;
  if (!arranque::conPantalla(programa, std::cerr)) return Salida::SinPantalla;

  QApplication app(argc, argv);
  DialogosQt dialogos;
  ImpresoraQt impresora(o.pdf);
  Entorno entorno{unidadesMontadas(), paths::stateDir().string(), version()};
  Principal form(dialogos, impresora, std::move(entorno));
  form.Form_Load();
  VistaPrincipal vista(form);
  // exec blocks until the window closes, and lock lives until ejecutar returns, so a second editor
  // is refused for the whole session.
  vista.exec();
  return Salida::Hecho;
}

}  // namespace orva::editor
