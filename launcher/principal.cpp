#include "launcher/principal.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <stdexcept>

#include "common/components.h"
#include "common/crypt/crypt.h"
#include "common/monthlylog.h"
#include "dialbox/cartel.h"
#include "dialbox/controlicaller.h"
#include "dialbox/icaller.h"
#include "engine/cola.h"
#include "engine/recuperacion.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process/process.h"

namespace orva::launcher {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Request files are told by their name alone: ".xml" or ".txt" anywhere in it.
bool esPedido(const std::string& nombre) {
  std::string n = text::lowerAscii(nombre);
  return n.find(".xml") != std::string::npos || n.find(".txt") != std::string::npos;
}

// A number from the settings, within the range its row gives.
long entero(const ajustes::Ajuste& a, const std::string& texto) {
  return static_cast<long>(orva::ajustes::entero(a, texto));
}

// Two folder settings that name one folder (the same path, or two paths to it).
bool mismaCarpeta(const std::string& a, const std::string& b) {
  const fs::path pa = paths::fromText(a), pb = paths::fromText(b);
  std::error_code ec;
  const bool iguales = fs::equivalent(pa, pb, ec);
  if (!ec) return iguales;
  return fs::absolute(pa, ec).lexically_normal() == fs::absolute(pb, ec).lexically_normal();
}

// One file named by two paths: the same folder (the same path, or two paths to it) and the
// same name. Neither needs to exist.
bool mismoArchivo(const fs::path& a, const fs::path& b) {
  if (a.filename() != b.filename()) return false;
  return mismaCarpeta(a.parent_path().string(), b.parent_path().string());
}

// The files of a directory (symbolic links too, for the caller to refuse), by name. A
// missing directory is a failure of the caller's step.
std::vector<std::string> listar(const std::string& directorio) {
  std::vector<std::string> nombres;
  for (const auto& e : fs::directory_iterator(paths::fromText(directorio))) {
    std::error_code ec;
    if (e.is_symlink(ec) || e.is_regular_file(ec)) nombres.push_back(e.path().filename().string());
  }
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

// One spelling per folder, so the watch's folders and the settings' paths compare: absolute,
// without "." or "..", no trailing separator.
fs::path carpetaNormal(fs::path p) {
  if (p.empty()) p = ".";
  p = fs::absolute(p).lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

// A revision under way, until the procedure that started it leaves (however it leaves).
struct EnRevision {
  explicit EnRevision(bool& b) : b_(b) { b_ = true; }
  ~EnRevision() { b_ = false; }
  EnRevision(const EnRevision&) = delete;
  EnRevision& operator=(const EnRevision&) = delete;
  bool& b_;
};

}  // namespace

std::vector<std::string> armarArgumentos(const fs::path& directorio, std::string_view texto) {
  auto b = texto.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  texto.remove_prefix(b);
  auto fin = texto.find(' ');
  std::vector<std::string> argv{
      (directorio / paths::fromText(paths::programName(texto.substr(0, fin)))).string()};
  if (fin == std::string_view::npos) return argv;
  std::string_view resto = texto.substr(fin);
  resto.remove_prefix(std::min(resto.find_first_not_of(' '), resto.size()));
  if (resto.empty()) return argv;
  for (std::size_t desde = 0;;) {
    auto blanco = resto.find(' ', desde);
    argv.emplace_back(resto.substr(desde, blanco - desde));
    if (blanco == std::string_view::npos) break;
    desde = blanco + 1;
  }
  return argv;
}

std::string fechaHoy() {
  auto t = clock::now();
  return std::to_string(t.day) + "/" + std::to_string(t.month) + "/" + std::to_string(t.year);
}

principal::principal(Anfitrion& anfitrion, Lanzador& lanzador, AreaNotificacion& area,
                     fs::path directorio)
    : TrayArea1(area),
      anfitrion_(anfitrion),
      lanzador_(lanzador),
      directorio_(std::move(directorio)) {
  // The icon the form was designed with.
  TrayArea1.Icon(std::make_shared<Imagen>(Imagen{1, ""}));
  TrayArea1.ToolTip("ORVA Launcher");
  TrayArea1.MouseUp = [this](std::int16_t b) { TrayArea1_MouseUp(b); };
  TrayArea1.DblClick = [this] { TrayArea1_DblClick(); };
}

principal::~principal() = default;

// A store that cannot be read is never "value absent": the step that needs the value fails.
std::string principal::leer(const ajustes::Ajuste& a) const { return reg_.leerEstricto(a); }

std::string principal::directorioPorDefecto(const ajustes::Ajuste& a) const {
  return reg_.leerEstricto(a.seccion, a.valor, (paths::stateDir() / a.defecto).string());
}

principal::Terminal principal::terminal(long n) const {
  const std::string seccion = std::string(ajustes::seccionTerminal) + std::to_string(n);
  // The four values with one statement; a store that cannot be read starts nothing for the
  // terminal, as a failed read of any one of them would.
  const Valores v = reg_.leerSeccion(seccion);
  if (!v.ok()) throw ErrorAlmacen(v.motivo() + " al leer \"" + seccion + "\"");
  return {v.texto(ajustes::DirEntrada), v.texto(ajustes::DirSalida), v.texto(ajustes::DirReversas),
          v.texto(ajustes::DirReversasRta)};
}

void principal::log(std::string_view mensaje) const {
  appendLog(monthlyLogPath(std::string(kTitulo) + "_Log_"), kTitulo, mensaje);
}

template <class F>
void principal::paso(std::string_view nombre, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log(std::string(nombre) + ": " + e.what());
  }
}

// ---- Start-up and form ----

void principal::iniciar() {
  Form_Load();
  Visible = true;
  WindowState = EstadoVentana::Minimizado;
  Visible = false;
}

void principal::Form_Load() {
  paso("Versión", [&] {
    lblVersion = "Versión : " + std::to_string(LAUNCHER_VERSION_MAJOR) + "." +
                 std::to_string(LAUNCHER_VERSION_MINOR) + "." +
                 std::to_string(LAUNCHER_VERSION_PATCH);
  });
  paso("copiarArchivo", [&] {
    copiarArchivo(directorio_ / "actualizador.tmp",
                  directorio_ / paths::programName("actualizador.exe"));
  });
  paso("verificarDireccionActualizador", [&] { verificarDireccionActualizador(); });
  // What engines left unfinished when the launcher (or the machine) last stopped.
  paso("recuperarDiario", [&] { recuperarDiario(); });
  paso("TrayArea1", [&] { TrayArea1.Visible(true); });
  paso("RevisionC", [&] {
    // The timer takes no interval below one millisecond; a bad value leaves the default.
    RevisionCInterval = static_cast<int>(entero(ajustes::intervalo, leer(ajustes::intervalo)));
  });
}

void principal::Form_Resize() {
  Height = kAltoTwips;
  Width = kAnchoTwips;
}

void principal::cmdOcultar_Click() {
  WindowState = EstadoVentana::Minimizado;
  Visible = false;
}

void principal::Cerrar_Click() { Form_Unload(); }

void principal::Form_Unload() {
  cerrando_ = true;
  TrayArea1.Visible(false);
  anfitrion_.terminar();
}

void principal::TrayArea1_MouseUp(std::int16_t Button) {
  if (Button == vbRightButton) TrayArea1_DblClick();
}

void principal::TrayArea1_DblClick() {
  WindowState = EstadoVentana::Normal;
  Visible = true;
}

void principal::timerbarra_Timer() {
  Slider1 += bajando_ ? -1 : 1;
  if (Slider1 >= kSliderMax) bajando_ = true;
  if (Slider1 <= 0) bajando_ = false;
}

// ---- The revision tick ----

void principal::RevisionC_Timer() {
  if (enRevision_) return;
  EnRevision marca{enRevision_};

  // Settings that cannot be read start nothing: said once per tick.
  Lectura modoLeido = reg_.leerVerificado(ajustes::versionNueva);
  if (!modoLeido.ok()) {
    log("ERROR: " + modoLeido.motivo + "; no se inicia nada en esta revisión");
    return;
  }
  // Engines that died are completed before anything else.
  paso("recuperarDiario", [&] { recuperarDiario(); });
  bool porArchivo = text::lowerAscii(modoLeido.texto) == "y";
  paso("colaReversas", [&] { repartirReversas(); });
  if (porArchivo) {
    pasadaPorArchivo();
  } else {
    paso("Revision", [&] { pasadaTerminales(); });
    paso("hangUp", [&] { hangUp(); });
  }
  if (cerrando_) return;
  paso("parteDiaria", [&] { parteDiaria(); });
  // Folders where files arrived while the tick ran.
  atenderPendientes();
}

void principal::pasadaPorArchivo() {
  paso("procesarDirectorio reversas", [&] {
    const std::string reversas = directorioPorDefecto(ajustes::pathReversaI);
    const std::string respuestas = directorioPorDefecto(ajustes::pathDirectaO);
    // The answers of direct requests would be taken for reversals, sent again and lost
    // to the practice software.
    if (mismaCarpeta(reversas, respuestas)) {
      throw std::runtime_error("\"pathReversaI\" y \"pathDirectaO\" son la misma carpeta (" +
                               reversas + "): no se envían reversas de allí");
    }
    procesarDirectorio(reversas, directorioPorDefecto(ajustes::pathReversaO), "R");
  });
  paso("procesarDirectorio directas", [&] {
    procesarDirectorio(directorioPorDefecto(ajustes::pathDirectaI),
                       directorioPorDefecto(ajustes::pathDirectaO), leer(ajustes::tipoEnvio));
  });
}

// ---- Folders where a file arrived (the launcher watches them between ticks) ----

std::vector<fs::path> principal::carpetasARevisar() const {
  std::set<fs::path> carpetas;
  auto agregar = [&](const std::string& ruta, bool esArchivo) {
    if (ruta.empty()) return;
    fs::path p = paths::fromText(ruta);
    carpetas.insert(carpetaNormal(esArchivo ? p.parent_path() : p));
  };
  if (text::lowerAscii(leer(ajustes::versionNueva)) == "y") {
    agregar(directorioPorDefecto(ajustes::pathReversaI), false);
    agregar(directorioPorDefecto(ajustes::pathDirectaI), false);
  } else {
    long total = entero(ajustes::CantidadTotal, leer(ajustes::CantidadTotal));
    for (long n = 1; n <= total; ++n) {
      const Terminal t = terminal(n);
      agregar(t.entrada, true);
      agregar(t.reversa, true);
    }
  }
  return {carpetas.begin(), carpetas.end()};
}

void principal::revisarCarpetas(const std::vector<fs::path>& carpetas) {
  for (const auto& c : carpetas) pendientes_.insert(carpetaNormal(c));
  // A tick under way takes them when it ends.
  if (enRevision_) return;
  EnRevision marca{enRevision_};
  atenderPendientes();
}

void principal::atenderPendientes() {
  while (!pendientes_.empty() && !cerrando_) {
    std::set<fs::path> carpetas = std::move(pendientes_);
    pendientes_.clear();
    Lectura modoLeido = reg_.leerVerificado(ajustes::versionNueva);
    if (!modoLeido.ok()) {
      log("ERROR: " + modoLeido.motivo + "; no se inicia nada en esta revisión");
      return;
    }
    if (text::lowerAscii(modoLeido.texto) == "y") {
      // Both folders, reversals first, as a tick takes them.
      pasadaPorArchivo();
    } else {
      paso("Revision", [&] { pasadaTerminales(&carpetas); });
      paso("hangUp", [&] { hangUp(); });
    }
  }
}

void principal::pasadaTerminales(const std::set<fs::path>* carpetas) {
  long total = entero(ajustes::CantidadTotal, leer(ajustes::CantidadTotal));
  long lanzados = 0;
  // Only the terminals whose request or reversal file is in one of those folders.
  auto enCarpetas = [&](const std::string& ruta) {
    if (ruta.empty()) return false;
    return carpetas->count(carpetaNormal(paths::fromText(ruta).parent_path())) > 0;
  };
  for (long n = 1; n <= total && !cerrando_; ++n) {
    paso("Terminal " + std::to_string(n), [&] {
      const Terminal t = terminal(n);
      if (carpetas != nullptr && !enCarpetas(t.entrada) && !enCarpetas(t.reversa)) return;
      const std::string &entrada = t.entrada, &salida = t.salida, &reversa = t.reversa,
                        &reversaRta = t.reversaRta;
      // The request file exists. An empty path names nothing (not the current directory).
      // One lstat: most terminals have nothing waiting, and this runs for every one.
      auto existeArchivo = [&](const std::string& ruta) {
        if (ruta.empty()) return false;
        const fs::path p = paths::fromText(ruta);
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) return !rechazado(p);
        return S_ISREG(st.st_mode);
      };
      if (existeArchivo(reversa)) {
        bool conectado = conectarOSinEnlace();
        if (cerrando_) return;
        lanzar(leer(ajustes::aplicacion) + reversa + "," + reversaRta +
               (conectado ? " ,R" : " ,x"));
        // The terminal's request waits for a later tick, after its reversal.
        return;
      }
      if (existeArchivo(entrada)) {
        ++lanzados;
        paso("concurrencia", [&] {
          if (lanzados >= entero(ajustes::concurrencia, leer(ajustes::concurrencia)))
            pausar(ajustes::sleepTerminal);
        });
        if (cerrando_) return;  // closed during the pause
        bool conectado = conectarOSinEnlace();
        if (cerrando_) return;  // closed while dialling
        lanzar(leer(ajustes::aplicacion) + entrada + "," + salida + (conectado ? "" : " ,x"));
      }
    });
  }
}

