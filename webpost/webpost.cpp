#include "webpost/webpost.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/components.h"
#include "common/monthlylog.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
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
  std::string s;
  for (char c : text::trimSpacesEnd(objeto)) {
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

// A host named with its port ("h:8443", "[::1]:8443"): the port, which the request goes to
// instead of 443.
std::optional<int> puertoDelHost(std::string_view host) {
  const auto cierre = host.rfind(']');
  const auto dosPuntos = host.rfind(':');
  if (dosPuntos == std::string_view::npos ||
      (cierre != std::string_view::npos && dosPuntos < cierre))
    return std::nullopt;
  // A bare IPv6 address has more than one ":" and names no port.
  if (cierre == std::string_view::npos && host.find(':') != dosPuntos) return std::nullopt;
  const std::string_view digitos = host.substr(dosPuntos + 1);
  if (digitos.empty() || digitos.size() > 5 ||
      digitos.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const int puerto = std::stoi(std::string(digitos));
  if (puerto < 1 || puerto > 65535) return std::nullopt;
  return puerto;
}

// The host or the proxy could not be reached at all: its name does not resolve or nothing
// takes the connection.
bool sinCamino(http::Failure falla) {
  return falla == http::Failure::Dns || falla == http::Failure::Refused;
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
    lastError_ = "la dirección no nombra un servidor";
    lastFailure_ = http::Failure::BadUrl;
    cerrarConexion();
    return false;
  }
  conexion_ = Conexion{host, conPuerto(proxyName_ + proxyPort_)};
  return true;
}

void Webpost::cerrarConexion() { conexion_.reset(); }

Webpost::Envio Webpost::enviar(const std::string& ScriptName, const std::string& sRequestType,
                               std::string& sData, const char* contentType, bool conLog,
                               bool acotado, const Cuerpo& cuerpo) {
  using Reloj = std::chrono::steady_clock;
  // One bound for the whole exchange, challenges and resends included: the caller waits
  // for an answer, not for each attempt.
  std::optional<Reloj::time_point> limite;
  if (acotado && requestTimeout_ > 0) limite = Reloj::now() + std::chrono::seconds(requestTimeout_);
  const bool get = sRequestType == "GET";
  if (get && !text::trimSpaces(sData).empty()) sData = "?" + sData;
  std::string objeto = ScriptName;
  if (get) {
    objeto += sData;
    sData.clear();
  }

  const bool abierta = conexion_.has_value();
  http::Request pedido;
  if (abierta) {
    const std::optional<int> puertoPropio = puertoDelHost(conexion_->host);
    int puerto = puertoPropio.value_or(kPuerto);
    pedido.stallTimeout = stallTimeout_ > 0 ? std::chrono::seconds(stallTimeout_) : kEsperaSinDatos;
    {
      std::lock_guard lock(mutexPruebas());
      if (destinoPruebas()) {
        if (!puertoPropio) puerto = destinoPruebas()->puerto;
        pedido.caFile = destinoPruebas()->caFile;
        if (destinoPruebas()->esperaSinDatos.count() > 0) {
          pedido.stallTimeout = destinoPruebas()->esperaSinDatos;
        }
      }
    }
    pedido.method = sRequestType;
    const std::string host =
        puertoPropio ? conexion_->host.substr(0, conexion_->host.rfind(':')) : conexion_->host;
    pedido.url = "https://" + host + ":" + std::to_string(puerto) + "/" + nombreObjeto(objeto);
    pedido.body = sData;
    pedido.http10 = true;
    pedido.userAgent = kAgente;
    pedido.verifyHost = verifyHostName_;
    pedido.proxy = conexion_->proxy;
    pedido.systemProxy = true;  // no proxy named: the system's settings, as callers expect
    pedido.connectTimeout = kEsperaConexion;
    pedido.headers.push_back("Accept:");  // no accept types
    if (sRequestType == "POST") pedido.headers.push_back(contentType);
    if (cuerpo) {
      pedido.onBody = [&cuerpo](const http::Response& r, std::string_view bytes) {
        // A challenge is answered by sending again: its body is nobody's.
        return r.status == 401 || r.status == 407 || cuerpo(r, bytes);
      };
    }
  } else {
    cerrarConexion();
  }

  for (int desafios = 0;;) {
    if (conLog)
      log("WEBPOST: evaluo HttpSendRequest(plRequest, sHeader, lLen, sData, Len(sData)) > 0");
    Envio envio;
    if (abierta) {
      if (limite) {
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(*limite - Reloj::now());
        if (resta.count() <= 0) {
          envio.respuesta.failure = http::Failure::Timeout;
          envio.respuesta.timedOut = true;
          envio.respuesta.error =
              "no hubo respuesta completa en " + std::to_string(requestTimeout_) + " segundos";
        } else {
          pedido.timeout = resta;
          pedido.connectTimeout = std::min(pedido.connectTimeout, resta);
          envio.respuesta = http::perform(pedido);
        }
      } else {
        envio.respuesta = http::perform(pedido);
      }
    }
    const bool enviado = abierta && envio.respuesta.ok;
    if (conLog) log(std::string("WEBPOST: resultado :") + (enviado ? "1" : "0"));
    if (!enviado) {
      envio.sinConexion = abierta && sinCamino(envio.respuesta.failure);
      lastError_ = abierta ? envio.respuesta.error : "no hay una conexión abierta";
      lastFailure_ = abierta ? envio.respuesta.failure : http::Failure::Other;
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
      if (++desafios == kMaxDesafios) {
        lastError_ = "tercer pedido de credenciales (" + std::to_string(estado) + ")";
        lastFailure_ = http::Failure::HttpStatus;
        return envio;
      }
      continue;
    }
    if (estado == 0 && conLog) log("WEBPOST: OTRO ESTADO: 0");
    lastError_.clear();
    lastFailure_ = http::Failure::None;
    envio.enviado = true;
    return envio;
  }
}

std::string Webpost::PostRequest(const std::string& ScriptName, const std::string& sRequestType,
                                 std::string& sData) {
  // The answer is text held in memory: past the caller's limit it is no answer at all.
  std::string cuerpo;
  bool excedido = false;
  Cuerpo recibir;
  if (maxResponseSize_ > 0) {
    recibir = [&](const http::Response&, std::string_view bytes) {
      excedido = cuerpo.size() + bytes.size() > static_cast<std::size_t>(maxResponseSize_);
      if (!excedido) cuerpo.append(bytes);
      return !excedido;
    };
  }
  Envio envio = enviar(ScriptName, sRequestType, sData,
                       "Content-Type: application/x-www-form-urlencoded", true, true, recibir);
  sinConexion_ = envio.sinConexion;
  if (excedido) {
    lastError_ = "la respuesta pasa de " + std::to_string(maxResponseSize_) + " bytes";
    lastFailure_ = http::Failure::File;
  }
  if (!envio.enviado) return {};
  if (!recibir) cuerpo = std::move(envio.respuesta.body);
  log("WEBPOST: FIN LECTURA");
  log("WEBPOST: LECTURA " + cuerpo);
  return cuerpo;
}

bool Webpost::PostRequestBinary(const std::string& ScriptName, const std::string& sRequestType,
                                std::string& sData, const std::string& nomArchivo) {
  // The body goes to the file as it arrives, and the file shows only once it is whole. The
  // "downloads" folder is the installation's, in its state folder; a missing one is a
  // failure, not created.
  const auto destino = paths::stateDir() / "downloads" / (nomArchivo + ".zip");
  files::SafeWriter escritor;
  files::Status escrito;
  Envio envio = enviar(ScriptName, sRequestType, sData, "Content-Type: text/plain", false, false,
                       [&](const http::Response&, std::string_view bytes) {
                         if (!escritor.isOpen()) escrito = escritor.open(destino);
                         if (escrito) escrito = escritor.write(bytes);
                         return escrito.ok();
                       });
  sinConexion_ = envio.sinConexion;
  if (escrito && envio.enviado) {
    // An empty body leaves no file: there is nothing to install.
    if (!escritor.isOpen()) {
      lastError_ = "la respuesta llegó vacía";
      lastFailure_ = http::Failure::Cut;
      return false;
    }
    escrito = escritor.commit();
  }
  if (!escrito) {
    lastError_ = escrito.message();
    lastFailure_ = http::Failure::File;
    log("WEBPOST: no se puede guardar " + destino.string() + ": " +
        std::strerror(escrito.errnum()));
  }
  return envio.enviado && escrito.ok();
}

std::string Webpost::execute(const std::string& URL, const std::string&,
                             const std::string& inputData, const std::string&) {
  const std::string host = detail::hostDeUrl(URL);
  log("WEBPOST: Inicio la ejecucion - " + host);
  std::string resultado = kSinConexion;
  if (abrirConexion(host)) {
    log("WEBPOST: me conecte");
    std::string datos = inputData;
    if (!text::trimSpaces(inputData).empty()) {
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
    resultado =
        PostRequestBinary(detail::rutaDeUrl(URL),
                          text::trimSpaces(inputData).empty() ? "GET" : "POST", datos, nomArchivo);
  }
  cerrarConexion();
  return resultado;
}

void registrarComponente() {
  components::registrar<IWebpost>(kProgId, [] { return std::make_shared<Webpost>(); });
}

}  // namespace orva::webpost
