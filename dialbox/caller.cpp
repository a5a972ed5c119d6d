/*
 * Reads one zone's phone numbers from the comma-separated numbers file, where each record has
 * seven fields, and reports the first reading problem as text worded like the runtime's errors.
 * For each number it loads and stores a failure counter and a success counter in the per-user
 * store, under one pair of sections per zone, with the number's name as the value name. It also
 * adjusts those counters after a success, or when no dialling number is left below its failure
 * threshold. cargarZona chains reading and loading the counters, and leaves the result in a
 * per-thread list that registrarExito(i) and guardarEstadoZonas then use, so it must run before
 * them. A daily log file named from the current user and the date receives timestamped codes.
 */
#include "dialbox/caller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "common/monthlylog.h"
#include "common/registry.h"
#include "dialbox/global.h"
#include "platform/base/text.h"
#include "platform/clock.h"

namespace orva::dialbox::Caller {
namespace {

// Descriptions of the reading problems, as the desktop's runtime words them.
enum class Problema {
  TiposDistintos,
  Desbordamiento,
  ArchivoNoEncontrado,
  FinDeArchivo,
  FueraDeIntervalo
};
struct Descripcion {
  Problema problema;
  std::string_view texto;
};
constexpr Descripcion kDescripciones[] = {
    {Problema::TiposDistintos, "No coinciden los tipos"},
    {Problema::Desbordamiento, "Desbordamiento"},
    {Problema::ArchivoNoEncontrado, "No se encontró el archivo"},
    {Problema::FinDeArchivo, "La entrada pasó del final del archivo"},
    {Problema::FueraDeIntervalo, "El subíndice está fuera del intervalo"},
};

// Finds the problem's wording and adds the detail in parentheses, for example FinDeArchivo with
// "f, registro 2, campo 3 numero" gives "La entrada pasó del final del archivo (f, registro 2,
// campo 3 numero)"; a problem missing from the table gives the detail alone.
std::string describir(Problema p, const std::string& detalle) {
  for (const auto& d : kDescripciones) {
    if (d.problema == p) return std::string(d.texto) + " (" + detalle + ")";
  }
  return detalle;
}

// The seven fields of a record, in file order.
constexpr std::string_view kCampos[] = {"zona",   "nombre",       "numero",      "intentos",
                                        "script", "umbralFallas", "umbralExitos"};

// Comma-separated fields with the quoting rules of the files the network distributes: a
// field may be enclosed in double quotes (commas inside stay), blanks around an unquoted
// field are dropped, a line end also ends a field, and blank lines between records are
// ignored.
class LectorCampos {
 public:
  explicit LectorCampos(std::string texto) : t_(std::move(texto)) {}

  // Only blanks and line ends remain.
  bool fin() {
    // Sets alInicioDeLinea_ again so that the next siguiente may skip blank lines before a
    // record's first field.
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\r' || t_[p_] == '\n'))
      ++p_;
    alInicioDeLinea_ = true;
    return p_ >= t_.size();
  }

  // Next field; false at the end of the text.
  bool siguiente(std::string* campo) {
    // Blanks are always skipped, but a line end is skipped only at the start of a line; inside a
    // record, a line end gives an empty field, and the record continues on the next line.
    for (;;) {
      while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t')) ++p_;
      if (!alInicioDeLinea_ || p_ >= t_.size() || (t_[p_] != '\r' && t_[p_] != '\n')) break;
      ++p_;
    }
    if (p_ >= t_.size()) return false;
    if (t_[p_] == '"') {
      // An unclosed quote takes the rest of the text; anything between the closing quote and the
      // next comma or line end is dropped, so "ab"cd gives ab.
      auto cierre = t_.find('"', p_ + 1);
      if (cierre == std::string::npos) cierre = t_.size();
      *campo = t_.substr(p_ + 1, cierre - p_ - 1);
      p_ = std::min(cierre + 1, t_.size());
      while (p_ < t_.size() && t_[p_] != ',' && t_[p_] != '\r' && t_[p_] != '\n') ++p_;
    } else {
      auto desde = p_;
      while (p_ < t_.size() && t_[p_] != ',' && t_[p_] != '\r' && t_[p_] != '\n') ++p_;
      auto hasta = p_;
      while (hasta > desde && (t_[hasta - 1] == ' ' || t_[hasta - 1] == '\t')) --hasta;
      *campo = t_.substr(desde, hasta - desde);
    }
    terminar();
    return true;
  }

