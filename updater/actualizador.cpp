#include "updater/actualizador.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/components.h"
#include "common/crypt/crypt.h"
#include "common/monthlylog.h"
#include "dialbox/icaller.h"
#include "platform/clock.h"

namespace orva::updater {

namespace {

std::string recortar(std::string_view s) {
  auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  auto b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

const char* vf(bool b) { return b ? "True" : "False"; }

// A step of a run: its failure is ignored and the run goes on with the next one.
template <class F>
void paso(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

std::string ultimoTramo(std::string_view texto) {
  auto p = texto.rfind('/');
  return std::string(p == std::string_view::npos ? texto : texto.substr(p + 1));
}

std::string nombreLocal(std::string_view nombre) {
  std::string local = ultimoTramo(nombre);
  if (local.size() >= 3 && local.compare(local.size() - 3, 3, "tmp") == 0) {
    for (auto p = local.find("tmp"); p != std::string::npos; p = local.find("tmp", p + 3))
      local.replace(p, 3, "exe");
  }
  return local;
}

std::int16_t valorVersion(std::string_view texto) {
  std::size_t i = 0;
  while (i < texto.size() && (texto[i] == ' ' || texto[i] == '\t')) ++i;
  bool negativo = false;
  if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) negativo = texto[i++] == '-';
  long v = 0;
  for (; i < texto.size() && std::isdigit(static_cast<unsigned char>(texto[i])); ++i) {
    v = v * 10 + (texto[i] - '0');
    if (v > 40000) break;
  }
  if (negativo) v = -v;
  if (v < -32768 || v > 32767)
    throw std::out_of_range("version fuera de rango: " + std::string(texto));
  return static_cast<std::int16_t>(v);
}

long valorNumero(std::string_view texto, long defecto) {
  std::size_t i = texto.find_first_not_of(" \t");
  if (i == std::string_view::npos) return defecto;
  bool negativo = texto[i] == '-';
  if (texto[i] == '-' || texto[i] == '+') ++i;
  if (i >= texto.size() || !std::isdigit(static_cast<unsigned char>(texto[i]))) return defecto;
  long v = 0;
  for (; i < texto.size() && std::isdigit(static_cast<unsigned char>(texto[i])) && v < 100000000;
       ++i)
    v = v * 10 + (texto[i] - '0');
  return negativo ? -v : v;
}

std::string leerRutaRegistro(const fs::path& ini) {
  std::ifstream f(ini, std::ios::binary);
  std::string todo((std::istreambuf_iterator<char>(f)), {});
  std::vector<std::string> campos;
  std::string actual;
  for (char c : todo) {
    if (c == ',' || c == '\n') {
      campos.push_back(recortar(actual));
      actual.clear();
    } else {
      actual += c;
    }
  }
  campos.push_back(recortar(actual));
  for (std::size_t i = 0; i + 1 < campos.size(); ++i)
    if (campos[i].compare(0, 7, "[PathO]") == 0) return campos[i + 1];
  return {};
}

std::string hoy() {
  auto t = clock::now();
  return std::to_string(t.day) + "/" + std::to_string(t.month) + "/" + std::to_string(t.year);
}

fs::path bajo(const fs::path& carpeta, std::string_view sub) {
  std::string s(sub);
  std::replace(s.begin(), s.end(), '\\', '/');
  s.erase(0, s.find_first_not_of('/') == std::string::npos ? s.size() : s.find_first_not_of('/'));
  return s.empty() ? carpeta : carpeta / s;
}

// ---------------------------------------------------------------------------------------

Actualizador::Actualizador(fs::path carpeta, std::string claveActualizador)
    : carpeta_(std::move(carpeta)),
      clave_(std::move(claveActualizador)),
      reg_(bufferRegistro::Actualizador),
      archivos_(std::make_unique<Archivos>(carpeta_, clave_, reg_)) {}

Actualizador::~Actualizador() = default;

std::string Actualizador::leerAct(std::string_view valor, std::string_view defecto) const {
  std::string v = reg_.leerCadena(winreg::HKEY_LOCAL_MACHINE, clave_, valor);
  return v.empty() ? std::string(defecto) : v;
}

void Actualizador::grabarAct(std::string_view valor, std::string_view texto) const {
  reg_.escribirCadena(winreg::HKEY_LOCAL_MACHINE, clave_, valor, texto);
}

std::string Actualizador::leerRed(std::string_view valor, std::string_view defecto) const {
  return reg_.leer(kSeccionRed, valor, defecto);
}

void Actualizador::Form_Load(std::string lineaComandos) {
  lineaComandos_ = std::move(lineaComandos);
  lblVersionCliente = "Version Cliente :" + archivos_->version();
  lblVersionDll = "Version Dll :" + archivos_->version();
}

void Actualizador::escribirLog(std::string_view mensaje) const {
  auto t = clock::now();
  char cabeza[64];
  std::snprintf(cabeza, sizeof cabeza, "%d-%d-%d::%02d:%02d:%02d--", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  auto archivo = carpeta_ / "Log" /
                 ("Actualizador_Log" + std::to_string(t.month) + std::to_string(t.year) + ".log");
  appendRaw(archivo, std::string(cabeza) + std::string(mensaje) + "\r\n");
}

void Actualizador::traza(std::string_view linea) const {
  appendRaw(carpeta_ / "debug.tmp", std::string(linea) + "\r\n");
}

bool Actualizador::establecerConexion() {
  bool resultado = false;
  try {
    std::string timeOutEnvio = std::to_string(valorNumero(leerRed("timeOutEnvio", "60"), 60));
    std::string conexion = leerRed("Conexion", "R");
    traza("Coneccion " + timeOutEnvio + " " + conexion);
    if (conexion != "I" && conexion != "D") {
      resultado = conexion == "C" || conexion == "R" || conexion == "A";
    } else {
      marcador_ = components::crear<dialbox::ICaller>(dialbox::kProgId);
      if (!marcador_) throw std::runtime_error("no se pudo crear dialbox.ICaller");
      doEvents();
      conectado_ = marcador_->Conectado();
      doEvents();
      traza(vf(conectado_));
      if (conectado_) {
        resultado = true;
      } else {
        marcador_->TimeOut(static_cast<std::int16_t>(
            std::clamp(valorNumero(leerRed("timeOutTel", "60"), 60), 0L, 32767L)));
        bool marcado;
        if (conexion == "I") {
          marcado = marcador_->DialInternet(leerRed("Entry", ""), 2);
        } else {
          marcado = marcador_->DialAutomatico(
              static_cast<std::uint8_t>(valorVersion(leerRed("zona", "1"))), leerRed("Usuario", ""),
              crypt::descifrarClave(leerRed("Password", "")), leerRed("prefijo", ""));
        }
        doEvents();
        traza(vf(marcado));
        conectado_ = marcado;
        resultado = marcado;
      }
    }
  } catch (...) {
    resultado = false;
  }
  paso([&] { traza(vf(resultado)); });
  return resultado;
}

void Actualizador::cortarConexion() {
  paso([&] {
    std::string conexion = leerRed("Conexion", "R");
    if ((conexion == "D" || conexion == "I") && leerRed("colgar", "false") == "true" &&
        conectado_ && marcador_)
      marcador_->Colgar();
  });
  marcador_.reset();
}

bool Actualizador::necesitaActualizar(const std::string& nombre, std::int16_t version) const {
  std::string v =
      recortar(reg_.leerCadena(winreg::HKEY_LOCAL_MACHINE, clave_ + "\\VERSIONES", nombre));
  if (v.empty()) return true;
  // A record that is not a number says nothing about what is installed: install again.
  std::size_t usados = 0;
  int registrada;
  try {
    registrada = std::stoi(v, &usados);
  } catch (...) {
    return true;
  }
  if (usados != v.size() || registrada < -32768 || registrada > 32767) return true;
  return registrada < version;
}

void Actualizador::guardarVersion(const std::string& nombre, std::int16_t version) const {
  reg_.escribirCadena(winreg::HKEY_LOCAL_MACHINE, clave_ + "\\versiones", nombre,
                      std::to_string(version));
}

bool Actualizador::bajarArchivo(const std::string& origen, const std::string& destino) {
  std::string base = leerAct("direccion", kDireccionPorDefecto) + leerAct("direccionVerificador");
  bool ok = archivos_->GetArchivo(base, origen, destino);
  doEvents();
  return ok;
}

bool Actualizador::verificarNodo(const pugi::xml_node& nodo) const {
  bool pendiente = false;
  for (auto item : nodo.children()) {
    if (item.type() != pugi::node_element) continue;
    std::string nombre = item.first_attribute().value();
    auto hijo = item.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    if (necesitaActualizar(nombre, valorVersion(hijo.text().get()))) pendiente = true;
  }
  return pendiente;
}

void Actualizador::rehacerDescargas() const {
  std::error_code ec;
  fs::remove_all(carpeta_ / "downloads", ec);
  fs::create_directories(carpeta_ / "downloads", ec);
}

void Actualizador::borrarDescargas() const {
  std::error_code ec;
  fs::remove_all(carpeta_ / "downloads", ec);
}

namespace {
pugi::xml_node primero(const pugi::xml_document& doc, const char* nombre) {
  return doc.find_node([nombre](pugi::xml_node n) {
    return n.type() == pugi::node_element && std::string_view(n.name()) == nombre;
  });
}
}  // namespace

void Actualizador::Command1_Click() {
  pugi::xml_document doc;
  if (!establecerConexion()) {
    cortarConexion();
    return;
  }
  paso([&] { rehacerDescargas(); });
  bool manifiesto = false;
  paso([&] {
    if (!bajarArchivo("config.xml", "config.xml")) {
      escribirLog("El servidor no se encuentra disponible");
      return;
    }
    if (!doc.load_file((carpeta_ / "downloads" / "config.xml").c_str())) {
      escribirLog("El xml esta mal formado");
      return;
    }
    manifiesto = true;
  });
  if (manifiesto) {
    paso([&] { archivos_->iniciaTimer(); });
    paso([&] {
      if (auto n = primero(doc, "aplicaciones")) actualizarAplicaciones(n);
    });
    paso([&] {
      if (auto n = primero(doc, "tablas"))
        actualizarTablas(n, valorVersion(n.first_attribute().next_attribute().value()));
    });
    paso([&] {
      if (auto n = primero(doc, "archivosVarios")) actualizarArchivosVarios(n);
    });
    paso([&] { compactarBase(); });
    paso([&] {
      std::string fecha = hoy();
      grabarAct("ultimaAct", fecha);
      grabarAct("fechaNueva", fecha);
      grabarAct("fechaHoy", fecha);
      grabarAct("hayActPendiente", "false");
    });
    doEvents();
    paso([&] {
      if (auto n = primero(doc, "ejecutarSiempre")) procesarEjecutarSiempre(n);
    });
    paso([&] { archivos_->finalizarTimer(); });
  }
  cortarConexion();
  paso([&] { borrarDescargas(); });
}

void Actualizador::verificaVersiones() {
  pugi::xml_document doc;
  if (!establecerConexion()) return;
  paso([&] { rehacerDescargas(); });
  bool manifiesto = false;
  paso([&] {
    manifiesto = bajarArchivo("config.xml", "config.xml") &&
                 doc.load_file((carpeta_ / "downloads" / "config.xml").c_str());
  });
  if (manifiesto) {
    paso([&] { archivos_->iniciaTimer(); });
    bool pendiente = false;
    paso([&] {
      if (auto n = primero(doc, "aplicaciones")) pendiente = verificarNodo(n);
    });
    paso([&] {
      if (auto n = primero(doc, "tablas"); !pendiente && n) pendiente = verificarTablas(n);
    });
    paso([&] {
      if (auto n = primero(doc, "archivosVarios"); !pendiente && n) pendiente = verificarNodo(n);
    });
    paso([&] { archivos_->finalizarTimer(); });
    if (pendiente) {
      paso([&] {
        grabarAct("hayActPendiente", "true");
        grabarAct("fechaNueva", hoy());
      });
    }
  }
  paso([&] { borrarDescargas(); });
}

}  // namespace orva::updater
