// The launcher's settings: where each lives, its default, its type and range. The values
// other programs read too come from common/ajustes.h. Folder defaults are below the
// launcher's own directory.
#pragma once

#include <string_view>

#include "common/ajustes.h"

namespace orva::launcher::ajustes {

using orva::ajustes::Ajuste;
using orva::ajustes::kInt16Max;
using orva::ajustes::kInt16Min;
using orva::ajustes::kInt32Max;
using orva::ajustes::Tipo;

inline constexpr Ajuste CantidadTotal{"Interface",  "CantidadTotal", "1",
                                      Tipo::Entero, kInt16Min,       kInt16Max};
// The revision timer takes no interval below one millisecond.
inline constexpr Ajuste intervalo{"interface", "intervalo", "20000", Tipo::Entero, 1, kInt32Max};
using orva::ajustes::versionNueva;
inline constexpr Ajuste aplicacion{"interface", "aplicacion", "interface.exe "};
inline constexpr Ajuste concurrencia{"interface",  "concurrencia", "5",
                                     Tipo::Entero, kInt16Min,      kInt16Max};
// "sleep" has one default per use.
inline constexpr Ajuste sleepTerminal{"interface", "sleep", "1000", Tipo::Entero, 0, kInt32Max};
inline constexpr Ajuste sleepArchivo{"interface", "sleep", "2000", Tipo::Entero, 0, kInt32Max};
inline constexpr Ajuste sleepArchivoExtra{"interface", "sleep", "6000", Tipo::Entero, 0, kInt32Max};
using orva::ajustes::pathReversaI;
inline constexpr Ajuste pathReversaO{"interface", "pathReversaO", "reversas", Tipo::Carpeta};
inline constexpr Ajuste pathDirectaI{"interface", "pathDirectaI", "input", Tipo::Carpeta};
inline constexpr Ajuste pathDirectaO{"interface", "pathDirectaO", "output", Tipo::Carpeta};
inline constexpr Ajuste tipoEnvio{"interface", "tipoEnvio", "D"};
// Per-terminal mode: section "interface\DIRECTORIO" + n (n = 1..CantidadTotal) holds the
// four exchange files of terminal n, each empty by default.
inline constexpr std::string_view seccionTerminal = "interface\\DIRECTORIO";
inline constexpr std::string_view DirEntrada = "DirEntrada";
inline constexpr std::string_view DirSalida = "DirSalida";
inline constexpr std::string_view DirReversas = "DirReversas";
inline constexpr std::string_view DirReversasRta = "DirReversasRta";
using orva::ajustes::colgar;
using orva::ajustes::Conexion;
using orva::ajustes::Entry;
using orva::ajustes::Password;
using orva::ajustes::prefijo;
using orva::ajustes::timeOutEnvio;
using orva::ajustes::Usuario;
using orva::ajustes::zona;
// Written by the updater after its last full run.
inline constexpr Ajuste ultimaAct{"aplicaciones\\ACTUALIZADOR\\INTERFACE", "ultimaAct", ""};
inline constexpr std::string_view kCampoVacio = "CAMPO VACIO";
inline constexpr Ajuste direccion{"Aplicaciones\\ACTUALIZADOR\\INTERFACE", "direccion",
                                  kCampoVacio};
inline constexpr Ajuste direccionVerificador{"Aplicaciones\\ACTUALIZADOR\\INTERFACE",
                                             "direccionVerificador", kCampoVacio};
// The date of the last daily run; the section is the program's title.
inline constexpr Ajuste corridaDiaria{"LAUNCHER", "corridaDiaria", ""};

// Written by verificarDireccionActualizador when the updater's addresses are missing.
inline constexpr std::string_view kDireccionVerificador = "actRemota/Integracion";
inline constexpr std::string_view kDireccionActualizador = despliegue::actualizaciones;

}  // namespace orva::launcher::ajustes