 private:
  // Eats the separator after a field: a comma keeps the reader inside the line, while CR, LF or
  // CRLF ends the line, as does the end of the text.
  void terminar() {
    if (p_ >= t_.size()) {
      alInicioDeLinea_ = true;
    } else if (t_[p_] == ',') {
      ++p_;
      alInicioDeLinea_ = false;
    } else {
      if (t_[p_] == '\r') ++p_;
      if (p_ < t_.size() && t_[p_] == '\n') ++p_;
      alInicioDeLinea_ = true;
    }
  }

  std::string t_;
  std::size_t p_ = 0;
  bool alInicioDeLinea_ = true;
};

// Files written on the desktop are Latin-1; names are shown and stored as UTF-8.
std::string aUtf8(const std::string& s) {
  // Valid UTF-8 passes unchanged; otherwise every byte is taken as Latin-1, so bytes from 0x80 to
  // 0xFF become two bytes, for example 0xE9 becomes 0xC3 0xA9.
  if (text::validUtf8(s)) return s;
  std::string r;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      r += ch;
    } else {
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

// A numeric field by its value: blanks dropped, empty reads 0, decimals round half to even.
std::optional<Problema> numero(const std::string& texto, long minimo, long maximo, long* valor) {
  // Blanks anywhere are removed, so "1 2" reads 12. After that only digits, one point and a
  // leading sign are accepted; anything else, a second point, or text with no digit such as "-"
  // gives TiposDistintos.
  std::string t;
  for (char c : texto) {
    if (c != ' ' && c != '\t') t += c;
  }
  if (t.empty()) {
    *valor = 0;
    return std::nullopt;
  }
  bool digito = false, punto = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digito = true;
    } else if (c == '.' && !punto) {
      punto = true;
    } else if (!((c == '-' || c == '+') && i == 0)) {
      return Problema::TiposDistintos;
    }
  }
  if (!digito) return Problema::TiposDistintos;
  // Rounding to nearest even gives "2.5" → 2 and "3.5" → 4. The range check uses the rounded
  // value, so for 0..255 "255.4" passes while "255.5" becomes 256 and gives Desbordamiento.
  double d = std::nearbyint(std::strtod(t.c_str(), nullptr));
  if (d < static_cast<double>(minimo) || d > static_cast<double>(maximo))
    return Problema::Desbordamiento;
  *valor = static_cast<long>(d);
  return std::nullopt;
}

// Empty or non-numeric stored text reads 0, and values are clamped, so "300" gives 255 and "-4"
// gives 0.
std::uint8_t contador(const std::string& texto) {
  long v = std::strtol(texto.c_str(), nullptr, 10);
  return static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
}

// Saturating steps keep the counters from wrapping: 255 stays 255 and 0 stays 0.
std::uint8_t mas1(std::uint8_t n) { return n == 255 ? n : static_cast<std::uint8_t>(n + 1); }
std::uint8_t menos1(std::uint8_t n) { return n == 0 ? n : static_cast<std::uint8_t>(n - 1); }

}  // namespace

// Each thread has its own list, which cargarZona fills.
std::vector<NumeroZona>& numerosZona() {
  thread_local std::vector<NumeroZona> numeros;
  return numeros;
}

std::string& usuarioActual() {
  thread_local std::string usuario;
  return usuario;
}

std::string seccionContadores(std::uint8_t zona, bool exitos) {
  return "DialZona" + std::to_string(zona) + (exitos ? "ON" : "OFF");
}

std::string claveUsuario(std::string_view seccion) {
  return "Software\\VB and VBA Program Settings\\DIALBOX\\" + std::string(seccion);
}

