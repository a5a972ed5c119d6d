// The local reference database (SQLite, baseCli.db) and its refresh from the fixed-width
// text files the server sends, described by a schema.ini written from the manifest.
#include <pugixml.hpp>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/base/sqlite.h"
#include "platform/base/text.h"
#include "updater/actualizador.h"

namespace orva::updater {

namespace {

// A refresh failure of our own (a value that is no integer, a missing data file), with the
// number the log line carries; the database's own failures come as sqlite::Error.
struct ErrorBase : std::runtime_error {
  // The number written to the log: 0 for schema.ini faults, 20 for a value that is not an integer,
  // 53 for a data file missing in cargarFilas, 75 for a schema.ini that could not be written, 3044
  // for a data file missing in the fast import.
  int numero;
  ErrorBase(int n, const std::string& d) : std::runtime_error(d), numero(n) {}
};

// The local database as it is: a missing file is an error, never a new empty database.
sqlite::Database abrir(const fs::path& archivo) { return sqlite::Database(archivo, {}); }

// The table is named by the last "/" part, cut at its first "."; for example
// "/tablas/Clientes.txt" gives "Clientes".
std::string tablaDe(const std::string& nombre) {
  std::string t = ultimoTramo(nombre);
  return t.substr(0, t.find('.'));
}

// Element children only. A null list yields nothing, since a null pugi node has no children.
std::vector<pugi::xml_node> elementos(const pugi::xml_node& lista) {
  std::vector<pugi::xml_node> v;
  for (auto c : lista.children())
    if (c.type() == pugi::node_element) v.push_back(c);
  return v;
}

// n is 1-based: n = 1 returns the first element child. A missing child gives a null node, whose
// text reads as "".
pugi::xml_node hijo(const pugi::xml_node& item, int n) {
  for (auto c : item.children())
    if (c.type() == pugi::node_element && --n == 0) return c;
  return {};
}

// The field's type letter is the first character of its second attribute, lower-cased. A missing
// attribute gives '\0', which is neither 'c' nor 'i'.
char letra(const pugi::xml_node& campo) {
  std::string t = campo.first_attribute().next_attribute().value();
  return t.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
}

// One trailing CR is removed, so CRLF files split into the same values as LF files.
std::string sinFinDeLinea(std::string linea) {
  if (!linea.empty() && linea.back() == '\r') linea.pop_back();
  return linea;
}

// One column of a fixed-width text table, as schema.ini describes it.
struct Columna {
  std::string nombre;
  std::string tipo;  // "Text", "Integer" or "" (no value read)
  std::size_t ancho = 0;
};

// The columns of section [archivo] of schema.ini, in order.
std::vector<Columna> leerEsquema(const fs::path& schema, const std::string& archivo) {
  // A missing schema file fails the stream, so the loop never runs and the "sin columnas" error
  // follows.
  std::ifstream f(schema);
  std::string linea;
  bool enSeccion = false;
  std::vector<Columna> cols;
  while (std::getline(f, linea)) {
    linea = sinFinDeLinea(linea);
    if (!linea.empty() && linea[0] == '[') {
      // Every header line starts or ends the section; only an exact "[archivo]" turns it on.
      enSeccion = linea == "[" + archivo + "]";
      continue;
    }
    // "Col<n>=": not ColNameHeader.
    if (!enSeccion || linea.compare(0, 3, "Col") != 0 || linea.size() < 4 ||
        !std::isdigit(static_cast<unsigned char>(linea[3])))
      continue;
    auto igual = linea.find('=');
    if (igual == std::string::npos) continue;
    std::istringstream resto(linea.substr(igual + 1));
    std::vector<std::string> partes;
    // The value is split on whitespace. "Codigo Text Width 10" gives four parts; "Codigo Width 10"
    // gives three, with an empty tipo. Either way "Width" must be second to last.
    for (std::string p; resto >> p;) partes.push_back(p);
    Columna c;
    if (partes.size() < 3 || partes[partes.size() - 2] != "Width")
      throw ErrorBase(0, "schema.ini: columna mal descrita: " + linea);
    c.nombre = partes[0];
    c.tipo = partes.size() >= 4 ? partes[1] : "";
    // A width that is not a number makes stoul throw; callers catch it as std::exception.
    c.ancho = std::stoul(partes.back());
    cols.push_back(c);
  }
  if (cols.empty()) throw ErrorBase(0, "schema.ini: sin columnas para " + archivo);
  return cols;
}

// Binds one fixed-width value: text trimmed, integers as numbers (blank: NULL).
void enlazar(sqlite::Statement& st, int i, char tipo, const std::string& valor, std::size_t fila) {
  // Both kinds are trimmed, so "  ab  " is stored as "ab".
  std::string v = text::trimSpaces(valor);
  // Text is bound even when empty: an all-blank text field stores '' rather than NULL.
  if (tipo == 'c') {
    st.bind(i, v);
    return;
  }
  if (v.empty()) {
    st.bindNull(i);
    return;
  }
  // The whole value must be used: "12a" parses 12 with usados 2, not 3, so it is refused. An
  // out-of-range number makes stoll throw and is refused the same way.
  std::size_t usados = 0;
  long long n = 0;
  try {
    n = std::stoll(v, &usados);
  } catch (...) {
    usados = 0;
  }
  if (usados != v.size())
    throw ErrorBase(20, "fila " + std::to_string(fila) + ": '" + v + "' no es un entero");
  st.bind(i, static_cast<std::int64_t>(n));
}

// The number a failure carries in the log: ours, or the database's result code.
int numeroDe(const std::exception& e) {
  // The dynamic_cast tests pick the number by the exception's real type; any other exception gives
  // 0.
  if (auto* b = dynamic_cast<const ErrorBase*>(&e)) return b->numero;
  if (auto* s = dynamic_cast<const sqlite::Error*>(&e)) return s->code();
  return 0;
}

// Drops and creates table T from the manifest's column definitions, with its indexes.
void recrear(sqlite::Database& base, const std::string& t, const pugi::xml_node& campos,
             const pugi::xml_node& indices) {
  // Definitions are pasted as written. Fields "a TEXT" and "b INTEGER" give "CREATE TABLE T ( a
  // TEXT , b INTEGER )", because resize cuts the last ", ". With no fields the text becomes
  // "CREATE TABLE T)", which exec rejects.
  std::string sql = "CREATE TABLE " + t + " ( ";
  for (auto c : elementos(campos)) sql += std::string(c.text().get()) + " , ";
  sql.resize(sql.size() - 2);
  sql += ")";
  // tryExec ignores a failed drop, as when the table does not exist yet, and failed indexes. A
  // failed CREATE TABLE throws.
  base.tryExec("drop table " + t);
  base.exec(sql);
  for (auto i : elementos(indices)) base.tryExec("CREATE INDEX " + std::string(i.text().get()));
}

// Replaces the rows of T with the lines of the data file, one transaction.
void cargarFilas(sqlite::Database& base, const std::string& t, const fs::path& datos,
                 const pugi::xml_node& campos) {
  struct Campo {
    std::size_t ancho;
    char tipo;
  };
  std::vector<Campo> lista;
  for (auto c : elementos(campos)) {
    // At most 101 fields are read; any beyond that are ignored.
    if (lista.size() == 101) break;
    // The width comes from the first attribute. Unreadable widths give 0 and negative ones are
    // clamped to 0.
    lista.push_back({static_cast<std::size_t>(
                         std::max(0L, ajustes::valorNumero(c.first_attribute().value(), 0))),
                     letra(c)});
  }
  // The DELETE and every INSERT happen inside tr. commit is reached only after the last line has
  // been bound and run.
  sqlite::Transaction tr(base);
  base.exec("DELETE FROM " + t);
  // Values are bound, never pasted into the statement: a "'" in a text is stored as it is.
  std::string sql = "INSERT INTO " + t + " VALUES (";
  int n = 0;
  // Only 'c' and 'i' fields get a placeholder; fields of other letters still move pos on, skipping
  // their characters. Example: widths 3c, 2x, 4i give "?, ?", and "abcXX1234" stores "abc" and
  // 1234.
  for (const auto& c : lista)
    if (c.tipo == 'c' || c.tipo == 'i') sql += n++ ? ", ?" : "?";
  sqlite::Statement ins = base.prepare(sql + ")", true);
  std::ifstream f(datos, std::ios::binary);
  // A missing data file is reported as 53. By this point the DELETE has already run inside the
  // transaction.
  if (!f) throw ErrorBase(53, "File not found: " + datos.filename().string());
  std::string linea;
  std::size_t fila = 0;
  while (std::getline(f, linea)) {
    linea = sinFinDeLinea(linea);
    ++fila;
    std::size_t pos = 0;
    int i = 0;
    for (const auto& c : lista) {
      if (c.tipo == 'c' || c.tipo == 'i') {
        // A field that starts past the end of a short line is "", which stores '' for text and
        // NULL for integers. substr clips a last field that runs past the end.
        std::string valor = pos < linea.size() ? linea.substr(pos, c.ancho) : "";
        enlazar(ins, ++i, c.tipo, valor, fila);
      }
      pos += c.ancho;
    }
    // reset lets the one prepared statement serve every line. Empty lines are not skipped here, so
    // each one inserts a row of '' and NULL.
    ins.run();
    ins.reset();
  }
  tr.commit();
}

}  // namespace

// The check also accepts the program-name form of the file, through faltaArchivo.
bool Actualizador::faltaBaseLocal() const { return faltaArchivo(std::string(kBase), estado_); }

// Returns true when the table does not exist; otherwise the stored structure version decides. Any
// other failure, such as a missing base, is recorded in ultimoErrorBase_ and gives false.
bool Actualizador::estructuraDesactualizada(const std::string& nombre, const std::string& clave,
                                            std::int16_t version) {
  std::string t = tablaDe(nombre);
  try {
    auto base = abrir(estado_ / kBase);
    try {
      // prepare only compiles the statement, which is enough to learn whether the table exists.
      // "no such table" is the start of SQLite's message for that case.
      base.prepare("select count(*) from \"" + t + "\"");
    } catch (const sqlite::Error& e) {
      if (std::string_view(e.what()).starts_with("no such table")) return true;
      throw;
    }
    return necesitaActualizar(clave, version);
  } catch (const std::exception& e) {
    ultimoErrorBase_ = e.what();
    return false;
  }
}

// Opens the base for this one step and turns any failure into false with the message kept in
// ultimoErrorBase_.
bool Actualizador::recrearTabla(const std::string& nombre, const pugi::xml_node& campos,
                                const pugi::xml_node& indices) {
  try {
    auto base = abrir(estado_ / kBase);
    recrear(base, tablaDe(nombre), campos, indices);
    return true;
  } catch (const std::exception& e) {
    ultimoErrorBase_ = e.what();
    return false;
  }
}

// The data file is read from the downloads folder under the item's last "/" part.
bool Actualizador::importarTablaPorFilas(const std::string& nombre, const pugi::xml_node& campos) {
  try {
    auto base = abrir(estado_ / kBase);
    cargarFilas(base, tablaDe(nombre), estado_ / kDescargas / ultimoTramo(nombre), campos);
    return true;
  } catch (const std::exception& e) {
    ultimoErrorBase_ = e.what();
    return false;
  }
}

bool Actualizador::recrearEImportar(const std::string& nombre, const pugi::xml_node& campos,
                                    const pugi::xml_node& indices) {
  // One transaction for both steps: a failed import leaves the old table with its rows
  // (SQLite's DDL is transactional), never an empty table of the new shape.
  try {
    auto base = abrir(estado_ / kBase);
    sqlite::Transaction tr(base);
    recrear(base, tablaDe(nombre), campos, indices);
    cargarFilas(base, tablaDe(nombre), estado_ / kDescargas / ultimoTramo(nombre), campos);
    tr.commit();
    return true;
  } catch (const std::exception& e) {
    ultimoErrorBase_ = e.what();
    return false;
  }
}

// The fast path writes schema.ini from the manifest and reads it back through leerEsquema; the
// table is then built from those columns, not from the manifest's SQL definitions.
bool Actualizador::importarTablaRapida(const std::string& nombre, const pugi::xml_node& campos,
                                       const pugi::xml_node& indices) {
  std::string archivo = ultimoTramo(nombre);
  std::string t = tablaDe(nombre);
  fs::path descargas = estado_ / kDescargas;
  fs::path schema = descargas / "schema.ini";
  try {
    std::string esquema = "[" + archivo +
                          "]\r\nFormat = FixedLength\r\nColNameHeader = False\r\n"
                          "MaxScanRows = 0\r\nCharacterSet=ANSI\r\n";
    int i = 1;
    std::string palabra;
    for (auto c : elementos(campos)) {
      std::string texto = c.text().get();
      auto blanco = texto.find(' ');
      // cabeza is the definition's first word plus a space: "Codigo TEXT(10)" gives "Codigo ".
      // Text with no blank gives the whole text plus a space.
      std::string cabeza = blanco == std::string::npos ? texto + " " : texto.substr(0, blanco + 1);
      // Another letter keeps the preceding column's word.
      if (letra(c) == 'c')
        palabra = "Text";
      else if (letra(c) == 'i')
        palabra = "Integer";
      // This produces lines such as "Col1=Codigo Text Width 10". If the first field's letter is
      // neither c nor i, palabra is empty and the line reads back with an empty tipo, which is
      // loaded as text.
      esquema += "Col" + std::to_string(i++) + "=" + cabeza + palabra + " Width " +
                 c.first_attribute().value() + "\r\n";
    }
    if (auto s = files::writeFile(schema, esquema); !s) throw ErrorBase(75, s.message());

    auto cols = leerEsquema(schema, archivo);
    auto base = abrir(estado_ / kBase);
    sqlite::Transaction tr(base);
    // The drop, create, inserts and indexes all share one transaction, committed only after the
    // indexes are made.
    base.tryExec("drop table " + t);
    std::string crear = "CREATE TABLE " + t + " (", insertar = "INSERT INTO " + t + " VALUES (";
    for (std::size_t k = 0; k < cols.size(); ++k) {
      // Only the "Integer" type becomes INTEGER; every other type, including the empty one,
      // becomes TEXT.
      crear +=
          (k ? ", " : "") + cols[k].nombre + (cols[k].tipo == "Integer" ? " INTEGER" : " TEXT");
      insertar += k ? ", ?" : "?";
    }
    base.exec(crear + ")");
    sqlite::Statement ins = base.prepare(insertar + ")", true);
    std::ifstream datos(descargas / archivo, std::ios::binary);
    if (!datos) throw ErrorBase(3044, "no se encuentra " + (descargas / archivo).string());
    std::string linea;
    std::size_t fila = 0;
    while (std::getline(datos, linea)) {
      linea = sinFinDeLinea(linea);
      // Blank lines are skipped and are not counted in fila.
      if (linea.empty()) continue;
      ++fila;
      std::size_t pos = 0;
      for (std::size_t k = 0; k < cols.size(); ++k) {
        std::string valor = pos < linea.size() ? linea.substr(pos, cols[k].ancho) : "";
        enlazar(ins, static_cast<int>(k + 1), cols[k].tipo == "Integer" ? 'i' : 'c', valor, fila);
        pos += cols[k].ancho;
      }
      ins.run();
      ins.reset();
    }
    // These use exec, not tryExec: a failed index fails the whole import, unlike in recrear.
    for (auto ix : elementos(indices)) base.exec("CREATE INDEX " + std::string(ix.text().get()));
    tr.commit();
    std::error_code ec;
    // schema.ini is removed only on success; after a failure it stays in the downloads folder.
    fs::remove(schema, ec);
    return true;
  } catch (const std::exception& e) {
    // The number is appended straight after the message, with no separator.
    escribirLog("No se pudieron actulizar los datos " + std::string(e.what()) +
                std::to_string(numeroDe(e)));
    ultimoErrorBase_ = e.what();
    return false;
  }
}

void Actualizador::actualizarTablas(const pugi::xml_node& tablas,
                                    std::optional<std::int16_t> versionBase) {
  for (auto item : elementos(tablas)) {
    auto a1 = item.first_attribute(), a2 = a1.next_attribute(), a3 = a2.next_attribute();
    std::string nombre = a1.value();
    try {
      std::string claveEstructura = nombre + "." + a2.name();
      std::int16_t versionEstructura = valorVersion(a2.value());
      std::string claveDatos = nombre + "." + a3.name();
      std::int16_t versionDatos = valorVersion(a3.value());
      // The table is skipped when its data version is current and the base exists; a missing base
      // forces every table.
      if (!necesitaActualizar(claveDatos, versionDatos) && !faltaBaseLocal()) continue;
      if (!bajarArchivo(nombre, nombre, esperadoDe(item, versionDatos)))
        throw FallaItem(archivos_->ultimoError());
      auto campos = hijo(item, 1), indices = hijo(item, 2);
      // The fast import runs first. The fallback runs only when the structure is outdated (table
      // missing, or a newer structure version). Otherwise the table is logged, counted as failed,
      // and its versions are not saved.
      if (!importarTablaRapida(nombre, campos, indices)) {
        if (!estructuraDesactualizada(nombre, claveEstructura, versionEstructura) ||
            !recrearEImportar(nombre, campos, indices)) {
          escribirLog(ultimoErrorBase_);
          ++fallidos_;
          continue;
        }
      }
      // Versions are saved only after a successful import, so a failed table is tried again on the
      // next run.
      guardarVersion(claveEstructura, versionEstructura);
      guardarVersion(claveDatos, versionDatos);
      escribirLog(" Se actualizo Correctamente " + nombre);
    } catch (const std::exception& e) {
      fallar(nombre, e.what());
    }
  }
  // The base version is saved whenever the base exists after the loop, even when some tables
  // failed.
  if (versionBase && !faltaBaseLocal()) guardarVersion(std::string(kVersionBase), *versionBase);
}

// Returns true at the first table whose structure or data needs updating. Failures inside
// estructuraDesactualizada already give false there.
bool Actualizador::verificarTablas(const pugi::xml_node& tablas) {
  for (auto item : elementos(tablas)) {
    auto a1 = item.first_attribute(), a2 = a1.next_attribute(), a3 = a2.next_attribute();
    std::string nombre = a1.value();
    try {
      if (estructuraDesactualizada(nombre, nombre + "." + a2.name(), valorVersion(a2.value())) ||
          necesitaActualizar(nombre + "." + a3.name(), valorVersion(a3.value())))
        return true;
    } catch (const FallaItem&) {
      // A version that cannot be read says nothing; the other tables still count.
    }
  }
  return false;
}

// VACUUM INTO writes a compacted copy. Any old copy is removed first because VACUUM INTO fails on
// an existing non-empty file.
void Actualizador::compactarBase() {
  std::error_code ec;
  fs::path base = estado_ / kBase, compacta = estado_ / kBaseCompacta;
  if (!fs::exists(base, ec)) return;
  fs::remove(compacta, ec);
  try {
    auto b = abrir(base);
    std::string ruta = compacta.string();
    // Quotes are doubled for the SQL literal: a path "/x/o'b" is written as '/x/o''b'.
    text::replaceAll(ruta, "'", "''");
    b.exec("VACUUM INTO '" + ruta + "'");
  } catch (...) {
    fs::remove(compacta, ec);
    return;
  }
  if (fs::exists(compacta, ec)) {
    // A rename over the old file replaces it in one step: never a moment without a base.
    fs::rename(compacta, base, ec);
  }
}

}  // namespace orva::updater
