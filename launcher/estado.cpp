/*
 * Gathers what the launcher's status shows into one Estado, renders it as a report, a one-line
 * summary or JSON, and records the updater's runs in a small file in the state folder. leerEstado
 * opens the settings store once and runs the readers in a fixed order: terminals or folders by
 * mode, the engine journal, the reversal queue, the link, the updater and the logs. Each reader
 * adds the failures it meets to errores and goes on with what it can read, so a partial reading
 * still yields an Estado whose faults are listed. The text, summary and JSON writers only read
 * that Estado.
 */
#include "launcher/estado.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/registry.h"
#include "engine/cola.h"
#include "engine/diario.h"
#include "launcher/ajustes.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/paths.h"
#include "platform/ras/ras.h"

namespace orva::launcher {

namespace fs = std::filesystem;

namespace {

// At most the five newest answers are kept for each folder, and at most the eight newest logs
// below.
constexpr std::size_t kRespuestasPorCarpeta = 5;
constexpr std::size_t kLogsMostrados = 8;

// The names in a folder, or nullopt (and why in errores) when it is there but cannot be
// listed. A missing folder has nothing in it.
std::optional<std::vector<fs::directory_entry>> listar(const fs::path& carpeta,
                                                       std::vector<std::string>& errores) {
  std::vector<fs::directory_entry> v;
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  // A missing folder lists as empty, not as a failure; the loop stops at the first error, and any
  // error then throws away the partial list.
  if (ec == std::errc::no_such_file_or_directory) return v;
  for (fs::directory_iterator fin; !ec && it != fin; it.increment(ec)) v.push_back(*it);
  if (ec) {
    errores.push_back("no se puede leer la carpeta " + carpeta.string() + ": " + ec.message());
    return std::nullopt;
  }
  return v;
}

// An empty path is an unconfigured file: absent, with no error. lstat does not follow a link, so a
// symlink counts as present with its own modification time and a directory counts as absent;
// ENOENT or ENOTDIR is a plain absence, any other errno is recorded.
ArchivoVisto ver(const std::string& ruta, std::vector<std::string>& errores) {
  ArchivoVisto a;
  a.ruta = ruta;
  if (ruta.empty()) return a;
  struct stat st {};
  if (::lstat(paths::fromText(ruta).c_str(), &st) == 0) {
    a.existe = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
    a.modificado = st.st_mtime;
  } else if (errno != ENOENT && errno != ENOTDIR) {
    errores.push_back("no se puede ver " + ruta + ": " + std::strerror(errno));
  }
  return a;
}

// Request files are told by their name alone, as the launcher's pass tells them.
bool esPedido(const std::string& nombre) {
  // Case-blind substring test, so "Pedido.TXT" and also "a.txt.bak" count as requests.
  std::string n = text::lowerAscii(nombre);
  return n.find(".xml") != std::string::npos || n.find(".txt") != std::string::npos;
}

// A settings value, or the default with the store's failure in errores.
std::string valor(const Registry& reg, std::string_view seccion, std::string_view nombre,
                  std::string_view defecto, std::vector<std::string>& errores) {
  Lectura l = reg.leerVerificado(seccion, nombre, defecto);
  if (!l.ok()) {
    errores.push_back(l.motivo);
    return std::string(defecto);
  }
  return l.texto;
}

// Whether the engine of a journal entry still holds it: it keeps an exclusive flock on its
// header for its whole life. A shared lock taken and dropped at once tells, and changes
// nothing for anyone else.
bool motorVivo(const fs::path& datos) {
  int fd = ::open(datos.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // An entry that cannot be opened, a failure other than EWOULDBLOCK, or a lock that succeeds all
  // count as not alive; a lock that was taken is released by the close.
  bool vivo = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return vivo;
}

void leerDiario(Estado& e) {
  const fs::path carpeta = fs::path(e.estadoDir) / engine::kCarpetaDiario;
  auto lista = listar(carpeta, e.errores);
  if (!lista) return;
  std::vector<std::string> ids;
  for (const auto& d : *lista) {
    const std::string nombre = d.path().filename().string();
    // Only names with at least one character before ".datos" and not starting with a dot become
    // ids, e.g. "a1.datos" gives "a1"; ids are sorted so the list keeps a stable order between
    // readings.
    if (nombre.size() > 6 && nombre.ends_with(".datos") && nombre.front() != '.')
      ids.push_back(nombre.substr(0, nombre.size() - 6));
  }
  std::sort(ids.begin(), ids.end());
  for (const auto& id : ids) {
    const fs::path datos = carpeta / (id + ".datos");
    EnCursoVista v;
    v.id = id;
    files::ReadResult r = files::readFile(datos, {.noFollow = true});
    if (r.absent()) continue;  // finished meanwhile
    if (!r.status) {
      e.errores.push_back("no se puede leer " + datos.string() + ": " + r.status.message());
      continue;
    }
    engine::Cabecera c;
    // The header fields are copied even when the header is incomplete; completa tells the report
    // to show a placeholder instead of the input.
    v.completa = engine::Cabecera::leer(r.bytes, c);
    v.entrada = c.entrada;
    v.salida = c.salida;
    v.modo = c.modo;
    v.pid = c.pid;
    v.motorVivo = motorVivo(datos);
    e.enCurso.push_back(std::move(v));
  }
}

void leerCola(Estado& e) {
  const fs::path carpeta = fs::path(e.estadoDir) / engine::kCarpetaCola;
  // The listing only records an unreadable folder and stops there; a missing folder lists as empty
  // and the queue is still asked for its pending entries.
  if (!listar(carpeta, e.errores)) return;
  for (const auto& r : engine::ColaReversas(carpeta).pendientes()) {
    ReversaVista v;
    v.nombre = r.nombre;
    v.destino = r.destino.string();
    v.entregada = r.entregada;
    struct stat st {};
    // When the saved reversal cannot be stat'ed, guardada stays 0 and the report prints no time
    // for it.
    if (::stat(r.reversa.c_str(), &st) == 0) v.guardada = st.st_mtime;
    e.reversas.push_back(std::move(v));
  }
}

void leerEnlace(Estado& e, const Registry& reg) {
  e.enlace.conexion = valor(reg, ajustes::Conexion.seccion, ajustes::Conexion.valor,
                            ajustes::Conexion.defecto, e.errores);
  const std::string& t = e.enlace.conexion;
  // "C", "R" or "A" is a permanent link, "I" or "D" a dialled one, and any other value no link.
  if (t == "C" || t == "R" || t == "A") {
    e.enlace.tipo = "permanente";
  } else if (t == "I" || t == "D") {
    e.enlace.tipo = "marcado";
  } else {
    e.enlace.tipo = "sin enlace";
  }
  // The remote-access stand-in's state file: without it no link was ever dialled here (and
  // the status creates none).
  std::error_code ec;
  // An error while checking for the file counts as its absence too.
  if (!fs::exists(ras::archivoEstado(), ec)) return;
  std::vector<ras::RASCONN> conexiones;
  if (ras::DWORD r = ras::RasEnumConnections(&conexiones); r != ras::ERROR_SUCCESS) {
    e.errores.push_back("no se pueden leer los enlaces: " + ras::FormatMessage(r));
    return;
  }
  // Every active connection's entry name is listed, whatever the "Conexion" value.
  for (const auto& c : conexiones) e.enlace.activos.push_back(c.szEntryName);
}

void leerActualizacion(Estado& e, const Registry& reg) {
  auto& a = e.actualizacion;
  a.ultimaAct = valor(reg, ajustes::ultimaAct.seccion, ajustes::ultimaAct.valor, "", e.errores);
  a.hayActPendiente = valor(reg, ajustes::ultimaAct.seccion, "hayActPendiente", "", e.errores);
  a.corridaDiaria =
      valor(reg, ajustes::corridaDiaria.seccion, ajustes::corridaDiaria.valor, "", e.errores);
  const fs::path archivo = fs::path(e.estadoDir) / kArchivoActualizador;
  files::ReadResult r = files::readFile(archivo, {.noFollow = true});
  if (r.absent()) return;
  if (!r.status) {
    e.errores.push_back("no se puede leer " + archivo.string() + ": " + r.status.message());
    return;
  }
  // Lines are "key=number": a line with no '=' or no leading number is skipped, unknown keys are
  // ignored. For "inicio=100", "fin=160", "codigo=1" the run counts as ended, with code 1's
  // meaning.
  for (const auto& linea : text::split(r.bytes, '\n')) {
    auto igual = linea.find('=');
    if (igual == std::string::npos) continue;
    const std::string clave = linea.substr(0, igual);
    long long n = 0;
    try {
      n = std::stoll(linea.substr(igual + 1));
    } catch (const std::exception&) {
      continue;
    }
    if (clave == "inicio") a.inicio = static_cast<std::time_t>(n);
    if (clave == "fin") a.fin = static_cast<std::time_t>(n);
    if (clave == "codigo") a.codigo = static_cast<int>(n);
  }
  // Running means a start is recorded but no code yet, the state anotarInicioActualizador leaves.
  a.corriendo = a.inicio != 0 && !a.codigo;
  if (a.codigo) a.significado = significadoActualizador(*a.codigo);
}

// Two folder settings that name one folder (the same path, or two paths to it).
bool mismaCarpeta(const std::string& a, const std::string& b) {
  // fs::equivalent needs both paths to exist; when it fails, the absolute, lexically normalised
  // paths are compared instead, so "a/./b" and "a/b" still match.
  const fs::path pa = paths::fromText(a), pb = paths::fromText(b);
  std::error_code ec;
  const bool iguales = fs::equivalent(pa, pb, ec);
  if (!ec) return iguales;
  return fs::absolute(pa, ec).lexically_normal() == fs::absolute(pb, ec).lexically_normal();
}

void leerCarpeta(Estado& e, std::string nombre, const std::string& entrada,
                 const std::string& salida, std::string nota = {}) {
  CarpetaVista c;
  c.nombre = std::move(nombre);
  c.entrada = entrada;
  c.salida = salida;
  c.nota = std::move(nota);
  if (!c.nota.empty()) {
    // Nothing there is taken as a request: the pass refuses the folder.
  } else if (auto lista = listar(paths::fromText(entrada), e.errores)) {
    for (const auto& d : *lista) {
      const std::string n = d.path().filename().string();
      if (esPedido(n)) c.pedidos.push_back(ver(d.path().string(), e.errores));
    }
    std::sort(c.pedidos.begin(), c.pedidos.end(),
              [](const ArchivoVisto& a, const ArchivoVisto& b) { return a.ruta < b.ruta; });
  }
  if (auto lista = listar(paths::fromText(salida), e.errores)) {
    for (const auto& d : *lista) {
      const std::string n = d.path().filename().string();
      if (esPedido(n)) c.respuestas.push_back(ver(d.path().string(), e.errores));
    }
    // Answers sort newest first, ties broken by path, and only the newest five are kept; pending
    // requests above sort by path alone.
    std::sort(c.respuestas.begin(), c.respuestas.end(),
              [](const ArchivoVisto& a, const ArchivoVisto& b) {
                return a.modificado != b.modificado ? a.modificado > b.modificado : a.ruta < b.ruta;
              });
    if (c.respuestas.size() > kRespuestasPorCarpeta) c.respuestas.resize(kRespuestasPorCarpeta);
  }
  e.carpetas.push_back(std::move(c));
}

void leerTerminales(Estado& e, const Registry& reg) {
  const std::string modo = valor(reg, ajustes::versionNueva.seccion, ajustes::versionNueva.valor,
                                 ajustes::versionNueva.defecto, e.errores);
  // Any case of "y" selects the per-file mode, with a reversal pair and a direct pair of folders;
  // anything else is the per-terminal mode.
  e.porArchivo = text::lowerAscii(modo) == "y";
  if (e.porArchivo) {
    auto carpeta = [&](const ajustes::Ajuste& a) {
      // Each folder default is taken relative to the state folder here, e.g. pathDirectaI's
      // default "input" becomes that folder's "input".
      return valor(reg, a.seccion, a.valor, (fs::path(e.estadoDir) / a.defecto).string(),
                   e.errores);
    };
    const std::string reversas = carpeta(ajustes::pathReversaI);
    const std::string respuestas = carpeta(ajustes::pathDirectaO);
    // As the launcher's pass: the answers of direct requests are never taken for reversals.
    leerCarpeta(e, "reversas", reversas, carpeta(ajustes::pathReversaO),
                mismaCarpeta(reversas, respuestas)
                    ? "\"pathReversaI\" y \"pathDirectaO\" son la misma carpeta: no se envían "
                      "reversas de allí"
                    : "");
    leerCarpeta(e, "directas", carpeta(ajustes::pathDirectaI), respuestas);
    return;
  }
  const std::string total = valor(reg, ajustes::CantidadTotal.seccion, ajustes::CantidadTotal.valor,
                                  ajustes::CantidadTotal.defecto, e.errores);
  // An unreadable or invalid "CantidadTotal" leaves n at 0, so no terminal is listed and the
  // reason stands in errores; a negative count lists none either.
  long n = 0;
  try {
    n = static_cast<long>(orva::ajustes::entero(ajustes::CantidadTotal, total));
  } catch (const std::exception& ex) {
    e.errores.push_back("\"CantidadTotal\": " + std::string(ex.what()));
  }
  for (long i = 1; i <= n; ++i) {
    const std::string seccion = std::string(ajustes::seccionTerminal) + std::to_string(i);
    // Each terminal's section is read whole; a section that fails is skipped with its reason, so
    // the numbering can have gaps.
    Valores v = reg.leerSeccion(seccion);
    if (!v.ok()) {
      e.errores.push_back(v.motivo());
      continue;
    }
    TerminalVista t;
    t.numero = static_cast<int>(i);
    // A file name left empty in the section gives an absent entry without an error.
    t.pedido = ver(v.leer(ajustes::DirEntrada).texto, e.errores);
    t.respuesta = ver(v.leer(ajustes::DirSalida).texto, e.errores);
    t.reversa = ver(v.leer(ajustes::DirReversas).texto, e.errores);
    t.reversaRta = ver(v.leer(ajustes::DirReversasRta).texto, e.errores);
    e.terminales.push_back(std::move(t));
  }
}

void leerLogs(Estado& e) {
  auto lista = listar(e.logDir, e.errores);
  if (!lista) return;
  for (const auto& d : *lista) {
    // Only ".log" files count; they sort newest first, ties by path, and the eight newest are
    // kept.
    if (d.path().extension() == ".log") e.logs.push_back(ver(d.path().string(), e.errores));
  }
  std::sort(e.logs.begin(), e.logs.end(), [](const ArchivoVisto& a, const ArchivoVisto& b) {
    return a.modificado != b.modificado ? a.modificado > b.modificado : a.ruta < b.ruta;
  });
  if (e.logs.size() > kLogsMostrados) e.logs.resize(kLogsMostrados);
}

std::string hora(std::time_t t) {
  // 0 means no time and gives an empty string; otherwise local time as YYYY-MM-DDTHH:MM:SS.
  if (t == 0) return "";
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S", &tm);
  return b;
}

std::string horaLegible(std::time_t t) {
  std::string h = hora(t);
  // Index 10 is the 'T' between date and time, replaced by a space for people to read; the empty
  // string is left as it is.
  if (!h.empty()) h[10] = ' ';
  return h;
}

}  // namespace

// Per-terminal mode adds one for each terminal whose request file exists, per-file mode one for
// each request in each folder; leerTerminales fills only one of the two lists.
int Estado::pedidosPendientes() const {
  int n = 0;
  for (const auto& t : terminales) n += t.pedido.existe;
  for (const auto& c : carpetas) n += static_cast<int>(c.pedidos.size());
  return n;
}

Estado leerEstado(const fs::path& directorio) {
  Estado e;
  e.instalacion = directorio.string();
  e.estadoDir = paths::stateDir().string();
  e.logDir = paths::logDir().string();
  Registry reg(bufferRegistro::Launcher);
  // The state folder must be there to be read: a missing one is an installation that
  // cannot be looked at, never an empty one.
  std::error_code ec;
  // The check only records the error; the readers below still run, each adding its own failures.
  if (!fs::is_directory(e.estadoDir, ec)) {
    e.errores.push_back("no existe la carpeta de estado " + e.estadoDir);
  } else if (::access(e.estadoDir.c_str(), R_OK | X_OK) != 0) {
    e.errores.push_back("no se puede leer la carpeta de estado " + e.estadoDir + ": " +
                        std::strerror(errno));
  }
  leerTerminales(e, reg);
  leerDiario(e);
  leerCola(e);
  leerEnlace(e, reg);
  leerActualizacion(e, reg);
  leerLogs(e);
  return e;
}

// ---- Text ----

std::string textoEstado(const Estado& e) {
  std::string t;
  auto linea = [&t](const std::string& s) { t += s + "\n"; };
  linea("Instalación: " + e.instalacion);
  linea("Estado: " + e.estadoDir);
  // Errors come first, so an incomplete reading is not taken for an empty one.
  if (!e.completo()) {
    linea("");
    linea("ESTADO INCOMPLETO: lo que sigue puede omitir pedidos o reversas.");
    for (const auto& m : e.errores) linea("  ERROR: " + m);
  }
  linea("");
  if (e.porArchivo) {
    linea("Modo por archivo");
    for (const auto& c : e.carpetas) {
      linea("  " + c.nombre + ": " + c.entrada + " -> " + c.salida);
      if (!c.nota.empty()) {
        linea("    " + c.nota);
      } else if (c.pedidos.empty()) {
        linea("    sin pedidos pendientes");
      }
      for (const auto& p : c.pedidos)
        linea("    pedido pendiente: " + p.ruta + " (" + horaLegible(p.modificado) + ")");
      for (const auto& r : c.respuestas)
        linea("    respuesta: " + r.ruta + " (" + horaLegible(r.modificado) + ")");
    }
  } else {
    linea("Terminales: " + std::to_string(e.terminales.size()));
    // A terminal with no request path says so instead of being shown as having none pending.
    for (const auto& tm : e.terminales) {
      std::string s = "  " + std::to_string(tm.numero) + ": ";
      if (tm.pedido.ruta.empty()) {
        s += "sin archivo de pedido configurado";
      } else if (tm.pedido.existe) {
        s += "pedido pendiente " + tm.pedido.ruta + " (" + horaLegible(tm.pedido.modificado) + ")";
      } else {
        s += "sin pedido pendiente";
      }
      linea(s);
      if (tm.reversa.existe) linea("     reversa en su lugar: " + tm.reversa.ruta);
      if (tm.respuesta.existe)
        linea("     última respuesta: " + tm.respuesta.ruta + " (" +
              horaLegible(tm.respuesta.modificado) + ")");
      if (tm.reversaRta.existe)
        linea("     última respuesta de reversa: " + tm.reversaRta.ruta + " (" +
              horaLegible(tm.reversaRta.modificado) + ")");
    }
  }
  linea("");
  linea("En curso: " + std::to_string(e.enCurso.size()));
  for (const auto& c : e.enCurso) {
    linea("  " + c.id + ": " + (c.completa ? c.entrada : "(cabecera incompleta)") + " -> " +
          c.salida + (c.modo.empty() ? "" : " ," + c.modo) + "; motor " + std::to_string(c.pid) +
          (c.motorVivo ? " vivo" : " terminado: el launcher lo completa en su próxima revisión"));
  }
  linea("Reversas guardadas: " + std::to_string(e.reversas.size()));
  for (const auto& r : e.reversas) {
    linea("  " + r.nombre + " -> " + r.destino +
          (r.entregada ? " (entregada, un motor aún no la tomó)" : " (esperando)") +
          (r.guardada ? " desde " + horaLegible(r.guardada) : ""));
  }
  linea("");
  std::string enlace = "Enlace: \"Conexion\" = \"" + e.enlace.conexion + "\": " + e.enlace.tipo;
  // Only a dialled link adds whether a connection is active.
  if (e.enlace.tipo == "marcado")
    enlace += e.enlace.activos.empty() ? ", sin conexión activa" : ", conectado";
  linea(enlace);
  for (const auto& a : e.enlace.activos) linea("  conexión activa: " + a);
  linea("");
  const auto& a = e.actualizacion;
  linea("Actualización:");
  linea("  última corrida completa (\"ultimaAct\"): " +
        (a.ultimaAct.empty() ? std::string("nunca") : a.ultimaAct));
  linea("  última corrida diaria (\"corridaDiaria\"): " +
        (a.corridaDiaria.empty() ? std::string("nunca") : a.corridaDiaria));
  // A run in progress is shown instead of the last code; with neither, nothing is printed about
  // the last run.
  if (a.corriendo) {
    linea("  el actualizador corre desde " + horaLegible(a.inicio));
  } else if (a.codigo) {
    linea(std::string("  último actualizador iniciado: ") +
          (a.fallida() ? "FALLÓ" : "terminó bien") + " (código " + std::to_string(*a.codigo) +
          ", " + horaLegible(a.fin) + "): " + a.significado);
  }
  // Pending updates are shown only when the stored value is exactly "true"; the JSON uses the same
  // test.
  linea(std::string("  actualizaciones pendientes: ") +
        (a.hayActPendiente == "true" ? "sí" : "no"));
  linea("");
  linea("Registros (" + e.logDir + "):");
  if (e.logs.empty()) linea("  ninguno todavía");
  for (const auto& l : e.logs) linea("  " + l.ruta + " (" + horaLegible(l.modificado) + ")");
  return t;
}

std::string resumenEstado(const Estado& e) {
  std::string s = "ORVA: ";
  // An incomplete reading replaces the counts entirely; a full one gives e.g. "ORVA: 3 pend., 1 en
  // curso, 0 rev.", cut to 63 bytes when longer.
  if (!e.completo()) return s + "estado incompleto, ver launcher --status";
  s += std::to_string(e.pedidosPendientes()) + " pend., " + std::to_string(e.enCurso.size()) +
       " en curso, " + std::to_string(e.reversas.size()) + " rev.";
  if (e.actualizacion.fallida()) s += ", act. falló";
  if (s.size() > 63) s.resize(63);
  return s;
}

// ---- JSON ----

std::string jsonTexto(std::string_view texto) {
  std::string o = "\"";
  for (std::size_t i = 0; i < texto.size();) {
    // A well-formed UTF-8 sequence passes as it is; anything else becomes U+FFFD.
    const std::size_t largo = text::utf8Sequence(texto, i);
    if (largo == 0) {
      o += "\\ufffd";
      ++i;
      continue;
    }
    if (largo > 1) {
      o.append(texto.substr(i, largo));
      i += largo;
      continue;
    }
    const auto c = static_cast<unsigned char>(texto[i]);
    switch (c) {
      case '"': o += "\\\""; break;
      case '\\': o += "\\\\"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case '\t': o += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", c);
          o += b;
        } else {
          o += static_cast<char>(c);
        }
    }
    ++i;
  }
  return o + "\"";
}

namespace {

// A small writer: keys and values in order, commas where they belong.
class Json {
 public:
  // Writes a comma when needed, then the bracket; primero_ set to true keeps the container's first
  // item from getting one. E.g. abrir('{'), clave("a"), numero(1), clave("b"), numero(2),
  // cerrar('}') writes {"a":1,"b":2}.
  Json& abrir(char c) {
    coma();
    s_ += c;
    primero_ = true;
    return *this;
  }
  // No comma before a closing bracket, and primero_ false so a sibling after it gets one.
  Json& cerrar(char c) {
    s_ += c;
    primero_ = false;
    return *this;
  }
  Json& clave(std::string_view k) {
    coma();
    s_ += jsonTexto(k) + ":";
    primero_ = true;  // the value follows without a comma
    return *this;
  }
  Json& texto(std::string_view v) { return crudo(jsonTexto(v)); }
  Json& numero(long long v) { return crudo(std::to_string(v)); }
  Json& logico(bool v) { return crudo(v ? "true" : "false"); }
  Json& nulo() { return crudo("null"); }
  // 0 is written as null, any other time as local-time text.
  Json& horaONulo(std::time_t t) { return t ? texto(hora(t)) : nulo(); }
  Json& archivo(std::string_view k, const ArchivoVisto& a) {
    clave(k).abrir('{');
    clave("ruta").texto(a.ruta);
    clave("existe").logico(a.existe);
    // An absent file reports null, whatever modification time it holds.
    clave("modificado").horaONulo(a.existe ? a.modificado : 0);
    return cerrar('}');
  }
  const std::string& str() const { return s_; }

