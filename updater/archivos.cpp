// The download control `archivos`: one item from the update server into <folder>/downloads,
// directly or through the proxy component, checked against its digest and extracted.
#include <cctype>
#include <cstdio>

#include "common/components.h"
#include "common/crypt/crypt.h"
#include "common/unzip/cunzip.h"
#include "platform/base/text.h"
#include "platform/http/http.h"
#include "platform/version/version.h"
#include "updater/actualizador.h"
#include "updater/descarga.h"
#include "updater/firma.h"
#include "webpost/webpost.h"

namespace orva::updater {

namespace aj = ajustes;

namespace {

// Values go into the query as the server reads them; anything beyond letters, digits and
// -._~ is escaped, so a password with "&" or a blank cannot change the request.
std::string escapar(std::string_view v) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : v) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      // Each byte outside the kept set becomes % followed by the upper-case hex of its high and
      // low nibble: "&" -> %26, a blank -> %20.
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

// Gives the reason text fallaHttp shows for a status; any unlisted status gives "", which leaves
// only the number in the message.
std::string textoEstado(long codigo) {
  switch (codigo) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

// Shows at least one MiB as MB with one decimal, at least one KiB as whole KB, and anything
// smaller as bytes; the point becomes a comma. For example, 1572864 -> "1,5 MB" and 2048 -> "2
// KB".
std::string tamanoTexto(std::uint64_t n) {
  char b[32];
  if (n >= 1024 * 1024)
    std::snprintf(b, sizeof b, "%.1f MB", static_cast<double>(n) / (1024.0 * 1024.0));
  else if (n >= 1024)
    std::snprintf(b, sizeof b, "%.0f KB", static_cast<double>(n) / 1024.0);
  else
    std::snprintf(b, sizeof b, "%llu bytes", static_cast<unsigned long long>(n));
  std::string s = b;
  text::replaceAll(s, ".", ",");
  return s;
}

}  // namespace

std::string Vista::progreso() const {
  if (item.empty()) return {};
  if (total == 0) return tamanoTexto(recibidos);
  return tamanoTexto(recibidos) + " de " + tamanoTexto(total);
}

Archivos::Archivos(fs::path carpeta, const aj::Ajustes& ajustes)
    : carpeta_(std::move(carpeta)), ajustes_(ajustes) {}

void Archivos::iniciaTimer() {
  std::lock_guard l(mutex_);
  vista_.intervaloTimer = 500;
}

void Archivos::finalizarTimer() {
  std::lock_guard l(mutex_);
  vista_.intervaloTimer = 0;
}

void Archivos::tick() {
  std::lock_guard l(mutex_);
  // Flipping both flags shows the other picture on each tick; resetting the interval to 500 ms
  // also turns the timer back on if finalizarTimer turned it off.
  vista_.CuadroEspera[0] = !vista_.CuadroEspera[0];
  vista_.CuadroEspera[1] = !vista_.CuadroEspera[1];
  vista_.intervaloTimer = 500;
}

Vista Archivos::vista() const {
  std::lock_guard l(mutex_);
  return vista_;
}

std::string Archivos::ultimoError() const {
  std::lock_guard l(mutex_);
  return ultimoError_;
}

void Archivos::error(std::string texto) {
  std::lock_guard l(mutex_);
  ultimoError_ = std::move(texto);
}

std::string Archivos::version() const { return std::string(version::suite()); }

void Archivos::timeOutMinFtp(std::int16_t valor) {
  timeOutMinFtp_ = (valor < 1000 || valor > 9999) ? 5000 : valor;
}

void Archivos::fallaHttp(long codigo, const std::string& texto) {
  error("Error " + std::to_string(codigo) + ": " + texto + "\n" + "Comuniquese con Linea de Ayuda");
}

// Unpacks downloads/<nombre>.zip into the same folder and replaces files of the same name; a true
// (nonzero) result from Unzip counts as a failure.
bool Archivos::extraer(const std::string& nombre) {
  cUnzip zip;
  zip.zipFile((carpeta_ / kDescargas / (nombre + ".zip")).string());
  zip.UnzipFolder((carpeta_ / kDescargas).string() + "/");
  zip.OverwriteExisting(true);
  if (zip.Unzip()) {
    error("Error en proceso ZIP");
    return false;
  }
  return true;
}

bool Archivos::GetArchivo(const std::string& url, const std::string& origen,
                          const std::string& destino, const Esperado& esperado) {
  // Both names need a dot. The remote name is origen up to its first dot. The local name is
  // destino up to its first dot, with backslashes dropped and only the last "/" part kept:
  // "aplicaciones/Launcher.dat" -> "Launcher".
  auto pd = destino.find('.');
  auto po = origen.find('.');
  if (pd == std::string::npos || po == std::string::npos) {
    {
      std::lock_guard l(mutex_);
      vista_.lblProcesar = "Procesando " + origen;
    }
    error("error number: 5\r\nerror discription: Invalid procedure call or argument");
    return false;
  }
  std::string nombre = destino.substr(0, pd);
  std::erase(nombre, '\\');
  std::string ultimo = ultimoTramo(destino);
  std::string sinDat = ultimo;
  // Leftovers from an earlier attempt go first: the archive named after the last part without
  // ".dat", and the last part itself, e.g. Launcher.zip and Launcher.dat.
  text::replaceAll(sinDat, ".dat", "");
  std::error_code ec;
  fs::remove(carpeta_ / kDescargas / (sinDat + ".zip"), ec);
  fs::remove(carpeta_ / kDescargas / ultimo, ec);
  return traer(url, origen, origen.substr(0, po), ultimoTramo(nombre), esperado);
}

bool Archivos::GetFirma(const std::string& url, const std::string& nombre) {
  std::error_code ec;
  fs::remove(carpeta_ / kDescargas / (nombre + ".zip"), ec);
  fs::remove(carpeta_ / kDescargas / nombre, ec);
  // The signature uses its whole name as the remote and local name and an empty Esperado, so it is
  // never resumed or digest-checked.
  return traer(url, nombre, nombre, nombre, {});
}

bool Archivos::traer(const std::string& url, const std::string& origen, const std::string& remoto,
                     const std::string& nombre, const Esperado& esperado) {
  {
    std::lock_guard l(mutex_);
    vista_.lblProcesar = "Procesando " + origen;
    vista_.item = origen;
    vista_.recibidos = vista_.total = 0;
  }
  // The destructor clears vista_.item on every return from traer, so the control goes idle even
  // after a failed step.
  struct AlTerminar {
    Archivos* a;
    ~AlTerminar() {
      std::lock_guard l(a->mutex_);
      a->vista_.item.clear();
    }
  } alTerminar{this};

  std::string usuario = leer(aj::Usuario);
  std::string clave = leer(aj::Password);
  std::chrono::seconds espera(ajustes_.entero(aj::timeOutEnvio));

  std::string direccion;
  // A remote name containing "/" is fetched as a path below url with ".zip" appended. Any other
  // name goes through archivos.asp with the file and application as parameters. In both cases the
  // credentials travel in the escaped query.
  if (remoto.find('/') != std::string::npos) {
    direccion = url + remoto + ".zip?usuario=" + escapar(usuario) + "&password=" + escapar(clave);
  } else {
    direccion = url + "/archivos.asp?usuario=" + escapar(usuario) + "&password=" + escapar(clave) +
                "&archivo=" + escapar(remoto) +
                "&aplicacion=" + escapar(leer(aj::aplicacionServer));
  }
  direccion = text::trimSpaces(direccion);
  // Whatever the settings hold, nothing is fetched but over TLS.
  if (!text::equalsNoCaseAscii(direccion.substr(0, 8), "https://")) {
    error("Se rechaza la dirección " + url + ": solo se descarga por https");
    return false;
  }

  std::string proxyClave;
  // A proxy password that cannot be unscrambled leaves proxyClave empty instead of ending the
  // item.
  try {
    proxyClave = crypt::descifrarClave(leer(aj::pProxy));
  } catch (...) {
  }
  const fs::path zip = carpeta_ / kDescargas / (nombre + ".zip");
  std::error_code ec;

  // Only the exact text "true" selects the proxy component. The wait is narrowed to 16 bits, which
  // timeOutEnvio's range 1..32767 allows.
  if (leer(aj::UsoProxy) == "true") {
    auto wp = components::crear<webpost::IWebpost>(webpost::kProgId);
    if (!wp) {
      error("error number: 429\r\nerror discription: ActiveX component can't create object");
      return false;
    }
    wp->Protocol(5);
    wp->UserName(leer(aj::uProxy));
    wp->Password(proxyClave);
    wp->ProxyName(leer(aj::dProxy));
    wp->RequestTimeout(static_cast<std::int16_t>(espera.count()));
    // The component's other callers talk to servers known by address; updates must come
    // from the server the address names.
    wp->VerifyHostName(true);
    wp->StallTimeout(static_cast<std::int16_t>(espera.count()));
    if (!wp->executeBinary(direccion, "POST", "   ", "", nombre)) {
      error("Error webpostD.Webpost: " + wp->LastError() + "\nComuniquese con Linea de Ayuda");
      return false;
    }
  } else {
    PedidoDescarga pedido;
    pedido.url = direccion;
    pedido.destino = zip;
    pedido.sinDatos = espera;
    pedido.usuario = leer(aj::uProxy);
    pedido.clave = proxyClave;
    // Resuming needs both the flag and a version. Without them, the working file is
    // downloads/<nombre>.zip.descarga, away from parciales.
    pedido.reanudable = esperado.reanudable && !esperado.version.empty();
    if (pedido.reanudable) {
      // One working file per address and version (and digest): another version never
      // continues this one's bytes.
      std::string clave =
          firma::sha256(direccion + "\n" + esperado.version + "\n" + esperado.sha256).substr(0, 32);
      fs::create_directories(carpeta_ / kParciales, ec);
      pedido.trabajo = carpeta_ / kParciales / (clave + ".part");
      parcialesUsados_.insert(clave + ".part");
    } else {
      pedido.trabajo = carpeta_ / kDescargas / (nombre + ".zip.descarga");
    }
    // Runs during the download and only updates the byte counts under the mutex, which vista()
    // copies for the window.
    pedido.progreso = [this](std::uint64_t recibidos, std::uint64_t total) {
      std::lock_guard l(mutex_);
      vista_.recibidos = recibidos;
      vista_.total = total;
    };
    auto r = descargar(pedido);
    // A transport error is reported with its curl code. An answered request with no error text is
    // reported by its HTTP status, e.g. 404 -> "Error 404: Not Found". Anything else becomes error
    // 75 with the download's text.
    if (!r.ok) {
      if (!r.respuesta.ok && r.respuesta.curlCode != 0) {
        fallaHttp(r.respuesta.curlCode, r.error);
      } else if (r.respuesta.ok && r.error.empty()) {
        fallaHttp(r.respuesta.status, textoEstado(r.respuesta.status));
      } else {
        error("error number: 75\r\nerror discription: " + r.error);
      }
      return false;
    }
  }

  // A signed manifest names the archive's digest: anything else is never opened.
  if (!esperado.sha256.empty()) {
    // The digest is taken from the file on disk. A read failure leaves the file in place; a
    // mismatch deletes it before extraer is reached.
    std::string llegado;
    try {
      llegado = firma::sha256Archivo(zip);
    } catch (const std::exception& e) {
      error(std::string("error number: 75\r\nerror discription: ") + e.what());
      return false;
    }
    if (llegado != esperado.sha256) {
      fs::remove(zip, ec);
      error("El archivo descargado no coincide con su sha256 (se esperaba " + esperado.sha256 +
            ", llegó " + llegado + ")");
      return false;
    }
  }
  return extraer(nombre);
}

// Removes each entry in parciales that this run's traer did not record, then the folder itself
// once it is empty. A missing folder ends the loop at once, because the iterator is created with
// an error code.
void Archivos::limpiarParciales() {
  std::error_code ec;
  const fs::path carpeta = carpeta_ / kParciales;
  for (const auto& e : fs::directory_iterator(carpeta, ec))
    if (!parcialesUsados_.count(e.path().filename().string())) fs::remove(e.path(), ec);
  if (fs::is_empty(carpeta, ec)) fs::remove(carpeta, ec);
}

void Archivos::GetStringFile(const std::string& url, const std::string& origen,
                             const std::string& destino) {
  {
    std::lock_guard l(mutex_);
    vista_.lblProcesar = "Procesando " + origen;
  }
  auto po = origen.find('.');
  if (po == std::string::npos) {
    error("error number: 5\r\nerror discription: Invalid procedure call or argument");
    return;
  }
  // Unlike traer, this request sets systemProxy and writes the response body to
  // downloads/<destino> in one piece; any status other than 200 is reported as a failure.
  http::Request pedido;
  pedido.method = "GET";
  pedido.url = text::trimSpaces(url + "/" + origen.substr(0, po) +
                                ".asp?usuario=" + escapar(leer(aj::Usuario)) +
                                "&password=" + escapar(leer(aj::Password)));
  // Refused like traer does: the address is checked after trimming, so only https reaches the
  // network.
  if (!text::equalsNoCaseAscii(pedido.url.substr(0, 8), "https://")) {
    error("Se rechaza la dirección " + url + ": solo se descarga por https");
    return;
  }
  pedido.systemProxy = true;
  pedido.stallTimeout = std::chrono::seconds(ajustes_.entero(aj::timeOutEnvio));
  // The connect wait equals the stall wait, both timeOutEnvio seconds.
  pedido.connectTimeout = pedido.stallTimeout;
  auto r = http::perform(pedido);
  if (!r.ok) return fallaHttp(r.curlCode != 0 ? r.curlCode : -1, r.error);
  if (r.status != 200) return fallaHttp(r.status, textoEstado(r.status));
  // A failed write keeps its message as error 75, the same form traer uses for a failed download.
  if (auto s = files::writeFile(carpeta_ / kDescargas / destino, r.body); !s)
    error("error number: 75\r\nerror discription: " + s.message());
}

}  // namespace orva::updater