void principal::procesarDirectorio(const std::string& entrada, const std::string& salida,
                                   const std::string& modo) {
  std::vector<std::string> nombres = listar(entrada);
  long lanzados = 0;
  for (const auto& nombre : nombres) {
    if (cerrando_) break;
    if (!esPedido(nombre)) continue;
    if (rechazado(paths::fromText(entrada) / nombre)) continue;
    paso(nombre, [&] {
      ++lanzados;
      paso("sleep", [&] { pausar(ajustes::sleepArchivo); });
      if (cerrando_) return;  // closed during the pause
      paso("concurrencia", [&] {
        if (lanzados >= entero(ajustes::concurrencia, leer(ajustes::concurrencia)))
          pausar(ajustes::sleepArchivoExtra);
      });
      if (cerrando_) return;
      bool conectado = conectarOSinEnlace();
      if (cerrando_) return;
      lanzar(leer(ajustes::aplicacion) + entrada + "/" + nombre + "," + salida + "/" + nombre +
             " ," + (conectado ? modo : "x"));
      anfitrion_.doEvents();
    });
  }
  paso("hangUp", [&] { hangUp(); });
}

void principal::pausar(const ajustes::Ajuste& sleep) {
  long ms = entero(sleep, leer(sleep));
  if (ms > 0) anfitrion_.pausar(std::chrono::milliseconds(ms));
}

