// Webpost: one HTTPS request, through a proxy that asks for credentials when one is named,
// answered as text (execute) or saved as a file (executeBinary). Hosts create it through the
// component factory under "webpostD.Webpost" (conexiones, the updater); a test registers a
// double under the same name.
//
// What the request looks like, whoever the server: port 443 (unless the URL names its own,
// "https://host:8443/x"), "HTTP/1.0", the user agent
// "Microsoft+URL+Control+-+6.00.8862", POST bodies as "application/x-www-form-urlencoded"
// (execute) or "text/plain" (executeBinary), no Accept header. TLS checks the certificate
// chain but not the host name, unless the caller asks for that too (VerifyHostName). A 401 or
// 407 answer makes it send again with UserName and Password as the server's or the proxy's
// Basic credentials, three challenges at most. A server silent for a minute (or StallTimeout),
// before or in the middle of its answer, fails the send; execute also gives up on an answer
// that has not come whole within RequestTimeout seconds. executeBinary streams the body to
// its file, so a large download never sits in memory. A proxy named is used for every host,
// whatever the environment's no_proxy says.
// Every step of execute is logged to <install>/Log/Interface_Log_<month><year>.log.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/http.h"

namespace orva::webpost {

inline constexpr std::string_view kProgId = "webpostD.Webpost";

class IWebpost {
 public:
  virtual ~IWebpost() = default;

  // Write-only properties. RemotePort and Protocol are kept for the callers that set them and
  // change nothing: the port is 443 (or the URL's) and the connection always secure.
  virtual void RemotePort(std::int16_t puerto) = 0;
  // Seconds execute (and PostRequest) waits for the whole answer, the connection, the
  // credential challenges and every resend included; 0 or less: no such bound. Downloads
  // (executeBinary) may rightly take longer: they are bounded by StallTimeout instead.
  virtual void RequestTimeout(std::int16_t segundos) = 0;
  virtual void Protocol(std::int16_t protocolo) = 0;
  virtual void Password(const std::string& clave) = 0;
  virtual void UserName(const std::string& usuario) = 0;
  // The proxy is ProxyName followed directly by proxyPort (no ":" in between): callers put
  // "host:port" in ProxyName and leave proxyPort empty. Both empty: the system's proxy
  // settings (https_proxy, no_proxy of the environment) decide.
  virtual void ProxyName(const std::string& nombre) = 0;
  virtual void proxyPort(const std::string& puerto) = 0;
  // For callers that need stricter sends than the component's first ones (the updater):
  // the server's certificate must also name the host (off by default, when only the chain
  // is checked), and a server silent for this many seconds fails the send (0: a minute).
  virtual void VerifyHostName(bool verificar) = 0;
  virtual void StallTimeout(std::int16_t segundos) = 0;
  // The longest answer execute takes, in bytes (0: any); a longer one fails the send (the
  // empty text, LastFailure File). For callers whose answers are short texts (a transaction).
  virtual void MaxResponseSize(std::int32_t bytes) { (void)bytes; }
  // Why the last request failed: the transport's reason (the certificate problem, the
  // refused connection), the status of the third challenge, the file that could not be
  // written. "" after a success.
  virtual std::string LastError() const = 0;
  // The kind of that failure (None after a success, HttpStatus after the third challenge),
  // for callers that log or decide on it.
  virtual http::Failure LastFailure() const { return http::Failure::None; }

