#include "webpost/webpost.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include "common/components.h"
#include "common/monthlylog.h"
#include "platform/paths.h"

namespace orva::webpost {
namespace {

constexpr std::string_view kTitulo = "webpostD";
constexpr const char* kAgente = "Microsoft+URL+Control+-+6.00.8862";
constexpr int kPuerto = 443;
constexpr int kMaxDesafios = 3;
constexpr const char* kSinConexion = "Failed to connect to server";
// No time-out is asked for; the connect time-out is the one the platform's internet API
// always had, so a host that never answers the connection does not hold the caller forever.
constexpr std::chrono::seconds kEsperaConexion{60};
// Nor does a server that stops sending, before or in the middle of its answer: a minute
// without a byte ends the send as failed (a cut answer is no answer, and never a file).
constexpr std::chrono::seconds kEsperaSinDatos{60};

std::mutex& mutexPruebas() {
  static std::mutex m;
  return m;
}
std::optional<soloPruebas::Destino>& destinoPruebas() {
  static std::optional<soloPruebas::Destino> d;
  return d;
}

// Trim as the callers have always meant it: blanks only.
std::string recortar(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const auto b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

// A proxy named without a port listens on 80, as the platform's internet API read it
// (the transport would try 1080).
std::string conPuerto(const std::string& proxy) {
  if (proxy.empty()) return proxy;
  const auto inicio = proxy.find("://");
  const std::string_view resto =
      std::string_view(proxy).substr(inicio == std::string::npos ? 0 : inicio + 3);
  const auto cierre = resto.rfind(']');  // an IPv6 address in brackets holds ":" of its own
  const auto dosPuntos = resto.rfind(':');
  if (dosPuntos != std::string_view::npos &&
      (cierre == std::string_view::npos || dosPuntos > cierre)) {
    return proxy;
  }
  return proxy + ":80";
}

// The object name as the platform's internet API put it on the request line: trailing blanks
// dropped (the updater's "   " GET asks for the bare path), blanks and control bytes inside
// escaped.
std::string nombreObjeto(std::string_view objeto) {
  const auto fin = objeto.find_last_not_of(' ');
  objeto = fin == std::string_view::npos ? std::string_view() : objeto.substr(0, fin + 1);
  std::string s;
  for (char c : objeto) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) {
      char e[4];
      std::snprintf(e, sizeof e, "%%%02X", b);
      s += e;
    } else {
      s += c;
    }
  }
  return s;
}

// The host or the proxy could not be reached at all: its name does not resolve or nothing
// takes the connection.
bool sinCamino(http::Failure falla) {
  return falla == http::Failure::Dns || falla == http::Failure::Refused;
}

// Creates or replaces the file in one step: written beside it, then renamed over it.
bool guardar(const std::filesystem::path& destino, const std::string& datos) {
  std::filesystem::path temporal = destino;
  temporal += ".part" + std::to_string(::getpid());
  const int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
  if (fd < 0) return false;
  const char* p = datos.data();
  std::size_t falta = datos.size();
  bool ok = true;
  while (falta > 0) {
    const ssize_t n = ::write(fd, p, falta);
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    falta -= static_cast<std::size_t>(n);
  }
  ok = (::close(fd) == 0) && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temporal, destino, ec);
  if (!ok || ec) {
    std::filesystem::remove(temporal, ec);
    return false;
  }
  return true;
}

}  // namespace

namespace detail {

std::string hostDeUrl(std::string_view url) {
  const auto esquema = url.find("://");
  const std::size_t inicio = esquema == std::string_view::npos ? 0 : esquema + 3;
  const auto fin = url.find('/', inicio + 1);
  if (fin == std::string_view::npos) return std::string(url);
  return std::string(url.substr(inicio, fin - inicio));
}

std::string rutaDeUrl(std::string_view url) {
  const auto esquema = url.find("://");
  const std::size_t desde = esquema == std::string_view::npos ? 0 : esquema + 4;
  const auto barra = url.find('/', desde);
  if (barra == std::string_view::npos) return {};
  return std::string(url.substr(barra + 1));
}

}  // namespace detail

namespace soloPruebas {
void fijar(std::optional<Destino> destino) {
  std::lock_guard lock(mutexPruebas());
  destinoPruebas() = std::move(destino);
}
}  // namespace soloPruebas

void Webpost::log(std::string_view mensaje) const {
  appendLog(monthlyLogPath("Interface_Log_"), kTitulo, mensaje);
}

bool Webpost::abrirConexion(const std::string& host) {
  // The session needs nothing but the proxy; the connection needs a host name. The network
  // is first touched by the send, which tells a host it cannot reach (sinConexion_).
  if (host.empty()) {
    cerrarConexion();
    return false;
  }
  conexion_ = Conexion{host, conPuerto(proxyName_ + proxyPort_)};
  return true;
}

void Webpost::cerrarConexion() { conexion_.reset(); }

