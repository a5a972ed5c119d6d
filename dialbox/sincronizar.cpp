// The table synchronisation half of the dial-up caller control: SLA logs handed over, the
// server's index compared with the versions recorded in the per-user store, the outdated
// tables downloaded as archives and extracted into the data directory, and the schedule of
// the next check.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <set>
#include <thread>

#include "common/monthlylog.h"
#include "common/registry.h"
#include "common/unzip/cunzip.h"
#include "dialbox/ajustes.h"
#include "dialbox/caller.h"
#include "dialbox/controlicaller.h"
#include "dialbox/global.h"
#include "dialbox/transfer.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/http/http.h"
#include "platform/perfil.h"

namespace orva::dialbox {
namespace {

using Transfer::ErrorSincronizacion;

constexpr std::string_view kLineaAyuda = "Comuniquese con Linea de Ayuda";
constexpr std::string_view kTituloError = "Error en Sincronización";
constexpr std::string_view kTituloErrorLog = "Error en Sincronización de log";
constexpr std::string_view kSinServidor =
    "No hay conexión con el server de Orva o la dirección IP del server está mal configurada";
constexpr std::string_view kTituloSinServidor = "Error en sincronización";
constexpr std::string_view kTablasSinConfigurar = "Dirección del servidor de tablas sin configurar";
constexpr std::string_view kActualizado = "El sistema ya está actualizado!";
constexpr std::string_view kTituloActualizado = "Sincronización";
constexpr std::string_view kPregunta =
    "El sistema está desactualizado. ¿Desea realizar la actualización ahora?\n"
    "Recuerde que en cualquier momento puede forzar la actualización del sistema presionando "
    "el botón 'Actualizar sistema'.";
constexpr std::string_view kTituloPregunta = "Confirmación";
constexpr std::string_view kErrorZip = "Error en proceso ZIP";
constexpr std::string_view kTituloPorDefecto = "dialbox";
constexpr std::string_view kTituloInet = "MSInet error";
constexpr std::string_view kTituloOtroError = "Error";

constexpr int kNegativasParaForzar = 5;
constexpr std::size_t kMaxTablas = 50;
constexpr std::string_view kNombreAgenda = "Phonebook.dat";
// Counters of the zones the network's phonebook.dat holds; a new file starts them afresh.
constexpr std::string_view kSeccionesZonas[] = {"dialZona1ON", "dialZona2ON", "dialZona1OFF",
                                                "dialZona2OFF"};

// The transfer control waits this long for a server (its request time-out), and for the
// next byte of an answer.
constexpr auto kEsperaServidor = std::chrono::seconds(60);
// How often the host's window events run while a download goes on.
constexpr auto kRebanadaEventos = std::chrono::milliseconds(100);
// What stands for the table server's password wherever the address is shown.
constexpr std::string_view kClaveOculta = "****";

// HTTP reasons, for the response information of a refused download.
struct Razon {
  long status;
  std::string_view texto;
};
constexpr Razon kRazones[] = {
    {400, "Bad Request"},         {401, "Unauthorized"},          {403, "Forbidden"},
    {404, "Not Found"},           {500, "Internal Server Error"}, {502, "Bad Gateway"},
    {503, "Service Unavailable"},
};

Registry registro() { return Registry(bufferRegistro::dialbox); }

std::string parametro(std::string_view nombre) {
  return registro().leerCadena(winreg::HKEY_CURRENT_USER, Caller::claveUsuario("Parametros"),
                               nombre);
}
void grabarParametro(std::string_view nombre, const std::string& valor) {
  registro().escribirCadena(winreg::HKEY_CURRENT_USER, Caller::claveUsuario("Parametros"), nombre,
                            valor);
}

// The leading number of a stored counter; anything else reads 0.
long long valor(const std::string& t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  long long v = 0;
  bool negativo = i < t.size() && t[i] == '-';
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && v < 1000000000; ++i) {
    v = v * 10 + (t[i] - '0');
  }
  return negativo ? -v : v;
}

// Characters desde..desde+n-1 of a line, counted from 1; what lies beyond the line is empty.
std::string medio(const std::string& t, std::size_t desde, std::size_t n = std::string::npos) {
  return desde - 1 < t.size() ? t.substr(desde - 1, n) : std::string();
}

// The data directory took its files from a desktop whose names ignore case: a table is
// there under any case of its name.
bool existeTabla(const std::filesystem::path& dir, const std::string& nombre) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(dir / nombre, ec)) return true;
  const std::string buscado = text::lowerAscii(nombre);
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (text::lowerAscii(e.path().filename().string()) == buscado && e.is_regular_file(ec))
      return true;
  }
  return false;
}

