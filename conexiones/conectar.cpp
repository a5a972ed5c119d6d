#include "conexiones/conectar.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "common/components.h"
#include "common/crypt/crypt.h"
#include "common/monthlylog.h"
#include "common/registry.h"
#include "conexiones/ajustes.h"
#include "platform/base/text.h"
#include "platform/clock.h"
#include "platform/http/http.h"
#include "platform/paths.h"
#include "platform/registry/winreg.h"
#include "webpost/webpost.h"

namespace orva::conexiones {
namespace {

struct Error {
  int codigo;
  std::string_view mensaje;
};
constexpr Error kErrores[] = {
    {109, "Imposible establecer conexión"},
    {110, "Sin mensaje de respuesta del autorizador"},
    {111, "No pudo establecer conexion"},
    {120, "Error en Definición de Variables"},
    {121, "Error al Recibir Datos del Control"},
    {122, "Error en Conversión de Datos"},
    {123, "Error al Intentar Conectar"},
    {124, "Error al Establecer la Conexión con el Servidor"},
    {125, "Error al Enviar Datos"},
    {126, "Error al Intentar Escribir la Respuesta"},
    {127, "Error al Recibir la Longitud de Datos"},
    {128, "Error al Recibir la Respuesta"},
    {129, "Error de Conversión en Longitud de Datos"},
    {130, "Error al Crear el Objeto"},
    {131, "Datos no Recibidos (en el .asp)"},
    {132, "Pagina no Disponible (cliente -> .asp)"},
    {133, "Supero el time out "},
};
constexpr std::string_view kOtroError =
    " - Problemas con la conexión, Comuniquese con linea de ayuda";

// Answers of the direct path to a body too short to be one.
constexpr std::string_view kCortaHl7 = "^B39~135^";
constexpr std::string_view kCortaXml =
    "<?xml version='1.0'?><trxorva><respTrx><respuestaGeneral>133</respuestaGeneral>"
    "<visor>Supero el Time Out</visor></respTrx></trxorva>";

// What the host hears when the HTTP POST component cannot be created.
constexpr std::string_view kSinComponente = "El componente ActiveX no puede crear el objeto";

// A transaction's answer is a few kilobytes of text: anything past this is no answer, and is
// not held in memory.
constexpr std::int32_t kMaxRespuesta = 1 << 20;

// The slice the direct path waits between two turns of the host's window events.
constexpr auto kRebanadaEspera = std::chrono::milliseconds(100);

Registry registro() { return Registry(bufferRegistro::conexiones); }

// One state of the machine settings store: any write changes its write-ahead log, or the
// store itself once the log is folded back. "" when the store cannot be looked at (then
// nothing read from it is kept).
std::string firmaAlmacen() {
  const std::string ruta = winreg::storePath(winreg::HKEY_LOCAL_MACHINE);
  std::string firma;
  for (const std::string& archivo : {ruta, ruta + "-wal"}) {
    struct stat st {};
    if (::stat(archivo.c_str(), &st) != 0) {
      if (archivo == ruta) return {};
      continue;
    }
    firma += std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
             std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ";";
  }
  return firma;
}

bool esTipoXml(const std::string& tipo) { return tipo == "xmM" || tipo == "xmF" || tipo == "xma"; }

// The URL the direct path posts to. Without a scheme it is HTTPS; without a port of its
// own, portHost names it (0 leaves the scheme's).
std::string urlDirecta(const std::string& direccion, std::int16_t puerto) {
  std::string url = direccion;
  auto esquema = url.find("://");
  if (esquema == std::string::npos) {
    url = "https://" + url;
    esquema = 5;
  }
  const std::size_t inicioHost = esquema + 3;
  std::size_t finHost = url.find_first_of("/?#", inicioHost);
  if (finHost == std::string::npos) finHost = url.size();
  const std::string host = url.substr(inicioHost, finHost - inicioHost);
  const bool conPuerto = host.find(':') != std::string::npos && host.back() != ']';
  // A 16-bit property: ports above 32767 arrive as negative numbers.
  const auto numero = static_cast<std::uint16_t>(puerto);
  if (!conPuerto && numero != 0) url.insert(finHost, ":" + std::to_string(numero));
  return url;
}

// The folder of the log below the installation directory: an existing one whatever the
// letter case of its name (the control was written for a file system that ignores it),
// else a new "Logs". A packaged suite keeps every log in its log folder.
std::filesystem::path carpetaLogs() {
  const auto instalacion = paths::installDir();
  std::error_code ec;
  if (const auto disposicion = paths::layoutOf(instalacion); !disposicion.runtime.empty()) {
    std::filesystem::create_directories(disposicion.logs, ec);
    return disposicion.logs;
  }
  for (const auto& e : std::filesystem::directory_iterator(instalacion, ec)) {
    if (e.is_directory(ec) && text::lowerAscii(e.path().filename().string()) == "logs")
      return e.path();
  }
  auto carpeta = instalacion / "Logs";
  std::filesystem::create_directories(carpeta, ec);
  return carpeta;
}

}  // namespace

std::string textoError(int codigo) {
  std::string mensaje = std::to_string(codigo) + std::string(kOtroError);
  for (const auto& e : kErrores) {
    if (e.codigo == codigo) mensaje = e.mensaje;
  }
  return "^B39~" + std::to_string(codigo) + "^T22~" + mensaje + "^";
}

// The worker thread of a control whose host has window events to run: one request at a
// time, handed over and waited for here.
class Trabajador {
 public:
  Trabajador() : hilo_([this] { bucle(); }) {}
  ~Trabajador() {
    {
      std::lock_guard l(m_);
      fin_ = true;
    }
    cv_.notify_all();
    hilo_.join();
  }
  Trabajador(const Trabajador&) = delete;
  Trabajador& operator=(const Trabajador&) = delete;

