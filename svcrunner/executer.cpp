#include "svcrunner/executer.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "common/components.h"
#include "common/monthlylog.h"
#include "common/registry.h"
#include "platform/base/text.h"
#include "platform/http/http.h"
#include "platform/paths.h"
#include "svcrunner/ajustes.h"

namespace orva::svcrunner {
namespace {

constexpr std::string_view kSinRespuesta = "!!!";
constexpr std::string_view kTitulo = "svcrunner";
constexpr std::string_view kMarcador = "#reemplazarMensaje#";
constexpr std::string_view kInicioResultado = "<autorizarResult>";
constexpr std::string_view kFinResultado = "</autorizarResult>";
constexpr std::string_view kContentType = "Content-Type: text/xml; charset=utf-8";

class Log {
 public:
  explicit Log(bool activo) : activo_(activo) {}
  void operator()(std::string_view mensaje) const {
    if (activo_) appendLog(monthlyLogPath("Interface_Log_"), kTitulo, mensaje);
  }
  // A line built from the whole message only when it is written.
  bool activo() const { return activo_; }

 private:
  bool activo_;
};

}  // namespace

namespace detail {

std::string leerSeccionConfig(std::string_view nombre) {
  std::ifstream in(paths::installDir() / "WSConfig.ini", std::ios::binary);
  std::string resultado;
  if (!in) return resultado;
  std::string cabecera = "[" + std::string(nombre) + "]";
  bool dentro = false;
  std::string linea;
  while (std::getline(in, linea)) {
    // The file may come from Windows: a line ends at CR LF as well as at LF.
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    if (!linea.empty() && linea.front() == '[') {
      dentro = linea == cabecera;
    } else if (dentro) {
      resultado += linea;
    }
  }
  return resultado;
}

std::string armarSoap(std::string& mensaje) {
  std::string sobre = armarSobre(mensaje);
  text::replaceAll(mensaje, "<", "&lt;");
  text::replaceAll(mensaje, ">", "&gt;");
  return sobre;
}

Sobre::Sobre(std::string_view mensaje) : plantilla_(leerSeccionConfig("SOAP Request")) {
  std::string_view cuerpo = mensaje;
  // Caret-tilde text mostly has no brackets: then it goes as it is, without a copy.
  if (mensaje.find('<') != std::string_view::npos || mensaje.find('>') != std::string_view::npos) {
    escapado_.reserve(mensaje.size() + mensaje.size() / 4);
    for (char c : mensaje) {
      if (c == '<') {
        escapado_.append("&lt;");
      } else if (c == '>') {
        escapado_.append("&gt;");
      } else {
        escapado_.push_back(c);
      }
    }
    cuerpo = escapado_;
  }
  const std::string_view plantilla = plantilla_;
  std::size_t desde = 0;
  for (auto p = plantilla.find(kMarcador); p != std::string_view::npos;
       p = plantilla.find(kMarcador, desde)) {
    partes_.push_back(plantilla.substr(desde, p - desde));
    partes_.push_back(cuerpo);
    desde = p + kMarcador.size();
  }
  partes_.push_back(plantilla.substr(desde));
}

std::string Sobre::texto() const {
  std::size_t n = 0;
  for (auto p : partes_) n += p.size();
  std::string t;
  t.reserve(n);
  for (auto p : partes_) t.append(p);
  return t;
}

std::string armarSobre(std::string_view mensaje) { return Sobre(mensaje).texto(); }

std::string extraerResultado(std::string body) {
  auto p = body.find(kInicioResultado);
  auto q = body.find(kFinResultado);
  if (p != std::string::npos && q != std::string::npos && q >= p + kInicioResultado.size()) {
    body.erase(q);
    body.erase(0, p + kInicioResultado.size());
  }
  text::replaceAll(body, "&lt;", "<");
  text::replaceAll(body, "&gt;", ">");
  return body;
}

bool esFalla(std::string_view body, std::string& motivo) {
  if (body.find(kInicioResultado) != std::string_view::npos) return false;
  // Any prefix of the SOAP envelope's namespace, or none.
  auto p = body.find(":Fault>");
  if (p == std::string_view::npos) p = body.find("<Fault>");
  if (p == std::string_view::npos) return false;
  motivo.clear();
  auto a = body.find("<faultstring>");
  auto b = body.find("</faultstring>");
  if (a != std::string_view::npos && b != std::string_view::npos && b > a) {
    a += std::string_view("<faultstring>").size();
    motivo = std::string(body.substr(a, b - a));
  }
  return true;
}

bool convertirTimeOut(std::string_view texto, int& segundos) {
  std::string s = text::trimBlanks(texto);
  if (s.empty()) return false;
  char* fin = nullptr;
  double valor = std::strtod(s.c_str(), &fin);
  if (fin == s.c_str() || *fin != '\0' || !std::isfinite(valor)) return false;
  double redondeado = std::nearbyint(valor);  // the default rounding mode: half to even
  if (redondeado < -32768 || redondeado > 32767) return false;
  segundos = static_cast<int>(redondeado);
  return true;
}

}  // namespace detail

Executer::Executer() : respuesta_(kSinRespuesta) {}

std::string Executer::ejecutar(std::string& sDir, std::string& mensaje) {
  std::string respuesta = enviar(sDir, mensaje);
  // The caller's variable holds the message as it went into the envelope.
  text::replaceAll(mensaje, "<", "&lt;");
  text::replaceAll(mensaje, ">", "&gt;");
  return respuesta;
}

std::string Executer::enviar(std::string_view sDir, std::string_view mensaje) {
  Registry registro(bufferRegistro::svcrunner);
  // A store that cannot be read says nothing about "debug": the failure is logged anyway,
  // and nothing goes out on settings nobody could read.
  Lectura debug = registro.leerVerificado(ajustes::debug);
  Log log(!debug.ok() || debug.texto == "Y");
  if (!debug.ok()) {
    log("SVCRUNNER - ERROR: " + debug.motivo + "; no se envía nada");
    return {};
  }

  log("SVCRUNNER - Cargo XML");
  if (std::error_code ec; !std::filesystem::exists(paths::installDir() / "WSConfig.ini", ec)) {
    // Goes on all the same: the envelope is then empty, as it always was without the file.
    log("SVCRUNNER - ERROR: no se encuentra " + (paths::installDir() / "WSConfig.ini").string());
  }
  const detail::Sobre sobre(mensaje);
  if (log.activo()) log("SVCRUNNER - Mensaje a procesar:" + sobre.texto());
  log("SVCRUNNER - xml cargado");
  Lectura timeOut = registro.leerVerificado(ajustes::TimeOutConection);
  if (!timeOut.ok()) {
    log("SVCRUNNER - ERROR: " + timeOut.motivo + "; no se envía nada");
    return {};
  }
  const std::string& textoTimeOut = timeOut.texto;
  log("SVCRUNNER - TIME OUT: " + textoTimeOut + " DIR: " + std::string(sDir));

  int segundos = 0;
  if (!detail::convertirTimeOut(textoTimeOut, segundos)) {
    log("SVCRUNNER - ERROR: TimeOutConection no es un número de segundos válido: \"" +
        textoTimeOut + "\"; se espera " + std::string(ajustes::TimeOutConection.defecto));
    segundos = std::atoi(ajustes::TimeOutConection.defecto.data());
  }

  respuesta_ = kSinRespuesta;
  // No time to wait means no answer can come: nothing is sent.
  if (segundos > 0) {
    http::Request pedido;
    pedido.url = sDir;
    pedido.bodyParts = sobre.partes();
    pedido.headers.emplace_back(kContentType);
    // The "SOAP Action" section is one header line (name and value); a section holding
    // several lines joined is sent as it stands, as one line.
    std::string accion = detail::leerSeccionConfig("SOAP Action");
    if (!accion.empty()) pedido.headers.push_back(accion);
    pedido.timeout = std::chrono::seconds(segundos);
    // The host's go-ahead is asked once the connection is up, right before the message
    // goes out: what it waits for overlaps the connection (and its handshake).
    bool retenido = false;
    if (antesDeEnviar_) {
      pedido.beforeBody = [&] { return !(retenido = !antesDeEnviar_()); };
    }
    http::Response r = http::perform(pedido);
    if (retenido) {
      log("SVCRUNNER - ERROR: el anfitrión no permite el envío; no se envía nada");
      return {};
    }
    std::string motivo;
    if (!r.ok) {
      log("SVCRUNNER - ERROR: " + r.error + " (" + std::string(sDir) + ")");
    } else if (r.status < 200 || r.status > 299) {
      log("SVCRUNNER - ERROR: el autorizador respondió con el estado " + std::to_string(r.status) +
          "; se toma como sin respuesta (" + std::string(sDir) + ")");
    } else if (detail::esFalla(r.body, motivo)) {
      log("SVCRUNNER - ERROR: el autorizador respondió con una falla SOAP: " + motivo +
          "; se toma como sin respuesta (" + std::string(sDir) + ")");
    } else {
      respuesta_ = detail::extraerResultado(std::move(r.body));
    }
  }
  if (respuesta_ == kSinRespuesta) return {};
  // The answer leaves with the caller; the buffer holds it no longer than the call.
  std::string respuesta = std::move(respuesta_);
  respuesta_ = kSinRespuesta;
  return respuesta;
}

void registrarComponente() {
  components::registrar<IExecuter>(kProgId, [] { return std::make_shared<Executer>(); });
}

}  // namespace orva::svcrunner
