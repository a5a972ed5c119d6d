#include "updater/descarga.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/text.h"

namespace orva::updater {

namespace {

namespace fs = std::filesystem;

// Where a "Content-Range: bytes A-B/T" begins and the whole size T (0 when "*").
struct Rango {
  std::uint64_t inicio = 0, total = 0;
  bool valido = false;
};

Rango rangoDe(const std::string& cabecera) {
  Rango r;
  std::string v = text::lowerAscii(text::trimWhitespace(cabecera));
  if (v.rfind("bytes ", 0) != 0) return r;
  const char* p = v.c_str() + 6;
  char* fin = nullptr;
  errno = 0;
  r.inicio = std::strtoull(p, &fin, 10);
  if (fin == p || *fin != '-' || errno != 0) return r;
  const char* barra = std::strchr(fin, '/');
  if (barra == nullptr) return r;
  r.total = std::strtoull(barra + 1, nullptr, 10);
  r.valido = true;
  return r;
}

std::uint64_t tamano(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size)
                                                            : 0;
}

std::string errnoTexto(const fs::path& p, int e) { return p.string() + ": " + std::strerror(e); }

// One request: the body into the working file from byte `desde`.
struct Intento {
  Intento(const PedidoDescarga& p, std::uint64_t d) : pedido(p), desde(d) {}
  const PedidoDescarga& pedido;
  std::uint64_t desde;
  int fd = -1;
  bool decidido = false;  // the first block told where the body goes
  bool escribir = false;  // the answer's body is the file's (2xx), not an error page
  std::uint64_t enDisco = 0, total = 0;
  bool rangoRaro = false;  // a 206 for another range than the one asked
  std::string fallaArchivo;

  bool bloque(const http::Response& r, std::string_view bytes) {
    if (!decidido) {
      decidido = true;
      if (!decidir(r)) return false;
    }
    if (!escribir) return true;  // an error page: read and dropped
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
      ssize_t w = ::write(fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        fallaArchivo = errnoTexto(pedido.trabajo, w < 0 ? errno : EIO);
        return false;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    enDisco += bytes.size();
    if (pedido.progreso) pedido.progreso(enDisco, total);
    return true;
  }

  bool decidir(const http::Response& r) {
    escribir = r.status >= 200 && r.status <= 299;
    if (!escribir) return true;
    std::uint64_t largo = std::strtoull(r.header("Content-Length").c_str(), nullptr, 10);
    if (r.status == 206) {
      Rango rango = rangoDe(r.header("Content-Range"));
      if (!rango.valido || rango.inicio != desde) {
        rangoRaro = true;
        return false;
      }
      enDisco = desde;
      total = rango.total != 0 ? rango.total : desde + largo;
    } else {
      // The whole body: whatever an earlier run left goes.
      enDisco = 0;
      total = largo;
      if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0) {
        fallaArchivo = errnoTexto(pedido.trabajo, errno);
        return false;
      }
    }
    if (pedido.progreso) pedido.progreso(enDisco, total);
    return true;
  }
};

}  // namespace

ResultadoDescarga descargar(const PedidoDescarga& pedido) {
  ResultadoDescarga res;
  std::error_code ec;
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    std::uint64_t desde = pedido.reanudable ? tamano(pedido.trabajo) : 0;
    if (!pedido.reanudable) fs::remove(pedido.trabajo, ec);
    Intento intento(pedido, desde);
    intento.fd = ::open(pedido.trabajo.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
    if (intento.fd < 0) {
      res.error = errnoTexto(pedido.trabajo, errno);
      return res;
    }

    http::Request r;
    r.method = "GET";
    r.url = pedido.url;
    r.user = pedido.usuario;
    r.password = pedido.clave;
    r.systemProxy = true;
    r.connectTimeout = pedido.sinDatos;
    r.stallTimeout = pedido.sinDatos;
    r.rangeFrom = desde;
    r.onBody = [&intento](const http::Response& a, std::string_view b) {
      return intento.bloque(a, b);
    };
    res.respuesta = http::perform(r);
    res.desde = desde;
    const http::Response& a = res.respuesta;
    // A 200 with no body at all still replaces what an earlier run left.
    if (a.ok && !intento.decidido && a.status == 200 && ::ftruncate(intento.fd, 0) != 0)
      intento.fallaArchivo = errnoTexto(pedido.trabajo, errno);
    bool completo = a.ok && a.status >= 200 && a.status <= 299 && intento.fallaArchivo.empty();
    // The whole body, as the answer announced it; a range answered with something else
    // (a 206 past the end) is no body of ours.
    if (completo && intento.total > 0 && tamano(pedido.trabajo) != intento.total) {
      completo = false;
      intento.rangoRaro = desde > 0;
      if (!intento.rangoRaro)
        intento.fallaArchivo = "llegaron " + std::to_string(tamano(pedido.trabajo)) + " bytes de " +
                               std::to_string(intento.total);
    }
    // On the disk before the name says it is whole.
    if (completo && ::fsync(intento.fd) != 0)
      intento.fallaArchivo = errnoTexto(pedido.trabajo, errno), completo = false;
    ::close(intento.fd);

    if (completo) {
      fs::rename(pedido.trabajo, pedido.destino, ec);
      if (ec) {
        res.error = pedido.destino.string() + ": " + ec.message();
        fs::remove(pedido.trabajo, ec);
        return res;
      }
      res.ok = true;
      return res;
    }
    if (intento.rangoRaro || (a.ok && a.status == 416 && desde > 0)) {
      // What is kept does not fit what the server has now: once more, from the start.
      fs::remove(pedido.trabajo, ec);
      continue;
    }
    if (!intento.fallaArchivo.empty()) {
      res.error = intento.fallaArchivo;
    } else if (a.ok) {
      res.error.clear();  // a status: the caller words it
    } else {
      res.error = a.error;
    }
    // Kept for the next run only when the server said it can send the rest; an answer that
    // wrote nothing (silent from the start, an error page) leaves what was there.
    bool guardar = false;
    if (pedido.reanudable) {
      if (!intento.decidido || !intento.escribir) {
        guardar = desde > 0;
      } else {
        guardar = !a.ok && intento.fallaArchivo.empty() && tamano(pedido.trabajo) > 0 &&
                  text::equalsNoCaseAscii(text::trimWhitespace(a.header("Accept-Ranges")), "bytes");
      }
    }
    if (!guardar) fs::remove(pedido.trabajo, ec);
    return res;
  }
  res.error = "el servidor no respeta el rango pedido";
  return res;
}

}  // namespace orva::updater
