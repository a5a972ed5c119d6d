#include "engine/interface.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "common/components.h"
#include "common/monthlylog.h"
#include "common/registry.h"
#include "engine/ajustes.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/perfil.h"
#include "platform/process/process.h"
#include "svcrunner/executer.h"

namespace orva::engine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTimeOutIse = "^B39~133^T22~Supero el time out ^";
constexpr std::string_view kRespuestaGeneral133 = "<respuestaGeneral>133</respuestaGeneral>";

// The time-out answer for XML requests: one MensajeADESFA document, general answer 130.
constexpr std::array<std::string_view, 9> kPartesTimeOutXml = {
    "<?xml "
    "version='1.0'?><MensajeADESFA><EncabezadoMensaje><Rta><CodRtaGeneral>130</"
    "CodRtaGeneral><Descripcion>Supero el Time Out</Descripcion><Mensaje>",
    "</Mensaje></Rta><NroReferencia></NroReferencia><TipoMsj></TipoMsj><CodAccion></"
    "CodAccion><IdMsj></IdMsj><InicioTrx><Fecha></Fecha><Hora></Hora>",
    "</InicioTrx><Terminal><Tipo></Tipo><Numero></Numero></Terminal><Prestador><Cuit></"
    "Cuit><Sucursal></Sucursal>",
    "<RazonSocial></RazonSocial><Codigo></Codigo><Direccion></Direccion><CodParaFinanciador></"
    "CodParaFinanciador></Prestador>",
    "<SetCaracteres></SetCaracteres></EncabezadoMensaje><EncabezadoReceta><Prescriptor><Apellido></"
    "Apellido><Nombre></Nombre><TipoMatricula></TipoMatricula><Provincia></"
    "Provincia><NroMatricula>",
    "</NroMatricula><TipoPrescriptor></TipoPrescriptor><Cuit></Cuit><Especialidad></Especialidad></"
    "Prescriptor><Beneficiario><TipoDoc></TipoDoc><NroDoc></NroDoc><Apellido></Apellido><Nombre></"
    "Nombre>",
    "<Sexo></Sexo><FechaNacimiento></FechaNacimiento><Parentesco></Parentesco><EdadUnidad></"
    "EdadUnidad><Edad></Edad></Beneficiario><Financiador><Codigo>",
    "</Codigo><Cuit></Cuit><Sucursal></Sucursal></Financiador><Credencial>",
    "<Numero></Numero><Version></Version><Vencimiento></Vencimiento><ModoIngreso></"
    "ModoIngreso><EsProvisorio></EsProvisorio><Plan></Plan></Credencial><CoberturaEspecial></"
    "CoberturaEspecial><Preautorizacion><Codigo></Codigo><Fecha></Fecha></"
    "Preautorizacion><FechaReceta></FechaReceta><Formulario><Fecha></Fecha><Tipo></Tipo><Numero></"
    "Numero><Serie></Serie></Formulario><TipoTratamiento></TipoTratamiento><Diagnostico></"
    "Diagnostico><Institucion><Codigo></Codigo><Cuit></Cuit><Sucursal></Sucursal></"
    "Institucion><Retira><Apellido></Apellido><Nombre></Nombre><TipoDoc></TipoDoc><NroDoc></"
    "NroDoc><NroTelefono></NroTelefono></Retira><RtaAdicional><Linea><Codigo></Codigo><Mensaje></"
    "Mensaje></Linea></RtaAdicional></EncabezadoReceta><DetalleReceta><Item "
    "/></DetalleReceta></MensajeADESFA>",
};

