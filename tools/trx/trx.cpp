/*
 * Parses the orva-trx command line, reads the message, sets up one conexiones::Conectar and turns
 * how its transaction ended into an exit code. correr reads the options first, and --help or
 * --version return at once. It then takes one or two positionals and reads the message, so an
 * unreadable or empty message stops the run before any connection is set up. When --timeout is
 * absent it takes the wait from the settings store, and only then does it send. All text goes to
 * the streams passed in, never to the process streams directly.
 */
#include "tools/trx/trx.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "common/ajustes.h"
#include "common/registry.h"
#include "conexiones/conectar.h"

#ifndef ORVA_TRX_VERSION
#define ORVA_TRX_VERSION "0"
#endif

namespace orva::trx {
namespace {

// Printed after each command-line error and ahead of the help text, so every exit with Salida::Uso
// except the "--timeout"/"--port" value errors shows it.
constexpr const char* kUso =
    "uso: orva-trx [--timeout SEGUNDOS] [--port PUERTO] [--kind TIPO] URL [ARCHIVO]\n";
constexpr const char* kAyuda =
    "Envía una transacción por el control de conexiones, directo o por el proxy que dicen\n"
    "los ajustes (\"UsoProxy\", \"dProxy\"), e imprime la respuesta.\n"
    "\n"
    "  URL                 dirección del autorizador de transacciones\n"
    "  ARCHIVO             el mensaje; \"-\" o nada: la entrada estándar (sus líneas se unen)\n"
    "  --timeout SEGUNDOS  espera máxima (por omisión, \"INTERFACE\" \"TimeOutConection\")\n"
    "  --port PUERTO       puerto de un envío directo a una dirección que no nombra uno\n"
    "  --kind TIPO         tipo de respuesta: hl7, xmM, xmF o xma (por omisión, \"tipo\")\n"
    "  --help, --version\n"
    "\n"
    "Código de salida: 0 respondió, 1 sin respuesta a tiempo, 2 no se pudo enviar,\n"
    "3 línea de órdenes errónea, 4 mensaje ilegible o vacío.\n";

// The two optionals stay empty until their option is given; archivo starts as "-", which means
// standard input when no FILE positional follows the URL.
struct Opciones {
  std::optional<int> segundos, puerto;
  std::string tipo, url, archivo = "-";
};

// The whole text must be a plain decimal inside [minimo, maximo]. from_chars takes no "+" and no
// spaces, and it reports overflow, so "12x", "", "+5", " 5" and "99999999999" all give nullopt.
// With minimo 1, "0" also fails, which is how "--timeout 0" ends with exit 3.
std::optional<int> numero(const std::string& t, int minimo, int maximo) {
  int v = 0;
  const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || fin != t.data() + t.size() || v < minimo || v > maximo)
    return std::nullopt;
  return v;
}

// The message as the engine reads a request: its lines joined without separators.
std::optional<std::string> leerMensaje(const std::string& archivo, std::istream& in,
                                       std::ostream& err) {
  std::ifstream f;
  std::istream* fuente = &in;
  // Only the exact text "-" selects standard input; any other value is opened as a file name in
  // binary mode.
  if (archivo != "-") {
    f.open(archivo, std::ios::binary);
    if (!f) {
      err << "orva-trx: error: " << archivo << ": no se puede leer\n";
      return std::nullopt;
    }
    fuente = &f;
  }
  std::string texto(std::istreambuf_iterator<char>(*fuente), {});
  // Every CR and LF is dropped wherever it appears, so "ab\r\ncd\r\n" becomes "abcd" and a message
  // made only of line ends counts as empty.
  std::erase_if(texto, [](char c) { return c == '\r' || c == '\n'; });
  if (texto.empty()) {
    err << "orva-trx: error: " << (archivo == "-" ? "la entrada estándar" : archivo)
        << ": el mensaje está vacío\n";
    return std::nullopt;
  }
  return texto;
}

}  // namespace

