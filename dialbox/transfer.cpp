/*
 * Implements the table-synchronisation rules: error texts from a table of known descriptions,
 * bounded integer reading for versions and leading numbers, the local name and download address of
 * a listed table, and date arithmetic and text. Dates stay as plain FechaHora fields; segundos and
 * sumarSegundos go through std::chrono civil days, so adding seconds carries across months and
 * years with no time zone. The next check combines three values from the caller's random source
 * with today's weekday.
 */
#include "dialbox/transfer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/base/text.h"

namespace orva::dialbox::Transfer {
namespace {

struct Descripcion {
  int numero;
  std::string_view texto;
};
// Looked up by error(); a number not listed here is described as "Error <n>".
constexpr Descripcion kDescripciones[] = {
    {kDesbordamiento, "Desbordamiento"},
    {kFueraDeIntervalo, "El subíndice está fuera del intervalo"},
    {kArchivoNoEncontrado, "No se encontró el archivo"},
    {kErrorDeAcceso, "Error de acceso a la ruta o el archivo"},
    {kInetUrlInvalida, "La dirección URL no es válida"},
    {kInetSinConexion, "No se puede conectar con el servidor remoto"},
    {kInetTiempoAgotado, "Se agotó el tiempo de espera de la solicitud"},
};

// One part of a version: empty reads 0; anything but an optional sign and digits fails.
std::optional<std::int64_t> parte(std::string_view texto) {
  const std::string recortado = text::trimBlanks(texto);
  std::string_view t = recortado;
  if (t.empty()) return 0;
  bool negativo = false;
  if (t.front() == '+' || t.front() == '-') {
    negativo = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Each part stops at the 32-bit maximum, which keeps v*10 and the later multiplication by
    // 100000 inside 64 bits.
    if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return negativo ? -v : v;
}

std::chrono::sys_days dias(const FechaHora& f) {
  using namespace std::chrono;
  return sys_days{year{f.anio} / month{static_cast<unsigned>(f.mes)} /
                  day{static_cast<unsigned>(f.dia)}};
}

}  // namespace

// error(53, "x") gives "No se encontró el archivo (x)", and error(35760) gives "Error 35760".
ErrorSincronizacion error(int numero, std::string_view detalle) {
  std::string texto = "Error " + std::to_string(numero);
  for (const auto& d : kDescripciones) {
    if (d.numero == numero) texto = std::string(d.texto);
  }
  if (!detalle.empty()) texto += " (" + std::string(detalle) + ")";
  return ErrorSincronizacion(numero, texto);
}

std::int32_t versionANumero(std::string_view version) {
  std::string_view a, b, c;
  auto p1 = version.find('.');
  // Without a dot the whole text is the last part, so "7" gives 7. With one dot only the first
  // part is set. Text after a third dot stays in c and makes it fail.
  if (p1 == std::string_view::npos) {
    c = version;
  } else {
    a = version.substr(0, p1);
    auto p2 = version.find('.', p1 + 1);
    if (p2 != std::string_view::npos) {
      b = version.substr(p1 + 1, p2 - p1 - 1);
      c = version.substr(p2 + 1);
    }
  }
  auto va = parte(a), vb = parte(b), vc = parte(c);
  if (!va || !vb || !vc) return 0;
  // Parts may be negative or exceed their slot, so only the sum is checked against the 32-bit
  // range.
  std::int64_t v = *va * 100000 + *vb * 1000 + *vc;
  if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min())
    return 0;
  return static_cast<std::int32_t>(v);
}

std::int16_t numeroInicial(std::string_view texto, std::string_view que) {
  std::size_t i = 0;
  while (i < texto.size() && (texto[i] == ' ' || texto[i] == '\t')) ++i;
  bool negativo = false;
  if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) negativo = texto[i++] == '-';
  std::int64_t v = 0;
  for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i) {
    v = v * 10 + (texto[i] - '0');
    // Stopping past 100000 keeps long digit runs from overflowing v; such a value is already
    // outside 16 bits and raises below.
    if (v > 100000) break;  // already out of range; the rest does not matter
  }
  if (negativo) v = -v;
  if (v < std::numeric_limits<std::int16_t>::min() ||
      v > std::numeric_limits<std::int16_t>::max()) {
    throw error(kDesbordamiento, std::string(que) + ": \"" + text::trimBlanks(texto) + "\"");
  }
  return static_cast<std::int16_t>(v);
}

bool terminaEnZip(std::string_view nombre) {
  if (nombre.size() < 3) return false;
  auto fin = nombre.substr(nombre.size() - 3);
  return text::equalsNoCaseAscii(fin, "zip");
}

std::string antesDelPunto(std::string_view nombre) {
  return std::string(nombre.substr(0, nombre.find('.')));
}

std::string nombreLocal(std::string_view nombre) {
  return terminaEnZip(nombre) ? antesDelPunto(nombre) + ".dat" : std::string(nombre);
}

