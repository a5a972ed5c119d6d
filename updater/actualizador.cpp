/*
 * Runs the updater. It checks its settings, dials or checks the link when the connection mode asks
 * for it, downloads config.xml and checks it against a signature when a public key is set, then
 * works through the manifest's sections. Command1_Click installs; verificaVersiones only records
 * that an update is pending. Both rebuild the downloads folder first and remove it at the end.
 * Both run each stage through paso, so a failing stage is logged and counted in fallidos_ while
 * the later stages still run. The free helpers work out local names, 16-bit versions and dates,
 * and keep manifest folders inside the installation.
 */
#include "updater/actualizador.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "common/components.h"
#include "common/crypt/crypt.h"
#include "common/monthlylog.h"
#include "dialbox/icaller.h"
#include "platform/base/text.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/perfil.h"
#include "updater/firma.h"

namespace orva::updater {

namespace aj = ajustes;

namespace {

// Booleans are traced as the words "True" and "False".
const char* vf(bool b) { return b ? "True" : "False"; }

// The search is depth-first over the whole document, so a same-named element deeper down counts
// too if none comes earlier. When there is no match the null node comes back, which tests false in
// the callers' if statements.
pugi::xml_node primero(const pugi::xml_document& doc, const char* nombre) {
  return doc.find_node([nombre](pugi::xml_node n) {
    return n.type() == pugi::node_element && std::string_view(n.name()) == nombre;
  });
}

}  // namespace

// "a/b/c.tmp" gives "c.tmp", text without "/" comes back whole, and a trailing "/" gives "".
std::string ultimoTramo(std::string_view texto) {
  auto p = texto.rfind('/');
  return std::string(p == std::string_view::npos ? texto : texto.substr(p + 1));
}

// A downloaded name ending in "tmp" is stored locally with "exe", for example "setup.tmp" becomes
// "setup.exe"; other names keep only their last segment.
std::string nombreLocal(std::string_view nombre) {
  std::string local = ultimoTramo(nombre);
  if (local.size() >= 3 && local.compare(local.size() - 3, 3, "tmp") == 0)
    text::replaceAll(local, "tmp", "exe");
  return local;
}

// Leading blanks and tabs and one sign are allowed, and digits are read up to the first non-digit.
// "12abc" gives 12 and "" gives 0. Reading stops once the value passes 40000, so a long digit run
// cannot overflow a long and ends in FallaItem. "-32768" is accepted and "32768" is not.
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
    throw FallaItem("La versión \"" + std::string(texto) + "\" no es un número de 16 bits.");
  return static_cast<std::int16_t>(v);
}

// Newlines become commas, so the ini is one comma-separated list. The field after the first one
// that starts with "[PathO]" is returned trimmed: "[PathO]\nSOFTWARE\\X" gives "SOFTWARE\\X". An
// unreadable file, a missing tag, or a tag in the last field gives "".
std::string leerRutaRegistro(const fs::path& ini) {
  auto leido = files::readFile(ini);
  std::string todo = leido.status ? leido.bytes : std::string();
  std::replace(todo.begin(), todo.end(), '\n', ',');
  auto campos = text::split(todo, ',');
  for (std::size_t i = 0; i + 1 < campos.size(); ++i)
    if (text::trimWhitespace(campos[i]).compare(0, 7, "[PathO]") == 0)
      return text::trimWhitespace(campos[i + 1]);
  return {};
}

// Day, month and year are printed with no zero padding, separated by "/".
std::string hoy() {
  auto t = clock::now();
  return std::to_string(t.day) + "/" + std::to_string(t.month) + "/" + std::to_string(t.year);
}