void principal::lanzar(std::string_view texto) {
  std::vector<std::string> argv = armarArgumentos(directorio_, texto);
  if (argv.empty()) throw std::runtime_error("línea de comandos vacía");
  std::string error;
  if (!lanzador_.iniciar(argv, error)) throw std::runtime_error("no se inició: " + error);
  log("Inicia " + std::string(texto));
}

void principal::parteDiaria() {
  std::string hoy = fechaHoy();
  if (leer(ajustes::corridaDiaria) == hoy || leer(ajustes::ultimaAct) == hoy) return;
  // The cleanup belongs to the per-file mode, and only the exact "y" turns it on.
  if (leer(ajustes::versionNueva) == "y") {
    paso("limpiarDirectorio",
         [&] { limpiarDirectorio(directorioPorDefecto(ajustes::pathReversaI)); });
    paso("limpiarDirectorio",
         [&] { limpiarDirectorio(directorioPorDefecto(ajustes::pathReversaO)); });
  }
  paso("colaReversas", [&] {
    engine::ColaReversas(paths::stateDir() / engine::kCarpetaCola)
        .limpiar(std::time(nullptr) - 7 * 24 * 3600);
  });
  paso("corridaDiaria",
       [&] { reg_.grabar(ajustes::corridaDiaria.seccion, ajustes::corridaDiaria.valor, hoy); });
  paso("actualizador", [&] { lanzar("actualizador.exe"); });
  paso("TrayArea1", [&] { TrayArea1.Visible(false); });
}

