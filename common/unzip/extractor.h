// The extraction library behind cUnzip: lists or extracts one archive in one call and talks
// back through callbacks, as the archive DLL of the suite's Windows days did, so cUnzip keeps
// its events and results. The work is done in-process by libzip.
//
// Safety, whatever the switches say: an entry whose name is absolute or climbs out of the
// extraction folder (".."), and a symbolic-link entry, are refused and reported; files are
// written through directory handles that never follow a symbolic link below the extraction
// folder, so nothing is written outside the folder. A file that is not there yet is written
// straight under its name, with no permissions until its last byte is in (a failed entry
// removes it; a file left with no permissions by a run cut short is replaced by the next run
// without asking); a file that is there is replaced by an atomic rename, so it is never left
// half-written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orva::unzip {

// Result of a run; the values are the ones callers of the archive DLL have always compared.
enum Resultado : int {
  Ok = 0,
  Aviso = 1,       // done, with warnings (an include name matched nothing, a password refused)
  Error = 2,       // one or more entries failed or were refused; the others were done
  ErrorGrave = 3,  // the archive is damaged
  SinMemoria = 4,
  NoEsZip = 9,           // the archive cannot be found or is not a ZIP archive
  Parametros = 10,       // the call itself is wrong (no archive named)
  NoEncontrado = 11,     // none of the include names is in the archive
  Disco = 50,            // writing to disk failed
  Cancelado = 80,        // a Cancel handler stopped the run
  NoSoportado = 81,      // every selected entry uses a method or encryption we cannot read
  ClaveIncorrecta = 82,  // every selected entry was skipped for want of its password
};

// Answers of the replace callback: 100 (no) is what it gets when nobody answers.
enum Reemplazo : int {
  NoReemplazar = 100,
  Reemplazar = 102,
  ReemplazarTodos = 103,      // this file and every later one in the run
  NoReemplazarNinguno = 104,  // neither this file nor any later one
};

// The switches of one run.
struct Opciones {
  bool ExtractOnlyNewer = false;   // existing files are replaced only by newer entries
  bool SpaceToUnderScore = false;  // blanks in the names written become "_"
  bool PromptToOverwrite = false;  // ask (replace callback) before replacing an existing file
  int MessageLevel = 0;            // 0 every message, 1 no per-entry lines, 2 or more errors only
  bool TestZip = false;            // check every entry's data and CRC, write nothing
  bool listar = false;             // list the entries (message callback), extract nothing
  bool UseFolderNames = false;     // recreate the entries' folders; else everything lands flat
  bool OverwriteExisting = false;  // replace existing files without asking
  bool ConvertCRToCRLF = false;    // text entries get CR LF line ends
  bool CaseSensitiveFileNames = false;  // include and exclude names match case-sensitively
  std::string zipFile;
  std::string UnzipFolder;  // "" is the current directory
};

// One entry's details, given to the message callback while listing.
struct DetalleEntrada {
  std::int64_t tamano = 0;      // uncompressed size
  std::int64_t comprimido = 0;  // packed size, without the encryption header
  int factor = 0;               // percent saved by compression (negative when it grew)
  int anio = 0, mes = 0, dia = 0, hora = 0, minuto = 0;  // local time of the entry
  std::string nombre;  // the entry's path as stored, "/" separated
  std::string metodo;  // "Stored", "Defl:N", "BZip2", ... as unzip -v shows it
  std::uint32_t crc = 0;
  bool cifrado = false;
};

struct Retrollamadas {
  // A piece of text output (length in bytes, the text need not end in a zero byte).
  std::function<int(const char* texto, unsigned long largo)> imprimir;
  // The target file exists and overwriting needs an answer; returns a Reemplazo value.
  std::function<int(const char* archivo)> reemplazar;
  // An entry is encrypted: 0 with a zero-terminated password in buffer (at most tamano bytes
  // with its zero), anything else for none.
  std::function<int(char* buffer, int tamano, const char* entrada)> clave;
  // Listing: one entry.
  std::function<void(const DetalleEntrada&)> mensaje;
  // Before each entry is extracted or tested: its name and the name's length counting the
  // closing zero byte; 1 stops the run.
  std::function<int(const char* nombre, unsigned long largo)> servicio;
};

// Size of the password buffer given to the clave callback.
inline constexpr int largoBufferClave = 256;

// Lists or extracts (or tests) the archive. An empty include list means every entry; names
// compare with the entries' paths, "\" and "/" alike.
int singleEntryUnzip(const std::vector<std::string>& incluir,
                     const std::vector<std::string>& excluir, const Opciones& opciones,
                     const Retrollamadas& retro);

struct Version {
  int mayor = 0, menor = 0, revision = 0;
  std::string beta;  // what follows the three numbers in the library's version text
};
Version version();

}  // namespace orva::unzip
