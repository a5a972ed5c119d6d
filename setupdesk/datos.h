// The provider files below the program folder, comma-separated text, one record per line:
//   DATs/prestadores.dat   provider number, provider name
//   DATs/prestFinanc.dat   funder code, provider number, PE code, province
// The providers form keeps them; the configuration file lists what they hold.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace orva::setupdesk {

namespace fs = std::filesystem;

// The tables' sizes: a provider beyond the 151st or a link beyond the 301st is not taken.
inline constexpr std::size_t kMaxPrestadores = 151;
inline constexpr std::size_t kMaxConvenios = 301;

struct Prestador {
  std::string numero;  // 11 digits
  std::string nombre;
  char estado = 'A';  // 'A' active, 'B' deleted
};

// A provider's agreement with a funder.
struct Convenio {
  std::string codigoFinanc;  // six digits
  std::string numeroPrestador;
  std::string codigoPE;  // the funder's code for this provider
  std::string provincia;
  char estado = 'A';
};

// A line that does not have the file's fields; it is left out and the rest is read.
struct LineaMala {
  std::size_t numero;  // 1-based
  std::string texto;
};

template <class T>
struct Lectura {
  std::vector<T> registros;
  std::vector<LineaMala> malas;
  std::size_t sobrantes = 0;  // good records beyond the table's size, not taken
};

fs::path archivoPrestadores(const fs::path& carpeta);
fs::path archivoConvenios(const fs::path& carpeta);

// Reads a file; a missing file reads as empty. Records read are active. Throws
// std::system_error naming the file when it exists but cannot be read: saving over a file
// that could not be read would lose it.
Lectura<Prestador> leerPrestadores(const fs::path& archivo, std::size_t maximo = kMaxPrestadores);
Lectura<Convenio> leerConvenios(const fs::path& archivo, std::size_t maximo = kMaxConvenios);

// The files' content: every active provider with a non-blank number; every active link
// whose funder code is neither empty nor "000000". Fields joined by ",", lines ended CR LF.
std::string textoPrestadores(const std::vector<Prestador>& prestadores);
std::string textoConvenios(const std::vector<Convenio>& convenios);

// A text that can stand as a field: no comma, no double quote, no line break.
bool campoValido(const std::string& texto);

}  // namespace orva::setupdesk