// The stored version of a table; a value that is not a byte is an error.
std::uint8_t versionRegistrada(const std::string& tabla) {
  std::string t =
      registro().leerCadena(winreg::HKEY_CURRENT_USER, Caller::claveUsuario("tablas"), tabla);
  long long v = valor(t);
  if (v < 0 || v > 255) {
    throw Transfer::error(Transfer::kDesbordamiento,
                          "versión registrada de " + tabla + ": \"" + t + "\"");
  }
  return static_cast<std::uint8_t>(v);
}

void borrarEstadoZonas() {
  for (auto seccion : kSeccionesZonas) {
    winreg::RegDeleteKey(winreg::HKEY_CURRENT_USER, Caller::claveUsuario(seccion));
  }
}

// A failure of the transfer control itself: what its error box shows.
struct ErrorInet : ErrorSincronizacion {
  ErrorInet(const ErrorSincronizacion& e, std::string h, long c, std::string i)
      : ErrorSincronizacion(e), encabezados(std::move(h)), codigo(c), info(std::move(i)) {}
  std::string encabezados;
  long codigo;
  std::string info;
};

// What the transfer control leaves after opening a URL.
struct RespuestaInet {
  std::string cuerpo;
  long codigo = 0;  // 0: no error
  std::string info;
  std::string encabezados;
};

// The synchronisation's own log: why a download failed, which its boxes say only in part.
void anotar(const std::string& texto) {
  appendLog(monthlyLogPath("dialbox_Log_"), "dialbox", "Sincronizar: " + texto);
}

// The table server's password travels in the address; what is shown or logged never holds it.
std::string sinClave(std::string texto, const std::string& password, const std::string& enUrl) {
  for (const std::string* secreto : {&enUrl, &password}) {
    if (!secreto->empty()) text::replaceAll(texto, *secreto, kClaveOculta);
  }
  return texto;
}

// Opens the URL and reads the whole body, within `limite` from start to end, while the host's
// window events run. A server that answers with an error status is a response code to report;
// a server that cannot be reached, or does not finish in time, is the control's own error.
// `mostrar` is the address as boxes and the log may show it.
RespuestaInet abrirUrl(const std::string& url, const std::string& mostrar,
                       std::chrono::milliseconds limite, const std::function<void()>& eventos,
                       const std::function<std::string(std::string)>& ocultar) {
  http::Request pedido;
  pedido.method = "GET";
  pedido.url = url;
  pedido.systemProxy = true;  // the machine's proxy settings, as the transfer control used
  pedido.connectTimeout = std::min<std::chrono::milliseconds>(kEsperaServidor, limite);
  pedido.stallTimeout = kEsperaServidor;
  pedido.timeout = limite;
  auto envio = std::async(std::launch::async, [&pedido] { return http::perform(pedido); });
  while (envio.wait_for(kRebanadaEventos) != std::future_status::ready) eventos();
  http::Response r = envio.get();
  if (!r.ok) {
    int numero = r.timedOut                           ? Transfer::kInetTiempoAgotado
                 : r.failure == http::Failure::BadUrl ? Transfer::kInetUrlInvalida
                                                      : Transfer::kInetSinConexion;
    const std::string motivo = ocultar(r.error);
    anotar(mostrar + ": " + http::failureName(r.failure) + ": " + motivo);
    // The box shows the transport's own number, as the transfer control showed its own.
    throw ErrorInet(Transfer::error(numero, mostrar + ": " + motivo), "", r.curlCode, motivo);
  }
  if (r.status < 200 || r.status > 299) {
    anotar(mostrar + ": estado HTTP " + std::to_string(r.status));
  }
  RespuestaInet a;
  for (const auto& [nombre, valor] : r.headers) a.encabezados += nombre + ": " + valor + "\r\n";
  if (r.status < 200 || r.status > 299) {
    a.codigo = r.status;
    a.info = "HTTP " + std::to_string(r.status);
    for (const auto& razon : kRazones) {
      if (razon.status == r.status) a.info = std::string(razon.texto);
    }
    return a;
  }
  a.cuerpo = std::move(r.body);
  return a;
}

}  // namespace