// Missing file: error and no numbers. Otherwise it reads records until only blanks remain and
// keeps the zone's numbers in file order; the first problem stops reading and sets error, and the
// numbers read before it are still returned.
LecturaZona leerZona(const std::filesystem::path& archivo, std::uint8_t zona) {
  LecturaZona r;
  std::ifstream in(archivo, std::ios::binary);
  if (!in) {
    r.error = describir(Problema::ArchivoNoEncontrado, archivo.string());
    return r;
  }
  LectorCampos lector(std::string(std::istreambuf_iterator<char>(in), {}));
  const std::string nombreArchivo = archivo.string();
  // registro counts the records of every zone, so error positions match the file.
  for (int registro = 1; !lector.fin(); ++registro) {
    std::string campos[7];
    auto donde = [&](std::size_t c) {
      return nombreArchivo + ", registro " + std::to_string(registro) + ", campo " +
             std::to_string(c + 1) + " " + std::string(kCampos[c]);
    };
    bool completo = true;
    // If the text ends partway through a record, the first missing field is named; a final record
    // with five fields reports campo 6 umbralFallas.
    for (std::size_t c = 0; c < 7 && completo; ++c) {
      completo = lector.siguiente(&campos[c]);
      if (!completo) r.error = describir(Problema::FinDeArchivo, donde(c));
    }
    if (!completo) return r;
    long z = 0;
    // The zone field is checked before filtering, so a bad zone in any record stops the reading.
    if (auto p = numero(campos[0], 0, 255, &z)) {
      r.error = describir(*p, donde(0) + ": \"" + campos[0] + "\"");
      return r;
    }
    // A record of another zone is skipped as a whole; its fields are not looked at.
    if (z != zona) continue;
    // One number beyond kMaxNumerosZona ends the reading, and the first kMaxNumerosZona numbers
    // are kept.
    if (r.numeros.size() == kMaxNumerosZona) {
      r.error = describir(Problema::FueraDeIntervalo,
                          nombreArchivo + ", registro " + std::to_string(registro) + ": la zona " +
                              std::to_string(zona) + " tiene más de " +
                              std::to_string(kMaxNumerosZona) + " números");
      return r;
    }
    NumeroZona n;
    n.zona = zona;
    n.nombre = aUtf8(campos[1]);
    n.numero = aUtf8(campos[2]);
    n.script = aUtf8(campos[4]);
    struct Numerico {
      std::size_t campo;
      long minimo, maximo;
    } numericos[] = {{3, -32768, 32767}, {5, 0, 255}, {6, 0, 255}};
    long valores[3] = {};
    for (std::size_t k = 0; k < 3; ++k) {
      const auto& c = numericos[k];
      if (auto p = numero(campos[c.campo], c.minimo, c.maximo, &valores[k])) {
        r.error = describir(*p, donde(c.campo) + ": \"" + campos[c.campo] + "\"");
        return r;
      }
    }
    n.intentos = static_cast<std::int16_t>(valores[0]);
    n.umbralFallas = static_cast<std::uint8_t>(valores[1]);
    n.umbralExitos = static_cast<std::uint8_t>(valores[2]);
    r.numeros.push_back(std::move(n));
  }
  return r;
}

// Shows the error once, titled as a file error, and still returns what was read before it.
std::vector<NumeroZona> leerZonaMostrando(const std::filesystem::path& archivo, std::uint8_t zona,
                                          Dialogs& dialogos) {
  auto lectura = leerZona(archivo, zona);
  if (!lectura.error.empty()) {
    dialogos.msgBox(lectura.error, Botones::OK, Icono::Ninguno, std::string(kTituloErrorArchivo));
  }
  return std::move(lectura.numeros);
}