// ---- In-flight journal and reversal queue ----

void principal::recuperarDiario() {
  engine::recuperarDiario(paths::stateDir(), [this](std::string_view m) { log(m); });
}

bool principal::rechazado(const fs::path& ruta) {
  std::error_code ec;
  std::string motivo;
  const std::string nombre = ruta.filename().string();
  if (fs::is_symlink(ruta, ec)) {
    motivo = "es un enlace simbólico, que no se sigue";
  } else if (nombre.find_first_of("\\,") != std::string::npos) {
    // The engine's command line splits at "," and its paths take "\" for "/".
    motivo = "su nombre tiene \"\\\" o \",\"";
  }
  if (motivo.empty()) return false;
  if (avisados_.insert(ruta.string()).second) {
    log(ruta.string() + ": " + motivo + "; no se toma como pedido");
  }
  return true;
}

bool principal::lugarRevisado(const fs::path& destino, bool porArchivo) {
  if (porArchivo) {
    const std::string reversas = directorioPorDefecto(ajustes::pathReversaI);
    const std::string nombre = destino.filename().string();
    // The answer folder is never searched for reversals: one there would never be sent,
    // and the practice software would take it for its answer.
    return mismaCarpeta(destino.parent_path().string(), reversas) &&
           !mismaCarpeta(reversas, directorioPorDefecto(ajustes::pathDirectaO)) &&
           esPedido(nombre) && nombre.find_first_of("\\,") == std::string::npos;
  }
  long total = entero(ajustes::CantidadTotal, leer(ajustes::CantidadTotal));
  bool revisado = false;
  for (long n = 1; n <= total; ++n) {
    const Terminal t = terminal(n);
    auto es = [&](const std::string& ruta) {
      return !ruta.empty() && mismoArchivo(paths::fromText(ruta), destino);
    };
    // Never where a terminal's request or answer goes.
    if (es(t.entrada) || es(t.salida) || es(t.reversaRta)) return false;
    revisado = revisado || es(t.reversa);
  }
  return revisado;
}

