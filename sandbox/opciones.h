// Command lines of the sandbox programs. Every one takes --help and --version (anywhere,
// never as the value of another option) and refuses, with the reason, a value it cannot
// use: a port that is not 0..65535, a delay that is not a number, a switch it does not
// know, a value missing or looking like an option ("--record --help").
//
// The servers that answer like the authorizer (sandbox-authorizer, sandbox-transactions):
//   [--http PORT] [--https PORT] [--bind ADDR] [--mode SWITCHES] [--delay MS]
//   [--record DIR] [--cert-out FILE] [--tls-name NAME]
// --https alone means HTTPS only; --http 0 and --https 0 ask for any free port.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/server.h"

namespace orva::sandbox {

// What a command line asks for.
struct Pedido {
  bool ayuda = false, version = false;
  std::string problema;  // not empty: refused, nothing starts
};

// A port written in digits, 0..65535; nullopt for anything else ("abc", "-1", "", "80x").
std::optional<int> leerPuerto(std::string_view texto);

// "--option value" pairs handed to porOpcion one by one (it returns what is wrong with the
// pair, or ""), and --help, --version.
using PorOpcion = std::function<std::string(const std::string& opcion, const std::string& valor)>;
Pedido recorrerOpciones(int argc, char** argv, const PorOpcion& porOpcion);

// --http PORT or --https PORT into the two ports (--https alone means HTTPS only; httpDado
// remembers an --http already read): "" when the value is a port, else the reason.
std::string leerOpcionPuerto(const std::string& opcion, const std::string& valor, int& http,
                             int& https, bool& httpDado);

inline constexpr const char* kUsoOpciones =
    "[--http PORT] [--https PORT] [--bind ADDR] [--mode SWITCHES] [--delay MS] [--record DIR]"
    " [--cert-out FILE] [--tls-name NAME]";

// The options of kUsoOpciones into config and certOut. conmutadores: the switch names --mode
// takes besides "delay=MS".
Pedido leerOpciones(int argc, char** argv, ServerConfig& config, std::string& certOut,
                    const std::vector<std::string_view>& conmutadores);

// The options part of --help for kUsoOpciones; conmutadores: the --mode line(s) after
// "delay=MS, ", ended by a line break.
std::string ayudaOpciones(std::string_view conmutadores, std::string_view queRecibe);

// The --help text: usage, what the program does, the options, and the exit codes all the
// sandbox programs share.
std::string textoAyuda(std::string_view programa, std::string_view uso,
                       std::string_view descripcion, std::string_view opciones);

// Answers --help (stdout), --version (stdout) and a refused command line (stderr, with the
// usage): the exit code to end with, or nullopt when the program goes on to serve.
std::optional<int> atender(std::string_view programa, const Pedido& pedido,
                           const std::string& ayuda, std::string_view uso);

}  // namespace orva::sandbox
