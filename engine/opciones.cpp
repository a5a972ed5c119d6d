/*
 * Turns exit codes into words: the usage text printed by --help, a short Spanish meaning for each
 * code, and the test that decides whether main reports the end of a run on standard error. The
 * code numbers here must stay in step with the values of Salida in engine/interface.h.
 */
#include "engine/opciones.h"

#include <cstring>

namespace orva::engine {

// Printed as it stands by main for --help or -h when it is the only argument; its exit-code table
// repeats the values of Salida.
const char* const kAyuda =
    "usage: interface <request path>,<answer path>[ ,<flag>]\n"
    "       interface --help | --version\n"
    "\n"
    "Sends one request file to the authorizer and writes its answer file. The tray launcher\n"
    "starts one engine per request it finds; people run it by hand to try a request.\n"
    "The flag: R reversal, x no link (the time-out answer is written at once), D direct.\n"
    "\n"
    "The request is moved into the in-flight journal (enCurso/ in the state folder) while it\n"
    "is sent; a caret-tilde request that gets no answer is stored in the reversal queue\n"
    "(colaReversas/) for the launcher. The log is Log/Interface_Log_<month><year>.log below\n"
    "the installation, written when \"debug\" of section INTERFACE is \"Y\" (errors always).\n"
    "\n"
    "Exit codes:\n"
    "   0  request handled: answer written (or the time-out answer and a stored reversal)\n"
    "   1  no arguments\n"
    "   2  another engine holds this request path: nothing touched\n"
    "   3  a field of the arguments is missing: request kept\n"
    "   4  the request cannot be read, is a symbolic link or no regular file: kept\n"
    "   5  empty or missing caret-tilde request: dropped\n"
    "   6  any other error: what was taken stays in the journal for the launcher\n"
    "   7  the settings store cannot be read: nothing sent, request kept\n"
    "   8  the request kept changing: kept for a later tick\n"
    "   9  the journal cannot take the request: nothing sent, request kept\n"
    "  10  the answer could not be written: a caret-tilde request stored for reversal\n"
    "  11  a reversal could not be stored: the launcher completes the journal entry\n"
    "  12  no lock folder of this user can be used: nothing touched\n";

// Used by main for its stderr line, and gives the same meanings as the help text's exit-code
// table.
std::string significado(int codigo) {
  switch (codigo) {
    case 0: return "pedido atendido";
    case 1: return "sin argumentos: nada que hacer";
    case 2: return "otro motor atiende el mismo pedido";
    case 3: return "faltan campos en los argumentos; el pedido queda sin procesar";
    case 4: return "el pedido no se puede leer (o es un enlace o no es un archivo común); queda";
    case 5: return "pedido vacío o ausente; se descarta";
    case 6: return "error; lo tomado queda en el diario para el launcher";
    case 7: return "no se pueden leer los ajustes; nada enviado, el pedido queda";
    case 8: return "el pedido seguía cambiando; se toma en otra revisión";
    case 9: return "el diario no puede tomar el pedido; nada enviado, el pedido queda";
    case 10: return "no se pudo escribir la respuesta; la reversa queda guardada si corresponde";
    case 11: return "no se pudo guardar la reversa; el launcher completa la entrada del diario";
    case 12: return "no hay carpeta de bloqueos utilizable; nada tocado";
    default:
      // Codes above 128 are read as the shell's report of a signal: 137 gives signal 9. strsignal
      // supplies the name, and a null result leaves the name out.
      if (codigo > 128) {
        const char* nombre = strsignal(codigo - 128);
        return "terminado por la señal " + std::to_string(codigo - 128) +
               (nombre != nullptr ? std::string(" (") + nombre + ")" : std::string());
      }
      return "código desconocido";
  }
}

// true means main prints the code and its meaning on stderr, because the log is off by default.
// The four cases returning false either need no word or were already written to stderr by the
// engine itself.
bool salidaSilenciosa(Salida s) {
  switch (s) {
    case Salida::Hecho:
    case Salida::OtraInstancia:    // the normal end of a second start
    case Salida::AlmacenIlegible:  // said on standard error already
    case Salida::SinBloqueo: return false;
    default: return true;
  }
}

}  // namespace orva::engine