void principal::repartirReversas() {
  engine::ColaReversas cola(paths::stateDir() / engine::kCarpetaCola);
  std::vector<engine::ReversaEnCola> pendientes = cola.pendientes();
  if (pendientes.empty()) return;
  const bool porArchivo = text::lowerAscii(leer(ajustes::versionNueva)) == "y";
  std::set<std::string> lugares;  // one reversal at a time per place, in the queue's order
  bool algunoDesdeLaCola = false;
  for (const auto& r : pendientes) {
    if (cerrando_) break;
    paso("Reversa " + r.nombre, [&] {
      if (!r.entregada && lugarRevisado(r.destino, porArchivo)) {
        if (!lugares.insert(r.destino.lexically_normal().string()).second) return;
        files::Status s = cola.poner(r);
        if (s) {
          log("Reversa " + r.nombre + " puesta en " + r.destino.string());
          return;
        }
        if (s.errnum() == EEXIST) return;  // the one before is still there: it waits
        log("Reversa " + r.nombre + ": " + s.message() + "; se envía desde la cola");
      }
      // No place the pass looks at: an engine is started on it right in the queue (with no
      // link it waits; the engine would only store it again).
      auto enMarcha = process::InstanceLock::acquire("interface", r.reversa);
      if (!enMarcha) return;  // an engine is on it already
      enMarcha.reset();
      if (!conectarOSinEnlace() || cerrando_) return;
      algunoDesdeLaCola = true;
      if (files::Status s = cola.entregar(r); !s) throw std::runtime_error(s.message());
      lanzar(leer(ajustes::aplicacion) + r.reversa.string() + "," + r.destino.string() + " ,R");
    });
  }
  if (algunoDesdeLaCola) paso("hangUp", [&] { hangUp(); });
}

// ---- Link ----

bool principal::conectarOSinEnlace() {
  try {
    return conectar();
  } catch (const ErrorAlmacen&) {
    throw;  // unknown settings: nothing is started, not even without a link
  } catch (const std::exception& e) {
    log(std::string("conectar: ") + e.what());
    return false;
  }
}

