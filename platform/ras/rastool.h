// orva-ras: sets up the remote-access stand-in for demos and tests.
//   estado                                   devices, entries, connections, outcomes
//   reiniciar                                back to one modem and a dial that connects
//   dispositivo TIPO NOMBRE                  add a device ("modem", "isdn", ...)
//   sin-dispositivos                         remove every device
//   entrada NOMBRE NUMERO [/u USUARIO] [/p CLAVE]
//                                            create or replace a phone-book entry
//   borrar-entrada NOMBRE
//   resultado CLAVE RESULTADO...             outcomes of the dials of a number, an entry or
//                                            "*": conecta[:ms], falla:CODIGO[:ms], nocontesta
//   quitar-resultado CLAVE
//   marcar ENTRADA [/n NUMERO] [/t SEGUNDOS] dial and follow the states (default 60 s)
//   colgar HANDLE | todas
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orva::rastool {

// Runs one command; 0 on success, 1 on failure (one message on err naming the problem).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace orva::rastool