std::string armarUrl(std::string_view Server, std::string_view remoto, std::string_view usuario,
                     std::string_view password) {
  std::string crudo = std::string(Server) + "/" + antesDelPunto(remoto) +
                      ".asp?usuario=" + std::string(usuario) + "&password=" + std::string(password);
  // Only spaces at the two ends of the whole address are trimmed. Trailing blanks of the password
  // go, but inner blanks are encoded.
  std::string_view t = crudo;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // The scheme test looks at the raw address, and enUrl keeps ":" and "/", so a given scheme
  // survives encoding. "&" and "=" inside values are not escaped.
  return (t.find("://") == std::string_view::npos ? "https://" : "") + enUrl(t);
}

std::string enUrl(std::string_view texto) {
  std::string url;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : texto) {
    // The unsigned cast makes bytes from 0x80 up compare as large and shift to their high nibble.
    // "ñ" in UTF-8 is 0xC3 0xB1 and becomes "%C3%B1".
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || c == '#') {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    } else {
      url += ch;
    }
  }
  return url;
}

FechaHora ahora() {
  auto t = clock::now();
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

std::int64_t segundos(const FechaHora& f) {
  return static_cast<std::int64_t>(dias(f).time_since_epoch().count()) * 86400 + f.hora * 3600 +
         f.minuto * 60 + f.segundo;
}

FechaHora sumarSegundos(const FechaHora& f, std::int64_t s) {
  using namespace std::chrono;
  std::int64_t total = segundos(f) + s;
  // Floor division keeps resto in 0..86399 for totals before 1970: a total of -1 gives d = -1 and
  // resto 86399, which is 31/12/1969 23:59:59.
  std::int64_t d = total >= 0 ? total / 86400 : (total - 86399) / 86400;
  std::int64_t resto = total - d * 86400;
  year_month_day ymd{sys_days{days{d}}};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(resto / 3600),
          static_cast<int>(resto % 3600 / 60),
          static_cast<int>(resto % 60)};
}

std::string texto(const FechaHora& f) {
  char b[48];
  std::snprintf(b, sizeof b, "%d/%d/%d %02d:%02d:%02d", f.dia, f.mes, f.anio, f.hora, f.minuto,
                f.segundo);
  return b;
}

std::optional<FechaHora> leerFechaHora(std::string_view texto) {
  const std::string t = text::trimBlanks(texto);
  FechaHora f;
  // %1s stores one non-blank character plus its terminator. Any text after the seconds makes n 7,
  // and the date is rejected.
  char resto[2] = {};
  int n = std::sscanf(t.c_str(), "%d/%d/%d %d:%d:%d%1s", &f.dia, &f.mes, &f.anio, &f.hora,
                      &f.minuto, &f.segundo, resto);
  if (n != 3 && n != 5 && n != 6) return std::nullopt;
  // sscanf stops at the first mismatch, so the counts alone would accept "9/3/2026 :05" (n = 3) or
  // "9/3/2026 14:05:" (n = 5). These separator checks reject both.
  if (n == 3 && t.find_first_of(" :") != std::string_view::npos) return std::nullopt;
  if (n == 5 && std::count(t.begin(), t.end(), ':') != 1) return std::nullopt;
  using namespace std::chrono;
  // Non-positive fields are rejected before the unsigned casts, and ok() rejects days the month
  // lacks, such as 31/2.
  if (f.anio < 1 || f.mes < 1 || f.dia < 1 ||
      !year_month_day{year{f.anio} / month{static_cast<unsigned>(f.mes)} /
                      day{static_cast<unsigned>(f.dia)}}
           .ok() ||
      f.hora < 0 || f.hora > 23 || f.minuto < 0 || f.minuto > 59 || f.segundo < 0 ||
      f.segundo > 59) {
    return std::nullopt;
  }
  return f;
}

FechaHora calcularProximaActualizacion(const FechaHora& hoy,
                                       const std::function<double()>& aleatorio) {
  // The draws come in the order minute, hour, day, and the tests depend on that order. They give
  // minute 0..59, hour 10..20 and day 1..5 (Monday..Friday).
  const int minuto = static_cast<int>(std::floor(aleatorio() * 60));
  const int hora = static_cast<int>(std::floor(aleatorio() * 11)) + 10;
  const int dia = static_cast<int>(std::floor(aleatorio() * 5)) + 1;
  // Days to the Sunday after today (a Sunday counts to the next one), then into the week.
  const unsigned semana = std::chrono::weekday{dias(hoy)}.c_encoding();  // 0 = Sunday
  // Saturday is 6, so a day draw of 2 gives 7-6+2 = 3 days, the Tuesday after.
  const std::int64_t adelante = 7 - static_cast<std::int64_t>(semana) + dia;
  FechaHora medianoche = hoy;
  // Starting from midnight makes the drawn hour and minute the time of day, not an offset from
  // now.
  medianoche.hora = medianoche.minuto = medianoche.segundo = 0;
  return sumarSegundos(medianoche, adelante * 86400 + hora * 3600 + minuto * 60);
}

}  // namespace orva::dialbox::Transfer
