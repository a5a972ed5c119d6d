#include <cctype>
#include <fstream>

#include "common/components.h"
#include "common/crypt/crypt.h"
#include "common/unzip/cunzip.h"
#include "platform/http/http.h"
#include "updater/actualizador.h"
#include "webpost/webpost.h"

#ifndef ACTUALIZADOR_VERSION
#define ACTUALIZADOR_VERSION "0.0.0"
#endif

namespace orva::updater {

namespace {

std::string recortar(std::string_view s) {
  auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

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
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

std::string textoEstado(long codigo) {
  switch (codigo) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

}  // namespace

Archivos::Archivos(fs::path carpeta, std::string claveActualizador, const Registry& reg)
    : carpeta_(std::move(carpeta)), clave_(std::move(claveActualizador)), reg_(reg) {}

void Archivos::iniciaTimer() { intervaloTimer = 500; }
void Archivos::finalizarTimer() { intervaloTimer = 0; }

void Archivos::tick() {
  CuadroEspera[0] = !CuadroEspera[0];
  CuadroEspera[1] = !CuadroEspera[1];
  intervaloTimer = 500;
}

std::string Archivos::version() const { return ACTUALIZADOR_VERSION; }

void Archivos::timeOutMinFtp(std::int16_t valor) {
  timeOutMinFtp_ = (valor < 1000 || valor > 9999) ? 5000 : valor;
}

std::string Archivos::leer(std::string_view valor, std::string_view defecto) const {
  std::string v = reg_.leerCadena(winreg::HKEY_LOCAL_MACHINE, clave_, valor);
  return v.empty() ? std::string(defecto) : v;
}

void Archivos::fallaHttp(long codigo, const std::string& texto) {
  ultimoError_ =
      "Error " + std::to_string(codigo) + ": " + texto + "\n" + "Comuniquese con Linea de Ayuda";
}

bool Archivos::extraer(const std::string& nombre) {
  cUnzip zip;
  zip.zipFile((carpeta_ / "downloads" / (nombre + ".zip")).string());
  zip.UnzipFolder((carpeta_ / "downloads").string() + "/");
  zip.OverwriteExisting(true);
  if (zip.Unzip()) {
    ultimoError_ = "Error en proceso ZIP";
    return false;
  }
  return true;
}

bool Archivos::GetArchivo(const std::string& url, const std::string& origen,
                          const std::string& destino) {
  lblProcesar = "Procesando " + origen;
  std::string usuario = leer("Usuario");
  std::string clave = leer("Password");
  auto pd = destino.find('.');
  auto po = origen.find('.');
  if (pd == std::string::npos || po == std::string::npos) {
    ultimoError_ = "error number: 5\r\nerror discription: Invalid procedure call or argument";
    return false;
  }
  std::string nombre = destino.substr(0, pd);
  std::erase(nombre, '\\');
  std::string remoto = origen.substr(0, po);
  long espera = valorNumero(leer("timeOutEnvio", "60"), 60);
  if (espera <= 0 || espera > 32767) espera = 60;

  // From here on a failing step is ignored, as the transfer's own errors are.
  std::error_code ec;
  std::string ultimo = ultimoTramo(destino);
  std::string sinDat = ultimo;
  for (auto p = sinDat.find(".dat"); p != std::string::npos; p = sinDat.find(".dat"))
    sinDat.erase(p, 4);
  fs::remove(carpeta_ / "downloads" / (sinDat + ".zip"), ec);
  fs::remove(carpeta_ / "downloads" / ultimo, ec);
  nombre = ultimoTramo(nombre);

  std::string direccion;
  if (remoto.find('/') != std::string::npos) {
    direccion = url + remoto + ".zip?usuario=" + escapar(usuario) + "&password=" + escapar(clave);
  } else {
    direccion = url + "/archivos.asp?usuario=" + escapar(usuario) + "&password=" + escapar(clave) +
                "&archivo=" + escapar(remoto) + "&aplicacion=" + escapar(leer("aplicacionServer"));
  }
  direccion = recortar(direccion);

  std::string proxyClave;
  try {
    proxyClave = crypt::descifrarClave(leer("pProxy"));
  } catch (...) {
  }

  if (leer("UsoProxy", "false") == "true") {
    auto wp = components::crear<webpost::IWebpost>(webpost::kProgId);
    if (!wp) {
      ultimoError_ =
          "error number: 429\r\nerror discription: ActiveX component can't create object";
      return false;
    }
    wp->Protocol(5);
    wp->UserName(leer("uProxy"));
    wp->Password(proxyClave);
    wp->ProxyName(leer("dProxy"));
    wp->RequestTimeout(static_cast<std::int16_t>(espera));
    bool ok = wp->executeBinary(direccion, "POST", "   ", "", nombre);
    wp.reset();
    return ok && extraer(nombre);
  }

  http::Request pedido;
  pedido.method = "GET";
  pedido.url = direccion;
  pedido.user = leer("uProxy");
  pedido.password = proxyClave;
  pedido.systemProxy = true;
  pedido.timeout = std::chrono::seconds(espera);
  auto r = http::perform(pedido);
  if (!r.ok) {
    fallaHttp(r.curlCode != 0 ? r.curlCode : -1, r.error);
    return false;
  }
  if (r.status != 200) {
    fallaHttp(r.status, textoEstado(r.status));
    return false;
  }
  {
    std::ofstream f(carpeta_ / "downloads" / (nombre + ".zip"), std::ios::binary | std::ios::trunc);
    f.write(r.body.data(), static_cast<std::streamsize>(r.body.size()));
    if (!f) {
      ultimoError_ = "error number: 75\r\nerror discription: Path/File access error";
      return false;
    }
  }
  return extraer(nombre);
}

void Archivos::GetStringFile(const std::string& url, const std::string& origen,
                             const std::string& destino) {
  lblProcesar = "Procesando " + origen;
  auto po = origen.find('.');
  if (po == std::string::npos) {
    ultimoError_ = "error number: 5\r\nerror discription: Invalid procedure call or argument";
    return;
  }
  http::Request pedido;
  pedido.method = "GET";
  pedido.url =
      recortar(url + "/" + origen.substr(0, po) + ".asp?usuario=" + escapar(leer("Usuario")) +
               "&password=" + escapar(leer("Password")));
  pedido.systemProxy = true;
  long espera = valorNumero(leer("timeOutEnvio", "60"), 60);
  pedido.timeout = std::chrono::seconds(espera <= 0 || espera > 32767 ? 60 : espera);
  auto r = http::perform(pedido);
  if (!r.ok) return fallaHttp(r.curlCode != 0 ? r.curlCode : -1, r.error);
  if (r.status != 200) return fallaHttp(r.status, textoEstado(r.status));
  std::ofstream(carpeta_ / "downloads" / destino, std::ios::binary | std::ios::trunc) << r.body;
}

}  // namespace orva::updater
