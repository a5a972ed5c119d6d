// The launcher's settings: where each lives and its default. Sections are upper-cased by
// the settings store, so "Interface" and "interface" are one key.
#pragma once

#include <string_view>

namespace orva::launcher::ajustes {

struct Ajuste {
  std::string_view seccion;
  std::string_view valor;
  std::string_view defecto;
};

inline constexpr Ajuste CantidadTotal{"Interface", "CantidadTotal", "1"};
inline constexpr Ajuste intervalo{"interface", "intervalo", "20000"};
inline constexpr Ajuste versionNueva{"interface", "versionNueva", "n"};
inline constexpr Ajuste aplicacion{"interface", "aplicacion", "interface.exe "};
inline constexpr Ajuste concurrencia{"interface", "concurrencia", "5"};
// "sleep" has one default per use.
inline constexpr Ajuste sleepTerminal{"interface", "sleep", "1000"};
inline constexpr Ajuste sleepArchivo{"interface", "sleep", "2000"};
inline constexpr Ajuste sleepArchivoExtra{"interface", "sleep", "6000"};
// Directory defaults are below the launcher's own directory.
inline constexpr Ajuste pathReversaI{"interface", "pathReversaI", "reversas"};
inline constexpr Ajuste pathReversaO{"interface", "pathReversaO", "reversas"};
inline constexpr Ajuste pathDirectaI{"interface", "pathDirectaI", "input"};
inline constexpr Ajuste pathDirectaO{"interface", "pathDirectaO", "output"};
inline constexpr Ajuste tipoEnvio{"interface", "tipoEnvio", "D"};
inline constexpr std::string_view seccionTerminal = "interface\\DIRECTORIO";  // + n
inline constexpr std::string_view DirEntrada = "DirEntrada";
inline constexpr std::string_view DirSalida = "DirSalida";
inline constexpr std::string_view DirReversas = "DirReversas";
inline constexpr std::string_view DirReversasRta = "DirReversasRta";
inline constexpr Ajuste timeOutEnvio{"aplicaciones\\CLIGENER", "timeOutEnvio", "60"};
inline constexpr Ajuste Conexion{"APLICACIONES\\CLIGENER", "Conexion", "R"};
inline constexpr Ajuste zona{"APLICACIONES\\CLIGENER", "zona", "1"};
inline constexpr Ajuste Usuario{"APLICACIONES\\CLIGENER", "Usuario", ""};
inline constexpr Ajuste Password{"APLICACIONES\\CLIGENER", "Password", ""};
inline constexpr Ajuste prefijo{"APLICACIONES\\CLIGENER", "prefijo", ""};
inline constexpr Ajuste Entry{"aplicaciones\\CLIGENER", "Entry", ""};
inline constexpr Ajuste colgar{"APLICACIONES\\CLIGENER", "colgar", "false"};
inline constexpr Ajuste ultimaAct{"aplicaciones\\ACTUALIZADOR\\INTERFACE", "ultimaAct", ""};
inline constexpr std::string_view kCampoVacio = "CAMPO VACIO";
inline constexpr Ajuste direccion{"Aplicaciones\\ACTUALIZADOR\\INTERFACE", "direccion",
                                  kCampoVacio};
inline constexpr Ajuste direccionVerificador{"Aplicaciones\\ACTUALIZADOR\\INTERFACE",
                                             "direccionVerificador", kCampoVacio};
inline constexpr Ajuste corridaDiaria{"LAUNCHER", "corridaDiaria", ""};

// Written by verificarDireccionActualizador when the updater's addresses are missing.
inline constexpr std::string_view kDireccionVerificador = "actRemota/Integracion";
inline constexpr std::string_view kDireccionActualizador = "https://actualizaciones.orva.com.ar/";

}  // namespace orva::launcher::ajustes
