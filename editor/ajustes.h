// The settings the editor reads and writes: where each lives and the default the form
// shows when it is absent. Sections are upper-cased by the settings store, so "Interface"
// and "interface" are one key. The engine, its web-service runner and the launcher read
// these same values; the paths and names written here are the ones they use as they are,
// and the rows they share are common/ajustes.h's own.
#pragma once

#include <array>
#include <string_view>

#include "common/ajustes.h"

namespace orva::editor::ajustes {

// A row of a settings table (common/ajustes.h); a seccion of kPrograma is the program's own
// section.
using orva::ajustes::Ajuste;

// The program's own section: the text of the program-name field ("Interface" unless the
// editor was given another program to configure).
inline constexpr std::string_view kPrograma = "";
inline constexpr std::string_view kProgramaPorDefecto = "Interface";

// Shown in seconds; stored in milliseconds, the unit the launcher's revision timer reads.
inline constexpr Ajuste intervalo{kPrograma, "intervalo", "2"};
inline constexpr Ajuste internet{kPrograma, "internet", "y"};
// Read from the program's section, written to "Interface".
inline constexpr Ajuste max8Lectura{kPrograma, "max8", "0"};
inline constexpr Ajuste max8{"Interface", "max8", "0"};
inline constexpr Ajuste CantidadTotal{kPrograma, "CantidadTotal", "0"};
// Read from "Interface", written to the program's section.
inline constexpr Ajuste leerregTipoUsoLectura{"Interface", "leerregTipoUso", ""};
inline constexpr Ajuste leerregTipoUso{kPrograma, "leerregTipoUso", ""};
using orva::ajustes::debug;
inline constexpr Ajuste puerto{kPrograma, "puerto", "5000"};
inline constexpr Ajuste TimeOutConection{kPrograma, "TimeOutConection", "180"};
inline constexpr Ajuste hosts{kPrograma, "hosts", "127.0.0.1"};
inline constexpr Ajuste pagina{kPrograma, "pagina", ""};
inline constexpr Ajuste tipoConexion{"Interface", "tipoConexion", "0"};
inline constexpr Ajuste conexion{kPrograma, "conexion", ""};
inline constexpr Ajuste DirecEsp{"Vanta", "DirecEsp", "127.0.0.1"};
inline constexpr Ajuste HostEsp{"Vanta", "HostEsp", "1687"};
inline constexpr Ajuste directorioDialbox{"DIALBOX", "directorio", ""};
inline constexpr Ajuste aplicacionServerActualizador{"aplicaciones\\Actualizador",
                                                     "aplicacionServer", ""};
inline constexpr Ajuste aplicacionServerCliGener{"aplicaciones\\cliGener", "aplicacionServer", ""};
inline constexpr Ajuste direccionActualizador{"aplicaciones\\Actualizador", "direccion", ""};
inline constexpr Ajuste opcionActualizador{"aplicaciones\\Actualizador", "opcion", ""};
inline constexpr Ajuste ping{kPrograma, "ping", ""};
inline constexpr Ajuste Poleo{"Interface", "Poleo", ""};
using orva::ajustes::versionNueva;
inline constexpr Ajuste pathDirectaI{"interface", "pathDirectaI", ""};
inline constexpr Ajuste pathDirectaO{"interface", "pathDirectaO", ""};
using orva::ajustes::pathReversaI;
inline constexpr Ajuste pathReversaO{"interface", "pathReversaO", ""};

// Terminal n's exchange files: section <program>\Directorio<n>.
inline constexpr std::string_view seccionTerminal = "\\Directorio";
inline constexpr std::array<std::string_view, 4> valoresTerminal = {
    "DirEntrada", "DirSalida", "DirReversas", "DirReversasRta"};

// Constants written on every save.
inline constexpr std::string_view kOpcionActualizador = "P";
inline constexpr std::string_view kPing = "no";
inline constexpr std::string_view kPoleo = "true";
inline constexpr std::string_view kServidorHl7 = "integradohl7";
inline constexpr std::string_view kServidor = "integrado";

}  // namespace orva::editor::ajustes