// Backslashes are turned into "/" before any check. Drive letters, "//" prefixes, ".." segments,
// and a leading "/" when inicioRelativo is false all throw FallaItem. When "/" is allowed, the
// leading slashes are stripped, so "/bin" gives carpeta/"bin" and "" or "/" gives carpeta itself.
fs::path bajo(const fs::path& carpeta, std::string_view sub, bool inicioRelativo) {
  std::string s(sub);
  std::replace(s.begin(), s.end(), '\\', '/');
  auto rechazar = [&] {
    throw FallaItem("La carpeta \"" + std::string(sub) + "\" queda fuera de la instalación.");
  };
  if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') rechazar();
  if (s.rfind("//", 0) == 0) rechazar();
  if (!inicioRelativo && !s.empty() && s[0] == '/') rechazar();
  for (const auto& parte : text::split(s, '/'))
    if (parte == "..") rechazar();
  s.erase(0, s.find_first_not_of('/') == std::string::npos ? s.size() : s.find_first_not_of('/'));
  return s.empty() ? carpeta : carpeta / s;
}

// ---------------------------------------------------------------------------------------

Actualizador::Actualizador(fs::path carpeta, std::string claveActualizador)
    : carpeta_(std::move(carpeta)),
      estado_(paths::layoutOf(carpeta_).state),
      log_(paths::layoutOf(carpeta_).logs),
      clave_(std::move(claveActualizador)),
      ajustes_(clave_),
      archivos_(std::make_unique<Archivos>(estado_, ajustes_)) {}

Actualizador::~Actualizador() = default;

// Only exceptions derived from std::exception are caught here; anything else still escapes to the
// caller.
template <class F>
void Actualizador::paso(F&& f) {
  // A failed step is logged and counted; the run goes on with the next one.
  try {
    f();
  } catch (const std::exception& e) {
    escribirLog(e.what());
    ++fallidos_;
  }
}

// Both labels are filled from the same archivos_->version() value.
void Actualizador::Form_Load(std::string lineaComandos) {
  lineaComandos_ = std::move(lineaComandos);
  lblVersionCliente = "Version Cliente :" + archivos_->version();
  lblVersionDll = "Version Dll :" + archivos_->version();
}

