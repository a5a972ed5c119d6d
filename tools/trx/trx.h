// orva-trx: sends one transaction text through the connection control, as the settings say
// (directly, or through the proxy of "UsoProxy"/"dProxy"), and prints the answer. For scripts
// and the support desk:
//
//   orva-trx [--timeout SECONDS] [--port PORT] [--kind KIND] URL [FILE]
//
// The message is FILE, or standard input when FILE is "-" or missing; its lines are joined
// without separators, as the engine reads a request. SECONDS defaults to "INTERFACE"
// "TimeOutConection"; KIND ("hl7", "xmM", "xmF", "xma") to the setting "tipo". The answer goes
// to standard output with a line end; why none came, to standard error.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orva::trx {

// The exit code: how the transaction ended.
enum class Salida : int {
  Respuesta = 0,     // the endpoint answered: its answer printed
  SinRespuesta = 1,  // no answer in time, or none that is one: the control's time-out
                     // answer printed, the cause on standard error
  Fallo = 2,         // it could not be sent (an unusable address, the settings store
                     // unreadable, the proxy component missing): the reason on standard error
  Uso = 3,           // the command line is wrong: nothing sent
  Entrada = 4,       // the message cannot be read, or is empty: nothing sent
};

Salida correr(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err);

}  // namespace orva::trx