std::string dosDigitos(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

// Writes the text and CR LF in place of any file of that name, through the safe writer: a
// reader sees the old file or the whole new one. Answers and reversals hold health data:
// owner and group only.
files::Status escribirArchivo(std::string_view texto, const fs::path& ruta) {
  std::string contenido(texto);
  contenido += "\r\n";
  return files::writeFile(ruta, contenido, files::kPrivate);
}

enum class Lectura { Leido, Ausente, Ilegible };

struct Leido {
  Lectura estado = Lectura::Ausente;
  std::string texto;   // lines joined without separators
  std::string motivo;  // why it could not be read or removed
};

// Reads the request with its line breaks dropped and removes it. A missing file (or
// folder) reads as empty text. A file that is there but cannot be read, or cannot be
// removed after reading, is left where it is: the request is not lost, and it is not sent
// while it stays to be found again.
Leido leerArchivo(const fs::path& ruta, bool borrar) {
  Leido r;
  files::ReadResult leido = files::readFile(ruta);
  if (leido.absent()) return r;
  if (!leido.status) {
    r.estado = Lectura::Ilegible;
    r.motivo = leido.status.errnum() == EINVAL ? "no es un archivo común"
                                               : std::strerror(leido.status.errnum());
    return r;
  }
  if (borrar && ::unlink(ruta.c_str()) != 0 && errno != ENOENT) {
    r.estado = Lectura::Ilegible;
    r.motivo = std::string("no se puede borrar: ") + std::strerror(errno);
    return r;
  }
  r.estado = Lectura::Leido;
  r.texto = std::move(leido.bytes);
  std::erase_if(r.texto, [](char c) { return c == '\r' || c == '\n'; });
  return r;
}

// One engine run: its title, its settings and its log.
class Motor {
 public:
  explicit Motor(std::string titulo)
      : titulo_(std::move(titulo)), registro_(bufferRegistro::Interface) {
    debug_ = leer(ajustes::debug) == "Y";
  }

  void escribirLog(std::string_view mensaje) const {
    if (debug_) appendLog(monthlyLogPath("Interface_Log_"), titulo_, mensaje);
  }

  // What an operator must act on: in the log whether or not it is on, and on stderr.
  void avisar(std::string_view mensaje) const {
    appendLog(monthlyLogPath("Interface_Log_"), titulo_, mensaje);
    std::fprintf(stderr, "interface: %.*s\n", static_cast<int>(mensaje.size()), mensaje.data());
  }

  // Only with the log on: the answer as it came, in tickets/ of the state folder.
  void escribirTicket(std::string_view texto, std::string_view prefijo) const {
    if (!debug_) return;
    auto t = clock::now();
    std::error_code ec;
    fs::path carpeta = paths::stateDir() / "tickets";
    fs::create_directories(carpeta, ec);
    std::string nombre = std::string(prefijo) + "_" + std::to_string(t.day) +
                         std::to_string(t.month) + std::to_string(t.year) + std::to_string(t.hour) +
                         std::to_string(t.minute) + std::to_string(t.second) + ".tck";
    escribir(texto, carpeta / nombre);
  }

  // Failures do not stop the run; the log says what was lost.
  void escribir(std::string_view texto, const fs::path& ruta) const {
    if (files::Status s = escribirArchivo(texto, ruta); !s) {
      escribirLog("ERROR: no se puede escribir " + ruta.string() + ": " +
                  std::strerror(s.errnum()));
    }
  }

  std::string armarUrl() const { return leer(ajustes::hosts) + leer(ajustes::pagina); }

  // The runner is made on the first send and lives as long as the process.
  std::string ejecutar(std::string mensaje) {
    if (!runner_) {
      runner_ = components::crear<svcrunner::IExecuter>(svcrunner::kProgId);
      if (!runner_) {
        escribirLog("ERROR: no se puede crear el componente " + std::string(svcrunner::kProgId));
        return {};
      }
    }
    std::string url = armarUrl();
    // An authorizer never configured (the profile's reserved default): nothing is sent, and
    // the request takes the road of an authorizer that does not answer.
    if (perfil::sinConfigurar(url)) {
      avisar("Dirección del autorizador sin configurar: " + url);
      return {};
    }
    return runner_->ejecutar(url, mensaje);
  }

  std::string enviarDirecto(std::string texto, std::string_view formato,
                            std::string_view financiador, std::string_view caso,
                            std::string_view entrada, std::string_view modo) {
    escribirLog("Tipo Formato : " + std::string(formato));
    escribirLog("Codigo de Financiador: " + std::string(financiador));
    escribirLog("Caso: " + std::string(caso));
    escribirLog("dirEntrada:" + std::string(entrada));
    escribirLog("Tipo Mensaje:" + std::string(modo));
    std::string respuesta;
    try {
      if (detail::extraerCampo(texto, "B11", 6).empty()) texto += detail::camposFechaHora();
      texto += (modo == "D" || modo.empty()) ? "^TMSG~200" : "^TMSG~400";
      respuesta = ejecutar(texto);
      // The answer starts with its nine-character message-type field ("^TMSG~210").
      if (respuesta.find("^TMSG") != std::string::npos) {
        respuesta = respuesta.size() > 9 ? respuesta.substr(9) : std::string();
      }
    } catch (const std::exception& e) {
      escribirLog(std::string("ERROR: ") + e.what());
    }
    escribirLog("Mensaje de respuesta: " + respuesta);
    return respuesta;
  }

  // No answer in time (or the authorizer's general answer 133): caret-tilde requests are
  // kept for a reversal; XML requests get the fixed time-out answer.
  void tratarTimeOut(std::string& respuesta, std::string& formato, const std::string& texto,
                     std::string_view salida) {
    bool timeOut = respuesta == kTimeOutIse || respuesta.empty() ||
                   respuesta.find(kRespuestaGeneral133) != std::string::npos;
    if (!timeOut) return;
    if (formato == "ise") {
      escribirLog("es ISE y de financiador " + detail::extraerCampo(texto, "B02", 4));
      if (text::lowerAscii(leer(ajustes::versionNueva)) == "y") {
        std::string carpeta =
            registro_.leer(ajustes::pathReversaI.seccion, ajustes::pathReversaI.valor,
                           (paths::stateDir() / ajustes::pathReversaI.defecto).string());
        escribir(texto, paths::fromText(carpeta + "\\" + detail::nombreArchivo(salida)));
      } else {
        std::string ruta(salida.substr(0, salida.size() - detail::nombreArchivo(salida).size()));
        ruta += "Reversa.txt";
        escribirLog(ruta);
        escribir(texto, paths::fromText(ruta));
      }
    } else if (formato == "xmA") {
      respuesta = respuestaTimeOutXml();
      formato.clear();
    }
    escribirLog(respuesta);
  }

  Salida procesarSolicitud(const std::string& entrada, const std::string& salida,
                           const std::string& modo) {
    escribirLog("archivo salida : " + salida);
    Leido leido = leerArchivo(paths::fromText(entrada), true);
    if (leido.estado == Lectura::Ilegible) {
      escribirLog("ERROR: no se puede leer el archivo de entrada " + entrada + ": " + leido.motivo +
                  "; queda en su lugar");
      return Salida::ArchivoIlegible;
    }
    std::string texto = text::trimSpaces(leido.texto);
    std::string formato;
    std::string respuesta;
    if (!texto.empty() && texto.front() == '<') {
      formato = "xmA";
      if (modo == "R") {
        text::replaceAll(texto, "<TipoMsj>200</TipoMsj>", "<TipoMsj>400</TipoMsj>");
        text::replaceAll(texto, "<TipoMsj>0200</TipoMsj>", "<TipoMsj>0400</TipoMsj>");
      }
      if (modo != "x") respuesta = ejecutar(texto);
    } else {
      formato = "ise";
      if (texto.empty()) {
        escribirLog("Archivo Vacio. Se descarta");
        return Salida::ArchivoVacio;
      }
      if (modo != "x") {
        std::string financiador = detail::extraerCampo(texto, "B02", 4);
        std::string caso = detail::extraerCampo(texto, "B03", 6);
        respuesta = enviarDirecto(texto, "ise", financiador, caso, entrada, modo);
      } else {
        respuesta = std::string(kTimeOutIse);
      }
    }
    escribirTicket(respuesta, "");
    tratarTimeOut(respuesta, formato, texto, salida);
    if (modo != "R" && !text::trimSpaces(respuesta).empty()) {
      escribir(respuesta, paths::fromText(salida));
    }
    return Salida::Hecho;
  }

 private:
  std::string leer(const ajustes::Ajuste& a) const { return registro_.leer(a); }

  std::string titulo_;
  Registry registro_;
  bool debug_ = false;
  std::shared_ptr<svcrunner::IExecuter> runner_;
};

}  // namespace

