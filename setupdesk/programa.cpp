/*
 * Parses the options, lets arranque answer help, version and unknown options, and then takes one
 * of two paths. With --set-access-code it reads the code from standard input and stores it through
 * ClaveAcceso. Otherwise it hands argc and argv to the Ventanas entry point once a display is
 * confirmed. Reading from a terminal turns echo off and installs handlers for SIGINT, SIGTERM and
 * SIGHUP, which put the saved terminal settings back before the signal takes effect.
 */
#include "setupdesk/programa.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>

#include "common/registry.h"
#include "platform/base/text.h"
#include "platform/paths.h"
#include "platform/version/version.h"
#include "setupdesk/configurador.h"

namespace orva::setupdesk {

const char* const kAyuda =
    "usage: setupdesk [--set-access-code | --version | --help]\n"
    "\n"
    "The configuration manager of an ORVA client installation. Without options it asks for\n"
    "the access code and opens the client configuration form; saving writes the settings\n"
    "every other program reads and downloads/configuracion.xml, and ends the program. The\n"
    "providers form (menu \"Configurar Prestador\") keeps DATs/prestadores.dat and\n"
    "DATs/prestFinanc.dat. On a new installation the first start asks the operator to\n"
    "choose the access code.\n"
    "\n"
    "  --set-access-code  set the access code: typed twice at the terminal, not shown;\n"
    "                     from a pipe, one line is read\n"
    "  --version          the program's version\n"
    "  --help             this text\n"
    "\n"
    "Settings are in the settings store ($ORVA_REGISTRY); the access code is kept there as\n"
    "a salted hash.\n"
    "\n"
    "Exit codes:\n"
    "  0  saved, or left with \"Salir\"; --set-access-code: the code was set\n"
    "  1  an option it does not know: nothing done\n"
    "  2  access refused: the access code was cancelled or wrong four times\n"
    "  3  the settings store could not be read or written (the message names it)\n"
    "  4  --set-access-code: the code was not set (the message says why)\n"
    "  5  no display to show the forms on\n";

Opciones leerOpciones(const std::vector<std::string>& args) {
  Opciones o;
  // The callback claims only --set-access-code. Returning false leaves any other argument to
  // arranque.
  arranque::leerOpciones(args, o, [&o](const std::vector<std::string>& a, std::size_t& i) {
    if (a[i] != "--set-access-code") return false;
    o.fijarClave = true;
    return true;
  });
  return o;
}

namespace {

// The terminal's settings while echo is off, put back even when a signal ends the program
// in the middle of typing.
struct termios gTerminal;
// -1 means there are no terminal settings to restore.
int gTerminalFd = -1;

// After restoring the terminal, the default action is set back and the signal raised again, so the
// process ends as that signal would have ended it.
void restaurarYSalir(int senal) {
  if (gTerminalFd >= 0) ::tcsetattr(gTerminalFd, TCSAFLUSH, &gTerminal);
  ::signal(senal, SIG_DFL);
  ::raise(senal);
}

// One line from fd, without its line end; nullopt at end of input before any character.
std::optional<std::string> leerLinea(int fd) {
  std::string linea;
  for (;;) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // At end of input or on a read error, a partial line is returned, and an empty one gives
    // nullopt.
    if (n <= 0) return linea.empty() ? std::nullopt : std::optional(linea);
    if (c == '\n') return linea;
    // Carriage returns are dropped, so "abc\r\n" reads as "abc".
    if (c != '\r') linea += c;
    // The line is returned once it passes 4096 characters, and the rest stays unread.
    if (linea.size() > 4096) return linea;  // nobody types that; stop reading
  }
}

std::optional<std::string> leerSinEco(int fd, std::ostream& err, const char* pregunta) {
  struct termios original;
  if (::tcgetattr(fd, &original) != 0) return std::nullopt;
  // The settings are saved before the handlers go in, so a signal at any point restores the
  // terminal as it was.
  gTerminal = original;
  gTerminalFd = fd;
  struct sigaction accion {
  }, antes[3];
  accion.sa_handler = restaurarYSalir;
  const int senales[3] = {SIGINT, SIGTERM, SIGHUP};
  // The previous handlers are kept, to be reinstalled after the line is read.
  for (int i = 0; i < 3; ++i) ::sigaction(senales[i], &accion, &antes[i]);
  struct termios sinEco = original;
  sinEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ECHONL still echoes the newline, so the next prompt starts on a fresh line.
  sinEco.c_lflag |= ECHONL;
  // Echo goes off (dropping anything typed ahead) before the question is asked, so no
  // character of the answer can be shown.
  ::tcsetattr(fd, TCSAFLUSH, &sinEco);
  err << pregunta << std::flush;
  auto linea = leerLinea(fd);
  ::tcsetattr(fd, TCSANOW, &original);
  // The fd is cleared before the old handlers return, so a later signal does not touch the
  // terminal.
  gTerminalFd = -1;
  for (int i = 0; i < 3; ++i) ::sigaction(senales[i], &antes[i], nullptr);
  return linea;
}

}  // namespace

