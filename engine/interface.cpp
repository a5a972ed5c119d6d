#include "engine/interface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "common/components.h"
#include "common/monthlylog.h"
#include "common/registry.h"
#include "engine/ajustes.h"
#include "engine/cola.h"
#include "engine/conclusion.h"
#include "engine/diario.h"
#include "engine/prueba.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/clock.h"
#include "platform/http/http.h"
#include "platform/paths.h"
#include "platform/perfil.h"
#include "platform/process/process.h"
#include "platform/registry/winreg.h"
#include "svcrunner/executer.h"

namespace orva::engine {
namespace {

namespace fs = std::filesystem;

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

constexpr std::chrono::milliseconds kQuieto{500};
constexpr std::chrono::milliseconds kEsperaQuieto{10000};

std::string dosDigitos(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

// One engine run: its title, its settings, its journal entry and its log.
class Motor {
 public:
  explicit Motor(std::string titulo)
      : titulo_(std::move(titulo)), registro_(bufferRegistro::Interface) {}

  // Every setting the run needs, read once. true when all could be read (absent ones take
  // their defaults); else motivo() says why, it is logged, and nothing may be sent.
  bool ajustes() {
    if (!leidos_) {
      leidos_ = true;
      motivo_ = cargarAjustes();
      if (!motivo_.empty()) {
        escribirError("ERROR: " + motivo_ + "; no se envía nada y " + entrada_s_ +
                      " queda en su lugar");
      }
    }
    return motivo_.empty();
  }

  std::string cargarAjustes() {
    std::string motivo;
    auto leer = [&](const ajustes::Ajuste& a, const std::string& defecto = {}) {
      Lectura l = registro_.leerVerificado(a.seccion, a.valor,
                                           defecto.empty() ? a.defecto : std::string_view(defecto));
      if (!l.ok() && motivo.empty()) motivo = l.motivo;
      return l.texto;
    };
    debug_ = leer(ajustes::debug) == "Y";
    hosts_ = leer(ajustes::hosts);
    pagina_ = leer(ajustes::pagina);
    porArchivo_ = text::lowerAscii(leer(ajustes::versionNueva)) == "y";
    pathReversaI_ =
        leer(ajustes::pathReversaI, (paths::stateDir() / ajustes::pathReversaI.defecto).string());
    // The runner reads it again when it sends; an unreadable one must stop us here, before
    // the request is taken.
    leer(ajustes::TimeOutConection);
    return motivo;
  }

  void escribirLog(std::string_view mensaje) const {
    if (debug_) appendLog(monthlyLogPath("Interface_Log_"), titulo_, mensaje);
  }
  // Errors that must be seen whatever "debug" says (or when it could not be read).
  void escribirError(std::string_view mensaje) const {
    appendLog(monthlyLogPath("Interface_Log_"), titulo_, mensaje);
    std::fprintf(stderr, "interface: %s\n", std::string(mensaje).c_str());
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
    std::string contenido(texto);
    contenido += "\r\n";
    if (files::Status s = files::writeFile(carpeta / nombre, contenido); !s) {
      escribirLog("ERROR: no se puede escribir " + (carpeta / nombre).string() + ": " +
                  std::strerror(s.errnum()));
    }
  }

  std::string armarUrl() const { return hosts_ + pagina_; }

  // The runner is made on the first send and lives as long as the process. Nothing goes out
  // before the journal entry is on disk.
  // The message is sent as it stands (a view of it): only the envelope copies it.
  std::string ejecutar(std::string_view mensaje) {
    if (!runner_) {
      runner_ = components::crear<svcrunner::IExecuter>(svcrunner::kProgId);
      if (!runner_) {
        escribirLog("ERROR: no se puede crear el componente " + std::string(svcrunner::kProgId));
        return {};
      }
      // Without a journal (the benchmark's comparison) the post goes as it always did.
      if (diario_ || prueba::armada("envio")) {
        runner_->antesDeEnviar([this] { return antesDeEnviar(); });
      }
    }
    std::string url = armarUrl();
    // An authorizer never configured (the profile's reserved default): nothing is sent, and
    // the request takes the road of an authorizer that does not answer.
    if (perfil::sinConfigurar(url)) {
      avisar("Dirección del autorizador sin configurar: " + url);
      return {};
    }
    return runner_->enviar(url, mensaje);
  }

  // texto gets the fields it lacks appended for the send, and is given back as it came.
  std::string enviarDirecto(std::string& texto, std::string_view formato,
                            std::string_view financiador, std::string_view caso,
                            std::string_view entrada, std::string_view modo) {
    escribirLog("Tipo Formato : " + std::string(formato));
    escribirLog("Codigo de Financiador: " + std::string(financiador));
    escribirLog("Caso: " + std::string(caso));
    escribirLog("dirEntrada:" + std::string(entrada));
    escribirLog("Tipo Mensaje:" + std::string(modo));
    std::string respuesta;
    const std::size_t largo = texto.size();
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
    texto.resize(largo);
    escribirLog("Mensaje de respuesta: " + respuesta);
    return respuesta;
  }

  // The first lines of every run's log, once the settings say whether there is a log.
  void encabezado() {
    if (encabezado_) return;
    encabezado_ = true;
    escribirLog("archivo entrada : " + entrada_s_);
    escribirLog("Direccion de salida: " + argumentos_);
  }

  void argumentos(std::string entrada, std::string texto) {
    entrada_s_ = std::move(entrada);
    argumentos_ = std::move(texto);
  }

  Salida procesarSolicitud(const std::string& entrada, const std::string& salida,
                           const std::string& modo, const Opciones& opciones) {
    const fs::path ruta = paths::fromText(entrada);
    // A request left where it is: the settings say whether to log why (and unreadable ones
    // are the reason themselves).
    auto queda = [&](Salida s, const std::string& mensaje) {
      if (!ajustes()) return Salida::AlmacenIlegible;
      encabezado();
      escribirLog("archivo salida : " + salida);
      escribirLog(mensaje);
      return s;
    };
    auto ilegible = [&](const std::string& motivo) {
      return queda(Salida::ArchivoIlegible, "ERROR: no se puede leer el archivo de entrada " +
                                                entrada + ": " + motivo + "; queda en su lugar");
    };
    // A missing request (or folder) reads as empty text, as it always has.
    auto vacio = [&] { return queda(Salida::ArchivoVacio, "Archivo Vacio. Se descarta"); };
    struct stat st {};
    if (::lstat(ruta.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return vacio();
      return ilegible(std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) return ilegible("es un enlace simbólico, que no se sigue");
    if (!S_ISREG(st.st_mode)) return ilegible("no es un archivo común");
    if (int fd = ::open(ruta.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
      ::close(fd);
    } else {
      return ilegible(std::strerror(errno));
    }
    // The practice software may still be writing it.
    switch (detail::esperarQuieto(ruta.string(), kQuieto, kEsperaQuieto)) {
      case detail::Quietud::Ausente: return vacio();
      case detail::Quietud::Cambiando:
        return queda(Salida::ArchivoEnEscritura,
                     "ERROR: el archivo de entrada " + entrada + " sigue cambiando después de " +
                         std::to_string(kEsperaQuieto.count() / 1000) +
                         " s; queda en su lugar para la próxima revisión");
      case detail::Quietud::Estable: break;
    }
    prueba::pausa("leer");

    Cabecera c;
    c.id = nuevoId();
    c.entrada = entrada;
    c.salida = salida;
    c.modo = modo;
    c.pid = ::getpid();
    c.inicio = inicioProceso();
    c.arranque = idArranque();
    std::string bytes;
    if (opciones.diario) {
      const fs::path carpeta = paths::stateDir() / kCarpetaDiario;
      if (files::Status s = EntradaDiario::tomar(carpeta, c, ruta, entrada_); !s) {
        // Gone meanwhile (taken by nobody else: this engine holds its path): as missing.
        if (struct stat ahora{}; s.errnum() == ENOENT && ::lstat(ruta.c_str(), &ahora) != 0) {
          return vacio();
        }
        if (!ajustes()) return Salida::AlmacenIlegible;
        escribirError("ERROR: no se puede llevar el archivo de entrada " + entrada + " al diario " +
                      carpeta.string() + ": " + s.message() +
                      "; queda en su lugar y no se envía nada");
        return Salida::DiarioIlegible;
      }
      diario_ = true;
      // While the journal is being flushed: the settings and the transport's set-up, work the
      // send needs anyway, so the flush costs little. Settings that cannot be read send
      // nothing, and the request goes back where it was.
      if (!ajustes()) {
        devolver();
        return Salida::AlmacenIlegible;
      }
      if (modo != "x") http::initialize();
      c = entrada_.cabecera();
      if (prueba::armada("diario")) {
        if (!asegurarDiario()) return devolver();
        prueba::pausa("diario");
      }
      files::ReadResult leido = entrada_.leerPedido();
      if (!leido.status) {
        Salida r = ilegible(std::strerror(leido.status.errnum()));
        devolver();
        return r;
      }
      bytes = std::move(leido.bytes);
    } else {
      if (!ajustes()) return Salida::AlmacenIlegible;
      files::ReadResult leido = files::readFile(ruta, {.noFollow = true});
      if (leido.absent()) return vacio();
      if (!leido.status) return ilegible(std::strerror(leido.status.errnum()));
      if (::unlink(ruta.c_str()) != 0 && errno != ENOENT) {
        return ilegible(std::string("no se puede borrar: ") + std::strerror(errno));
      }
      bytes = std::move(leido.bytes);
    }
    c.reversa = destinoReversa(salida, porArchivo_, pathReversaI_);
    encabezado();
    escribirLog("archivo salida : " + salida);
    // The request is held once: its lines joined and its blanks trimmed where it was read.
    std::string texto = std::move(bytes);
    detail::unirLineas(texto);

    std::string respuesta;
    if (!texto.empty() && texto.front() == '<') {
      // XML is rewritten where it lies: what follows needs no more of it than its first "<".
      if (modo == "R") {
        text::replaceAll(texto, "<TipoMsj>200</TipoMsj>", "<TipoMsj>400</TipoMsj>");
        text::replaceAll(texto, "<TipoMsj>0200</TipoMsj>", "<TipoMsj>0400</TipoMsj>");
      }
      if (modo != "x") respuesta = ejecutar(texto);
    } else {
      if (texto.empty()) {
        escribirLog("Archivo Vacio. Se descarta");
        if (diario_) entrada_.cerrar();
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
    // Nothing went out when the journal could not be made safe: the request goes back.
    if (diario_ && !enviado_ && !asegurarDiario()) return devolver();
    prueba::pausa("espera");
    escribirTicket(respuesta, "");

    Desenlace d{[this](std::string_view m) { escribirLog(m); },
                [this](std::string_view m) { escribirError(m); }, paths::stateDir() / kCarpetaCola,
                &prueba::pausa};
    switch (concluir(d, diario_ ? &entrada_ : nullptr, c, texto, std::move(respuesta))) {
      case Fin::Hecho: return Salida::Hecho;
      case Fin::RespuestaNoEscrita: return Salida::RespuestaNoEscrita;
      case Fin::Pendiente: return Salida::Pendiente;
    }
    return Salida::Error;
  }

 private:
  // The runner's call right before the post: the journal entry must be on disk first.
  bool antesDeEnviar() {
    if (diario_ && !asegurarDiario()) return false;
    prueba::pausa("envio");
    enviado_ = true;
    return true;
  }

  bool asegurarDiario() {
    if (discoAsegurado_) return true;
    if (files::Status s = entrada_.esperarDisco(); !s) {
      escribirError("ERROR: " + s.message() + "; no se envía nada");
      return false;
    }
    discoAsegurado_ = true;
    return true;
  }

  Salida devolver() {
    std::string error;
    if (!entrada_.devolver(&error)) {
      escribirError("ERROR: " + error + "; queda en el diario");
      return Salida::Pendiente;
    }
    return Salida::DiarioIlegible;
  }

  std::string titulo_;
  Registry registro_;
  bool debug_ = false;
  std::string hosts_, pagina_, pathReversaI_;
  bool porArchivo_ = false;
  std::shared_ptr<svcrunner::IExecuter> runner_;
  EntradaDiario entrada_;
  bool diario_ = false;
  bool discoAsegurado_ = false;
  bool enviado_ = false;
  bool leidos_ = false;
  std::string motivo_;
  bool encabezado_ = false;
  std::string entrada_s_, argumentos_;
};

}  // namespace

namespace detail {

std::string extraerCampo(std::string_view texto, std::string_view marca, std::size_t largo) {
  auto p = texto.find(marca);
  if (p == std::string_view::npos) return {};
  return std::string(texto.substr(p + marca.size(), largo));
}

void unirLineas(std::string& texto) {
  // memchr finds the breaks; the runs between them are moved down once each.
  char* const inicio = texto.data();
  const char* p = inicio;
  const char* const fin = inicio + texto.size();
  char* destino = inicio;
  auto copiar = [&](const char* desde, const char* hasta) {
    const std::size_t n = static_cast<std::size_t>(hasta - desde);
    if (destino != desde && n > 0) std::memmove(destino, desde, n);
    destino += n;
  };
  while (p < fin) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(fin - p)));
    const char* finLinea = lf != nullptr ? lf : fin;
    while (p < finLinea) {
      const char* cr =
          static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(finLinea - p)));
      const char* hasta = cr != nullptr ? cr : finLinea;
      copiar(p, hasta);
      p = cr != nullptr ? cr + 1 : finLinea;
    }
    p = finLinea + (lf != nullptr ? 1 : 0);
  }
  texto.resize(static_cast<std::size_t>(destino - inicio));
  const auto ultimo = texto.find_last_not_of(' ');
  if (ultimo == std::string::npos) {
    texto.clear();
    return;
  }
  texto.resize(ultimo + 1);
  texto.erase(0, texto.find_first_not_of(' '));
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

Quietud esperarQuieto(const std::string& ruta, std::chrono::milliseconds quieto,
                      std::chrono::milliseconds limite) {
  using reloj = std::chrono::steady_clock;
  const auto fin = reloj::now() + limite;
  struct stat antes {};
  if (::stat(ruta.c_str(), &antes) != 0) return Quietud::Ausente;
  // Already that old: unchanged for at least as long. A time in the future (a clock set
  // otherwise) proves nothing, and is watched for the whole span instead.
  timespec ahora{};
  ::clock_gettime(CLOCK_REALTIME, &ahora);
  auto edad = std::chrono::seconds(ahora.tv_sec - antes.st_mtim.tv_sec) +
              std::chrono::nanoseconds(ahora.tv_nsec - antes.st_mtim.tv_nsec);
  auto conocido = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(edad),
                             std::chrono::milliseconds(0), quieto);
  auto ultimoCambio = reloj::now() - conocido;
  while (true) {
    auto ahoraM = reloj::now();
    if (ahoraM - ultimoCambio >= quieto) return Quietud::Estable;
    if (ahoraM >= fin) return Quietud::Cambiando;
    auto espera = std::min<reloj::duration>(quieto - (ahoraM - ultimoCambio), fin - ahoraM);
    std::this_thread::sleep_for(espera);
    struct stat despues {};
    if (::stat(ruta.c_str(), &despues) != 0) return Quietud::Ausente;
    if (despues.st_size != antes.st_size || despues.st_mtim.tv_sec != antes.st_mtim.tv_sec ||
        despues.st_mtim.tv_nsec != antes.st_mtim.tv_nsec) {
      antes = despues;
      ultimoCambio = reloj::now();
    }
  }
}

}  // namespace detail

std::string respuestaTimeOutXml() {
  std::string r;
  for (auto parte : kPartesTimeOutXml) r += parte;
  return r;
}

void esperaDelAlmacenDesdeEntorno() {
  if (const char* ms = std::getenv("ORVA_ESPERA_ALMACEN_MS"); ms != nullptr && *ms != '\0') {
    long n = std::strtol(ms, nullptr, 10);
    if (n > 0 && n <= 600000) winreg::setBusyTimeout(std::chrono::milliseconds(n));
  }
}

Salida inicio(std::string_view textoArgumentos, const Opciones& opciones) {
  if (textoArgumentos.empty()) return Salida::SinArgumentos;
  std::vector<std::string> campos = text::split(textoArgumentos, ',');
  const std::string& entrada = campos[0];
  // Before anything else is read: another engine on this request path means this one
  // has nothing to do.
  std::string errorBloqueo;
  auto candado =
      process::InstanceLock::acquire("interface", paths::fromText(entrada), &errorBloqueo);
  if (!candado) {
    if (errorBloqueo.empty()) return Salida::OtraInstancia;
    std::fprintf(stderr, "interface: error: %s; la solicitud %s queda en su lugar\n",
                 errorBloqueo.c_str(), entrada.c_str());
    return Salida::SinBloqueo;
  }
  Motor motor(entrada);
  motor.argumentos(entrada, std::string(textoArgumentos));
  try {
    bool conModo = textoArgumentos.find(' ') != std::string_view::npos;
    if (campos.size() < 2 || (conModo && campos.size() < 3)) {
      if (!motor.ajustes()) return Salida::AlmacenIlegible;
      motor.encabezado();
      motor.escribirLog("ERROR: la línea de comandos \"" + std::string(textoArgumentos) +
                        "\" no tiene el campo " +
                        (campos.size() < 2 ? "2 (archivo de salida)" : "3 (modo)") +
                        "; la solicitud queda sin procesar");
      return Salida::ArgumentosIncompletos;
    }
    std::string salida = text::trimSpaces(campos[1]);
    std::string modo = conModo ? campos[2] : std::string();
    return motor.procesarSolicitud(entrada, salida, modo, opciones);
  } catch (const std::exception& e) {
    motor.escribirLog(std::string("ERROR: ") + e.what());
    return Salida::Error;
  }
}

}  // namespace orva::engine