double ControlICaller::sortear() {
  if (aleatorio) return std::clamp(aleatorio(), 0.0, 0.999999);
  thread_local std::mt19937 generador(static_cast<std::mt19937::result_type>(
      clock::nowPoint().time_since_epoch().count() ^
      std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::uniform_real_distribution<double>(0.0, 1.0)(generador);
}

std::uint8_t ControlICaller::VersionTabla(const std::string& tabla) {
  // No exception leaves the control: a value that is not a byte reads as none recorded.
  try {
    return versionRegistrada(tabla);
  } catch (const ErrorSincronizacion&) {
    return 0;
  }
}

std::vector<std::pair<std::string, std::string>> ControlICaller::tablas() {
  std::vector<std::pair<std::string, std::string>> r;
  winreg::HKEY clave = 0;
  if (winreg::RegOpenKeyEx(winreg::HKEY_CURRENT_USER, Caller::claveUsuario("tablas"), 0,
                           winreg::KEY_READ, &clave) != winreg::ERROR_SUCCESS) {
    return r;
  }
  std::string nombre, dato;
  winreg::DWORD tipo = 0;
  for (winreg::DWORD i = 0;
       winreg::RegEnumValue(clave, i, &nombre, &tipo, &dato) == winreg::ERROR_SUCCESS; ++i) {
    r.emplace_back(nombre, dato.substr(0, dato.find('\0')));  // text values come with their NUL
  }
  winreg::RegCloseKey(clave);
  return r;
}

void ControlICaller::enviarLogs() {
  const std::filesystem::path dir = Global::obtenerDirectorio();
  const auto t = clock::now();
  char hoy[16];
  std::snprintf(hoy, sizeof hoy, "%02d%02d%02d", t.year % 100, t.month, t.day);
  std::set<std::string> vistos;
  // Renaming changes the folder under the enumeration, so it starts over after each file.
  for (bool otra = true; otra;) {
    otra = false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const std::string nombre = e.path().filename().string();
      const std::string bajo = text::lowerAscii(nombre);
      if (bajo.size() < 8 || bajo.compare(0, 4, "orva") != 0 ||
          bajo.compare(bajo.size() - 4, 4, ".log") != 0)
        continue;
      if (nombre.find(hoy) != std::string::npos || !vistos.insert(nombre).second) continue;
      // The log is handed over by its new name: nothing is sent from here.
      const auto nuevo = dir / (nombre.substr(0, nombre.size() - 4) + ".ENV");
      std::error_code ignorado;
      std::filesystem::remove(nuevo, ignorado);
      std::filesystem::rename(e.path(), nuevo, ec);
      if (ec)
        throw Transfer::error(Transfer::kErrorDeAcceso, e.path().string() + ": " + ec.message());
      otra = true;
      break;
    }
  }
}

bool ControlICaller::transferirArchivo(const std::string& Server, const std::string& remoto,
                                       const std::string& local, bool* completo) {
  if (completo != nullptr) *completo = false;
  try {
    auto reg = registro();
    const std::string usuario = reg.leer(ajustes::Usuario);
    const std::string password = reg.leer(ajustes::Password);
    // The archive is named after the file; no separator may lead it out of the data directory.
    std::string baseArchivo = Transfer::antesDelPunto(local);
    std::erase_if(baseArchivo, [](char c) { return c == '\\' || c == '/'; });

    const std::string url = Transfer::armarUrl(Server, remoto, usuario, password);
    const std::string enUrl = Transfer::enUrl(password);
    auto ocultar = [&](std::string t) { return sinClave(std::move(t), password, enUrl); };
    RespuestaInet r = abrirUrl(
        url, ocultar(url), limiteDescarga, [this] { dejarCorrerEventos(); }, ocultar);
    dejarCorrerEventos();
    if (r.codigo != 0) {
      dialogos_->msgBox(
          "Error " + std::to_string(r.codigo) + ": " + r.info + "\n" + std::string(kLineaAyuda),
          Botones::OK, Icono::Ninguno, std::string(kTituloErrorLog));
    } else {
      const std::filesystem::path dir = Global::obtenerDirectorio();
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      const auto archivo = dir / (baseArchivo + ".zip");
      // Whole or not at all: a cut archive must not be taken for the table.
      if (!files::writeFile(archivo, r.cuerpo)) {
        throw Transfer::error(Transfer::kErrorDeAcceso, archivo.string());
      }
      cUnzip zip;
      zip.zipFile(archivo.string());
      zip.UnzipFolder(dir.string() + "/");
      zip.OverwriteExisting(true);
      if (zip.Unzip()) {
        anotar(archivo.string() + ": " + std::string(kErrorZip));
        dialogos_->msgBox(std::string(kErrorZip), Botones::OK, Icono::Ninguno,
                          std::string(kTituloPorDefecto));
      } else if (completo != nullptr) {
        *completo = true;
      }
    }
    std::this_thread::sleep_for(pausaTransferencia);
    return true;
  } catch (const ErrorSincronizacion& e) {
    std::string texto =
        "error number: " + std::to_string(e.numero) + "\r\nerror discription: " + e.what();
    if (e.numero >= Transfer::kInetPrimero && e.numero <= Transfer::kInetUltimo) {
      const auto* inet = dynamic_cast<const ErrorInet*>(&e);
      texto += "\r\nHeaders: " + (inet ? inet->encabezados : std::string()) +
               "\r\nResponse code: " + std::to_string(inet ? inet->codigo : 0) +
               "\r\nResponse Info: " + (inet ? inet->info : std::string());
      dialogos_->msgBox(texto, Botones::OK, Icono::Ninguno, std::string(kTituloInet));
    } else {
      dialogos_->msgBox(texto, Botones::OK, Icono::Ninguno, std::string(kTituloOtroError));
    }
  }
  return false;
}

bool ControlICaller::Sincronizar(bool& forzado, const std::string& Server,
                                 const std::string& Ejecutor, const std::string& nroVersion) {
  try {
    if (valor(parametro("negativas")) == kNegativasParaForzar) forzado = true;
    // A schedule that cannot be read is no schedule: the check is made and writes a new one.
    if (auto proxima = Transfer::leerFechaHora(parametro("proximaActualizacion"));
        proxima && !forzado &&
        Transfer::segundos(*proxima) - Transfer::segundos(Transfer::ahora()) > 0) {
      return true;
    }

    Cartel(true);
    if (!modoInternet_) {
      Mensaje("Enviando log de SLA");
      enviarLogs();
    }
    Mensaje("Chequeando actualización del sistema");
    // A host that names no server gets the deployment profile's; one never configured (its
    // reserved default) is never asked, and the run ends as with a server that cannot be
    // reached.
    const std::string servidor = Server.empty() ? std::string(despliegue::tablas) : Server;
    if (perfil::sinConfigurar(servidor)) {
      Mensaje(std::string(kTablasSinConfigurar));
      dialogos_->msgBox(std::string(kTablasSinConfigurar) + "\n" + std::string(kSinServidor),
                        Botones::OK, Icono::Critico, std::string(kTituloSinServidor));
      Cartel(false);
      return true;
    }
    if (!transferirArchivo(servidor, Ejecutor, Ejecutor, nullptr)) {
      dialogos_->msgBox(std::string(kSinServidor), Botones::OK, Icono::Critico,
                        std::string(kTituloSinServidor));
      Cartel(false);
      return true;
    }

    const std::filesystem::path dir = Global::obtenerDirectorio();
    const auto rutaIndice = dir / Ejecutor;
    std::ifstream indice(rutaIndice, std::ios::binary);
    if (!indice) throw Transfer::error(Transfer::kArchivoNoEncontrado, rutaIndice.string());

    ListaTransferencia lista(1);
    bool aplicacion = false;
    std::string Direccion;
    for (std::string linea; std::getline(indice, linea);) {
      if (!linea.empty() && linea.back() == '\r') linea.pop_back();
      if (linea.compare(0, 3, "***") == 0) {
        if (!nroVersion.empty() &&
            Transfer::versionANumero(nroVersion) < Transfer::versionANumero(medio(linea, 4, 15))) {
          aplicacion = true;
          Direccion = medio(linea, 21);
        }
        continue;
      }
      const std::string nombre = text::trimBlanks(medio(linea, 1, 20));
      // A blank line names no table.
      if (nombre.empty()) continue;
      const std::int16_t version =
          Transfer::numeroInicial(medio(linea, 21), "versión de " + nombre);
      // The version is recorded and read back as a byte: one that does not fit would stop
      // every later run even after the server corrects its index, so it stops this one.
      if (version < 0 || version > 255) {
        throw Transfer::error(
            Transfer::kDesbordamiento,
            "versión de " + nombre + ": \"" + text::trimBlanks(medio(linea, 21)) + "\"");
      }
      const std::string local = Transfer::nombreLocal(nombre);
      const std::uint8_t registrada = versionRegistrada(local);
      if (!existeTabla(dir, local) || version > registrada || version == 0) {
        if (lista.size() > kMaxTablas) {
          throw Transfer::error(
              Transfer::kFueraDeIntervalo,
              rutaIndice.string() + " lista más de " + std::to_string(kMaxTablas) + " tablas");
        }
        lista.push_back({"", nombre, nombre, std::to_string(version), std::to_string(registrada)});
      }
    }
    const bool hayTablas = lista.size() > 1;

    if (forzado && !aplicacion && !hayTablas) {
      if (!ConectadoConEntry().empty()) Colgar();
      dialogos_->msgBox(std::string(kActualizado), Botones::OK, Icono::Informacion,
                        std::string(kTituloActualizado));
      if (!ConectoControl()) Cartel(false);
      return true;
    }

    grabarParametro("proximaActualizacion", Transfer::texto(Transfer::calcularProximaActualizacion(
                                                Transfer::ahora(), [this] { return sortear(); })));

    if (hayTablas || aplicacion) {
      bool aceptada =
          forzado || dialogos_->msgBox(std::string(kPregunta), Botones::OKCancel, Icono::Pregunta,
                                       std::string(kTituloPregunta)) == Respuesta::OK;
      if (!aceptada) {
        grabarParametro("proximaActualizacion",
                        Transfer::texto(Transfer::sumarSegundos(Transfer::ahora(), 3600)));
        grabarParametro("negativas", std::to_string(valor(parametro("negativas")) + 1));
      } else {
        for (std::size_t i = 1; i < lista.size(); ++i) {
          auto& fila = lista[i];
          dejarCorrerEventos();
          if (fila[1] == kNombreAgenda) borrarEstadoZonas();
          Mensaje("Transfiriendo: " + fila[1]);
          bool completo = false;
          transferirArchivo(servidor, fila[1], fila[2], &completo);
          if (Transfer::terminaEnZip(fila[1])) fila[1] = Transfer::antesDelPunto(fila[1]) + ".dat";
          // A table that did not arrive keeps its old version, so the next check fetches it again.
          if (completo) {
            registro().escribirCadena(winreg::HKEY_CURRENT_USER, Caller::claveUsuario("tablas"),
                                      fila[1], fila[3]);
          }
        }
        Mensaje("");
        grabarParametro("negativas", "0");
        if (eventos.nuevaVersion) eventos.nuevaVersion(lista, aplicacion, Direccion);
      }
    }

    if (!ConectoControl()) Cartel(false);
    return true;
  } catch (const ErrorSincronizacion& e) {
    dialogos_->msgBox(
        "Error " + std::to_string(e.numero) + ": " + e.what() + "\n" + std::string(kLineaAyuda),
        Botones::OK, Icono::Ninguno, std::string(kTituloError));
  } catch (const std::exception& e) {
    dialogos_->msgBox("Error 0: " + std::string(e.what()) + "\n" + std::string(kLineaAyuda),
                      Botones::OK, Icono::Ninguno, std::string(kTituloError));
  }
  Cartel(false);
  return false;
}

}  // namespace orva::dialbox
