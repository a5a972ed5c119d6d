// The local reference database (SQLite, baseCli.db) and its refresh from the fixed-width
// text files the server sends, described by a schema.ini written from the manifest.
#include <sqlite3.h>
#include <pugixml.hpp>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "updater/actualizador.h"

namespace orva::updater {

namespace {

// An error of the database layer with its description, as the log and the last database
// error text carry it.
struct ErrorBase : std::runtime_error {
  int numero;
  ErrorBase(int n, const std::string& d) : std::runtime_error(d), numero(n) {}
};

class Base {
 public:
  // Opens an existing database; a missing file is an error, never a new empty database.
  explicit Base(const fs::path& archivo) {
    int rc = sqlite3_open_v2(archivo.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
      std::string d = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw ErrorBase(rc, d + ": " + archivo.string());
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Base() { sqlite3_close(db_); }
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;
  void ejecutar(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      std::string d = err ? err : sqlite3_errstr(rc);
      sqlite3_free(err);
      throw ErrorBase(rc, d);
    }
  }
  void intentar(const std::string& sql) {
    try {
      ejecutar(sql);
    } catch (const ErrorBase&) {
    }
  }
  sqlite3* db() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// One prepared statement, finalized on leaving.
class Sentencia {
 public:
  Sentencia(Base& b, const std::string& sql) : db_(b.db()) {
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_, nullptr);
    if (rc != SQLITE_OK) throw ErrorBase(rc, sqlite3_errmsg(db_));
  }
  ~Sentencia() { sqlite3_finalize(st_); }
  sqlite3_stmt* get() { return st_; }
  void paso() {
    int rc = sqlite3_step(st_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw ErrorBase(rc, sqlite3_errmsg(db_));
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// Open transaction, rolled back unless committed.
class Transaccion {
 public:
  explicit Transaccion(Base& b) : b_(b) { b_.ejecutar("BEGIN"); }
  ~Transaccion() {
    if (!hecha_) b_.intentar("ROLLBACK");
  }
  void confirmar() {
    b_.ejecutar("COMMIT");
    hecha_ = true;
  }

 private:
  Base& b_;
  bool hecha_ = false;
};

std::string tablaDe(const std::string& nombre) {
  std::string t = ultimoTramo(nombre);
  return t.substr(0, t.find('.'));
}

std::vector<pugi::xml_node> elementos(const pugi::xml_node& lista) {
  std::vector<pugi::xml_node> v;
  for (auto c : lista.children())
    if (c.type() == pugi::node_element) v.push_back(c);
  return v;
}

pugi::xml_node hijo(const pugi::xml_node& item, int n) {
  for (auto c : item.children())
    if (c.type() == pugi::node_element && --n == 0) return c;
  return {};
}

char letra(const pugi::xml_node& campo) {
  std::string t = campo.first_attribute().next_attribute().value();
  return t.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
}

std::string sinFinDeLinea(std::string linea) {
  if (!linea.empty() && linea.back() == '\r') linea.pop_back();
  return linea;
}

std::string recortar(std::string_view s) {
  auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

// One column of a fixed-width text table, as schema.ini describes it.
struct Columna {
  std::string nombre;
  std::string tipo;  // "Text", "Integer" or "" (no value read)
  std::size_t ancho = 0;
};

// The columns of section [archivo] of schema.ini, in order.
std::vector<Columna> leerEsquema(const fs::path& schema, const std::string& archivo) {
  std::ifstream f(schema);
  std::string linea;
  bool enSeccion = false;
  std::vector<Columna> cols;
  while (std::getline(f, linea)) {
    linea = sinFinDeLinea(linea);
    if (!linea.empty() && linea[0] == '[') {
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
    for (std::string p; resto >> p;) partes.push_back(p);
    Columna c;
    if (partes.size() < 3 || partes[partes.size() - 2] != "Width")
      throw ErrorBase(0, "schema.ini: columna mal descrita: " + linea);
    c.nombre = partes[0];
    c.tipo = partes.size() >= 4 ? partes[1] : "";
    c.ancho = std::stoul(partes.back());
    cols.push_back(c);
  }
  if (cols.empty()) throw ErrorBase(0, "schema.ini: sin columnas para " + archivo);
  return cols;
}

// Binds one fixed-width value: text trimmed, integers as numbers (blank: NULL).
void enlazar(sqlite3_stmt* st, int i, char tipo, const std::string& valor, std::size_t fila) {
  if (tipo == 'c') {
    std::string v = recortar(valor);
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return;
  }
  std::string v = recortar(valor);
  if (v.empty()) {
    sqlite3_bind_null(st, i);
    return;
  }
  std::size_t usados = 0;
  long long n = 0;
  try {
    n = std::stoll(v, &usados);
  } catch (...) {
    usados = 0;
  }
  if (usados != v.size())
    throw ErrorBase(20, "fila " + std::to_string(fila) + ": '" + v + "' no es un entero");
  sqlite3_bind_int64(st, i, n);
}

}  // namespace

bool Actualizador::faltaBaseLocal() const { return faltaArchivo(std::string(kBase), carpeta_); }

bool Actualizador::estructuraDesactualizada(const std::string& nombre, const std::string& clave,
                                            std::int16_t version) {
  std::string t = tablaDe(nombre);
  try {
    Base base(carpeta_ / kBase);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(base.db(), ("select count(*) from \"" + t + "\"").c_str(), -1, &st,
                                nullptr);
    std::string msg = sqlite3_errmsg(base.db());
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) {
      if (msg.rfind("no such table", 0) == 0) return true;
      throw ErrorBase(rc, msg);
    }
    return necesitaActualizar(clave, version);
  } catch (const std::exception& e) {
    ultimoErrorBase_ = e.what();
    return false;
  }
}

bool Actualizador::recrearTabla(const std::string& nombre, const pugi::xml_node& campos,
                                const pugi::xml_node& indices) {
  std::string t = tablaDe(nombre);
  try {
    std::string sql = "CREATE TABLE " + t + " ( ";
    for (auto c : elementos(campos)) sql += std::string(c.text().get()) + " , ";
    sql.resize(sql.size() - 2);
    sql += ")";
    Base base(carpeta_ / kBase);
    base.intentar("drop table " + t);
    base.ejecutar(sql);
    for (auto i : elementos(indices)) base.intentar("CREATE INDEX " + std::string(i.text().get()));
    return true;
  } catch (const std::exception& e) {
    ultimoErrorBase_ = e.what();
    return false;
  }
}

bool Actualizador::importarTablaRapida(const std::string& nombre, const pugi::xml_node& campos,
                                       const pugi::xml_node& indices) {
  std::string archivo = ultimoTramo(nombre);
  std::string t = tablaDe(nombre);
  fs::path descargas = carpeta_ / "downloads";
  fs::path schema = descargas / "schema.ini";
  {
    std::ofstream f(schema, std::ios::binary | std::ios::trunc);
    f << "[" << archivo << "]\r\nFormat = FixedLength\r\nColNameHeader = False\r\n"
      << "MaxScanRows = 0\r\nCharacterSet=ANSI\r\n";
    int i = 1;
    std::string palabra;
    for (auto c : elementos(campos)) {
      std::string texto = c.text().get();
      auto blanco = texto.find(' ');
      std::string cabeza = blanco == std::string::npos ? texto + " " : texto.substr(0, blanco + 1);
      // Another letter keeps the preceding column's word.
      if (letra(c) == 'c')
        palabra = "Text";
      else if (letra(c) == 'i')
        palabra = "Integer";
      f << "Col" << i++ << "=" << cabeza << palabra << " Width " << c.first_attribute().value()
        << "\r\n";
    }
  }
  try {
    auto cols = leerEsquema(schema, archivo);
    Base base(carpeta_ / kBase);
    Transaccion tr(base);
    base.intentar("drop table " + t);
    std::string crear = "CREATE TABLE " + t + " (", insertar = "INSERT INTO " + t + " VALUES (";
    for (std::size_t i = 0; i < cols.size(); ++i) {
      crear +=
          (i ? ", " : "") + cols[i].nombre + (cols[i].tipo == "Integer" ? " INTEGER" : " TEXT");
      insertar += i ? ", ?" : "?";
    }
    base.ejecutar(crear + ")");
    Sentencia ins(base, insertar + ")");
    std::ifstream datos(descargas / archivo, std::ios::binary);
    if (!datos) throw ErrorBase(3044, "no se encuentra " + (descargas / archivo).string());
    std::string linea;
    std::size_t fila = 0;
    while (std::getline(datos, linea)) {
      linea = sinFinDeLinea(linea);
      if (linea.empty()) continue;
      ++fila;
      std::size_t pos = 0;
      for (std::size_t i = 0; i < cols.size(); ++i) {
        std::string valor = pos < linea.size() ? linea.substr(pos, cols[i].ancho) : "";
        enlazar(ins.get(), static_cast<int>(i + 1), cols[i].tipo == "Integer" ? 'i' : 'c', valor,
                fila);
        pos += cols[i].ancho;
      }
      ins.paso();
    }
    for (auto i : elementos(indices)) base.ejecutar("CREATE INDEX " + std::string(i.text().get()));
    tr.confirmar();
    std::error_code ec;
    fs::remove(schema, ec);
    return true;
  } catch (const ErrorBase& e) {
    escribirLog("No se pudieron actulizar los datos " + std::string(e.what()) +
                std::to_string(e.numero));
    ultimoErrorBase_ = e.what();
    return false;
  } catch (const std::exception& e) {
    escribirLog("No se pudieron actulizar los datos " + std::string(e.what()) + "0");
    ultimoErrorBase_ = e.what();
    return false;
  }
}

bool Actualizador::importarTablaPorFilas(const std::string& nombre, const pugi::xml_node& campos) {
  std::string archivo = ultimoTramo(nombre);
  std::string t = tablaDe(nombre);
  try {
    struct Campo {
      std::size_t ancho;
      char tipo;
    };
    std::vector<Campo> lista;
    for (auto c : elementos(campos)) {
      if (lista.size() == 101) break;
      lista.push_back(
          {static_cast<std::size_t>(std::max(0L, valorNumero(c.first_attribute().value(), 0))),
           letra(c)});
    }
    Base base(carpeta_ / kBase);
    Transaccion tr(base);
    base.ejecutar("DELETE FROM " + t);
    // Values are bound, never pasted into the statement: a "'" in a text is stored as it is.
    std::string sql = "INSERT INTO " + t + " VALUES (";
    int n = 0;
    for (const auto& c : lista)
      if (c.tipo == 'c' || c.tipo == 'i') sql += n++ ? ", ?" : "?";
    Sentencia ins(base, sql + ")");
    std::ifstream datos(carpeta_ / "downloads" / archivo, std::ios::binary);
    if (!datos) throw ErrorBase(53, "File not found: " + archivo);
    std::string linea;
    std::size_t fila = 0;
    while (std::getline(datos, linea)) {
      linea = sinFinDeLinea(linea);
      ++fila;
      std::size_t pos = 0;
      int i = 0;
      for (const auto& c : lista) {
        if (c.tipo == 'c' || c.tipo == 'i') {
          std::string valor = pos < linea.size() ? linea.substr(pos, c.ancho) : "";
          enlazar(ins.get(), ++i, c.tipo, valor, fila);
        }
        pos += c.ancho;
      }
      ins.paso();
    }
    tr.confirmar();
    return true;
  } catch (const std::exception& e) {
    ultimoErrorBase_ = e.what();
    return false;
  }
}

void Actualizador::actualizarTablas(const pugi::xml_node& tablas, std::int16_t versionBase) {
  for (auto item : elementos(tablas)) {
    auto a1 = item.first_attribute(), a2 = a1.next_attribute(), a3 = a2.next_attribute();
    std::string nombre = a1.value();
    std::string claveEstructura = nombre + "." + a2.name();
    std::int16_t versionEstructura = valorVersion(a2.value());
    std::string claveDatos = nombre + "." + a3.name();
    std::int16_t versionDatos = valorVersion(a3.value());
    if (!necesitaActualizar(claveDatos, versionDatos) && !faltaBaseLocal()) continue;
    if (!bajarArchivo(nombre, nombre)) {
      escribirLog(archivos()->ultimoError() + " No se pudo actualizar " + nombre);
      continue;
    }
    auto campos = hijo(item, 1), indices = hijo(item, 2);
    if (!importarTablaRapida(nombre, campos, indices)) {
      if (!estructuraDesactualizada(nombre, claveEstructura, versionEstructura)) {
        escribirLog(ultimoErrorBase_);
        continue;
      }
      if (!recrearTabla(nombre, campos, indices) || !importarTablaPorFilas(nombre, campos)) {
        escribirLog(ultimoErrorBase_);
        continue;
      }
    }
    guardarVersion(claveEstructura, versionEstructura);
    guardarVersion(claveDatos, versionDatos);
    escribirLog(" Se actualizo Correctamente " + nombre);
  }
  if (!faltaBaseLocal()) guardarVersion(std::string(kVersionBase), versionBase);
}

bool Actualizador::verificarTablas(const pugi::xml_node& tablas) {
  for (auto item : elementos(tablas)) {
    auto a1 = item.first_attribute(), a2 = a1.next_attribute(), a3 = a2.next_attribute();
    std::string nombre = a1.value();
    if (estructuraDesactualizada(nombre, nombre + "." + a2.name(), valorVersion(a2.value())) ||
        necesitaActualizar(nombre + "." + a3.name(), valorVersion(a3.value())))
      return true;
  }
  return false;
}

void Actualizador::compactarBase() {
  std::error_code ec;
  fs::path base = carpeta_ / kBase, compacta = carpeta_ / kBaseCompacta;
  if (!fs::exists(base, ec)) return;
  fs::remove(compacta, ec);
  try {
    Base b(base);
    std::string ruta = compacta.string();
    for (auto p = ruta.find('\''); p != std::string::npos; p = ruta.find('\'', p + 2))
      ruta.insert(p, 1, '\'');
    b.ejecutar("VACUUM INTO '" + ruta + "'");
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