// One log file is kept per month, named by the unpadded month and year, so months 1 and 11 can
// yield the same name in some year pairs. Each line starts with day-month-year::HH:MM:SS-- and
// ends with CRLF.
void Actualizador::escribirLog(std::string_view mensaje) const {
  auto t = clock::now();
  char cabeza[64];
  std::snprintf(cabeza, sizeof cabeza, "%d-%d-%d::%02d:%02d:%02d--", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  auto archivo =
      log_ / ("Actualizador_Log" + std::to_string(t.month) + std::to_string(t.year) + ".log");
  appendRaw(archivo, std::string(cabeza) + std::string(mensaje) + "\r\n");
}

// Counts a failed item without throwing, so the caller can go on to the next item.
void Actualizador::fallar(const std::string& nombre, const std::string& motivo) {
  escribirLog(motivo + " No se pudo actualizar " + nombre);
  ++fallidos_;
}

// The trace goes to debug.tmp in the state folder, not to the monthly log.
void Actualizador::traza(std::string_view linea) const {
  appendRaw(estado_ / "debug.tmp", std::string(linea) + "\r\n");
}

bool Actualizador::preparar() {
  try {
    // Without its key the updater could neither find its address nor keep a record of what
    // it installed: every run would install everything again.
    if (clave_.empty()) {
      escribirLog("Actualizador.ini no nombra la clave del actualizador ([PathO])");
      return false;
    }
    std::string base = ajustes_.texto(aj::direccion) + ajustes_.texto(aj::direccionVerificador);
    // A server never configured (the profile's reserved default) is never asked for code.
    if (perfil::sinConfigurar(text::trimSpaces(base))) {
      escribirLog("Dirección de actualizaciones sin configurar: " + base);
      return false;
    }
    if (!text::equalsNoCaseAscii(text::trimSpaces(base).substr(0, 8), "https://")) {
      escribirLog("Se rechaza la dirección " + base +
                  ": las actualizaciones solo se descargan por https");
      return false;
    }
    std::string clave = ajustes_.texto(aj::clavePublica);
    clavePublica_.clear();
    if (!text::trimWhitespace(clave).empty()) {
      auto cruda = firma::deBase64(clave);
      if (!cruda || cruda->size() != firma::kLargoClave) {
        escribirLog(
            "clavePublica inválida: se espera la clave pública Ed25519 en base64 (32 bytes)");
        return false;
      }
      clavePublica_ = *cruda;
    }
    return true;
  } catch (const aj::ErrorAjustes& e) {
    escribirLog(e.what());
    return false;
  }
}

// Modes "C", "R" and "A" succeed with nothing to do, and any mode other than these or "I"/"D"
// fails. "I" and "D" use the dialer: if it is already connected nothing is dialed, otherwise "I"
// dials the Internet entry and "D" dials automatically with the decrypted password. Every
// exception becomes false. The last trace has its own try, so a failure to write it cannot change
// the result.
bool Actualizador::establecerConexion() {
  bool resultado = false;
  try {
    std::string timeOutEnvio = std::to_string(ajustes_.entero(aj::timeOutEnvioRed));
    std::string conexion = ajustes_.texto(aj::Conexion);
    traza("Coneccion " + timeOutEnvio + " " + conexion);
    if (conexion != "I" && conexion != "D") {
      resultado = conexion == "C" || conexion == "R" || conexion == "A";
    } else {
      marcador_ = components::crear<dialbox::ICaller>(dialbox::kProgId);
      if (!marcador_) throw std::runtime_error("no se pudo crear dialbox.ICaller");
      conectado_ = marcador_->Conectado();
      traza(vf(conectado_));
      if (conectado_) {
        resultado = true;
      } else {
        marcador_->TimeOut(static_cast<std::int16_t>(ajustes_.entero(aj::timeOutTel)));
        bool marcado;
        if (conexion == "I") {
          marcado = marcador_->DialInternet(ajustes_.texto(aj::Entry), 2);
        } else {
          marcado = marcador_->DialAutomatico(
              static_cast<std::uint8_t>(ajustes_.entero(aj::zona)), ajustes_.texto(aj::UsuarioRed),
              crypt::descifrarClave(ajustes_.texto(aj::PasswordRed)), ajustes_.texto(aj::prefijo));
        }
        traza(vf(marcado));
        conectado_ = marcado;
        resultado = marcado;
      }
    }
  } catch (const aj::ErrorAjustes& e) {
    escribirLog(e.what());
    resultado = false;
  } catch (...) {
    resultado = false;
  }
  try {
    traza(vf(resultado));
  } catch (...) {
  }
  return resultado;
}

// Hangs up only in dialing modes, only when "colgar" is exactly "true", and only when the
// connection is known. The dialer object is released in all cases, even when reading the settings
// throws.
void Actualizador::cortarConexion() {
  try {
    std::string conexion = ajustes_.texto(aj::Conexion);
    if ((conexion == "D" || conexion == "I") && ajustes_.texto(aj::colgar) == "true" &&
        conectado_ && marcador_)
      marcador_->Colgar();
  } catch (...) {
  }
  marcador_.reset();
}

// A missing, blank, non-numeric, partly numeric ("5x" uses 1 of 2 characters) or out-of-range
// record means install. Otherwise the item is installed only when the record is lower: a record of
// 5 against manifest 7 gives true, and 7 against 7 gives false.
bool Actualizador::necesitaActualizar(const std::string& nombre, std::int16_t version) const {
  auto registro = ajustes_.leer(clave_ + "\\VERSIONES", nombre);
  std::string v = text::trimWhitespace(registro.value_or(""));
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
  ajustes_.grabar(clave_ + "\\" + std::string(aj::kVersiones), nombre, std::to_string(version));
}

// The server base is read from the settings on every download, not kept from preparar.
bool Actualizador::bajarArchivo(const std::string& origen, const std::string& destino,
                                const Esperado& esperado) {
  std::string base = ajustes_.texto(aj::direccion) + ajustes_.texto(aj::direccionVerificador);
  return archivos_->GetArchivo(base, origen, destino, esperado);
}

// An item's name is its first attribute, and its version is the text of its first element child. A
// missing child gives "", which reads as version 0. The loop visits every item even after one is
// found pending.
bool Actualizador::verificarNodo(const pugi::xml_node& nodo) const {
  bool pendiente = false;
  for (auto item : nodo.children()) {
    if (item.type() != pugi::node_element) continue;
    std::string nombre = item.first_attribute().value();
    auto hijo = item.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    // An item whose version cannot be read says nothing; the others still count.
    try {
      if (necesitaActualizar(nombre, valorVersion(hijo.text().get()))) pendiente = true;
    } catch (const FallaItem&) {
    }
  }
  return pendiente;
}

// An unsigned manifest asks only for version and resumability. A signed one also requires a sha256
// attribute that, after trimming and lowercasing, is 64 hex digits, so uppercase digests are
// accepted.
Esperado Actualizador::esperadoDe(const pugi::xml_node& item, std::int16_t version) const {
  Esperado e;
  e.version = std::to_string(version);
  e.reanudable = true;
  if (!firmado_) return e;
  e.sha256 = text::lowerAscii(text::trimWhitespace(item.attribute("sha256").value()));
  if (e.sha256.empty())
    throw FallaItem("Falta el atributo sha256 del ítem en el manifiesto firmado.");
  if (e.sha256.size() != 64 || e.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
    throw FallaItem("El atributo sha256 \"" + e.sha256 + "\" no es un digest SHA-256.");
  return e;
}

// An error from removing the folder is overwritten by create_directories, so only a failure to
// create it throws.
void Actualizador::rehacerDescargas() const {
  std::error_code ec;
  fs::remove_all(estado_ / kDescargas, ec);
  fs::create_directories(estado_ / kDescargas, ec);
  if (ec) throw std::runtime_error((estado_ / kDescargas).string() + ": " + ec.message());
}

void Actualizador::borrarDescargas() const {
  std::error_code ec;
  fs::remove_all(estado_ / kDescargas, ec);
}

// firmado_ is cleared first, so a failed check never leaves an earlier run's true behind. The
// signature is checked over exactly the bytes passed in, and it must decode to kLargoFirma bytes.
bool Actualizador::manifiestoConfiable(const std::string& bytes) {
  firmado_ = false;
  if (clavePublica_.empty()) {
    escribirLog("Actualizaciones sin verificar: falta clavePublica");
    return true;
  }
  std::string base = ajustes_.texto(aj::direccion) + ajustes_.texto(aj::direccionVerificador);
  if (!archivos_->GetFirma(base, "config.xml.sig")) {
    escribirLog("Firma inválida: no se pudo obtener config.xml.sig: " + archivos_->ultimoError());
    return false;
  }
  auto texto = files::readFile(estado_ / kDescargas / "config.xml.sig");
  auto cruda = texto.status ? firma::deBase64(texto.bytes) : std::nullopt;
  if (!cruda || cruda->size() != firma::kLargoFirma) {
    escribirLog("Firma inválida: config.xml.sig no es una firma Ed25519 en base64");
    return false;
  }
  if (!firma::verificar(clavePublica_, bytes, *cruda)) {
    escribirLog("Firma inválida: la firma no corresponde a config.xml");
    return false;
  }
  firmado_ = true;
  return true;
}

// conLog false keeps the verify-only run from logging download or parse problems; signature
// failures are still logged by manifiestoConfiable. The signature is checked before parsing, so a
// document that was not checked is never loaded.
bool Actualizador::cargarManifiesto(pugi::xml_document& doc, bool conLog) {
  if (!bajarArchivo("config.xml", "config.xml")) {
    if (conLog) {
      escribirLog("config.xml: " + archivos_->ultimoError());
      escribirLog("El servidor no se encuentra disponible");
    }
    return false;
  }
  // The bytes checked are the bytes read: the file is not opened again.
  auto leido = files::readFile(estado_ / kDescargas / "config.xml");
  if (!leido.status) {
    if (conLog) escribirLog("El servidor no se encuentra disponible");
    return false;
  }
  if (!manifiestoConfiable(leido.bytes)) return false;
  if (!doc.load_buffer(leido.bytes.data(), leido.bytes.size())) {
    if (conLog) escribirLog("El xml esta mal formado");
    return false;
  }
  return true;
}

// The three dates get the same value. The pending flag reflects the failures counted up to this
// point, and later failures in ejecutarSiempre are handled by the caller.
void Actualizador::registrarFechas() {
  std::string fecha = hoy();
  std::string clave = ajustes_.claveActualizador();
  ajustes_.grabar(clave, aj::ultimaAct, fecha);
  ajustes_.grabar(clave, aj::fechaNueva, fecha);
  ajustes_.grabar(clave, aj::fechaHoy, fecha);
  // A failed item keeps the update pending, for the operations view and the next run.
  ajustes_.grabar(clave, aj::hayActPendiente, fallidos_ > 0 ? "true" : "false");
}

// Returns NoSePudoCorrer when settings, connection, downloads folder or manifest fail. Otherwise
// it returns ConFallas if any step failed and Completa if none did. Stale files are removed before
// applications, tables and other files are applied, the base is compacted, then the dates are
// written. The connection is cut and the downloads folder removed on every path that got past
// preparar.
Salida Actualizador::Command1_Click() {
  fallidos_ = 0;
  if (!preparar()) return Salida::NoSePudoCorrer;
  if (!establecerConexion()) {
    cortarConexion();
    return Salida::NoSePudoCorrer;
  }
  Salida salida = Salida::NoSePudoCorrer;
  bool listo = false;
  paso([&] {
    rehacerDescargas();
    listo = true;
  });
  pugi::xml_document doc;
  if (listo && cargarManifiesto(doc, true)) {
    archivos_->iniciaTimer();
    paso([&] { quitarRestos(doc); });
    paso([&] {
      if (auto n = primero(doc, "aplicaciones")) actualizarAplicaciones(n);
    });
    paso([&] {
      if (auto n = primero(doc, "tablas")) {
        std::optional<std::int16_t> versionBase;
        try {
          // The database version is the tables element's second attribute. When it cannot be read,
          // versionBase stays empty and the tables are still applied.
          versionBase = valorVersion(n.first_attribute().next_attribute().value());
        } catch (const FallaItem& e) {
          // The tables are still refreshed; only the database's record waits.
          fallar(std::string(kVersionBase), e.what());
        }
        actualizarTablas(n, versionBase);
      }
    });
    paso([&] {
      if (auto n = primero(doc, "archivosVarios")) actualizarArchivosVarios(n);
    });
    paso([&] { compactarBase(); });
    paso([&] { registrarFechas(); });
    // registrarFechas has already written the pending flag, so only failures counted from here on,
    // in ejecutarSiempre, set it to "true" again.
    int antes = fallidos_;
    paso([&] {
      if (auto n = primero(doc, "ejecutarSiempre")) procesarEjecutarSiempre(n);
    });
    if (fallidos_ > antes)
      paso([&] { ajustes_.grabar(ajustes_.claveActualizador(), aj::hayActPendiente, "true"); });
    archivos_->finalizarTimer();
    archivos_->limpiarParciales();
    salida = fallidos_ > 0 ? Salida::ConFallas : Salida::Completa;
  }
  cortarConexion();
  borrarDescargas();
  return salida;
}

// Sections are checked in order, and once one is pending the later sections are skipped. A pending
// result sets the flag and fechaNueva. No result here ever clears the flag.
Salida Actualizador::verificaVersiones() {
  fallidos_ = 0;
  if (!preparar()) return Salida::NoSePudoCorrer;
  if (!establecerConexion()) return Salida::NoSePudoCorrer;
  Salida salida = Salida::NoSePudoCorrer;
  bool listo = false;
  paso([&] {
    rehacerDescargas();
    listo = true;
  });
  pugi::xml_document doc;
  if (listo && cargarManifiesto(doc, false)) {
    archivos_->iniciaTimer();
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
    archivos_->finalizarTimer();
    if (pendiente) {
      paso([&] {
        ajustes_.grabar(clave_, aj::hayActPendiente, "true");
        ajustes_.grabar(clave_, aj::fechaNueva, hoy());
      });
    }
    salida = fallidos_ > 0 ? Salida::ConFallas : Salida::Completa;
  }
  borrarDescargas();
  return salida;
}

}  // namespace orva::updater