 private:
  Json& crudo(std::string_view v) {
    coma();
    s_ += v;
    return *this;
  }
  void coma() {
    if (!primero_) s_ += ',';
    primero_ = false;
  }
  std::string s_;
  bool primero_ = true;
};

}  // namespace

// One JSON object with the same sections as textoEstado, keys in fixed order, and a newline at the
// end.
std::string jsonEstado(const Estado& e) {
  Json j;
  j.abrir('{');
  j.clave("completo").logico(e.completo());
  j.clave("errores").abrir('[');
  for (const auto& m : e.errores) j.texto(m);
  j.cerrar(']');
  j.clave("instalacion").texto(e.instalacion);
  j.clave("estado").texto(e.estadoDir);
  j.clave("modo").texto(e.porArchivo ? "archivo" : "terminal");
  j.clave("pedidosPendientes").numero(e.pedidosPendientes());
  j.clave("terminales").abrir('[');
  for (const auto& t : e.terminales) {
    j.abrir('{');
    j.clave("numero").numero(t.numero);
    j.archivo("pedido", t.pedido);
    j.archivo("respuesta", t.respuesta);
    j.archivo("reversa", t.reversa);
    j.archivo("reversaRta", t.reversaRta);
    j.cerrar('}');
  }
  j.cerrar(']');
  j.clave("carpetas").abrir('[');
  for (const auto& c : e.carpetas) {
    j.abrir('{');
    j.clave("nombre").texto(c.nombre);
    j.clave("entrada").texto(c.entrada);
    j.clave("salida").texto(c.salida);
    j.clave("nota").texto(c.nota);
    j.clave("pedidos").abrir('[');
    for (const auto& p : c.pedidos)
      j.abrir('{')
          .clave("ruta")
          .texto(p.ruta)
          .clave("modificado")
          .horaONulo(p.modificado)
          .cerrar('}');
    j.cerrar(']');
    j.clave("respuestas").abrir('[');
    for (const auto& r : c.respuestas)
      j.abrir('{')
          .clave("ruta")
          .texto(r.ruta)
          .clave("modificado")
          .horaONulo(r.modificado)
          .cerrar('}');
    j.cerrar(']');
    j.cerrar('}');
  }
  j.cerrar(']');
  j.clave("enCurso").abrir('[');
  for (const auto& c : e.enCurso) {
    j.abrir('{');
    j.clave("id").texto(c.id);
    j.clave("entrada").texto(c.entrada);
    j.clave("salida").texto(c.salida);
    j.clave("modo").texto(c.modo);
    j.clave("pid").numero(c.pid);
    j.clave("motorVivo").logico(c.motorVivo);
    j.clave("completa").logico(c.completa);
    j.cerrar('}');
  }
  j.cerrar(']');
  j.clave("reversas").abrir('[');
  for (const auto& r : e.reversas) {
    j.abrir('{');
    j.clave("nombre").texto(r.nombre);
    j.clave("destino").texto(r.destino);
    j.clave("entregada").logico(r.entregada);
    j.clave("guardada").horaONulo(r.guardada);
    j.cerrar('}');
  }
  j.cerrar(']');
  j.clave("enlace").abrir('{');
  j.clave("conexion").texto(e.enlace.conexion);
  j.clave("tipo").texto(e.enlace.tipo);
  j.clave("activos").abrir('[');
  for (const auto& a : e.enlace.activos) j.texto(a);
  j.cerrar(']').cerrar('}');
  const auto& a = e.actualizacion;
  j.clave("actualizacion").abrir('{');
  j.clave("ultimaAct").texto(a.ultimaAct);
  j.clave("corridaDiaria").texto(a.corridaDiaria);
  j.clave("pendiente").logico(a.hayActPendiente == "true");
  j.clave("corriendo").logico(a.corriendo);
  j.clave("inicio").horaONulo(a.inicio);
  j.clave("fin").horaONulo(a.fin);
  // The key is written first and the code or null follows it without a comma.
  j.clave("codigo");
  if (a.codigo) {
    j.numero(*a.codigo);
  } else {
    j.nulo();
  }
  j.clave("fallida").logico(a.fallida());
  j.clave("significado").texto(a.significado);
  j.cerrar('}');
  j.clave("logs").abrir('[');
  for (const auto& l : e.logs)
    j.abrir('{')
        .clave("ruta")
        .texto(l.ruta)
        .clave("modificado")
        .horaONulo(l.modificado)
        .cerrar('}');
  j.cerrar(']');
  j.cerrar('}');
  return j.str() + "\n";
}

// ---- The updater's run ----

namespace {

void grabarEstadoActualizador(const fs::path& estadoDir, const std::string& texto) {
  // Written with files::kPrivate; any failure throws runtime_error with the reason, to the caller
  // of either note.
  files::Status s = files::writeFile(estadoDir / kArchivoActualizador, texto, files::kPrivate);
  if (!s) throw std::runtime_error(s.message());
}

}  // namespace

void anotarInicioActualizador(const fs::path& estadoDir, std::time_t cuando) {
  // The whole file is replaced, dropping the last run's end and code, so a reader sees this run as
  // running.
  grabarEstadoActualizador(estadoDir, "inicio=" + std::to_string(cuando) + "\n");
}

void anotarFinActualizador(const fs::path& estadoDir, std::time_t cuando, int codigo) {
  // The start stays: read back whatever it was.
  std::string texto;
  // When the file cannot be read, the end and code are written with no start line.
  files::ReadResult r = files::readFile(estadoDir / kArchivoActualizador, {.noFollow = true});
  if (r.status) {
    for (const auto& l : text::split(r.bytes, '\n'))
      if (l.rfind("inicio=", 0) == 0) texto += l + "\n";
  }
  grabarEstadoActualizador(estadoDir, texto + "fin=" + std::to_string(cuando) +
                                          "\ncodigo=" + std::to_string(codigo) + "\n");
}

std::string significadoActualizador(int codigo) {
  switch (codigo) {
    case 0: return "corrida completa";
    case 1: return "hubo ítems que no se pudieron instalar; se reintentan en la próxima corrida";
    case 2: return "no se pudo correr (ajustes, dirección, enlace, manifiesto o firma); ver su log";
    case 3: return "otro actualizador ya estaba corriendo";
    default:
      // Codes above 128 read as a signal number plus 128, e.g. 137 is signal 9.
      if (codigo > 128) return "terminado por la señal " + std::to_string(codigo - 128);
      return "código desconocido";
  }
}

}  // namespace orva::launcher
