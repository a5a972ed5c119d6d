/*
 * Connects cUnzip to the extraction library for a single run. runUnzip fills a Retrollamadas set
 * with lambdas, and each lambda forwards one library callback to imprimir, reemplazar, clave,
 * mensaje or servicio. Those functions either raise the object's events through levantar or append
 * rows to its table. The rehusada flag lives in runUnzip's frame and is shared by every clave call
 * of that run, so once a password is refused no further prompt is raised. Text from the library is
 * cut at its first zero byte and given backslash separators before it reaches the host.
 */
#include "common/unzip/munzip.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/base/text.h"

namespace orva::mUnzip {
namespace {

// Looks at no more than n bytes and stops at the first zero byte; for example "ab\0cd" with n 5
// gives "ab".
std::string hastaCero(const char* p, std::size_t n) {
  const void* cero = std::memchr(p, '\0', n);
  return std::string(p, cero ? static_cast<const char*>(cero) - p : n);
}

std::string nombrePrograma() {
  std::error_code ec;
  // The executable's file name is used only in error text; if the link can't be read, the fixed
  // word "programa" is used instead.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("programa") : exe.filename().string();
}

int diaSemana(int anio, int mes, int dia) {
  using namespace std::chrono;
  const year_month_day ymd{year{anio}, month{static_cast<unsigned>(mes)},
                           day{static_cast<unsigned>(dia)}};
  // An impossible date, such as month 13, gives 0 instead of throwing; c_encoding numbers the days
  // with Sunday as 0.
  if (!ymd.ok()) return 0;
  return static_cast<int>(weekday{sys_days{ymd}}.c_encoding());
}

// Raises one event. A handler that fails is ignored: the library cannot take an error back
// through its callback, so the run goes on with whatever the handler had answered.
template <class Evento, class... Args>
void levantar(const Evento& evento, Args&&... args) {
  if (!evento) return;
  try {
    evento(std::forward<Args>(args)...);
  } catch (...) {
  }
}

constexpr unsigned long largoMaximoTexto = 32000;
constexpr std::size_t largoMaximoClave = 254;

}  // namespace

Partes splitPath(std::string_view texto) {
  std::string s = hastaCero(texto.data(), texto.size());
  // Starting at index 1 leaves a "/" in the first position untouched.
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '/') s[i] = '\\';
  }
  const auto ultimo = s.rfind('\\');
  // A name with no "\", or whose last "\" is at index 0, has no folder. For example, "\a" gives
  // folder "" and file "\a", and "sub\dir\f" gives "sub\dir" and "f".
  if (ultimo == std::string::npos || ultimo < 1) return {"", s};
  return {s.substr(0, ultimo), s.substr(ultimo + 1)};
}

int imprimir(cUnzip& quien, const char* texto, unsigned long largo) {
  // Text of length 0 or 1, or of 32000 or more, is dropped without an event; the result is 0
  // either way.
  if (largo > 1 && largo < largoMaximoTexto) {
    std::string s(texto, largo);
    for (std::size_t i = 1; i < s.size(); ++i) {
      if (s[i] == '/') s[i] = '\\';
    }
    levantar(quien.Progress, 1L, s);
  }
  return 0;
}

int reemplazar(cUnzip& quien, const char* archivo) {
  std::string s(archivo);
  std::replace(s.begin(), s.end(), '/', '\\');
  // This is the answer when no handler is set, or when the handler throws before changing it.
  int respuesta = unzip::NoReemplazar;
  levantar(quien.OverwritePrompt, s, respuesta);
  return respuesta;
}

int clave(cUnzip& quien, bool& rehusada, char* buffer, int tamano) {
  if (rehusada) return 1;
  std::string c;
  bool cancelar = false;
  levantar(quien.PasswordRequest, c, cancelar);
  c = text::trimSpaces(c);
  // The tamano check must come before the size arithmetic below, because static_cast<size_t>(0) -
  // 1 would wrap to a huge count.
  if (c.empty() || cancelar || tamano < 1) {
    rehusada = true;
    return 1;
  }
  // For example, a 300-byte password and a 100-byte buffer give 99 bytes plus the closing zero;
  // with a 1000-byte buffer, the 254-byte limit applies.
  const std::size_t n =
      std::min({c.size(), largoMaximoClave, static_cast<std::size_t>(tamano) - 1});
  std::memcpy(buffer, c.data(), n);
  buffer[n] = '\0';
  return 0;
}

void mensaje(cUnzip& quien, const unzip::DetalleEntrada& d) {
  const Partes p = splitPath(d.nombre);
  cUnzip::Entrada e;
  e.archivo = p.archivo;
  e.carpeta = p.carpeta;
  e.tamano = d.tamano;
  e.ratio = d.factor;
  e.metodo = hastaCero(d.metodo.data(), d.metodo.size());
  e.fecha =
      clock::LocalTime{d.anio, d.mes, d.dia, d.hora, d.minuto, 0, diaSemana(d.anio, d.mes, d.dia)};
  e.crc = d.crc;
  e.cifrado = d.cifrado;
  // Every listed entry starts selected; the tests rely on this to get an empty include list, which
  // means everything.
  e.elegida = true;
  quien.tabla_.push_back(std::move(e));
}

int servicio(cUnzip& quien, const char* nombre, unsigned long largo) {
  if (largo > 1 && largo < largoMaximoTexto) {
    const std::string s = hastaCero(nombre, largo);
    bool cancelar = false;
    levantar(quien.Cancel, s, cancelar);
    // A nonzero result tells the library to stop the run.
    return cancelar ? 1 : 0;
  }
  return 0;
}

int runUnzip(cUnzip& quien, const std::vector<std::string>& incluir,
             const std::vector<std::string>& excluir, bool listar) {
  try {
    bool rehusada = false;  // a refused password is not asked for again in this run
    unzip::Retrollamadas r;
    r.imprimir = [&](const char* t, unsigned long n) { return imprimir(quien, t, n); };
    r.reemplazar = [&](const char* a) { return reemplazar(quien, a); };
    // The library's third argument is not used.
    r.clave = [&](char* b, int n, const char*) { return clave(quien, rehusada, b, n); };
    r.mensaje = [&](const unzip::DetalleEntrada& d) { mensaje(quien, d); };
    r.servicio = [&](const char* n, unsigned long l) { return servicio(quien, n, l); };
    // The switches are copied, so a listing run never changes the object's own options.
    unzip::Opciones o = quien.o_;
    o.listar = listar;
    if (listar) o.UnzipFolder.clear();
    return unzip::singleEntryUnzip(incluir, excluir, o, r);
  } catch (const std::exception& e) {
    // The library's failure text is rewrapped with the program-name prefix that callers match on.
    throw std::runtime_error(nombrePrograma() + ".VBUnzip: " + e.what());
  }
}

}  // namespace orva::mUnzip
