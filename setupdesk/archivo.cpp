#include "setupdesk/archivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace orva::setupdesk {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fallar(int error, const fs::path& archivo, std::string_view paso) {
  throw std::system_error(error, std::generic_category(),
                          archivo.string() + ": " + std::string(paso));
}

// Closes the descriptor and removes the temporary name unless the rename took it.
struct Temporal {
  int fd = -1;
  fs::path ruta;
  bool renombrado = false;
  ~Temporal() {
    if (fd >= 0) ::close(fd);
    if (!renombrado && !ruta.empty()) ::unlink(ruta.c_str());
  }
};

std::string sufijoAlAzar() {
  static thread_local std::mt19937_64 azar{std::random_device{}()};
  static constexpr char kLetras[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 10; ++i) s += kLetras[azar() % (sizeof kLetras - 1)];
  return s;
}

}  // namespace

void escribirArchivoSeguro(const fs::path& destino, std::string_view contenido, mode_t modo) {
  const fs::path carpeta = destino.has_parent_path() ? destino.parent_path() : fs::path(".");
  Temporal t;
  for (int intento = 0; t.fd < 0; ++intento) {
    fs::path ruta = carpeta / ("." + destino.filename().string() + "." + sufijoAlAzar() + ".tmp");
    t.fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo);
    if (t.fd >= 0) {
      t.ruta = ruta;
    } else if (errno != EEXIST || intento > 20) {
      fallar(errno, destino, "cannot create a temporary file");
    }
  }
  // The umask must not widen or narrow what the caller asked for.
  if (::fchmod(t.fd, modo) != 0) fallar(errno, destino, "cannot set permissions");
  for (std::size_t hecho = 0; hecho < contenido.size();) {
    ssize_t n = ::write(t.fd, contenido.data() + hecho, contenido.size() - hecho);
    if (n < 0) {
      if (errno == EINTR) continue;
      fallar(errno, destino, "cannot write");
    }
    hecho += static_cast<std::size_t>(n);
  }
  if (::fsync(t.fd) != 0) fallar(errno, destino, "cannot flush");
  int fd = t.fd;
  t.fd = -1;
  if (::close(fd) != 0) fallar(errno, destino, "cannot close");
  if (::rename(t.ruta.c_str(), destino.c_str()) != 0) fallar(errno, destino, "cannot replace");
  t.renombrado = true;
  // The rename is only durable once the folder's entry is on disk.
  int dir = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) fallar(errno, carpeta, "cannot open the folder to flush it");
  int r = ::fsync(dir);
  int e = errno;
  ::close(dir);
  if (r != 0) fallar(e, carpeta, "cannot flush the folder");
}

void crearCarpeta(const fs::path& carpeta, mode_t modo) {
  std::error_code ec;
  if (fs::is_directory(carpeta, ec)) return;
  if (carpeta.has_parent_path() && carpeta.parent_path() != carpeta)
    crearCarpeta(carpeta.parent_path(), modo);
  if (::mkdir(carpeta.c_str(), modo) != 0 && errno != EEXIST)
    fallar(errno, carpeta, "cannot create the folder");
}

}  // namespace orva::setupdesk