Salida fijarClaveDesdeTerminal(int entrada, std::ostream& err, const ClaveAcceso& clave) {
  std::optional<std::string> codigo;
  // A terminal asks twice with echo off. A pipe gives a single line with no repeat. If tcgetattr
  // fails, codigo stays empty and the "no access code" error follows.
  if (::isatty(entrada)) {
    codigo = leerSinEco(entrada, err, "New access code: ");
    if (codigo) {
      auto otra = leerSinEco(entrada, err, "Repeat the access code: ");
      // An input that ends before the repeat counts as a mismatch. The comparison ignores
      // surrounding blanks.
      if (!otra || text::trimBlanks(*otra) != text::trimBlanks(*codigo)) {
        err << "setupdesk: error: the two access codes do not match; nothing changed\n";
        return Salida::ClaveNoFijada;
      }
    }
  } else {
    codigo = leerLinea(entrada);
  }
  if (!codigo) {
    err << "setupdesk: error: no access code was given; nothing changed\n";
    return Salida::ClaveNoFijada;
  }
  // The trimmed text is both the one checked against kLargoMinimo and the one stored.
  std::string limpio = text::trimBlanks(*codigo);
  if (limpio.size() < ClaveAcceso::kLargoMinimo) {
    err << "setupdesk: error: the access code must have at least " << ClaveAcceso::kLargoMinimo
        << " characters; nothing changed\n";
    return Salida::ClaveNoFijada;
  }
  try {
    clave.fijar(limpio);
  } catch (const std::exception& e) {
    err << "setupdesk: error: " << e.what() << "\n";
    return Salida::ErrorAjustes;
  }
  err << "setupdesk: access code set\n";
  return Salida::Hecho;
}

Salida ejecutar(int argc, char** argv, std::ostream& out, std::ostream& err, Ventanas ventanas) {
  paths::shareStateWithGroup();
  Opciones o = leerOpciones(std::vector<std::string>(argv + 1, argv + argc));
  const arranque::Programa programa{
      .nombre = "setupdesk",
      .ayuda = kAyuda,
      .uso = "usage: setupdesk [--set-access-code | --version | --help]\n",
      .version = orva::version::texto("setupdesk"),
      .sinPantalla =
          "no display to show the forms on (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)"};
  // A value here means the options were fully answered (help, version or an unknown option), and
  // that value is the exit code.
  if (auto fin = arranque::responder<Salida>(o, programa, out, err)) return *fin;
  if (o.fijarClave) {
    // Setting the code needs no display and opens the settings store directly.
    Almacen almacen(bufferRegistro::setupdesk);
    ClaveAcceso clave(almacen);
    return fijarClaveDesdeTerminal(STDIN_FILENO, err, clave);
  }
  if (!arranque::conPantalla(programa, err, ventanas != nullptr)) return Salida::SinPantalla;
  // ventanas is non-null here, since conPantalla was told whether it was set before it returned
  // true.
  return ventanas(argc, argv);
}

}  // namespace orva::setupdesk