  // One request on the connection execute opened; the body, "" on failure. For "GET", sData
  // gets a "?" in front (the caller's variable changes) and goes into the object name.
  virtual std::string PostRequest(const std::string& ScriptName, const std::string& sRequestType,
                                  std::string& sData) = 0;
  // POST of inputData to URL (GET when inputData is blank) and the answer's body, whatever its
  // status; "" when the request could not be sent or the third challenge came; "Failed to
  // connect to server" when no connection could be opened. Operation and imputHdrs are
  // accepted and ignored.
  virtual std::string execute(const std::string& URL, const std::string& Operation,
                              const std::string& inputData, const std::string& imputHdrs) = 0;
  // As execute, the body saved as <install>/downloads/<nomArchivo>.zip; true when saved.
  virtual bool executeBinary(const std::string& URL, const std::string& Operation,
                             const std::string& inputData, const std::string& imputHdrs,
                             const std::string& nomArchivo) = 0;
  virtual bool PostRequestBinary(const std::string& ScriptName, const std::string& sRequestType,
                                 std::string& sData, const std::string& nomArchivo) = 0;
};

class Webpost : public IWebpost {
 public:
  void RemotePort(std::int16_t) override {}
  void RequestTimeout(std::int16_t segundos) override { requestTimeout_ = segundos; }
  void Protocol(std::int16_t protocolo) override { protocol_ = std::to_string(protocolo); }
  void Password(const std::string& clave) override { password_ = clave; }
  void UserName(const std::string& usuario) override { userName_ = usuario; }
  void ProxyName(const std::string& nombre) override { proxyName_ = nombre; }
  void proxyPort(const std::string& puerto) override { proxyPort_ = puerto; }
  void VerifyHostName(bool verificar) override { verifyHostName_ = verificar; }
  void StallTimeout(std::int16_t segundos) override { stallTimeout_ = segundos; }
  void MaxResponseSize(std::int32_t bytes) override { maxResponseSize_ = bytes; }
  std::string LastError() const override { return lastError_; }
  http::Failure LastFailure() const override { return lastFailure_; }

  std::string PostRequest(const std::string& ScriptName, const std::string& sRequestType,
                          std::string& sData) override;
  std::string execute(const std::string& URL, const std::string& Operation,
                      const std::string& inputData, const std::string& imputHdrs) override;
  bool executeBinary(const std::string& URL, const std::string& Operation,
                     const std::string& inputData, const std::string& imputHdrs,
                     const std::string& nomArchivo) override;
  bool PostRequestBinary(const std::string& ScriptName, const std::string& sRequestType,
                         std::string& sData, const std::string& nomArchivo) override;

 private:
  // What abrirConexion opened: the host and the proxy the requests go through.
  struct Conexion {
    std::string host;
    std::string proxy;
  };
  struct Envio {
    bool enviado = false;      // a complete answer came back
    bool sinConexion = false;  // the host (or the proxy) could not be reached at all
    http::Response respuesta;
  };

  bool abrirConexion(const std::string& host);
  void cerrarConexion();
  using Cuerpo = std::function<bool(const http::Response&, std::string_view)>;
  // Steps shared by both kinds of request: the object name, the request, the send loop. With
  // cuerpo, the final answer's body goes there as it arrives (a challenge's body does not).
  // With acotado, RequestTimeout bounds the whole exchange.
  Envio enviar(const std::string& ScriptName, const std::string& sRequestType, std::string& sData,
               const char* contentType, bool conLog, bool acotado, const Cuerpo& cuerpo = {});
  void log(std::string_view mensaje) const;

  std::int16_t requestTimeout_ = 0;
  std::string protocol_;
  std::string password_, userName_, proxyName_, proxyPort_;
  bool verifyHostName_ = false;
  std::int16_t stallTimeout_ = 0;
  std::int32_t maxResponseSize_ = 0;
  std::string lastError_;
  http::Failure lastFailure_ = http::Failure::None;
  std::optional<Conexion> conexion_;
  bool sinConexion_ = false;  // the last send found no way to the host
};

// Puts Webpost into the component factory under kProgId.
void registrarComponente();

// The URL's pieces, for the component and its tests.
namespace detail {
// The text between "://" and the next "/"; the whole URL when no "/" follows the host.
std::string hostDeUrl(std::string_view url);
// What follows the first "/" after the host, without that "/"; "" when there is none.
std::string rutaDeUrl(std::string_view url);
}  // namespace detail

// For tests only; the product never calls this. Sends the requests of URLs that name no port
// to another port than 443 (a loopback test server), trusts an extra CA file (its self-signed
// certificate) and may shorten the wait for a server gone silent (0: the product's).
namespace soloPruebas {
struct Destino {
  int puerto = 443;
  std::filesystem::path caFile;
  std::chrono::seconds esperaSinDatos{0};
};
void fijar(std::optional<Destino> destino);
}  // namespace soloPruebas

}  // namespace orva::webpost
