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
  std::string sobre = leerSeccionConfig("SOAP Request");
  text::replaceAll(mensaje, "<", "&lt;");
  text::replaceAll(mensaje, ">", "&gt;");
  text::replaceAll(sobre, kMarcador, mensaje);
  return sobre;
}

std::string extraerResultado(std::string_view body) {
  std::string resultado(body);
  auto p = body.find(kInicioResultado);
  auto q = body.find(kFinResultado);
  if (p != std::string_view::npos && q != std::string_view::npos &&
      q >= p + kInicioResultado.size()) {
    p += kInicioResultado.size();
    resultado = std::string(body.substr(p, q - p));
  }
  text::replaceAll(resultado, "&lt;", "<");
  text::replaceAll(resultado, "&gt;", ">");
  return resultado;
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
  std::string cuerpo = detail::armarSoap(mensaje);
  log("SVCRUNNER - Mensaje a procesar:" + cuerpo);
  log("SVCRUNNER - xml cargado");
  Lectura timeOut = registro.leerVerificado(ajustes::TimeOutConection);
  if (!timeOut.ok()) {
    log("SVCRUNNER - ERROR: " + timeOut.motivo + "; no se envía nada");
    return {};
  }
  const std::string& textoTimeOut = timeOut.texto;
  log("SVCRUNNER - TIME OUT: " + textoTimeOut + " DIR: " + sDir);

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
    pedido.body = cuerpo;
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
      log("SVCRUNNER - ERROR: " + r.error + " (" + sDir + ")");
    } else if (r.status < 200 || r.status > 299) {
      log("SVCRUNNER - ERROR: el autorizador respondió con el estado " + std::to_string(r.status) +
          "; se toma como sin respuesta (" + sDir + ")");
    } else if (detail::esFalla(r.body, motivo)) {
      log("SVCRUNNER - ERROR: el autorizador respondió con una falla SOAP: " + motivo +
          "; se toma como sin respuesta (" + sDir + ")");
    } else {
      respuesta_ = detail::extraerResultado(r.body);
    }
  }
  return respuesta_ == kSinRespuesta ? std::string() : respuesta_;
}

void registrarComponente() {
  components::registrar<IExecuter>(kProgId, [] { return std::make_shared<Executer>(); });
}

}  // namespace orva::svcrunner