Salida correr(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err) {
  Opciones o;
  std::vector<std::string> posicionales;
  // Options and positionals may come in any order, and each argument is handled where it stands,
  // so an unknown option before "--help" ends the run with exit 3 before help is reached.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") {
      out << kUso << "\n" << kAyuda;
      return Salida::Respuesta;
    }
    if (a == "--version") {
      out << "orva-trx " << ORVA_TRX_VERSION << "\n";
      return Salida::Respuesta;
    }
    const bool conValor = a == "--timeout" || a == "--port" || a == "--kind";
    // A value option in last place would make args[++i] read past the end, so it is rejected as a
    // usage error.
    if (conValor && i + 1 >= args.size()) {
      err << "orva-trx: error: " << a << " necesita un valor\n" << kUso;
      return Salida::Uso;
    }
    if (a == "--timeout") {
      o.segundos = numero(args[++i], 1, 32767);
      if (!o.segundos) {
        err << "orva-trx: error: --timeout: \"" << args[i] << "\" no es un número de 1 a 32767\n";
        return Salida::Uso;
      }
    } else if (a == "--port") {
      o.puerto = numero(args[++i], 1, 65535);
      if (!o.puerto) {
        err << "orva-trx: error: --port: \"" << args[i] << "\" no es un puerto\n";
        return Salida::Uso;
      }
    } else if (a == "--kind") {
      // The kind is passed on unchecked; an empty kind, when none is given, goes to tipoAplicacion
      // unchanged.
      o.tipo = args[++i];
    } else if (a.size() > 1 && a.front() == '-' && a != "-") {
      err << "orva-trx: error: opción desconocida " << a << "\n" << kUso;
      return Salida::Uso;
    } else {
      posicionales.push_back(a);
    }
  }
  if (posicionales.empty() || posicionales.size() > 2) {
    err << kUso;
    return Salida::Uso;
  }
  o.url = posicionales[0];
  if (posicionales.size() == 2) o.archivo = posicionales[1];

  std::optional<std::string> mensaje = leerMensaje(o.archivo, in, err);
  if (!mensaje) return Salida::Entrada;

  conexiones::registrarComponente();
  conexiones::Conectar c;
  c.DireccionHost(o.url);
  // The port is reinterpreted rather than clamped: 8080 stays 8080, but 65535 goes through uint16
  // and reaches portHost as int16 -1 with the same 16 bits.
  if (o.puerto) c.portHost(static_cast<std::int16_t>(static_cast<std::uint16_t>(*o.puerto)));
  // The settings store is read only when --timeout was not given. A missing or non-numeric
  // "TimeOutConection" ends the run with Salida::Fallo (exit 2), which the tests expect.
  if (!o.segundos) {
    try {
      const Registry reg(bufferRegistro::conexiones);
      o.segundos = static_cast<int>(
          ajustes::entero(ajustes::TimeOutConection, reg.leerEstricto(ajustes::TimeOutConection)));
    } catch (const std::exception& e) {
      err << "orva-trx: error: " << e.what() << "\n";
      return Salida::Fallo;
    }
  }
  c.tiempoConec(static_cast<std::int16_t>(*o.segundos));
  c.tipoAplicacion(o.tipo);

  const std::string respuesta = c.generarTrx(*mensaje);
  // With SinRespuesta the control's own answer still goes to standard output, and the cause goes
  // to standard error. With Fallo the returned text is treated as the reason and printed only as
  // an error.
  switch (c.desenlace()) {
    case conexiones::Conectar::Desenlace::Respuesta:
      out << respuesta << "\n";
      return Salida::Respuesta;
    case conexiones::Conectar::Desenlace::SinRespuesta:
      out << respuesta << "\n";
      err << "orva-trx: sin respuesta: " << c.causa() << "\n";
      return Salida::SinRespuesta;
    case conexiones::Conectar::Desenlace::Fallo: break;
  }
  err << "orva-trx: error: " << respuesta << "\n";
  return Salida::Fallo;
}

}  // namespace orva::trx
