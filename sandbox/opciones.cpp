/*
 * Parses the sandbox programs' command lines and builds their help text. recorrerOpciones walks
 * argv, handles --help and --version itself, and passes each "--option value" pair to a callback.
 * leerOpciones supplies that callback: it stores ports, switches and paths in the ServerConfig and
 * checks --mode and --delay values. Only the first problem found is kept, and atender turns the
 * result into printed help, version or an error, together with an exit code.
 */
#include "sandbox/opciones.h"

#include <charconv>
#include <cstdio>

#include "platform/version/version.h"

namespace orva::sandbox {

namespace {

std::optional<long> leerNumero(std::string_view texto, long maximo) {
  long n = 0;
  const char* fin = texto.data() + texto.size();
  // from_chars accepts a leading minus, and this check also turns away a plus, so only bare digits
  // pass: "-1" and "+80" are refused.
  if (texto.empty() || texto.front() == '+' || texto.front() == '-') return std::nullopt;
  auto [p, ec] = std::from_chars(texto.data(), fin, n);
  // p != fin refuses trailing characters ("80x"), an out-of-range value sets ec, and the maximum
  // caps the rest, so 70000 is refused as a port.
  if (ec != std::errc() || p != fin || n > maximo) return std::nullopt;
  return n;
}

std::string comillas(const std::string& v) { return "\"" + v + "\""; }

}  // namespace

std::optional<int> leerPuerto(std::string_view texto) {
  auto n = leerNumero(texto, 65535);
  return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

std::string leerOpcionPuerto(const std::string& opcion, const std::string& valor, int& http,
                             int& https, bool& httpDado) {
  auto puerto = leerPuerto(valor);
  if (!puerto) return opcion + ": " + comillas(valor) + " is not a port (0 to 65535)";
  if (opcion == "--http") {
    http = *puerto;
    httpDado = true;
  } else {
    https = *puerto;
    // An --https before any --http turns HTTP off; an --http read afterwards sets it again, so
    // "--https 8443 --http 0" serves both.
    if (!httpDado) http = -1;
  }
  return "";
}

Pedido recorrerOpciones(int argc, char** argv, const PorOpcion& porOpcion) {
  Pedido p;
  for (int i = 1; i < argc; ++i) {
    std::string opcion = argv[i];
    if (opcion == "--help" || opcion == "-h") {
      p.ayuda = true;
      continue;
    }
    if (opcion == "--version") {
      p.version = true;
      continue;
    }
    // Anything not starting with "--", including "-x", is an unexpected argument; parsing goes on
    // so that a later --help still counts.
    if (opcion.rfind("--", 0) != 0) {
      if (p.problema.empty()) p.problema = "unexpected argument " + comillas(opcion);
      continue;
    }
    // A value that starts with "--" is left to be read as the next option, so "--record --help"
    // still shows the help while it also records the missing value.
    if (i + 1 >= argc || std::string_view(argv[i + 1]).rfind("--", 0) == 0) {
      if (p.problema.empty()) p.problema = "missing value after " + opcion;
      continue;
    }
    std::string valor = argv[++i];
    // The callback runs for every pair, but its answer is stored only while no problem is set, so
    // the first problem found is the one reported.
    if (std::string problema = porOpcion(opcion, valor); p.problema.empty()) {
      p.problema = std::move(problema);
    }
  }
  return p;
}

Pedido leerOpciones(int argc, char** argv, ServerConfig& config, std::string& certOut,
                    const std::vector<std::string_view>& conmutadores) {
  bool portGiven = false;
  auto agregar = [&](const std::string& item) {
    std::string& lista = config.options.defaultSwitches;
    // Each --mode or --delay appends with a comma, so "--mode html --delay 50" gives the defaults
    // "html,delay=50".
    lista += (lista.empty() ? "" : ",") + item;
  };
  auto conmutador = [&](const std::string& item) -> std::string {
    if (item.rfind("delay=", 0) == 0) {
      // The limit of 3600000 ms is one hour; this only validates the item, and the text itself is
      // stored afterwards by agregar.
      if (!leerNumero(std::string_view(item).substr(6), 3600000)) {
        return "--mode: " + comillas(item) + ": delay=MS needs milliseconds, 0 to 3600000";
      }
      return "";
    }
    for (auto c : conmutadores) {
      if (item == c) return "";
    }
    // The list of known names is built for the message only when the item is unknown.
    std::string conocidos = "delay=MS";
    for (auto c : conmutadores) conocidos += ", " + std::string(c);
    return "--mode: unknown switch " + comillas(item) + " (known: " + conocidos + ")";
  };
  return recorrerOpciones(argc, argv, [&](const std::string& opt, const std::string& value) {
    if (opt == "--http" || opt == "--https") {
      return leerOpcionPuerto(opt, value, config.httpPort, config.httpsPort, portGiven);
    } else if (opt == "--bind") {
      config.host = value;
    } else if (opt == "--mode") {
      std::size_t inicio = 0;
      for (;;) {
        auto coma = value.find(',', inicio);
        // Every comma-separated item is checked before anything is stored, so a refused --mode
        // leaves the defaults unchanged.
        std::string item = value.substr(inicio, coma == std::string::npos ? coma : coma - inicio);
        if (std::string problema = conmutador(item); !problema.empty()) return problema;
        if (coma == std::string::npos) break;
        inicio = coma + 1;
      }
      agregar(value);
    } else if (opt == "--delay") {
      if (std::string problema = conmutador("delay=" + value); !problema.empty()) {
        // The switch check's own message is replaced with one worded for --delay.
        return "--delay: " + comillas(value) + " is not a number of milliseconds (0 to 3600000)";
      }
      agregar("delay=" + value);
    } else if (opt == "--record") {
      config.options.recordDir = value;
    } else if (opt == "--cert-out") {
      certOut = value;
    } else if (opt == "--tls-name") {
      config.tlsName = value;
    } else {
      // Any other option, a mistyped one included, is refused by name.
      return "unknown option " + opt;
    }
    return std::string();
  });
}

std::string ayudaOpciones(std::string_view conmutadores, std::string_view queRecibe) {
  std::string t =
      "  --http PORT       HTTP on PORT (0: any free port; the default)\n"
      "  --https PORT      HTTPS on PORT with a self-signed certificate; alone, HTTPS only\n"
      "  --bind ADDR       the address to listen on (default 127.0.0.1)\n"
      "  --mode SWITCHES   switches for every ";
  t += queRecibe;
  // queRecibe completes the sentence ("request" gives "switches for every request that names
  // none"), and conmutadores must end with its own line break because the next option line is
  // appended directly.
  t += " that names none, comma-separated:\n                    delay=MS, ";
  t += conmutadores;
  t += "  --delay MS        answer after MS milliseconds (the switch delay=MS)\n"
       "  --record DIR      keep every request received in DIR\n"
       "  --cert-out FILE   write the HTTPS certificate to FILE (for SSL_CERT_FILE)\n"
       "  --tls-name NAME   the name the certificate is made for (default localhost)\n";
  return t;
}

std::string textoAyuda(std::string_view programa, std::string_view uso,
                       std::string_view descripcion, std::string_view opciones) {
  std::string t = "usage: " + std::string(programa) + " " + std::string(uso) + "\n\n";
  t += descripcion;
  t += "\nOptions:\n";
  t += opciones;
  t += "  --help            this text\n"
       "  --version         the program's version\n"
       "\n"
       "Exit codes:\n"
       "  0  stopped by SIGTERM or SIGINT, or --help, --version\n"
       "  1  could not start: a port in use, a certificate or folder it cannot write\n"
       "  2  an option or argument it cannot use (the message says which): nothing started\n";
  return t;
}

std::optional<int> atender(std::string_view programa, const Pedido& pedido,
                           const std::string& ayuda, std::string_view uso) {
  const std::string nombre(programa);
  // Help is checked before --version, and both before a problem, so "--help --bogus" prints the
  // help and exits with 0.
  if (pedido.ayuda) {
    std::fputs(ayuda.c_str(), stdout);
    return 0;
  }
  if (pedido.version) {
    std::fputs(version::texto(nombre).c_str(), stdout);
    return 0;
  }
  if (!pedido.problema.empty()) {
    std::fprintf(stderr, "%s: error: %s\nusage: %s %s\n", nombre.c_str(), pedido.problema.c_str(),
                 nombre.c_str(), std::string(uso).c_str());
    return 2;
  }
  return std::nullopt;
}

}  // namespace orva::sandbox
