#include "engine/diario.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/base/text.h"

namespace orva::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFirma = "orva-enCurso 1";
constexpr mode_t kModoCarpeta = 0770;

files::Status falla(int e, const std::string& que) {
  return files::Status::failure(e, que + ": " + std::strerror(e != 0 ? e : EIO));
}

// Values are paths: a line break or "%" inside one is written as %0A, %0D, %25.
std::string codificar(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\n') {
      out += "%0A";
    } else if (c == '\r') {
      out += "%0D";
    } else {
      out += c;
    }
  }
  return out;
}

std::string decodificar(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '%' && i + 2 < v.size()) {
      std::string_view h = v.substr(i + 1, 2);
      if (h == "25") out += '%';
      if (h == "0A") out += '\n';
      if (h == "0D") out += '\r';
      i += 2;
    } else {
      out += v[i];
    }
  }
  return out;
}

template <class T>
bool numero(std::string_view v, T& n) {
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  return ec == std::errc() && p == v.data() + v.size();
}

bool escribirTodo(int fd, std::string_view datos) {
  const char* p = datos.data();
  std::size_t resto = datos.size();
  while (resto > 0) {
    ssize_t n = ::write(fd, p, resto);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    resto -= static_cast<std::size_t>(n);
  }
  return true;
}

int abrirCarpeta(const fs::path& carpeta) {
  return ::open(carpeta.empty() ? "." : carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// fsync of a folder; a file system that cannot flush one (EINVAL) has nothing more to give.
int sincronizarCarpeta(const fs::path& carpeta) {
  int fd = abrirCarpeta(carpeta);
  if (fd < 0) return errno;
  int r = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return r;
}

fs::path carpetaDe(const fs::path& ruta) {
  fs::path p = ruta.parent_path();
  return p.empty() ? fs::path(".") : p;
}

// A new private file (never through a link, never over another one), with the mode as asked.
int crearPrivado(const fs::path& ruta) {
  int fd =
      ::open(ruta.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, files::kPrivate);
  if (fd >= 0) ::fchmod(fd, files::kPrivate);
  return fd;
}

// A temporary name of the answer folder for a delivery across file systems.
fs::path temporalEnDestino(const fs::path& salida, std::string_view id) {
  return carpetaDe(salida) / (".~" + std::string(id) + ".tmp");
}

}  // namespace

// ---- header ----

std::string Cabecera::texto() const {
  std::string t(kFirma);
  t += '\n';
  auto linea = [&](std::string_view nombre, const std::string& valor) {
    t += std::string(nombre) + "=" + codificar(valor) + "\n";
  };
  linea("id", id);
  linea("entrada", entrada);
  linea("salida", salida);
  linea("modo", modo);
  linea("pid", std::to_string(pid));
  linea("inicio", std::to_string(inicio));
  linea("arranque", arranque);
  linea("dispositivo", std::to_string(dispositivo));
  linea("inodo", std::to_string(inodo));
  linea("cambio", std::to_string(cambio));
  t += "fin\n";
  return t;
}

bool Cabecera::leer(std::string_view texto, Cabecera& c) {
  std::vector<std::string> lineas = text::split(texto, '\n');
  // Whole: the signature first, "fin" last (then the empty text after its line break).
  if (lineas.size() < 3 || lineas.front() != kFirma || lineas.back() != "" ||
      lineas[lineas.size() - 2] != "fin") {
    return false;
  }
  for (std::size_t i = 1; i + 2 < lineas.size(); ++i) {
    auto igual = lineas[i].find('=');
    if (igual == std::string::npos) return false;
    std::string_view nombre = std::string_view(lineas[i]).substr(0, igual);
    std::string valor = decodificar(std::string_view(lineas[i]).substr(igual + 1));
    bool ok = true;
    if (nombre == "id") {
      c.id = valor;
    } else if (nombre == "entrada") {
      c.entrada = valor;
    } else if (nombre == "salida") {
      c.salida = valor;
    } else if (nombre == "modo") {
      c.modo = valor;
    } else if (nombre == "pid") {
      ok = numero(valor, c.pid);
    } else if (nombre == "inicio") {
      ok = numero(valor, c.inicio);
    } else if (nombre == "arranque") {
      c.arranque = valor;
    } else if (nombre == "dispositivo") {
      ok = numero(valor, c.dispositivo);
    } else if (nombre == "inodo") {
      ok = numero(valor, c.inodo);
    } else if (nombre == "cambio") {
      ok = numero(valor, c.cambio);
    }
    if (!ok) return false;
  }
  return !c.id.empty();
}

std::string nuevoId() {
  std::time_t ahora = std::time(nullptr);
  std::tm t{};
  ::gmtime_r(&ahora, &t);  // universal time: no time-zone file to load on the way
  char fecha[32];
  std::strftime(fecha, sizeof fecha, "%Y%m%d%H%M%S", &t);
  static constexpr char kLetras[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char azar[6] = {};
  std::size_t n = 0;
  while (n < sizeof azar) {
    ssize_t r = ::getrandom(azar + n, sizeof azar - n, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    n += static_cast<std::size_t>(r);
  }
  std::string id = std::string(fecha) + "-" + std::to_string(::getpid()) + "-";
  for (unsigned char c : azar) id += kLetras[c % (sizeof kLetras - 1)];
  return id;
}

unsigned long long inicioProceso() {
  files::ReadResult r = files::readFile("/proc/self/stat");
  if (!r.status) return 0;
  // The command's name may hold blanks and parentheses: the fields start after the last ")".
  auto p = r.bytes.rfind(')');
  if (p == std::string::npos) return 0;
  std::vector<std::string> campos = text::split(std::string_view(r.bytes).substr(p + 2), ' ');
  // Field 22 of the whole line, the 20th after the name.
  unsigned long long inicio = 0;
  if (campos.size() > 19 && numero(std::string_view(campos[19]), inicio)) return inicio;
  return 0;
}

std::string idArranque() {
  files::ReadResult r = files::readFile("/proc/sys/kernel/random/boot_id");
  return r.status ? text::trimWhitespace(r.bytes) : std::string();
}

// ---- the engine's entry ----

EntradaDiario::~EntradaDiario() { soltar(); }

EntradaDiario::EntradaDiario(EntradaDiario&& o) noexcept { *this = std::move(o); }

EntradaDiario& EntradaDiario::operator=(EntradaDiario&& o) noexcept {
  if (this != &o) {
    soltar();
    carpeta_ = std::move(o.carpeta_);
    cabecera_ = std::move(o.cabecera_);
    completa_ = o.completa_;
    fdDatos_ = std::exchange(o.fdDatos_, -1);
    fdRespuesta_ = std::exchange(o.fdRespuesta_, -1);
    discos_ = std::move(o.discos_);
    o.discos_ = Discos();
  }
  return *this;
}

void EntradaDiario::Discos::empezar(std::vector<int> aSincronizar) {
  fds = std::move(aSincronizar);
  resultados.assign(fds.size(), 0);
  // One thread per flush: started together they share one disk flush.
  // Each thread holds its own descriptor and result slot, not the object (which may move).
  for (std::size_t i = 0; i < fds.size(); ++i) {
    hilos.emplace_back([fd = fds[i], r = &resultados[i]] {
      // A file system that cannot flush a folder (EINVAL) has nothing more to give.
      *r = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    });
  }
}

int EntradaDiario::Discos::esperar() {
  for (auto& h : hilos) {
    if (h.joinable()) h.join();
  }
  hilos.clear();
  for (int fd : fds) ::close(fd);
  fds.clear();
  for (int r : resultados) {
    if (r != 0) return r;
  }
  return 0;
}

void EntradaDiario::soltar() {
  (void)discos_.esperar();
  if (fdRespuesta_ >= 0) ::close(fdRespuesta_);
  fdRespuesta_ = -1;
  if (fdDatos_ >= 0) ::close(fdDatos_);
  fdDatos_ = -1;
}

fs::path EntradaDiario::ruta(std::string_view extension) const {
  return carpeta_ / (cabecera_.id + "." + std::string(extension));
}

bool EntradaDiario::tiene(std::string_view extension) const {
  struct stat st {};
  return ::lstat(ruta(extension).c_str(), &st) == 0;
}

files::Status EntradaDiario::tomar(const fs::path& carpeta, Cabecera cabecera,
                                   const fs::path& pedido, EntradaDiario& e) {
  e.soltar();
  e = EntradaDiario();
  e.carpeta_ = carpeta;
  std::error_code ec;
  if (fs::create_directories(carpeta, ec)) ::chmod(carpeta.c_str(), kModoCarpeta);
  if (!fs::is_directory(carpeta, ec)) {
    return falla(ec ? ec.value() : ENOTDIR, "no se puede usar la carpeta " + carpeta.string());
  }

  struct stat st {};
  if (::lstat(pedido.c_str(), &st) != 0) return falla(errno, "no se puede leer " + pedido.string());
  if (!S_ISREG(st.st_mode)) return falla(EINVAL, pedido.string() + " no es un archivo común");
  cabecera.dispositivo = st.st_dev;
  cabecera.inodo = st.st_ino;
  cabecera.cambio = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  e.cabecera_ = std::move(cabecera);

  // The header is made under a name nobody lists, locked, filled and only then named:
  // a launcher never sees a header whose engine does not hold it yet.
  const fs::path nuevo = carpeta / (".~" + e.cabecera_.id + ".tmp");
  e.fdDatos_ = crearPrivado(nuevo);
  if (e.fdDatos_ < 0) return falla(errno, "no se puede crear " + nuevo.string());
  ::flock(e.fdDatos_, LOCK_EX);
  auto deshacer = [&](int err, const std::string& que) {
    ::unlink(nuevo.c_str());
    ::unlink(e.ruta("datos").c_str());
    ::unlink(e.ruta("respuesta").c_str());
    e.soltar();
    return falla(err, que);
  };
  if (!escribirTodo(e.fdDatos_, e.cabecera_.texto())) {
    return deshacer(errno, "no se puede escribir " + nuevo.string());
  }
  if (::rename(nuevo.c_str(), e.ruta("datos").c_str()) != 0) {
    return deshacer(errno, "no se puede crear " + e.ruta("datos").string());
  }
  e.completa_ = true;
  // The answer's slot exists before the request moves in: an entry with its request and
  // without its slot has delivered its outcome.
  e.fdRespuesta_ = crearPrivado(e.ruta("respuesta"));
  if (e.fdRespuesta_ < 0)
    return deshacer(errno, "no se puede crear " + e.ruta("respuesta").string());

  int carpetaFd = abrirCarpeta(carpeta);
  if (carpetaFd < 0) return deshacer(errno, "no se puede abrir " + carpeta.string());
  if (::rename(pedido.c_str(), e.ruta("pedido").c_str()) == 0) {
    // Health data: in the journal nobody else may read it (owner and group keep theirs).
    ::chmod(e.ruta("pedido").c_str(), st.st_mode & 0770);
    // Header, slot and request in the folder: flushed side by side (one disk flush for
    // both), waited for before anything is sent. The request's own folder is not flushed:
    // a file system that brought the request back there after a power cut would bring back
    // the same file, and recovery takes it away (its identity is in the header).
    e.discos_.empezar({::dup(e.fdDatos_), carpetaFd});
    return {};
  }
  ::close(carpetaFd);
  if (errno != EXDEV) return deshacer(errno, "no se puede mover " + pedido.string());

  // Another file system: a copy, flushed before the request leaves its folder.
  files::ReadResult leido = files::readFile(pedido, {.noFollow = true});
  if (!leido.status) return deshacer(leido.status.errnum(), leido.status.message());
  int fd = crearPrivado(e.ruta("pedido"));
  if (fd < 0) return deshacer(errno, "no se puede crear " + e.ruta("pedido").string());
  bool ok = escribirTodo(fd, leido.bytes) && ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (!ok || ::fsync(e.fdDatos_) != 0 || (err = sincronizarCarpeta(carpeta)) != 0) {
    ::unlink(e.ruta("pedido").c_str());
    return deshacer(err != 0 ? err : errno, "no se puede copiar " + pedido.string());
  }
  if (::unlink(pedido.c_str()) != 0) {
    err = errno;
    ::unlink(e.ruta("pedido").c_str());
    return deshacer(err, "no se puede borrar " + pedido.string());
  }
  return {};
}

files::Status EntradaDiario::esperarDisco() {
  if (int r = discos_.esperar(); r != 0) {
    return falla(r, "no se puede asegurar en el disco " + carpeta_.string());
  }
  return {};
}

files::ReadResult EntradaDiario::leerPedido() const {
  // Room for the fields the engine appends before sending.
  return files::readFile(ruta("pedido"), {.noFollow = true, .spare = 64});
}

files::Status EntradaDiario::escribirRespuesta(std::string_view texto, const fs::path& salida,
                                               void (*pausa)(std::string_view)) {
  if (fdRespuesta_ < 0)
    fdRespuesta_ = ::open(ruta("respuesta").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fdRespuesta_ < 0) return falla(errno, "no se puede abrir " + ruta("respuesta").string());
  std::string contenido(texto);
  contenido += "\r\n";
  if (::ftruncate(fdRespuesta_, 0) != 0 || ::lseek(fdRespuesta_, 0, SEEK_SET) != 0 ||
      !escribirTodo(fdRespuesta_, contenido)) {
    return falla(errno, "no se puede escribir " + salida.string());
  }
  // A folder shared through its group (set-group-id) gives new files its group: so does
  // this one, made elsewhere.
  struct stat carpeta {};
  if (::stat(carpetaDe(salida).c_str(), &carpeta) == 0 && (carpeta.st_mode & S_ISGID) != 0) {
    if (::fchown(fdRespuesta_, static_cast<uid_t>(-1), carpeta.st_gid) == 0) {
      ::fchmod(fdRespuesta_, files::kPrivate);
    }
  }
  if (::fsync(fdRespuesta_) != 0) return falla(errno, "no se puede escribir " + salida.string());
  if (pausa != nullptr) pausa("respuesta");

  if (::rename(ruta("respuesta").c_str(), salida.c_str()) == 0) {
    ::close(fdRespuesta_);
    fdRespuesta_ = -1;
    // Delivered: the practice software may read it now. A folder that cannot be flushed
    // does not take that back.
    sincronizarCarpeta(carpetaDe(salida));
    return {};
  }
  if (errno != EXDEV) return falla(errno, "no se puede escribir " + salida.string());

  // The answer folder is on another file system: through a private name there, with the
  // slot renamed while it goes, so recovery can tell a delivered answer from one that was
  // not.
  const fs::path temporal = temporalEnDestino(salida, cabecera_.id);
  int fd = crearPrivado(temporal);
  if (fd < 0) return falla(errno, "no se puede escribir " + salida.string());
  bool ok = escribirTodo(fd, contenido) && ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(temporal.c_str());
    return falla(err, "no se puede escribir " + salida.string());
  }
  if (::rename(ruta("respuesta").c_str(), ruta("entregando").c_str()) != 0 ||
      (err = sincronizarCarpeta(carpeta_)) != 0) {
    err = err != 0 ? err : errno;
    ::unlink(temporal.c_str());
    ::rename(ruta("entregando").c_str(), ruta("respuesta").c_str());
    return falla(err, "no se puede escribir " + salida.string());
  }
  if (::rename(temporal.c_str(), salida.c_str()) != 0) {
    err = errno;
    ::unlink(temporal.c_str());
    ::rename(ruta("entregando").c_str(), ruta("respuesta").c_str());
    return falla(err, "no se puede escribir " + salida.string());
  }
  sincronizarCarpeta(carpetaDe(salida));
  ::close(fdRespuesta_);
  fdRespuesta_ = -1;
  ::unlink(ruta("entregando").c_str());
  return {};
}

void EntradaDiario::soltarRespuesta() {
  if (fdRespuesta_ >= 0) ::close(fdRespuesta_);
  fdRespuesta_ = -1;
  ::unlink(ruta("respuesta").c_str());
  ::unlink(ruta("entregando").c_str());
  ::unlink(temporalEnDestino(cabecera_.salida, cabecera_.id).c_str());
}

bool EntradaDiario::respuestaPendiente() {
  const fs::path temporal = temporalEnDestino(cabecera_.salida, cabecera_.id);
  struct stat st {};
  if (tiene("respuesta")) {
    ::unlink(temporal.c_str());  // a delivery across file systems that had not begun
    return true;
  }
  if (tiene("entregando")) {
    if (::lstat(temporal.c_str(), &st) == 0) {
      ::unlink(temporal.c_str());
      return true;  // the answer was still on its way
    }
    ::unlink(ruta("entregando").c_str());
  }
  return false;
}

void EntradaDiario::cerrar() {
  (void)discos_.esperar();
  if (fdRespuesta_ >= 0) ::close(fdRespuesta_);
  fdRespuesta_ = -1;
  ::unlink(ruta("respuesta").c_str());
  ::unlink(ruta("entregando").c_str());
  ::unlink(ruta("pedido").c_str());
  ::unlink(ruta("datos").c_str());
  soltar();
}

bool EntradaDiario::devolver(std::string* error) {
  (void)esperarDisco();  // going back does not need the flush that failed
  const fs::path entrada(cabecera_.entrada);
  const fs::path pedido = ruta("pedido");
  // link() never replaces: a new request written there meanwhile wins.
  if (::link(pedido.c_str(), entrada.c_str()) != 0) {
    int e = errno;
    bool ok = false;
    if (e == EXDEV) {
      files::ReadResult leido = files::readFile(pedido, {.noFollow = true});
      int fd = leido.status ? crearPrivado(entrada) : -1;
      ok = fd >= 0 && escribirTodo(fd, leido.bytes) && ::fsync(fd) == 0;
      if (fd >= 0) ::close(fd);
      if (!ok && fd >= 0) ::unlink(entrada.c_str());
      e = ok ? 0 : errno;
    }
    if (!ok) {
      if (error != nullptr) {
        *error = "no se puede devolver " + pedido.string() + " a " + entrada.string() + ": " +
                 std::strerror(e != 0 ? e : EIO);
      }
      return false;
    }
  }
  sincronizarCarpeta(carpetaDe(entrada));
  cerrar();
  return true;
}

// ---- recovery's side ----

std::vector<std::string> EntradaDiario::ids(const fs::path& carpeta) {
  std::vector<std::string> ids;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    const std::string nombre = it->path().filename().string();
    if (nombre.size() > 6 && nombre.ends_with(".datos") && nombre.front() != '.') {
      ids.push_back(nombre.substr(0, nombre.size() - 6));
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

void EntradaDiario::limpiarRestos(const fs::path& carpeta) {
  std::error_code ec;
  std::vector<fs::path> restos;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    const std::string nombre = it->path().filename().string();
    if (nombre.starts_with(".~") && nombre.ends_with(".tmp")) restos.push_back(it->path());
  }
  for (const auto& r : restos) {
    // Its engine holds the lock while it writes it.
    int fd = ::open(r.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(r.c_str());
    ::close(fd);
  }
}

std::optional<EntradaDiario> EntradaDiario::abrir(const fs::path& carpeta, std::string_view id,
                                                  std::string* error) {
  EntradaDiario e;
  e.carpeta_ = carpeta;
  e.cabecera_.id = std::string(id);
  e.fdDatos_ = ::open(e.ruta("datos").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (e.fdDatos_ < 0) {
    if (error != nullptr) *error = e.ruta("datos").string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (::flock(e.fdDatos_, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  // Taken: but a launcher that completed it just before us has removed it meanwhile.
  struct stat abierto {
  }, ahora{};
  if (::fstat(e.fdDatos_, &abierto) != 0 || ::lstat(e.ruta("datos").c_str(), &ahora) != 0 ||
      abierto.st_ino != ahora.st_ino) {
    return std::nullopt;
  }
  files::ReadResult leido = files::readFile(e.ruta("datos"), {.noFollow = true});
  Cabecera c;
  e.completa_ = leido.status && Cabecera::leer(leido.bytes, c);
  if (e.completa_) {
    c.id = std::string(id);
    e.cabecera_ = std::move(c);
  }
  return e;
}

}  // namespace orva::engine
