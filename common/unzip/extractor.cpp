/*
 * Runs one pass over a ZIP archive with libzip, either listing its entries through the mensaje
 * callback, testing their data, or extracting them below a destination folder. singleEntryUnzip
 * builds a Corrida from the include and exclude names, the options and the callbacks. correr opens
 * the archive and goes through the entries in order until cancelled, choosing each by name and
 * asking the service callback before testing or writing it; folder entries get their time and mode
 * at the end. Extraction opens folders by handle without following links, refuses absolute or
 * climbing paths and symbolic links, and writes each file under its own name or through a
 * temporary one. Counters kept during the pass decide the single result code.
 */
#include "common/unzip/extractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/paths.h"

namespace orva::unzip {
namespace {

// The archive is only ever opened read-only, and zip_discard closes it without writing anything
// back.
struct CerrarZip {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct CerrarEntrada {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Zip = std::unique_ptr<zip_t, CerrarZip>;
using EntradaAbierta = std::unique_ptr<zip_file_t, CerrarEntrada>;

// Move-only owner of a file descriptor, where -1 means none. A move leaves the source at -1, so
// each descriptor is closed exactly once. soltar hands ownership over without closing, for the one
// place that must check close's own result.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Descriptor& operator=(Descriptor&& o) noexcept {
    // Without this check, a self-move would close the descriptor it is about to keep.
    if (this != &o) {
      cerrar();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { cerrar(); }
  int get() const { return fd_; }
  bool valido() const { return fd_ >= 0; }
  int soltar() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  void cerrar() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// Messages through the print callback, filtered by the message level.
class Salida {
 public:
  // Holds the callbacks by reference, so they must outlive it; Corrida keeps both. With nivel 1,
  // cabecera and error print but porEntrada does not.
  Salida(const Retrollamadas& r, int nivel) : r_(r), nivel_(nivel) {}
  void cabecera(const std::string& t) const {
    if (nivel_ <= 1) enviar(t);
  }
  void porEntrada(const std::string& t) const {
    if (nivel_ <= 0) enviar(t);
  }
  void error(const std::string& t) const { enviar(t); }

 private:
  void enviar(const std::string& t) const {
    if (r_.imprimir) r_.imprimir(t.data(), static_cast<unsigned long>(t.size()));
  }
  const Retrollamadas& r_;
  int nivel_;
};

// Method names as unzip -v shows them.
std::string textoMetodo(zip_int32_t metodo, zip_uint16_t bitsGenerales) {
  // For deflate (8) the letter is chosen by general-purpose bits 1 and 2. For example, bits 0x0004
  // give (4 >> 1) & 3 = 2, the third letter of "NXFS", so the result is "Defl:F".
  switch (metodo) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 2: return "Reduce1";
    case 3: return "Reduce2";
    case 4: return "Reduce3";
    case 5: return "Reduce4";
    case 6: return "Implode";
    case 7: return "Token";
    case 8: return std::string("Defl:") + "NXFS"[(bitsGenerales >> 1) & 3];
    case 9: return "Def64";
    case 10: return "ImplDCL";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 18: return "Terse";
    case 19: return "IBMLZ77";
    case 97: return "WavPack";
    case 98: return "PPMd";
    default: {
      char b[16];
      // An unknown method prints as three digits modulo 1000: 99 gives "Unk:099".
      std::snprintf(b, sizeof b, "Unk:%03u", static_cast<unsigned>(metodo) % 1000);
      return b;
    }
  }
}

// Percent saved, rounded as unzip does.
int factorCompresion(std::uint64_t tamano, std::uint64_t comprimido) {
  // An empty entry is reported as 0, which also avoids dividing by zero.
  if (tamano == 0) return 0;
  long long permil;
  // The saving is first computed in tenths of a percent, rounded half up, and then turned into
  // percent, rounded half away from zero. For size 1000 and packed 250: (750000 + 500) / 1000 =
  // 750, then (750 + 5) / 10 = 75. For size 100 and packed 110: -((10000 + 50) / 100) = -100, then
  // -10. Above 2000000 bytes the divisor is size / 1000 instead.
  if (tamano > 2000000) {
    const std::uint64_t d = tamano / 1000;
    permil = tamano >= comprimido ? static_cast<long long>((tamano - comprimido + d / 2) / d)
                                  : -static_cast<long long>((comprimido - tamano + d / 2) / d);
  } else {
    const std::uint64_t d = tamano;
    permil = tamano >= comprimido
                 ? static_cast<long long>((1000 * (tamano - comprimido) + d / 2) / d)
                 : -static_cast<long long>((1000 * (comprimido - tamano) + d / 2) / d);
  }
  return permil < 0 ? -static_cast<int>((-permil + 5) / 10) : static_cast<int>((permil + 5) / 10);
}

// The general-purpose flags of an entry (they carry the deflate level letter); libzip hands
// them out only as the attributes of a source made from the entry. 0 when unavailable.
zip_uint16_t bitsGenerales(zip_t* za, zip_uint64_t i) {
  // A source over the entry's compressed data is built only to read its attributes, and it is
  // freed before returning. Only bits inside the valid mask are kept.
  zip_source_t* s = zip_source_zip(za, za, i, ZIP_FL_COMPRESSED, 0, -1);
  if (s == nullptr) return 0;
  zip_file_attributes_t a;
  zip_file_attributes_init(&a);
  zip_uint16_t bits = 0;
  if (zip_source_get_file_attributes(s, &a) == 0 &&
      (a.valid & ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS)) {
    bits = a.general_purpose_bit_flags & a.general_purpose_bit_mask;
  }
  zip_source_free(s);
  return bits;
}

struct Atributos {
  bool unix = false;
  mode_t modo = 0;  // type and permission bits when made on Unix
};

Atributos atributos(zip_t* za, zip_uint64_t i) {
  zip_uint8_t so = 0;
  zip_uint32_t attr = 0;
  Atributos a;
  // The Unix mode sits in the upper 16 bits of the external attributes. Entries made elsewhere
  // keep unix false and mode 0, so the link, folder and permission checks in extraer skip them.
  if (zip_file_get_external_attributes(za, i, 0, &so, &attr) == 0 && so == ZIP_OPSYS_UNIX) {
    a.unix = true;
    a.modo = static_cast<mode_t>(attr >> 16);
  }
  return a;
}

// Modification time of the entry: the exact one of the "UT" extra field when the archiver
// wrote it, else the DOS time (local, two-second steps) that libzip reads.
struct Hora {
  std::time_t t = 0;
  bool exacta = false;
};

Hora horaEntrada(zip_t* za, zip_uint64_t i, const zip_stat_t& st) {
  // The central directory is tried before the local header. The field must hold a flag byte and
  // four time bytes, and the flag's bit 0 must be set. The time is little-endian and read as
  // signed 32-bit, so a top bit set gives a time before 1970.
  for (zip_flags_t donde : {ZIP_FL_CENTRAL, ZIP_FL_LOCAL}) {
    zip_uint16_t largo = 0;
    const zip_uint8_t* d = zip_file_extra_field_get_by_id(za, i, 0x5455, 0, &largo, donde);
    if (d != nullptr && largo >= 5 && (d[0] & 1)) {
      const std::uint32_t t =
          d[1] | (d[2] << 8) | (d[3] << 16) | (static_cast<std::uint32_t>(d[4]) << 24);
      return {static_cast<std::time_t>(static_cast<std::int32_t>(t)), true};
    }
  }
  return {st.mtime, false};
}

bool esSeparador(char c) { return c == '/' || c == '\\'; }

// The include and exclude lists and the entry names all go through this, so they compare alike.
// Without case sensitivity, "Docs\A.TXT" becomes "docs/a.txt"; only ASCII letters are lowered.
std::string normalizar(std::string_view nombre, bool distingueMayusculas) {
  std::string s(nombre);
  for (char& c : s) {
    if (c == '\\')
      c = '/';
    else if (!distingueMayusculas && c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The folders and name an entry is written under, or nothing when its path is absolute or
// climbs out of the extraction folder.
std::optional<std::vector<std::string>> componentesSeguros(std::string_view nombre) {
  // Both separators split. Empty and "." parts are dropped, while any ".." refuses the whole name,
  // even when it would stay inside: "a/./b//c.txt" gives {a, b, c.txt}, but "a/../b" gives
  // nothing.
  if (nombre.empty() || esSeparador(nombre.front())) return std::nullopt;
  std::vector<std::string> partes;
  std::string actual;
  auto cerrar = [&]() -> bool {
    if (actual == "..") return false;
    if (!actual.empty() && actual != ".") partes.push_back(actual);
    actual.clear();
    return true;
  };
  for (char c : nombre) {
    if (esSeparador(c)) {
      if (!cerrar()) return std::nullopt;
    } else {
      actual += c;
    }
  }
  // Closes the last part. A name ending in a separator leaves an empty part, which is dropped, so
  // "dir/" gives {dir}.
  if (!cerrar()) return std::nullopt;
  // A drive letter ("C:") makes a Windows path absolute.
  if (!partes.empty() && partes.front().size() == 2 && partes.front()[1] == ':')
    return std::nullopt;
  return partes;
}

// Joins the first n parts with "/"; n = 0 gives "".
std::string unir(const std::vector<std::string>& partes, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += '/';
    s += partes[i];
  }
  return s;
}

std::string textoError(int err) { return std::error_code(err, std::generic_category()).message(); }

// Folders below the extraction folder, opened one component at a time without following
// symbolic links; the ones opened stay open (up to kCarpetasAbiertas), since entries come
// grouped by folder, or at least from a few folders over and over.
class Carpetas {
 public:
  explicit Carpetas(Descriptor raiz) : raiz_(std::move(raiz)) {}

  int raiz() const { return raiz_.get(); }

  // The handle of the folder made of the first n parts, created as needed; -1 with errno set.
  int abrir(const std::vector<std::string>& partes, std::size_t n) {
    // n = 0 is the extraction folder itself, which is never cached.
    if (n == 0) return raiz_.get();
    std::string clave = unir(partes, n);
    if (auto it = abiertas_.find(clave); it != abiertas_.end()) return it->second.get();
    Descriptor actual;
    int padre = raiz_.get();
    for (std::size_t i = 0; i < n; ++i) {
      if (::mkdirat(padre, partes[i].c_str(), 0777) != 0 && errno != EEXIST) return -1;
      Descriptor hijo(
          ::openat(padre, partes[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!hijo.valido()) return -1;
      actual = std::move(hijo);
      padre = actual.get();
    }
    // At 256 entries the whole cache is dropped, which closes every handle handed out so far. A
    // handle returned earlier is therefore good only until a later abrir call, and callers use it
    // at once.
    if (abiertas_.size() >= kCarpetasAbiertas) abiertas_.clear();
    return abiertas_.emplace(std::move(clave), std::move(actual)).first->second.get();
  }

 private:
  static constexpr std::size_t kCarpetasAbiertas = 256;
  Descriptor raiz_;
  std::unordered_map<std::string, Descriptor> abiertas_;
};

// Entries look like text when their first block has no control bytes but line and page ends.
bool pareceTexto(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A &&
        c != 0x1B) {
      return false;
    }
  }
  return true;
}

// CR, LF and CR LF all become CR LF.
class ConversorCRLF {
 public:
  // trasCR_ carries over between blocks, so a CR ending one block and an LF starting the next
  // become one CR LF. For example, "a\r\nb\nc\r" gives "a\r\nb\r\nc\r\n".
  void convertir(const char* p, std::size_t n, std::string& salida) {
    salida.clear();
    salida.reserve(n + n / 8);
    for (std::size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (c == '\r') {
        salida += "\r\n";
        trasCR_ = true;
      } else if (c == '\n') {
        if (!trasCR_) salida += "\r\n";
        trasCR_ = false;
      } else {
        salida += c;
        trasCR_ = false;
      }
    }
  }

 private:
  bool trasCR_ = false;
};

// Loops over partial writes and retries after EINTR. On false, errno is still the one write set,
// which callers put in their message.
bool escribirTodo(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Each zip_fread reads up to this much into the shared bloque_.
constexpr std::size_t largoBloque = 256 * 1024;

// A new file is made with no permissions at all and gets its own once its last byte is in:
// a file cut short (the process killed, the machine down) never looks complete, and the next
// run replaces it without asking. A complete file always has some permission bit, since an
// entry without any gets the default ones.
constexpr mode_t kIncompleto = 0;

// Archives up to 8 MiB are read whole (see abrirArchivo).
constexpr off_t kLeidoEntero = 8 << 20;

class Corrida {
 public:
  // Include names are deduplicated after normalizing, and the first spelling is kept for the "not
  // matched" warning. Without case sensitivity, "A.txt" and "a.txt" make one entry.
  Corrida(const std::vector<std::string>& incluir, const std::vector<std::string>& excluir,
          const Opciones& o, const Retrollamadas& r)
      : o_(o), r_(r), salida_(r, o.MessageLevel) {
    for (const auto& n : incluir) {
      const std::string k = normalizar(n, o.CaseSensitiveFileNames);
      if (incluir_.emplace(k, incluidos_.size()).second) incluidos_.push_back({n, false});
    }
    for (const auto& n : excluir) excluir_.insert(normalizar(n, o.CaseSensitiveFileNames));
  }

  // Open errors map to result codes: out of memory gives SinMemoria, an inconsistent archive gives
  // ErrorGrave, and anything else gives NoEsZip.
  int correr() {
    if (o_.zipFile.empty()) {
      salida_.error("error: no archive named");
      return Parametros;
    }
    const int err = abrirArchivo();
    if (!za_) {
      zip_error_t ze;
      zip_error_init_with_code(&ze, err);
      salida_.error("error: cannot open " + o_.zipFile + ": " + zip_error_strerror(&ze));
      zip_error_fini(&ze);
      if (err == ZIP_ER_MEMORY) return SinMemoria;
      if (err == ZIP_ER_INCONS) return ErrorGrave;
      return NoEsZip;
    }
    if (!o_.listar) salida_.cabecera("Archive:  " + o_.zipFile);
    // Listing and testing never touch the destination, so carpetas_ stays empty in those modes and
    // extraer, which uses it, is never reached.
    if (!o_.listar && !o_.TestZip && !abrirDestino()) return Disco;

    const zip_int64_t total = zip_get_num_entries(za_.get(), 0);
    for (zip_int64_t i = 0; i < total && !cancelado_; ++i) {
      entrada(static_cast<zip_uint64_t>(i));
    }
    // After a cancel, folder times and modes are not set.
    if (!cancelado_ && !o_.listar && !o_.TestZip) terminarCarpetas();
    return resultado();
  }

 private:
  struct Incluido {
    std::string nombre;
    bool hallado;
  };
  struct CarpetaPendiente {
    std::vector<std::string> partes;
    mode_t modo;
    bool conModo;
    std::time_t t;
  };

  // A small archive is read whole, in one go: its entries are then read from memory instead
  // of by a seek and a read each, which counts when there are thousands of tiny ones. A
  // larger one is read from the file as it goes. libzip's error code, 0 when open.
  int abrirArchivo() {
    Descriptor fd(::open(o_.zipFile.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // Only a regular, non-empty file of at most kLeidoEntero is read into memory. A short read
    // means the file shrank, so the code falls back to zip_open on the path.
    if (fd.valido() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        st.st_size <= kLeidoEntero) {
      contenido_.resize(static_cast<std::size_t>(st.st_size));
      std::size_t leidos = 0;
      while (leidos < contenido_.size()) {
        const ssize_t n = ::read(fd.get(), contenido_.data() + leidos, contenido_.size() - leidos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        leidos += static_cast<std::size_t>(n);
      }
      if (leidos == contenido_.size()) {
        zip_error_t ze;
        zip_error_init(&ze);
        zip_source_t* fuente =
            zip_source_buffer_create(contenido_.data(), contenido_.size(), 0, &ze);
        // The buffer is used in place, not copied, so contenido_ must stay alive while za_ does.
        if (fuente != nullptr) za_.reset(zip_open_from_source(fuente, ZIP_RDONLY, &ze));
        const int err = zip_error_code_zip(&ze);
        zip_error_fini(&ze);
        if (za_) return 0;
        // When zip_open_from_source fails, the source still belongs to the caller and must be
        // freed here.
        if (fuente != nullptr) zip_source_free(fuente);
        return err != 0 ? err : ZIP_ER_MEMORY;
      }
      contenido_.clear();  // it changed under us: read it from the file
    }
    int err = 0;
    za_.reset(zip_open(o_.zipFile.c_str(), ZIP_RDONLY, &err));
    return err;
  }

  // Exclusion wins over inclusion, and an empty include list chooses every name that is not
  // excluded. A hit marks the include name as found, for the warning in resultado.
  bool elegida(const std::string& nombre) {
    const std::string k = normalizar(nombre, o_.CaseSensitiveFileNames);
    if (excluir_.count(k)) return false;
    if (incluir_.empty()) return true;
    auto it = incluir_.find(k);
    if (it == incluir_.end()) return false;
    incluidos_[it->second].hallado = true;
    return true;
  }

  bool abrirDestino() {
    const std::filesystem::path carpeta =
        o_.UnzipFolder.empty() ? std::filesystem::path(".") : paths::fromText(o_.UnzipFolder);
    std::error_code ec;
    std::filesystem::create_directories(carpeta, ec);
    Descriptor raiz(::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!raiz.valido()) {
      salida_.error("error: cannot use folder " + carpeta.string() + ": " + textoError(errno));
      return false;
    }
    carpetas_.emplace(std::move(raiz));
    // umask can only be read by setting it, so it is set to 0 and restored at once. With umask
    // 022, entries without Unix permissions get 0666 & ~022 = 0644.
    const mode_t m = ::umask(0);
    ::umask(m);
    umask_ = m;
    return true;
  }

  void entrada(zip_uint64_t i) {
    zip_stat_t st;
    // An entry that cannot be stat'ed counts as failed. Unchosen entries count nowhere, and
    // elegidas_ counts each chosen entry before the cancel question.
    if (zip_stat_index(za_.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      salida_.error("error: entry " + std::to_string(i + 1) +
                    " cannot be read: " + zip_strerror(za_.get()));
      ++fallidas_;
      return;
    }
    const std::string nombre = st.name;
    if (!elegida(nombre)) return;
    ++elegidas_;
    if (o_.listar) return listar(i, st, nombre);

    if (r_.servicio) {
      // The callback gets the name and its length including the terminator. Only a return of
      // exactly 1 cancels, and then the entry that asked is not processed.
      const int cancelar =
          r_.servicio(nombre.c_str(), static_cast<unsigned long>(nombre.size() + 1));
      if (cancelar == 1) {
        cancelado_ = true;
        return;
      }
    }
    if (o_.TestZip) return probar(i, st, nombre);
    extraer(i, st, nombre);
  }

  void listar(zip_uint64_t i, const zip_stat_t& st, const std::string& nombre) {
    DetalleEntrada d;
    d.nombre = nombre;
    d.tamano = static_cast<std::int64_t>(st.size);
    d.cifrado = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    std::uint64_t comp = st.comp_size;
    // Only a size of at least 12 is reduced, and the ratio uses the reduced size.
    if (d.cifrado && comp >= 12) comp -= 12;  // the encryption header is not data
    d.comprimido = static_cast<std::int64_t>(comp);
    d.factor = factorCompresion(st.size, comp);
    d.metodo = textoMetodo(st.comp_method, st.comp_method == 8 ? bitsGenerales(za_.get(), i) : 0);
    d.crc = st.crc;
    const Hora h = horaEntrada(za_.get(), i, st);
    std::tm tm{};
    // The time is converted to local time; seconds are not passed on.
    localtime_r(&h.t, &tm);
    d.anio = tm.tm_year + 1900;
    d.mes = tm.tm_mon + 1;
    d.dia = tm.tm_mday;
    d.hora = tm.tm_hour;
    d.minuto = tm.tm_min;
    if (r_.mensaje) r_.mensaje(d);
  }

  // Opens the entry's data, asking for its password when it is encrypted.
  EntradaAbierta abrirDatos(zip_uint64_t i, const zip_stat_t& st, const std::string& nombre) {
    const bool cifrada =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    if (!cifrada) {
      EntradaAbierta f(zip_fopen_index(za_.get(), i, 0));
      if (!f) fallaApertura(nombre);
      return f;
    }
    // The password that last worked is tried first for each encrypted entry. Only a wrong password
    // leads to asking; any other error goes to fallaApertura.
    if (clave_) {
      EntradaAbierta f(zip_fopen_index_encrypted(za_.get(), i, 0, clave_->c_str()));
      if (f) return f;
      if (zip_error_code_zip(zip_get_error(za_.get())) != ZIP_ER_WRONGPASSWD) {
        fallaApertura(nombre);
        return nullptr;
      }
    }
    // The host is asked up to three times, and a password that opens the entry replaces clave_. No
    // callback, or a nonzero return, refuses the entry and counts toward sinClave_.
    for (int intento = 0; intento < 3; ++intento) {
      char buffer[largoBufferClave] = {};
      if (!r_.clave || r_.clave(buffer, largoBufferClave, nombre.c_str()) != 0) {
        salida_.error("skipping: " + nombre + "  no password given");
        ++sinClave_;
        return nullptr;
      }
      // Forcing the last byte to NUL keeps a full buffer from being read past its end.
      buffer[largoBufferClave - 1] = '\0';
      const std::string c(buffer);
      EntradaAbierta f(zip_fopen_index_encrypted(za_.get(), i, 0, c.c_str()));
      if (f) {
        clave_ = c;
        return f;
      }
      if (zip_error_code_zip(zip_get_error(za_.get())) != ZIP_ER_WRONGPASSWD) {
        fallaApertura(nombre);
        return nullptr;
      }
    }
    salida_.error("skipping: " + nombre + "  incorrect password");
    ++sinClave_;
    return nullptr;
  }

  void fallaApertura(const std::string& nombre) {
    const int e = zip_error_code_zip(zip_get_error(za_.get()));
    // Unsupported compression or encryption is counted apart from other failures, because
    // resultado reports NoSoportado when every chosen entry fails that way.
    if (e == ZIP_ER_COMPNOTSUPP || e == ZIP_ER_ENCRNOTSUPP) {
      salida_.error("skipping: " + nombre + "  " + zip_strerror(za_.get()));
      ++noSoportadas_;
    } else {
      salida_.error("error: " + nombre + ": " + zip_strerror(za_.get()));
      ++fallidas_;
    }
  }

  void probar(zip_uint64_t i, const zip_stat_t& st, const std::string& nombre) {
    // The data is read to the end and thrown away. Any read error counts the entry as failed, and
    // nothing is written.
    EntradaAbierta f = abrirDatos(i, st, nombre);
    if (!f) return;
    bloque_.resize(largoBloque);
    for (;;) {
      const zip_int64_t n = zip_fread(f.get(), bloque_.data(), bloque_.size());
      if (n == 0) break;
      if (n < 0) {
        salida_.error("    testing: " + nombre + "   " + zip_file_strerror(f.get()));
        ++fallidas_;
        return;
      }
    }
    salida_.porEntrada("    testing: " + nombre + "   OK");
  }

  void extraer(zip_uint64_t i, const zip_stat_t& st, const std::string& nombre) {
    const Atributos at = atributos(za_.get(), i);
    // The checks run in this order: links refused, path checked, folder flag, spaces replaced,
    // folders flattened. Refusals count toward rehusadas_.
    if (at.unix && S_ISLNK(at.modo)) {
      salida_.error("error: " + nombre + " refused: symbolic link");
      ++rehusadas_;
      return;
    }
    auto partes = componentesSeguros(nombre);
    if (!partes) {
      salida_.error("error: " + nombre + " refused: its path leaves the extraction folder");
      ++rehusadas_;
      return;
    }
    // An entry is a folder when its name ends in a separator or its Unix mode says directory.
    const bool esCarpeta = esSeparador(nombre.back()) || (at.unix && S_ISDIR(at.modo));
    if (o_.SpaceToUnderScore) {
      for (auto& p : *partes) {
        for (char& c : p) {
          if (c == ' ') c = '_';
        }
      }
    }
    // Without folder names, folder entries are skipped and only the last part is kept: "a/b/c.txt"
    // is written as "c.txt".
    if (!o_.UseFolderNames) {
      if (esCarpeta || partes->empty()) return;
      partes = std::vector<std::string>{partes->back()};
    }
    // A name made only of "." parts leaves nothing to write.
    if (partes->empty()) return;
    const Hora h = horaEntrada(za_.get(), i, st);
    const std::string destino = unir(*partes, partes->size());

    if (esCarpeta) {
      if (carpetas_->abrir(*partes, partes->size()) < 0) {
        salida_.error("error: cannot create " + destino + "/: " + textoError(errno));
        ++fallidas_;
        return;
      }
      salida_.porEntrada("   creating: " + destino + "/");
      // The mode is recorded only for Unix entries that carry some permission bit. The time is
      // applied later by terminarCarpetas.
      pendientes_.push_back(
          {*partes, static_cast<mode_t>(at.modo & 0777), at.unix && (at.modo & 0777), h.t});
      return;
    }

    // The file's folder is made of every part but the last.
    const int dir = carpetas_->abrir(*partes, partes->size() - 1);
    if (dir < 0) {
      salida_.error("error: cannot create the folder of " + destino + ": " + textoError(errno));
      ++fallidas_;
      return;
    }
    const std::string& hoja = partes->back();
    // Nothing there (the usual case): the file is made under its own name, exclusively and
    // without following a link; otherwise it replaces what is there through a temporary name.
    Descriptor nuevo(::openat(dir, hoja.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kIncompleto));
    if (!nuevo.valido()) {
      if (errno != EEXIST) {
        salida_.error("error: cannot create " + destino + ": " + textoError(errno));
        ++fallasDisco_;
        return;
      }
      struct stat existente;
      // When fstatat fails, nuevo stays invalid and escribir writes through a temporary name.
      if (::fstatat(dir, hoja.c_str(), &existente, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existente.st_mode)) {
          salida_.error("error: cannot replace folder " + destino);
          ++fallidas_;
          return;
        }
        // What an interrupted run left is replaced without asking.
        const bool aMedias = S_ISREG(existente.st_mode) && (existente.st_mode & 07777) == 0;
        // A refused replacement returns without counting the entry anywhere.
        if (!aMedias && !reemplazar(existente, h, destino)) return;
      }
    }

    EntradaAbierta f = abrirDatos(i, st, nombre);
    if (!f) {
      // The file just created is still empty, and removing it means a failed open leaves nothing
      // behind.
      if (nuevo.valido()) {
        nuevo = Descriptor();
        ::unlinkat(dir, hoja.c_str(), 0);
      }
      return;
    }
    // Stored entries (method 0) are reported as "extracting", all others as "inflating".
    salida_.porEntrada((st.comp_method == 0 ? " extracting: " : "  inflating: ") + destino);

    mode_t modo = 0666 & ~umask_;
    // Unix permission bits from the entry win; otherwise the default follows the umask.
    if (at.unix && (at.modo & 0777)) modo = at.modo & 0777;
    escribir(f.get(), dir, hoja, std::move(nuevo), destino, modo, h.t);
  }

  // Whether an existing file gives way to the entry.
  bool reemplazar(const struct stat& existente, const Hora& h, const std::string& destino) {
    // For DOS times, the disk time is first rounded up to even: disk 1001 with entry 1002 gives
    // 1002 >= 1002, so the file is kept. After that, OverwriteExisting or an earlier "all"
    // replaces, an earlier "none" or no prompting keeps, and otherwise the callback decides. With
    // no callback, NoReemplazar applies, and any unknown answer keeps the file.
    if (o_.ExtractOnlyNewer) {
      std::time_t enDisco = existente.st_mtim.tv_sec;
      if (!h.exacta) enDisco = (enDisco + 1) & ~static_cast<std::time_t>(1);  // DOS: 2 s steps
      if (enDisco >= h.t) return false;
    }
    if (o_.OverwriteExisting || todos_) return true;
    if (ninguno_ || !o_.PromptToOverwrite) return false;
    const int r = r_.reemplazar ? r_.reemplazar(destino.c_str()) : NoReemplazar;
    switch (r) {
      case Reemplazar: return true;
      case ReemplazarTodos: todos_ = true; return true;
      case NoReemplazarNinguno: ninguno_ = true; return false;
      default: return false;
    }
  }

  // Writes the entry into fd (made under its own name) or, without one, into a temporary
  // name renamed over the existing file once complete. A failed entry leaves nothing.
  void escribir(zip_file_t* f, int dir, const std::string& hoja, Descriptor fd,
                const std::string& destino, mode_t modo, std::time_t t) {
    const bool directo = fd.valido();
    std::string temporal;
    // Temporary names are ".unzip-PID-N", created 0600 and exclusively. Up to 100 names are tried
    // while they already exist, and any other error stops the search.
    for (int intento = 0; intento < 100 && !fd.valido(); ++intento) {
      temporal = ".unzip-" + std::to_string(::getpid()) + "-" + std::to_string(++secuencia_);
      fd = Descriptor(::openat(dir, temporal.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!fd.valido() && errno != EEXIST) break;
    }
    if (!fd.valido()) {
      salida_.error("error: cannot create " + destino + ": " + textoError(errno));
      ++fallasDisco_;
      return;
    }
    // Closes before unlinking, then removes whichever name was being written. Write and close
    // errors count as disk failures, read errors as plain failures.
    auto abandonar = [&](const std::string& motivo, bool disco) {
      salida_.error("error: " + destino + ": " + motivo);
      fd = Descriptor();
      ::unlinkat(dir, directo ? hoja.c_str() : temporal.c_str(), 0);
      if (disco)
        ++fallasDisco_;
      else
        ++fallidas_;
    };

    bloque_.resize(largoBloque);
    bool primero = true;
    bool convertir = false;
    ConversorCRLF conversor;
    for (;;) {
      const zip_int64_t n = zip_fread(f, bloque_.data(), bloque_.size());
      if (n == 0) break;
      if (n < 0) return abandonar(zip_file_strerror(f), false);
      const auto largo = static_cast<std::size_t>(n);
      if (primero) {
        // The decision is made on the first block and applies to the whole entry.
        convertir = o_.ConvertCRToCRLF && pareceTexto(bloque_.data(), largo);
        primero = false;
      }
      bool ok;
      if (convertir) {
        conversor.convertir(bloque_.data(), largo, convertido_);
        ok = escribirTodo(fd.get(), convertido_.data(), convertido_.size());
      } else {
        ok = escribirTodo(fd.get(), bloque_.data(), largo);
      }
      if (!ok) return abandonar(textoError(errno), true);
    }
    // The permissions last: until they are set, a file made under its own name has none,
    // and that tells a run cut short (see kIncompleto).
    const struct timespec tiempos[2] = {{t, 0}, {t, 0}};
    ::futimens(fd.get(), tiempos);
    ::fchmod(fd.get(), modo);
    // close is checked because a write error can first surface there.
    if (::close(fd.soltar()) != 0) return abandonar(textoError(errno), true);
    // renameat replaces the existing file in one step, so the old one stays until the new one is
    // complete.
    if (!directo && ::renameat(dir, temporal.c_str(), dir, hoja.c_str()) != 0) {
      return abandonar(textoError(errno), true);
    }
    ++hechas_;
  }

  // Folder entries get their time and permissions once their files are in.
  void terminarCarpetas() {
    // Works in the reverse of the order the folders were met. A folder that can no longer be
    // opened is skipped silently.
    for (auto it = pendientes_.rbegin(); it != pendientes_.rend(); ++it) {
      const int dir = carpetas_->abrir(it->partes, it->partes.size());
      if (dir < 0) continue;
      const struct timespec tiempos[2] = {{it->t, 0}, {it->t, 0}};
      ::futimens(dir, tiempos);
      if (it->conModo) ::fchmod(dir, it->modo);
    }
  }

  // The tests run in precedence order. With 3 chosen entries and all 3 lacking a password, the
  // result is ClaveIncorrecta; with 2 of 3, it is Error. Unmatched include names give Aviso only
  // when nothing else went wrong.
  int resultado() {
    if (cancelado_) return Cancelado;
    bool sinCoincidencias = false;
    for (const auto& inc : incluidos_) {
      if (!inc.hallado) {
        salida_.error("caution: filename not matched:  " + inc.nombre);
        sinCoincidencias = true;
      }
    }
    if (!incluidos_.empty() && elegidas_ == 0) return NoEncontrado;
    if (fallasDisco_) return Disco;
    if (sinClave_ && sinClave_ == elegidas_) return ClaveIncorrecta;
    if (noSoportadas_ && noSoportadas_ == elegidas_) return NoSoportado;
    if (fallidas_ || rehusadas_ || sinClave_ || noSoportadas_) return Error;
    if (sinCoincidencias) return Aviso;
    if (o_.TestZip && o_.MessageLevel <= 1) {
      salida_.cabecera("No errors detected in compressed data of " + o_.zipFile + ".");
    }
    return Ok;
  }

  const Opciones& o_;
  const Retrollamadas& r_;
  Salida salida_;
  std::string contenido_;  // a small archive read whole; outlives za_, which reads it
  // Declared after contenido_, so it is destroyed first and never outlives the buffer it reads.
  Zip za_;
  std::optional<Carpetas> carpetas_;
  std::unordered_map<std::string, std::size_t> incluir_;
  std::vector<Incluido> incluidos_;
  std::unordered_set<std::string> excluir_;
  std::vector<CarpetaPendiente> pendientes_;
  std::optional<std::string> clave_;
  std::vector<char> bloque_;
  std::string convertido_;
  // Replaced by the real umask in abrirDestino.
  mode_t umask_ = 022;
  unsigned long secuencia_ = 0;
  bool cancelado_ = false, todos_ = false, ninguno_ = false;
  std::size_t elegidas_ = 0, hechas_ = 0, fallidas_ = 0, rehusadas_ = 0, sinClave_ = 0,
              noSoportadas_ = 0, fallasDisco_ = 0;
};

}  // namespace

// Each call makes a fresh Corrida. The options and callbacks are held by reference, so they only
// need to last for the call.
int singleEntryUnzip(const std::vector<std::string>& incluir,
                     const std::vector<std::string>& excluir, const Opciones& opciones,
                     const Retrollamadas& retro) {
  return Corrida(incluir, excluir, opciones, retro).correr();
}

Version version() {
  Version v;
  const char* texto = zip_libzip_version();
  int usados = 0;
  // "1.10.1" gives 1, 10, 1 and an empty beta. When fewer than three numbers parse, the whole
  // string goes into beta.
  if (std::sscanf(texto, "%d.%d.%d%n", &v.mayor, &v.menor, &v.revision, &usados) >= 3) {
    v.beta = texto + usados;
  } else {
    v.beta = texto;
  }
  return v;
}

}  // namespace orva::unzip