bool principal::conectar() {
  std::string tipo = leer(ajustes::Conexion);
  if (tipo == "C" || tipo == "R" || tipo == "A") return true;
  if (tipo != "I" && tipo != "D") return false;
  // Read only when a dial needs it: a bad value must not cut a permanent link.
  auto timeout =
      static_cast<std::int16_t>(entero(ajustes::timeOutEnvio, leer(ajustes::timeOutEnvio)));

  caller_ = components::crear<dialbox::ICaller>(dialbox::kProgId);
  if (!caller_)
    throw std::runtime_error("no se pudo crear \"" + std::string(dialbox::kProgId) + "\"");
  mostrarCartel();
  anfitrion_.doEvents();
  anfitrion_.doEvents();
  bool resultado = caller_->Conectado();
  anfitrion_.doEvents();
  anfitrion_.doEvents();
  if (!resultado) {
    anfitrion_.doEvents();
    caller_->TimeOut(timeout);
    anfitrion_.doEvents();
    if (tipo == "D") {
      // The zone is read like a number typed by hand: its leading digits.
      std::string z = leer(ajustes::zona);
      auto b = z.find_first_not_of(' ');
      long zona = 0;
      if (b != std::string::npos) std::from_chars(z.data() + b, z.data() + z.size(), zona);
      if (zona < ajustes::zona.minimo || zona > ajustes::zona.maximo)
        throw std::runtime_error("\"zona\" fuera de rango: \"" + z + "\"");
      resultado = caller_->DialAutomatico(static_cast<std::uint8_t>(zona), leer(ajustes::Usuario),
                                          crypt::descifrarClave(leer(ajustes::Password)),
                                          leer(ajustes::prefijo));
    } else {
      resultado = caller_->DialInternet(leer(ajustes::Entry), 2);
    }
    anfitrion_.doEvents();
  }
  return resultado;
}

void principal::hangUp() {
  std::string tipo = leer(ajustes::Conexion);
  std::shared_ptr<dialbox::ICaller> caller = std::move(caller_);
  caller_.reset();
  if (caller && alCartel) alCartel(dialbox::PanelCartel{});  // the panel goes with it
  // Without a caller object no dial was made in this pass: nothing to hang up.
  if ((tipo != "D" && tipo != "I") || !caller) return;
  bool colgar = leer(ajustes::colgar) == "true";
  bool conectado = caller->Conectado();
  if (colgar && conectado) caller->Colgar();
}

// The real control lets the form's events run while it dials and tells every change of its
// panel; a host's double has no panel.
void principal::mostrarCartel() {
  auto* control = dynamic_cast<dialbox::ControlICaller*>(caller_.get());
  if (control == nullptr) return;
  control->eventosPendientes = [this] { anfitrion_.doEvents(); };
  control->alRepintar = [this, control] {
    if (alCartel) alCartel(control->panel());
  };
}

void principal::finActualizador() {
  if (!cerrando_) TrayArea1.Visible(true);
}

// ---- Files ----

void principal::limpiarDirectorio(const std::string& directorio) {
  // Midnight of today's date, seven days back.
  auto hoy = clock::now();
  std::tm limite{};
  limite.tm_year = hoy.year - 1900;
  limite.tm_mon = hoy.month - 1;
  limite.tm_mday = hoy.day - 7;
  limite.tm_isdst = -1;
  std::time_t corte = std::mktime(&limite);

  for (const auto& nombre : listar(directorio)) {
    if (!esPedido(nombre)) continue;
    paso(nombre, [&] {
      fs::path ruta = paths::fromText(directorio) / nombre;
      struct stat st {};
      if (::lstat(ruta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
      if (st.st_mtime < corte) fs::remove(ruta);
    });
  }
}

bool principal::copiarArchivo(const fs::path& origen, const fs::path& destino) {
  std::error_code ec;
  if (!fs::is_regular_file(origen, ec)) return false;
  // A new file renamed over the target: a program being replaced while it runs keeps its
  // old file, and a half-written copy never shows.
  if (files::Status s = files::copyOver(origen, destino); !s) {
    log("copiarArchivo: " + s.message());
    return false;
  }
  return true;
}

void principal::verificarDireccionActualizador() {
  using namespace ajustes;
  if (leer(direccion) == kCampoVacio || leer(direccionVerificador) == kCampoVacio) {
    reg_.grabar(direccionVerificador.seccion, direccionVerificador.valor, kDireccionVerificador);
    reg_.grabar(direccion.seccion, direccion.valor, kDireccionActualizador);
    lanzar("actualizador.exe");
  }
}

}  // namespace orva::launcher