Webpost::Envio Webpost::enviar(const std::string& ScriptName, const std::string& sRequestType,
                               std::string& sData, const char* contentType, bool conLog) {
  const bool get = sRequestType == "GET";
  if (get && !recortar(sData).empty()) sData = "?" + sData;
  std::string objeto = ScriptName;
  if (get) {
    objeto += sData;
    sData.clear();
  }

  const bool abierta = conexion_.has_value();
  http::Request pedido;
  if (abierta) {
    int puerto = kPuerto;
    pedido.stallTimeout = kEsperaSinDatos;
    {
      std::lock_guard lock(mutexPruebas());
      if (destinoPruebas()) {
        puerto = destinoPruebas()->puerto;
        pedido.caFile = destinoPruebas()->caFile;
        if (destinoPruebas()->esperaSinDatos.count() > 0) {
          pedido.stallTimeout = destinoPruebas()->esperaSinDatos;
        }
      }
    }
    pedido.method = sRequestType;
    pedido.url =
        "https://" + conexion_->host + ":" + std::to_string(puerto) + "/" + nombreObjeto(objeto);
    pedido.body = sData;
    pedido.http10 = true;
    pedido.userAgent = kAgente;
    pedido.verifyHost = false;
    pedido.proxy = conexion_->proxy;
    pedido.systemProxy = true;  // no proxy named: the system's settings, as callers expect
    pedido.connectTimeout = kEsperaConexion;
    pedido.headers.push_back("Accept:");  // no accept types
    if (sRequestType == "POST") pedido.headers.push_back(contentType);
  } else {
    cerrarConexion();
  }

  for (int desafios = 0;;) {
    if (conLog)
      log("WEBPOST: evaluo HttpSendRequest(plRequest, sHeader, lLen, sData, Len(sData)) > 0");
    Envio envio;
    if (abierta) envio.respuesta = http::perform(pedido);
    const bool enviado = abierta && envio.respuesta.ok;
    if (conLog) log(std::string("WEBPOST: resultado :") + (enviado ? "1" : "0"));
    if (!enviado) {
      envio.sinConexion = abierta && sinCamino(envio.respuesta.failure);
      cerrarConexion();
      return envio;
    }
    if (conLog) log("WEBPOST: paso la evaluacion");
    long estado = envio.respuesta.status;
    // A proxy that refuses the tunnel asks for its own credentials, whatever code it uses
    // (tinyproxy answers wrong ones with 401).
    if (envio.respuesta.fromProxy && estado == 401) estado = 407;
    if (estado == 401 || estado == 407) {
      if (estado == 401) {
        if (conLog) log("WEBPOST: ESTADO HTTP_STATUS_DENIED");
        pedido.user = userName_;
        pedido.password = password_;
      } else {
        if (conLog) log("WEBPOST: ESTADO HTTP_STATUS_PROXY_AUTH_REQ");
        pedido.proxyUser = userName_;
        pedido.proxyPassword = password_;
      }
      if (++desafios == kMaxDesafios) return envio;
      continue;
    }
    if (estado == 0 && conLog) log("WEBPOST: OTRO ESTADO: 0");
    envio.enviado = true;
    return envio;
  }
}

std::string Webpost::PostRequest(const std::string& ScriptName, const std::string& sRequestType,
                                 std::string& sData) {
  Envio envio = enviar(ScriptName, sRequestType, sData,
                       "Content-Type: application/x-www-form-urlencoded", true);
  sinConexion_ = envio.sinConexion;
  if (!envio.enviado) return {};
  log("WEBPOST: FIN LECTURA");
  log("WEBPOST: LECTURA " + envio.respuesta.body);
  return std::move(envio.respuesta.body);
}

bool Webpost::PostRequestBinary(const std::string& ScriptName, const std::string& sRequestType,
                                std::string& sData, const std::string& nomArchivo) {
  Envio envio = enviar(ScriptName, sRequestType, sData, "Content-Type: text/plain", false);
  sinConexion_ = envio.sinConexion;
  // An empty body leaves no file: there is nothing to install.
  if (!envio.enviado || envio.respuesta.body.empty()) return false;
  // The "downloads" folder is the installation's; a missing one is a failure, not created.
  return guardar(paths::installDir() / "downloads" / (nomArchivo + ".zip"), envio.respuesta.body);
}

std::string Webpost::execute(const std::string& URL, const std::string&,
                             const std::string& inputData, const std::string&) {
  const std::string host = detail::hostDeUrl(URL);
  log("WEBPOST: Inicio la ejecucion - " + host);
  std::string resultado = kSinConexion;
  if (abrirConexion(host)) {
    log("WEBPOST: me conecte");
    std::string datos = inputData;
    if (!recortar(inputData).empty()) {
      log("WEBPOST: entro por POST " + inputData);
      resultado = PostRequest(detail::rutaDeUrl(URL), "POST", datos);
    } else {
      resultado = PostRequest(detail::rutaDeUrl(URL), "GET", datos);
    }
    if (sinConexion_) resultado = kSinConexion;
  }
  cerrarConexion();
  return resultado;
}

bool Webpost::executeBinary(const std::string& URL, const std::string&,
                            const std::string& inputData, const std::string&,
                            const std::string& nomArchivo) {
  bool resultado = false;
  if (abrirConexion(detail::hostDeUrl(URL))) {
    std::string datos = inputData;
    resultado = PostRequestBinary(detail::rutaDeUrl(URL),
                                  recortar(inputData).empty() ? "GET" : "POST", datos, nomArchivo);
  }
  cerrarConexion();
  return resultado;
}

void registrarComponente() {
  components::registrar<IWebpost>(kProgId, [] { return std::make_shared<Webpost>(); });
}

}  // namespace orva::webpost
