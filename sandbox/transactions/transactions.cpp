/*
 * Implements the transaction endpoint: reading switch names, trimming the posted body into a
 * message, choosing the answer, and serving it. Each POST goes from the handler installed in
 * configurar to atender. atender trims the body and records the request in the shared authorizer
 * state and in recibidos_. It then takes the switches named in the message, or else the configured
 * default, optionally waits, and calls responder. responder applies the switches in a fixed
 * precedence before building the authorizer's answer. recibidos_ is guarded by mutex_ because
 * handlers run on a pool of threads.
 */
#include "sandbox/transactions/transactions.h"

#include <httplib.h>

#include <cctype>

namespace orva::sandbox::transactions {
namespace {

constexpr const char* kTexto = "text/plain; charset=iso-8859-1";
constexpr const char* kXml = "text/xml";
constexpr const char* kHtml = "text/html";

constexpr const char* kPaginaError =
    "<html><head><title>Error</title></head><body><h1>Error en el servidor</h1>"
    "<p>No se pudo procesar la transaccion.</p></body></html>";
constexpr const char* kPaginaMayusculas =
    "<HTML><HEAD><TITLE>ERROR</TITLE></HEAD><BODY>PAGINA NO DISPONIBLE</BODY></HTML>";

bool esBlanco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Header names compare case-insensitively, byte by byte. The cast to unsigned char keeps tolower
// defined for bytes above 127.
bool mismoNombre(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The authorizer's own switches come from sandbox::parseSwitches on the same text. This loop adds
// only the four names local to this endpoint, each matched exactly against one comma-separated
// item, so " corta" with a blank is not recognised.
Switches parseSwitches(std::string_view text) {
  Switches s;
  s.autorizador = sandbox::parseSwitches(text);
  std::size_t start = 0;
  // Using <= lets an empty text or a trailing comma produce one final empty item, which matches
  // nothing. The npos check ends the loop after the last item.
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    // When no comma remains, npos as the count takes the rest of the text.
    std::string_view item =
        text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (item == "htmlmayus") s.htmlMayus = true;
    if (item == "corta") s.corta = true;
    if (item == "sinmarco") s.sinMarco = true;
    if (item == "pideclave") s.pideClave = true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return s;
}

std::string mensajeDe(std::string_view body) {
  std::size_t desde = 0, hasta = body.size();
  while (desde < hasta && esBlanco(body[desde])) ++desde;
  while (hasta > desde && esBlanco(body[hasta - 1])) --hasta;
  return std::string(body.substr(desde, hasta - desde));
}

// The order of the checks sets precedence. For example, "pideclave,html" gives 401 without
// credentials and the 500 page with them, and "corta,empty" gives "OK". The authorizer's text is
// built only when no override applies.
Respuesta responder(std::string_view mensaje, const Switches& s, bool conCredenciales) {
  if (s.pideClave && !conCredenciales) return {401, kTexto, "no autorizado"};
  if (s.autorizador.html) return {500, kHtml, kPaginaError};
  if (s.htmlMayus) return {200, kHtml, kPaginaMayusculas};
  if (s.corta) return {200, kTexto, "OK"};
  if (s.autorizador.empty) return {200, kTexto, ""};
  // A message counts as XML only by a leading '<'. That test holds because mensajeDe has already
  // dropped the surrounding blanks.
  const bool xml = !mensaje.empty() && mensaje.front() == '<';
  std::string texto = answerText(mensaje, s.autorizador);
  if (xml) return {200, kXml, texto};
  if (s.sinMarco) return {200, kTexto, texto};
  // The default framing is 0x0B, the answer, 0x1C, then CR.
  return {200, kTexto, kInicioBloque + texto + kFinBloque + '\r'};
}

TransactionServer::TransactionServer(ServerConfig config)
    : config_(std::move(config)), state_(config_.options) {}

TransactionServer::~TransactionServer() { stop(); }

// Runs on the server's worker threads, so calls can overlap; of the data used here, only
// recibidos_ is locked.
void TransactionServer::atender(const std::string& metodo, const std::string& ruta,
                                const std::vector<std::pair<std::string, std::string>>& cabeceras,
                                const std::string& cuerpo, Respuesta* r) {
  const std::string mensaje = mensajeDe(cuerpo);
  state_.record(metodo, ruta, cabeceras, cuerpo, mensaje);
  // tipo, autorizacion and agente start empty and are filled from the headers. A header that
  // appears twice keeps the last value seen.
  Recibido x{metodo, ruta, {}, {}, {}, cuerpo};
  for (const auto& [nombre, valor] : cabeceras) {
    if (mismoNombre(nombre, "Content-Type")) x.tipo = valor;
    if (mismoNombre(nombre, "Authorization")) x.autorizacion = valor;
    if (mismoNombre(nombre, "User-Agent")) x.agente = valor;
  }
  // The Authorization value is copied out because x is moved into the list before responder needs
  // it.
  const std::string autorizacion = x.autorizacion;
  {
    std::lock_guard l(mutex_);
    recibidos_.push_back(std::move(x));
  }
  // Switches named in the message replace the start default entirely; they are not added to it.
  const std::string nombradas = messageSwitches(mensaje);
  const Switches s =
      parseSwitches(nombradas.empty() ? state_.options().defaultSwitches : nombradas);
  // A server stopping during the delay answers nothing.
  if (s.autorizador.delay.count() > 0 && !state_.pause(s.autorizador.delay)) {
    // A negative status tells the handler in configurar to return without setting a status or a
    // body.
    r->status = -1;
    return;
  }
  *r = responder(mensaje, s, !autorizacion.empty());
}

bool TransactionServer::configurar(httplib::Server& server) {
  // Sixteen worker threads per server, so up to sixteen requests, delayed ones included, are
  // handled at the same time.
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::vector<std::pair<std::string, std::string>> cabeceras(req.headers.begin(),
                                                               req.headers.end());
    Respuesta r;
    atender(req.method, req.target, cabeceras, req.body, &r);
    if (r.status < 0) return;
    res.status = r.status;
    if (r.status == 401) res.set_header("WWW-Authenticate", "Basic realm=\"orva\"");
    // An empty body gets an explicit zero Content-Length and no content type, instead of going
    // through set_content.
    if (r.body.empty()) {
      res.set_header("Content-Length", "0");
    } else {
      res.set_content(r.body, r.contentType);
    }
  });
  return true;
}

bool TransactionServer::start() {
  // The callback installs the same handler, through configurar, on whatever server Listeners sets
  // up, so both schemes share state_ and recibidos_.
  return listeners_.start({config_.host, config_.httpPort, config_.httpsPort, config_.tlsName},
                          [this](httplib::Server& server) { configurar(server); });
}

// state_ is told first so that a request waiting in pause is released before listeners_ stops. The
// destructor also calls this.
void TransactionServer::stop() {
  state_.stopping();
  listeners_.stop();
}

std::string TransactionServer::httpUrl() const { return listeners_.httpUrl(); }

std::string TransactionServer::httpsUrl() const { return listeners_.httpsUrl(); }

// Returns a copy taken under the lock, so callers can read it while requests keep arriving.
std::vector<Recibido> TransactionServer::recibidos() const {
  std::lock_guard l(mutex_);
  return recibidos_;
}

}  // namespace orva::sandbox::transactions