namespace detail {

std::string extraerCampo(std::string_view texto, std::string_view marca, std::size_t largo) {
  auto p = texto.find(marca);
  if (p == std::string_view::npos) return {};
  return std::string(texto.substr(p + marca.size(), largo));
}

std::string nombreArchivo(std::string_view ruta) {
  auto p = ruta.find_last_of("\\/");
  return std::string(p == std::string_view::npos ? ruta : ruta.substr(p + 1));
}

std::string digitosSorteo() {
  // Two digits drawn anew by every process. They complete the trace number after minute
  // and second, so engines of different terminals started in the same second must not all
  // draw the same pair: a repeated trace number could pair a reversal with the wrong
  // transaction.
  std::random_device fuente;
  std::uniform_int_distribution<int> digitos(0, 99);
  return dosDigitos(digitos(fuente));
}

std::string camposFechaHora() {
  auto t = clock::now();
  std::string campos = "^B11~" + dosDigitos(t.minute) + dosDigitos(t.second) + digitosSorteo();
  t = clock::now();
  campos += "^B12~" + dosDigitos(t.hour) + dosDigitos(t.minute) + dosDigitos(t.second);
  t = clock::now();
  campos += "^B13~" + dosDigitos(t.month) + dosDigitos(t.day);
  return campos;
}

}  // namespace detail

std::string respuestaTimeOutXml() {
  std::string r;
  for (auto parte : kPartesTimeOutXml) r += parte;
  return r;
}

Salida inicio(std::string_view textoArgumentos) {
  if (textoArgumentos.empty()) return Salida::SinArgumentos;
  std::vector<std::string> campos = text::split(textoArgumentos, ',');
  const std::string& entrada = campos[0];
  // Before anything else is read: another engine on this request path means this one
  // has nothing to do.
  auto candado = process::InstanceLock::acquire("interface", paths::fromText(entrada));
  if (!candado) return Salida::OtraInstancia;
  Motor motor(entrada);
  try {
    motor.escribirLog("archivo entrada : " + entrada);
    motor.escribirLog("Direccion de salida: " + std::string(textoArgumentos));
    bool conModo = textoArgumentos.find(' ') != std::string_view::npos;
    if (campos.size() < 2 || (conModo && campos.size() < 3)) {
      motor.escribirLog("ERROR: la línea de comandos \"" + std::string(textoArgumentos) +
                        "\" no tiene el campo " +
                        (campos.size() < 2 ? "2 (archivo de salida)" : "3 (modo)") +
                        "; la solicitud queda sin procesar");
      return Salida::ArgumentosIncompletos;
    }
    std::string salida = text::trimSpaces(campos[1]);
    std::string modo = conModo ? campos[2] : std::string();
    return motor.procesarSolicitud(entrada, salida, modo);
  } catch (const std::exception& e) {
    motor.escribirLog(std::string("ERROR: ") + e.what());
    return Salida::Error;
  }
}

}  // namespace orva::engine