  // Sends pedido on the worker; mientras runs every rebanada until the answer is in.
  http::Response ejecutar(const http::Request& pedido, const std::function<void()>& mientras) {
    std::unique_lock l(m_);
    pedido_ = &pedido;
    respuesta_.reset();
    cv_.notify_all();
    while (!cv_.wait_for(l, kRebanadaEspera, [this] { return respuesta_.has_value(); })) {
      l.unlock();
      mientras();
      l.lock();
    }
    http::Response r = std::move(*respuesta_);
    respuesta_.reset();
    return r;
  }

 private:
  void bucle() {
    std::unique_lock l(m_);
    for (;;) {
      cv_.wait(l, [this] { return fin_ || pedido_ != nullptr; });
      if (fin_) return;
      const http::Request* pedido = std::exchange(pedido_, nullptr);
      l.unlock();
      http::Response r = http::perform(*pedido);
      l.lock();
      respuesta_ = std::move(r);
      cv_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  const http::Request* pedido_ = nullptr;
  std::optional<http::Response> respuesta_;
  bool fin_ = false;
  std::thread hilo_;  // last: it starts once the rest is ready
};

Conectar::Conectar(std::shared_ptr<Dialogs> dialogos) : dialogos_(std::move(dialogos)) {}
Conectar::~Conectar() = default;
Conectar::Conectar(Conectar&&) noexcept = default;

void Conectar::log(const std::string& texto) {
  std::string copia = texto;
  guardarLog(copia);
}

void Conectar::log(const Ajustes& a, const std::string& texto) {
  if (!a.debug) return;
  const auto t = clock::now();
  char cabeza[64];
  std::snprintf(cabeza, sizeof cabeza, "%d-%d-%d:conecxiones:%02d:%02d:%02d--", t.day, t.month,
                t.year, t.hour, t.minute, t.second);
  appendRaw(
      a.carpetaLog / ("Conexiones_log" + std::to_string(t.month) + std::to_string(t.year) + ".log"),
      cabeza + texto + "\r\n");
}

void Conectar::guardarLog(std::string& log) {
  try {
    Ajustes a;
    a.carpetaLog = carpetaLogs();
    a.debug = registro().leer(ajustes::debug) == "Y";
    this->log(a, log);
  } catch (const std::exception&) {
    // The log never fails its caller.
  }
}

Conectar::Ajustes Conectar::leerAjustes() {
  // A host sends one transaction after another: the settings are read again only when the
  // store has changed since.
  std::string firma = firmaAlmacen();
  if (ajustes_ && !firma.empty() && firma == firmaAjustes_) return *ajustes_;
  ajustes_.reset();
  const auto reg = registro();
  Ajustes a;
  a.conProxy = text::lowerAscii(reg.leerEstricto(ajustes::UsoProxy)) == "true";
  a.usuario = reg.leerEstricto(ajustes::uProxy);
  a.clave = crypt::descifrarClave(reg.leerEstricto(ajustes::pProxy));
  if (a.conProxy) a.proxy = reg.leerEstricto(ajustes::dProxy);
  a.tipo = reg.leerEstricto(ajustes::tipo);
  // The log is the control's own business: a store that cannot say whether it is on leaves
  // it off, and the folder is made as guardarLog makes it.
  try {
    a.carpetaLog = carpetaLogs();
    a.debug = reg.leer(ajustes::debug) == "Y";
  } catch (const std::exception&) {
    a.debug = false;
  }
  ajustes_ = a;
  firmaAjustes_ = std::move(firma);
  return a;
}

std::string Conectar::generarTrx(std::string& mensaje) {
  desenlace_ = Desenlace::Fallo;
  causa_.clear();
  try {
    const Ajustes a = leerAjustes();
    log(a, "empieso generar:" + mensaje);
    log(a, "envio request:");
    const std::string datos = "  " + mensaje;
    const std::optional<std::string> fallo =
        a.conProxy ? enviarConProxy(datos, a) : enviarDirecto(datos, a);
    if (fallo) {
      if (causa_.empty()) causa_ = *fallo;
      return *fallo;
    }
    log(a, "termino contador:" + salida_);
    if (salida_.empty() || salida_.rfind("<HTML>", 0) == 0) {
      salida_ = textoError(133);
      desenlace_ = Desenlace::SinRespuesta;
    }
    return salida_;
  } catch (const std::exception& e) {
    causa_ = e.what();
    return e.what();
  }
}

http::Response Conectar::enviarPedido(const http::Request& pedido) {
  // A host without window events waits in the request itself: no thread to hand over to.
  if (!eventosPendientes) return http::perform(pedido);
  if (!trabajador_) trabajador_ = std::make_unique<Trabajador>();
  return trabajador_->ejecutar(pedido, [this] { dejarCorrerEventos(); });
}

void Conectar::anotarCausa(http::Failure falla, const std::string& motivo, const Ajustes& a) {
  std::string texto = std::string(http::failureName(falla)) + ": " + motivo;
  for (const std::string* secreto : {&a.clave, static_cast<const std::string*>(&password_)}) {
    if (!secreto->empty()) text::replaceAll(texto, *secreto, "****");
  }
  causa_ = texto;
  log(a, "causa: " + texto);
}

std::optional<std::string> Conectar::enviarDirecto(const std::string& datos, const Ajustes& a) {
  http::Request q;
  q.method = "POST";
  q.url = urlDirecta(direccionHost_, portHost_);
  q.body = datos;
  q.headers = {"Content-Type: text/plain"};
  std::string cuerpo;
  q.onBody = [&cuerpo](const http::Response&, std::string_view bytes) {
    if (cuerpo.size() + bytes.size() > static_cast<std::size_t>(kMaxRespuesta)) return false;
    cuerpo.append(bytes);
    return true;
  };
  log(a, "envio sin proxy");

  log(a, "espero respuesta");
  // salida holds this transaction's answer only: what an earlier one left there is not an
  // answer to this one.
  if (tiempoConec_ <= 0) {  // no time to wait for an answer: nothing is sent
    salida_.clear();
    anotarCausa(http::Failure::Timeout, "tiempoConec es " + std::to_string(tiempoConec_), a);
    return std::nullopt;
  }
  // The request is bounded by the wait: an answer arriving after it gave up would be taken
  // for the answer of the host's next transaction.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(tiempoConec_);
  auto enviar = [this, &q, limite] {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    q.timeout = q.connectTimeout = std::max(resta, std::chrono::milliseconds(1));
    return enviarPedido(q);
  };
  http::Response r = enviar();
  // The credentials go only to a server that asks for them: they are the proxy's, and
  // the address may be plain HTTP.
  if (r.ok && r.status == 401 && !a.usuario.empty() && std::chrono::steady_clock::now() < limite) {
    q.user = a.usuario;
    q.password = a.clave;
    cuerpo.clear();
    r = enviar();
  }
  if (!r.ok) {
    anotarCausa(r.failure,
                r.failure == http::Failure::File
                    ? "la respuesta pasa de " + std::to_string(kMaxRespuesta) + " bytes"
                    : r.error,
                a);
    // An address that cannot be used at all (unsupported scheme, malformed URL) fails the
    // send; a server that cannot be reached or does not answer gives the time-out answer.
    if (r.failure == http::Failure::BadUrl) return r.error;
  }
  salida_.clear();
  if (!r.ok) return std::nullopt;
  procesarRespuesta(cuerpo, tipoAplicacion_.empty() ? a.tipo : tipoAplicacion_);
  return std::nullopt;
}

std::optional<std::string> Conectar::enviarConProxy(const std::string& datos, const Ajustes& a) {
  log(a, "envio con proxy");
  auto w = components::crear<webpost::IWebpost>(webpost::kProgId);
  if (!w) return std::string(kSinComponente);
  log(a, "cree el objeto");
  w->Protocol(5);
  w->UserName(a.usuario);
  w->Password(a.clave);
  w->ProxyName(a.proxy);
  // The component's bound covers the connection, the proxy's challenges and the whole
  // answer, as the direct path's wait does.
  w->RequestTimeout(tiempoConec_);
  w->MaxResponseSize(kMaxRespuesta);
  log(a, "mando ejecutar");
  salida_ = w->execute(direccionHost_, "POST", datos, "");
  log(a, "termino ejecutar");
  desenlace_ = Desenlace::Respuesta;
  if (w->LastFailure() != http::Failure::None) {
    anotarCausa(w->LastFailure(), w->LastError(), a);
    // The component's own text for a host it could not reach is what the host gets.
    if (!salida_.empty()) desenlace_ = Desenlace::Fallo;
  }
  return std::nullopt;
}

void Conectar::procesarRespuesta(const std::string& cuerpo) {
  procesarRespuesta(cuerpo,
                    tipoAplicacion_.empty() ? registro().leer(ajustes::tipo) : tipoAplicacion_);
}

void Conectar::procesarRespuesta(const std::string& cuerpo, const std::string& tipo) {
  std::string texto = cuerpo;
  if (texto.size() > 1 && texto.find("html", 1) != std::string::npos) texto = "132";
  if (texto.size() < 4) {
    if (tipo == "hl7") {
      salida_ = kCortaHl7;
      desenlace_ = Desenlace::SinRespuesta;
    } else if (esTipoXml(tipo)) {
      salida_ = kCortaXml;
      desenlace_ = Desenlace::SinRespuesta;
    }
    return;
  }
  desenlace_ = Desenlace::Respuesta;
  if (esTipoXml(tipo)) {
    salida_ = texto;
    return;
  }
  // An HL7 block: the start byte before it, the end-of-block byte (28) after it. Without
  // an end-of-block byte it is no block, and salida stays as it is.
  std::size_t desde = 0, hasta = texto.size();
  while (desde < hasta && texto[desde] == ' ') ++desde;
  while (hasta > desde && texto[hasta - 1] == ' ') --hasta;
  const std::string recortado = texto.substr(desde, hasta - desde);
  const std::size_t fin = recortado.find('\x1c');
  if (fin == std::string::npos || fin == 0) return;
  salida_ = recortado.substr(1, fin - 1);
}

void Conectar::dejarCorrerEventos() const {
  if (eventosPendientes) eventosPendientes();
}

void registrarComponente(const std::shared_ptr<Dialogs>& dialogos) {
  if (!components::crear<webpost::IWebpost>(webpost::kProgId)) webpost::registrarComponente();
  components::registrar<IConectar>(kProgId, [dialogos]() -> std::shared_ptr<IConectar> {
    return std::make_shared<Conectar>(dialogos);
  });
}

}  // namespace orva::conexiones
