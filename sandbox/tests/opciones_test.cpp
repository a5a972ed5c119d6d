/*
 * Tests the option reading shared by the sandbox programs: leerPuerto on its own, leerOpciones
 * filling a ServerConfig, and each installed program's --help, --version and refused arguments run
 * as child processes. leer() puts the program name in front as argv[0], so the cases list only the
 * options themselves. Each case starts from a fresh ServerConfig, so an accepted case also shows
 * the defaults, HTTP on any port and HTTPS off.
 */
#include "sandbox/opciones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sandbox/authorizer.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"

namespace orva::sandbox {
namespace {

// args is taken by value so the char pointers in argv point into strings that live through the
// call.
Pedido leer(std::vector<std::string> args, ServerConfig& config, std::string& certOut) {
  args.insert(args.begin(), "sandbox-authorizer");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return leerOpciones(static_cast<int>(argv.size()), argv.data(), config, certOut, kConmutadores);
}

TEST(LeerPuerto, DigitsFrom0To65535AndNothingElse) {
  struct Caso {
    const char* texto;
    std::optional<int> puerto;
  } casos[] = {{"0", 0},
               {"8080", 8080},
               {"65535", 65535},
               {"65536", {}},
               {"abc", {}},
               {"", {}},
               {"-1", {}},
               {"+80", {}},
               {"80x", {}},
               {" 80", {}},
               {"99999999999999999", {}}};
  // Only plain digits from 0 to 65535 are ports; a sign, a space, a trailing letter, an empty
  // string or a number too long to hold are all refused.
  for (const auto& c : casos) EXPECT_EQ(leerPuerto(c.texto), c.puerto) << c.texto;
}

// What each command line sets, or the reason it is refused (nothing may start then).
TEST(LeerOpciones, SetsWhatTheCommandLineSaysOrRefusesWithTheReason) {
  struct Caso {
    std::vector<std::string> args;
    std::string problema;  // "" when accepted
    int http, https;
    std::string conmutadores;
  } casos[] = {
      {{}, "", 0, -1, ""},
      {{"--http", "8080", "--https", "0"}, "", 8080, 0, ""},
      {{"--https", "8443"}, "", -1, 8443, ""},
      {{"--mode", "general133,delay=50", "--delay", "10"},
       "",
       0,
       -1,
       "general133,delay=50,delay=10"},
      {{"--http", "abc"}, "--http: \"abc\" is not a port (0 to 65535)", 0, -1, ""},
      {{"--https", "70000"}, "--https: \"70000\" is not a port (0 to 65535)", 0, -1, ""},
      {{"--delay", "soon"},
       "--delay: \"soon\" is not a number of milliseconds (0 to 3600000)",
       0,
       -1,
       ""},
      {{"--mode", "html,rapido"},
       "--mode: unknown switch \"rapido\" (known: delay=MS, general133, empty, html, fault, "
       "nolength, close)",
       0,
       -1,
       ""},
      {{"--mode", "delay=x"},
       "--mode: \"delay=x\": delay=MS needs milliseconds, 0 to 3600000",
       0,
       -1,
       ""},
      {{"--record", "--help"}, "missing value after --record", 0, -1, ""},
      {{"--http"}, "missing value after --http", 0, -1, ""},
      {{"8080"}, "unexpected argument \"8080\"", 0, -1, ""},
      {{"--port", "1"}, "unknown option --port", 0, -1, ""},
  };
  // In the accepted "--mode ... --delay 10" row, the delay is appended after the mode's switches
  // in defaultSwitches.
  for (const auto& c : casos) {
    ServerConfig config;
    std::string certOut;
    Pedido p = leer(c.args, config, certOut);
    std::string linea;
    for (const auto& a : c.args) linea += a + " ";
    EXPECT_EQ(p.problema, c.problema) << linea;
    // For a refused line only the reason is checked; the config may hold partial values.
    if (!c.problema.empty()) continue;
    EXPECT_EQ(config.httpPort, c.http) << linea;
    EXPECT_EQ(config.httpsPort, c.https) << linea;
    EXPECT_EQ(config.options.defaultSwitches, c.conmutadores) << linea;
  }
}

TEST(LeerOpciones, HelpAndVersionAreAskedForAnywhereAndTakeNoValue) {
  ServerConfig config;
  std::string certOut;
  // --help is honoured after other options and is not an error.
  Pedido p = leer({"--http", "0", "--help"}, config, certOut);
  EXPECT_TRUE(p.ayuda);
  EXPECT_EQ(p.problema, "");
  // Reading goes on after --version, so a later --cert-out still sets certOut.
  p = leer({"--version", "--cert-out", "c.pem"}, config, certOut);
  EXPECT_TRUE(p.version);
  EXPECT_EQ(certOut, "c.pem");
}

// The programs themselves: --help and --version answer on stdout and end at once (never
// serving, never taking "--help" for a folder); an argument they cannot use ends them
// with code 2 and the reason on stderr.
TEST(Programas, HelpVersionAndRefusedArgumentsOfEverySandboxProgram) {
  // The temporary folder gives sandbox-tables an existing --dir and sandbox-updates a path that
  // does not exist.
  pruebas::Carpeta tmp("sandbox-opciones");
  struct Caso {
    const char* programa;
    std::vector<std::string> malo;
    const char* motivo;
  } casos[] = {
      {"sandbox-authorizer", {"--http", "abc"}, "--http: \"abc\" is not a port"},
      {"sandbox-transactions", {"--mode", "nada"}, "--mode: unknown switch \"nada\""},
      {"sandbox-updates", {(tmp / "no-existe").string()}, "no-existe: not a directory"},
      {"sandbox-tables", {"--dir", tmp.raiz().string(), "--https", "x"}, "is not a port"},
  };
  for (const auto& c : casos) {
    const std::string prog = pruebas::programa(c.programa).string();
    // Each run is limited to ten seconds, so a program that starts serving instead of answering
    // fails here.
    auto ayuda = pruebas::ejecutar({.argv = {prog, "--help"}, .limite = std::chrono::seconds(10)});
    EXPECT_EQ(ayuda.codigo, 0) << c.programa << ayuda.errores;
    // Help must begin with "usage: " and the program's name, and must list exit codes.
    EXPECT_EQ(ayuda.salida.rfind(std::string("usage: ") + c.programa, 0), 0u) << ayuda.salida;
    EXPECT_NE(ayuda.salida.find("Exit codes:\n  0  "), std::string::npos) << ayuda.salida;

    auto version =
        pruebas::ejecutar({.argv = {prog, "--version"}, .limite = std::chrono::seconds(10)});
    EXPECT_EQ(version.codigo, 0) << c.programa;
    // The version line begins with the program's name followed by " (ORVA) ".
    EXPECT_EQ(version.salida.rfind(std::string(c.programa) + " (ORVA) ", 0), 0u) << version.salida;

    std::vector<std::string> argv{prog};
    argv.insert(argv.end(), c.malo.begin(), c.malo.end());
    auto malo = pruebas::ejecutar({.argv = argv, .limite = std::chrono::seconds(10)});
    // A refused argument gives exit code 2 and leaves stdout empty.
    EXPECT_EQ(malo.codigo, 2) << c.programa << malo.salida;
    EXPECT_NE(malo.errores.find(std::string(c.programa) + ": error: "), std::string::npos)
        << malo.errores;
    // The reason must follow the program's "error:" prefix on stderr.
    EXPECT_NE(malo.errores.find(c.motivo), std::string::npos) << malo.errores;
    EXPECT_EQ(malo.salida, "") << c.programa;
  }
}

}  // namespace
}  // namespace orva::sandbox
