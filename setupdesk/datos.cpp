/*
 * Reads the comma-separated provider, link and funder files and builds the text written back to
 * them. lineas gives a file's lines without their line ends, campos splits one line into trimmed
 * fields, and the leer template turns every line with the right number of fields into a record
 * through a callback, keeping the lines it rejects and counting good records beyond the table's
 * size. The text builders write only active records, ending each line with CR LF.
 */
#include "setupdesk/datos.h"

#include <charconv>
#include <optional>
#include <sstream>

#include "platform/base/text.h"
#include "setupdesk/archivo.h"
#include "setupdesk/referencia.h"

namespace orva::setupdesk {

namespace {

// The file's lines without their line ends; none for a missing file.
std::vector<std::string> lineas(const fs::path& archivo) {
  // A missing file reads as no lines; any other read failure throws with its status, so a file
  // that could not be read is never taken as empty.
  files::ReadResult leido = files::readFile(archivo);
  if (leido.absent()) return {};
  if (!leido.status) throw ErrorArchivo(leido.status);
  const std::string& todo = leido.bytes;
  std::vector<std::string> r;
  std::istringstream in(todo);
  for (std::string l; std::getline(in, l);) {
    // Removes the CR of a CR LF end, so files written on either platform read the same.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    r.push_back(l);
  }
  return r;
}

// Fields of a line: split at ",", blanks around each removed, and the quotes of a quoted
// field (a file written by hand or by another tool may have them).
std::vector<std::string> campos(const std::string& linea) {
  std::vector<std::string> r;
  // "a, \"b\" ,c" gives a, b and c; "a," gives "a" and an empty field; a line with no comma gives
  // one field.
  for (std::size_t inicio = 0;;) {
    auto fin = linea.find(',', inicio);
    std::string c =
        text::trimBlanks(linea.substr(inicio, fin == std::string::npos ? fin : fin - inicio));
    // Quotes are removed only when they enclose the whole field; a quote inside it stays.
    if (c.size() >= 2 && c.front() == '"' && c.back() == '"') c = c.substr(1, c.size() - 2);
    r.push_back(c);
    if (fin == std::string::npos) break;
    inicio = fin + 1;
  }
  return r;
}

// crear makes the record of a line's fields, or nothing when they do not make one.
template <class T, class Crear>
Lectura<T> leer(const fs::path& archivo, std::size_t cuantos, std::size_t maximo, Crear crear) {
  Lectura<T> r;
  auto ls = lineas(archivo);
  for (std::size_t i = 0; i < ls.size(); ++i) {
    if (text::trimBlanks(ls[i]).empty()) continue;
    auto c = campos(ls[i]);
    std::optional<T> registro;
    if (c.size() == cuantos) registro = crear(c);
    if (!registro) {
      r.malas.push_back({i + 1, ls[i]});
    } else if (r.registros.size() >= maximo) {
      ++r.sobrantes;
    } else {
      r.registros.push_back(std::move(*registro));
    }
  }
  return r;
}

}  // namespace

fs::path archivoPrestadores(const fs::path& carpeta) {
  return carpeta / "DATs" / "prestadores.dat";
}
fs::path archivoConvenios(const fs::path& carpeta) { return carpeta / "DATs" / "prestFinanc.dat"; }

Lectura<Prestador> leerPrestadores(const fs::path& archivo, std::size_t maximo) {
  return leer<Prestador>(archivo, 2, maximo, [](std::vector<std::string>& c) {
    return std::optional(Prestador{std::move(c[0]), std::move(c[1]), 'A'});
  });
}

Lectura<Convenio> leerConvenios(const fs::path& archivo, std::size_t maximo) {
  return leer<Convenio>(archivo, 4, maximo, [](std::vector<std::string>& c) {
    return std::optional(
        Convenio{std::move(c[0]), std::move(c[1]), std::move(c[2]), std::move(c[3]), 'A'});
  });
}

fs::path archivoFinanciadores(const fs::path& carpeta) {
  return carpeta / "DATs" / "financiadores.dat";
}

Lectura<Financiador> leerFinanciadores(const fs::path& archivo) {
  // A funder code must fit the six digits of a link.
  return leer<Financiador>(archivo, 2, 999999, [](std::vector<std::string>& c) {
    long codigo = -1;
    auto [fin, ec] = std::from_chars(c[0].data(), c[0].data() + c[0].size(), codigo);
    // Rejects "12a", "-5" and "1234567"; a rejected code makes the line a bad one.
    if (ec != std::errc() || fin != c[0].data() + c[0].size() || codigo < 0 || codigo > 999999)
      return std::optional<Financiador>();
    return std::optional(Financiador{codigo, std::move(c[1])});
  });
}

std::string codigoFinanciador(long codigo) {
  std::string t = std::to_string(codigo);
  // Pads to six digits: 42 gives "000042"; a code already six digits long is unchanged.
  return std::string(t.size() < 6 ? 6 - t.size() : 0, '0') + t;
}

std::string textoPrestadores(const std::vector<Prestador>& prestadores) {
  std::string t;
  for (const auto& p : prestadores)
    if (p.estado == 'A' && !text::trimBlanks(p.numero).empty())
      t += p.numero + "," + p.nombre + "\r\n";
  return t;
}

std::string textoConvenios(const std::vector<Convenio>& convenios) {
  std::string t;
  for (const auto& c : convenios) {
    // Deleted links and those without a funder code, or with "000000", are left out.
    if (c.estado != 'A' || c.codigoFinanc.empty() || c.codigoFinanc == "000000") continue;
    t += c.codigoFinanc + "," + c.numeroPrestador + "," + c.codigoPE + "," + c.provincia + "\r\n";
  }
  return t;
}

bool campoValido(const std::string& texto) {
  return texto.find_first_of(",\"\r\n") == std::string::npos;
}

}  // namespace orva::setupdesk