// A number with no stored value starts at 0 for both counters; two numbers with the same name
// share their values.
void leerContadores(std::uint8_t zona, std::vector<NumeroZona>& numeros) {
  Registry reg(bufferRegistro::dialbox);
  const std::string fallas = claveUsuario(seccionContadores(zona, false));
  const std::string exitos = claveUsuario(seccionContadores(zona, true));
  for (auto& n : numeros) {
    n.fallas = contador(reg.leerCadena(winreg::HKEY_CURRENT_USER, fallas, n.nombre));
    n.exitos = contador(reg.leerCadena(winreg::HKEY_CURRENT_USER, exitos, n.nombre));
  }
}

// Stored values of numbers not in the list are kept as they are.
void guardarContadores(std::uint8_t zona, const std::vector<NumeroZona>& numeros) {
  Registry reg(bufferRegistro::dialbox);
  for (const auto& n : numeros) {
    reg.escribirCadena(winreg::HKEY_CURRENT_USER, claveUsuario(seccionContadores(zona, false)),
                       n.nombre, std::to_string(n.fallas));
    reg.escribirCadena(winreg::HKEY_CURRENT_USER, claveUsuario(seccionContadores(zona, true)),
                       n.nombre, std::to_string(n.exitos));
  }
}

void cargarZona(std::uint8_t zona, Dialogs& dialogos) {
  auto numeros = leerZonaMostrando(
      std::filesystem::path(Global::obtenerDirectorio()) / kArchivoNumeros, zona, dialogos);
  leerContadores(zona, numeros);
  numerosZona() = std::move(numeros);
}

// A success clears the number's failures and adds one success. Only once successes reach
// umbralExitos do its neighbours get another chance and its own successes go back to 0.
void registrarExito(std::vector<NumeroZona>& v, std::size_t i) {
  if (i >= v.size()) return;
  v[i].fallas = 0;
  v[i].exitos = mas1(v[i].exitos);
  if (v[i].exitos < v[i].umbralExitos) return;
  // One more failure skips a number given another chance here.
  for (std::size_t k = 0; k < i; ++k) {
    if (v[k].intentos > 0 && v[k].fallas >= v[k].umbralFallas)
      v[k].fallas = menos1(v[k].umbralFallas);
  }
  // Only the first later number whose intentos is not 0 is adjusted.
  for (std::size_t k = i + 1; k < v.size(); ++k) {
    if (v[k].intentos == 0) continue;
    if (v[k].fallas >= v[k].umbralFallas) v[k].fallas = menos1(v[k].umbralFallas);
    break;
  }
  v[i].exitos = 0;
}

void registrarExito(std::size_t i) { registrarExito(numerosZona(), i); }

// One dialling number below its threshold leaves every counter as it is; otherwise every number's
// counters go to 0, even those of numbers with intentos 0.
void reiniciarContadores(std::vector<NumeroZona>& numeros) {
  for (const auto& n : numeros) {
    if (n.intentos > 0 && n.fallas < n.umbralFallas) return;
  }
  for (auto& n : numeros) {
    n.fallas = 0;
    n.exitos = 0;
  }
}

void guardarEstadoZonas() {
  // Each number carries its zone: a list set by hand may mix them.
  for (const auto& n : numerosZona()) guardarContadores(n.zona, {n});
}

std::filesystem::path archivoLog() {
  auto t = clock::now();
  char fecha[16];
  // The date part is YYMMDD, with two digits each.
  std::snprintf(fecha, sizeof fecha, "%02d%02d%02d", t.year % 100, t.month, t.day);
  const std::string& u = usuarioActual();
  // The mark is characters eight and nine of the user, so "usuario12" gives "12"; users of seven
  // characters or fewer give no mark.
  std::string marca = u.size() > 7 ? u.substr(7, 2) : std::string();
  return std::filesystem::path(Global::obtenerDirectorio()) / ("orva" + marca + fecha + ".log");
}

void registrarLog(std::string_view codigo) {
  auto t = clock::now();
  char hora[16];
  std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  // Each line is "HH:MM:SS code" followed by CRLF.
  appendRaw(archivoLog(), std::string(hora) + " " + std::string(codigo) + "\r\n");
}

}  // namespace orva::dialbox::Caller
