/*
 * Simulates a dial-up remote-access API on a SQLite state file that several processes share; the
 * file holds phonebook entries, devices, open connections, scripted dial outcomes and use
 * counters. An operation that touches the file opens an Estado, which is one write transaction; it
 * runs statements through Stmt, which turns database errors into false, and commits with
 * confirmar. RasDial picks an outcome with tomarResultado, inserts a connection row, registers the
 * caller's notifier with the process-wide Marcador and schedules timed state steps. Marcador's
 * worker thread writes each step to the file and then calls the notifier. RasEnumConnections and
 * RasGetConnectStatus first delete unfinished dials whose driving process has gone.
 */
#include "platform/ras/ras.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/base/sqlite.h"
#include "platform/base/text.h"
#include "platform/paths.h"

namespace orva::ras {
namespace {

using Reloj = std::chrono::steady_clock;

// Every operation holds a write transaction, so a process waits up to this long for another's
// transaction to end before the open fails.
constexpr std::chrono::milliseconds kBusyTimeout{30000};
// Kept in the file's user_version; 0 means a new, empty file.
constexpr int kSchemaVersion = 1;
// Delay used when an outcome text names none, and by the built-in fallback outcome.
constexpr int kDemoraPorDefectoMs = 1000;

// Entry names are unique per phonebook without regard to case, so "Casa" and "casa" are one entry.
// Connection handles are AUTOINCREMENT row ids, so a hung-up handle is not handed out again.
// resultados holds an ordered outcome list per key, and usos counts how many dials took from that
// key.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS dispositivos(
  orden  INTEGER PRIMARY KEY AUTOINCREMENT,
  tipo   TEXT NOT NULL,
  nombre TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS entradas(
  orden       INTEGER PRIMARY KEY AUTOINCREMENT,
  agenda      TEXT NOT NULL,
  nombre      TEXT NOT NULL COLLATE NOCASE,
  opciones    INTEGER NOT NULL, pais_id INTEGER NOT NULL, pais_codigo INTEGER NOT NULL,
  area        TEXT NOT NULL,    numero  TEXT NOT NULL,    alternativos TEXT NOT NULL,
  trama       INTEGER NOT NULL, protocolos INTEGER NOT NULL, entramado INTEGER NOT NULL,
  script      TEXT NOT NULL,    disp_tipo TEXT NOT NULL,  disp_nombre TEXT NOT NULL,
  usuario     TEXT NOT NULL DEFAULT '', password TEXT NOT NULL DEFAULT '',
  dominio     TEXT NOT NULL DEFAULT '',
  UNIQUE(agenda, nombre));
CREATE TABLE IF NOT EXISTS conexiones(
  handle      INTEGER PRIMARY KEY AUTOINCREMENT,
  entrada     TEXT NOT NULL,
  numero      TEXT NOT NULL,
  disp_tipo   TEXT NOT NULL,
  disp_nombre TEXT NOT NULL,
  estado      INTEGER NOT NULL,
  error       INTEGER NOT NULL,
  proceso     TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS resultados(
  clave  TEXT NOT NULL COLLATE NOCASE,
  orden  INTEGER NOT NULL,
  accion TEXT NOT NULL,
  demora INTEGER NOT NULL,
  error  INTEGER NOT NULL,
  PRIMARY KEY(clave, orden));
CREATE TABLE IF NOT EXISTS usos(
  clave TEXT PRIMARY KEY COLLATE NOCASE,
  veces INTEGER NOT NULL);
)sql";

// One modem device and the key '*' with a single connect outcome after 1000 ms; reiniciar inserts
// these again.
constexpr const char* kDefaults = R"sql(
INSERT INTO dispositivos(tipo, nombre) VALUES ('modem', 'Módem estándar de 56000 bps');
INSERT INTO resultados(clave, orden, accion, demora, error) VALUES ('*', 0, 'conecta', 1000, 0);
)sql";

// ---- The state file ----

// One connection to the state file for the length of one operation, inside one write
// transaction: operations of several processes never interleave.
class Estado {
 public:
  // On any database error listo_ stays false, and callers answer ERROR_CANNOT_OPEN_PHONEBOOK
  // without touching db().
  Estado() {
    try {
      // Readable by the owner group only, like the suite's other stores.
      sqlite::Options o;
      o.create = true;
      o.busyTimeout = kBusyTimeout;
      db_.emplace(archivoEstado(), o);
      preparar();
      // WAL with NORMAL sync: a power cut may lose the last change, never corrupt the file;
      // links do not outlive a power cut anyway.
      db_->tryExec("PRAGMA synchronous=NORMAL");
      // The transaction opens only after preparar, which commits its own; operations that return
      // before confirmar leave their changes uncommitted.
      transaccion_.emplace(*db_);
      listo_ = true;
    } catch (const sqlite::Error&) {
      // Drops any transaction already begun; db_ may stay open, but listo() is false.
      transaccion_.reset();
    }
  }
  Estado(const Estado&) = delete;
  Estado& operator=(const Estado&) = delete;

  bool listo() const { return listo_; }
  sqlite::Database& db() { return *db_; }
  bool exec(const char* sql) { return db_->tryExec(sql); }
  int cambios() { return db_->changes(); }
  std::int64_t ultimoId() { return db_->lastInsertRowid(); }

  // Commits at most once: a second call, or a call after a failed constructor, returns
  // ERROR_CANNOT_WRITE_PHONEBOOK. Later statements then run outside any transaction.
  DWORD confirmar() {
    if (!transaccion_) return ERROR_CANNOT_WRITE_PHONEBOOK;
    DWORD r = ERROR_SUCCESS;
    try {
      transaccion_->commit();
    } catch (const sqlite::Error&) {
      r = ERROR_CANNOT_WRITE_PHONEBOOK;
    }
    transaccion_.reset();
    return r;
  }

 private:
  // Creates the tables and the defaults once per file, whoever comes first. The version is
  // read on every opening: a file removed and created anew while a program runs starts
  // with the defaults again.
  void preparar() {
    // Fast path: an already prepared file needs no transaction.
    if (db_->userVersion() == kSchemaVersion) return;
    try {
      // Runs before the transaction because SQLite cannot switch to WAL inside one.
      db_->useWal();
    } catch (const sqlite::Error&) {
      // Still usable with the rollback journal; the next opening tries again.
    }
    sqlite::Transaction t(*db_);
    // Read again inside the transaction, so a process that lost the race to a new file finds the
    // version set and does not insert the defaults a second time.
    if (db_->userVersion() == 0) {
      db_->exec(kSchema);
      db_->exec(kDefaults);
      db_->setUserVersion(kSchemaVersion);
    }
    t.commit();
  }

  // Optional so that both members can be built inside the constructor's try block.
  std::optional<sqlite::Database> db_;
  std::optional<sqlite::Transaction> transaccion_;  // after db_: rolled back before it closes
  bool listo_ = false;
};

// Statements in this file's result-code style: a database error reads as "no row" or
// "not done", and the operation reports its own code.
class Stmt {
 public:
  // A failed prepare leaves ok_ false, and every later call does nothing.
  Stmt(sqlite::Database& db, const char* sql) {
    try {
      s_ = db.prepare(sql);
      ok_ = true;
    } catch (const sqlite::Error&) {
    }
  }

  bool ok() const { return ok_; }
  // Calls can be chained: after the first failure the remaining binds are skipped and run() or
  // row() report false.
  Stmt& bind(int i, std::string_view text) {
    return guarded([&] { s_.bind(i, text); });
  }
  Stmt& bind(int i, std::int64_t n) {
    return guarded([&] { s_.bind(i, n); });
  }
  // False both at the end of the rows and on an error, so loops simply stop and a failed lookup
  // reads as "not found".
  bool row() {
    bool hay = false;
    guarded([&] { hay = s_.step(); });
    return ok_ && hay;
  }
  bool run() {
    guarded([&] { s_.run(); });
    return ok_;
  }
  // Not guarded: call only after row() returned true.
  std::string text(int i) { return s_.text(i); }
  std::int64_t integer(int i) { return s_.integer(i); }

 private:
  template <class F>
  Stmt& guarded(F&& f) {
    if (!ok_) return *this;
    try {
      f();
    } catch (const sqlite::Error&) {
      ok_ = false;
    }
    return *this;
  }

  sqlite::Statement s_;
  bool ok_ = false;
};

// ---- Who dialled: a dial in progress belongs to the process that drives it ----

std::string arranqueDe(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string linea;
  if (!std::getline(f, linea)) return {};
  // The command name may hold blanks; the fields after its closing ")" are fixed.
  auto cierre = linea.rfind(')');
  if (cierre == std::string::npos) return {};
  std::istringstream resto(linea.substr(cierre + 2));
  std::string campo;
  for (int i = 3; i <= 22 && resto >> campo; ++i) {
    if (i == 22) return campo;
  }
  return {};
}

// "pid:start time", so a recycled process id is not taken for the dialler.
const std::string& procesoPropio() {
  // Computed once per process; the start time keeps a later process that reuses this pid from
  // matching.
  static const std::string id = std::to_string(::getpid()) + ":" + arranqueDe(::getpid());
  return id;
}

// Example "1234:5678": false when pid 1234 does not exist, or exists but has a start time other
// than 5678. EPERM means the process exists but belongs to another user, so it still counts.
bool procesoVivo(const std::string& proceso) {
  auto dos = proceso.find(':');
  if (dos == std::string::npos) return false;
  pid_t pid = static_cast<pid_t>(std::atol(proceso.substr(0, dos).c_str()));
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  return arranqueDe(pid) == proceso.substr(dos + 1);
}

// ---- The dials this process drives ----

struct Paso {
  // One timed state change of one dial in one state file.
  std::string archivo;
  HRASCONN handle;
  RASCONNSTATE estado;
  DWORD error;
};

// Process-wide scheduler of dial steps. vivos_ maps each dial this process drives, keyed by state
// file and handle, to its notifier. pasos_ holds the steps in time order, and one worker thread,
// started by the first programar, applies them.
class Marcador {
 public:
  static Marcador& instancia() {
    static Marcador m;
    return m;
  }

  // Runs at static destruction: stops and joins the worker, and pending steps are never applied.
  ~Marcador() {
    {
      std::lock_guard lock(mutex_);
      fin_ = true;
    }
    cv_.notify_all();
    if (hilo_.joinable()) hilo_.join();
  }

  // Registering the same dial again replaces its notifier.
  void registrar(const std::string& archivo, HRASCONN h, RasDialFunc1 notificador) {
    std::lock_guard lock(mutex_);
    vivos_[{archivo, h}] = std::move(notificador);
  }

  // Steps with equal times stay in insertion order in the multimap, so OpenPort is applied before
  // ConnectDevice when both fall due at t0.
  void programar(Reloj::time_point cuando, Paso paso) {
    {
      std::lock_guard lock(mutex_);
      pasos_.emplace(cuando, std::move(paso));
      if (!hilo_.joinable()) hilo_ = std::thread([this] { trabajar(); });
    }
    cv_.notify_all();
  }

  bool esVivo(const std::string& archivo, HRASCONN h) {
    std::lock_guard lock(mutex_);
    return vivos_.count({archivo, h}) != 0;
  }

  // Forgets the dial; waits for a notification of it that is being delivered right now,
  // unless that notification is the caller itself.
  void olvidar(const std::string& archivo, HRASCONN h) {
    std::unique_lock lock(mutex_);
    vivos_.erase({archivo, h});
    for (auto it = pasos_.begin(); it != pasos_.end();) {
      it = (it->second.archivo == archivo && it->second.handle == h) ? pasos_.erase(it)
                                                                     : std::next(it);
    }
    // Called from a notifier on the worker thread, for example a hang-up inside the callback;
    // waiting there would wait on itself forever.
    if (std::this_thread::get_id() == hilo_.get_id()) return;
    // Once this returns, no notification of the dial is running or will start, because the worker
    // only starts steps of dials still in vivos_.
    cv_.wait(lock, [&] { return enCurso_ != std::make_pair(archivo, h); });
  }

 private:
  Marcador() = default;

  void trabajar() {
    std::unique_lock lock(mutex_);
    while (!fin_) {
      if (pasos_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto primero = pasos_.begin();
      // Sleeps until the earliest step; programar wakes the thread sooner when it adds a step that
      // may come earlier.
      if (primero->first > Reloj::now()) {
        cv_.wait_until(lock, primero->first);
        continue;
      }
      Paso paso = std::move(primero->second);
      pasos_.erase(primero);
      auto vivo = vivos_.find({paso.archivo, paso.handle});
      // Steps of dials that have been forgotten are discarded.
      if (vivo == vivos_.end()) continue;
      // Copied so that the callback runs without the mutex, leaving registrar, programar and
      // olvidar free to proceed meanwhile.
      RasDialFunc1 notificador = vivo->second;
      enCurso_ = {paso.archivo, paso.handle};
      lock.unlock();
      // The database write also runs unlocked, so waiting on the file does not block other threads
      // of this process.
      bool sigue = aplicar(paso);
      if (sigue && notificador) {
        notificador(paso.handle, WM_RASDIALEVENT, paso.estado, paso.error, 0);
      }
      lock.lock();
      enCurso_ = {};
      if (!sigue) vivos_.erase({paso.archivo, paso.handle});
      // Wakes olvidar callers waiting for enCurso_ to change.
      cv_.notify_all();
    }
  }

  // Writes the new state; false when the connection was hung up meanwhile (by any process).
  static bool aplicar(const Paso& paso) {
    Estado e;
    if (!e.listo()) return false;
    Stmt s(e.db(), "UPDATE conexiones SET estado = ?1, error = ?2 WHERE handle = ?3");
    s.bind(1, paso.estado).bind(2, paso.error).bind(3, paso.handle);
    if (!s.run() || e.cambios() == 0) return false;
    return e.confirmar() == ERROR_SUCCESS;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::multimap<Reloj::time_point, Paso> pasos_;
  std::map<std::pair<std::string, HRASCONN>, RasDialFunc1> vivos_;
  // The dial whose step is being delivered; the empty pair with handle 0 matches no dial, since
  // row ids start at 1.
  std::pair<std::string, HRASCONN> enCurso_;
  std::thread hilo_;
  bool fin_ = false;
};

// A dial whose driving process is gone never ends; it is dropped, as the port closes with
// its process. A link that got through stays up.
void podarHuerfanas(Estado& e) {
  std::vector<std::pair<HRASCONN, std::string>> candidatas;
  {
    Stmt s(e.db(), "SELECT handle, proceso FROM conexiones WHERE estado <> ?1");
    s.bind(1, RASCS_Connected);
    while (s.row()) candidatas.emplace_back(static_cast<HRASCONN>(s.integer(0)), s.text(1));
  }
  const std::string archivo = archivoEstado();
  for (const auto& [handle, proceso] : candidatas) {
    bool huerfana = proceso == procesoPropio() ? !Marcador::instancia().esVivo(archivo, handle)
                                               : !procesoVivo(proceso);
    if (!huerfana) continue;
    Stmt d(e.db(), "DELETE FROM conexiones WHERE handle = ?1");
    d.bind(1, handle).run();
  }
}

// Each number is followed by a newline: ["1","2"] gives "1\n2\n", which separarAlternativos reads
// back as ["1","2"]; an empty list gives "".
std::string unirAlternativos(const std::vector<std::string>& numeros) {
  std::string r;
  for (const auto& n : numeros) r += n + '\n';
  return r;
}

std::vector<std::string> separarAlternativos(const std::string& texto) {
  std::vector<std::string> r;
  std::istringstream in(texto);
  std::string n;
  while (std::getline(in, n)) r.push_back(n);
  return r;
}

// The stored names of the outcome actions; accionDe reads any name it does not know as Conecta.
std::string_view nombreAccion(Resultado::Accion a) {
  switch (a) {
    case Resultado::Accion::Conecta: return "conecta";
    case Resultado::Accion::Falla: return "falla";
    case Resultado::Accion::NoContesta: return "nocontesta";
  }
  return "conecta";
}

Resultado::Accion accionDe(std::string_view nombre) {
  if (nombre == "falla") return Resultado::Accion::Falla;
  if (nombre == "nocontesta") return Resultado::Accion::NoContesta;
  return Resultado::Accion::Conecta;
}

// The outcome of the next dial of number/entry, taken from the first key that has one.
Resultado tomarResultado(Estado& e, const std::string& numero, const std::string& entrada) {
  std::vector<std::string> claves{numero};
  if (auto coma = numero.rfind(','); coma != std::string::npos)
    claves.push_back(numero.substr(coma + 1));
  if (!entrada.empty()) claves.push_back(entrada);
  claves.emplace_back(kResultadoPorDefecto);
  for (const auto& clave : claves) {
    // A number ending in a comma gives an empty suffix key, which is skipped.
    if (clave.empty()) continue;
    std::vector<Resultado> lista;
    {
      Stmt s(e.db(),
             "SELECT accion, demora, error FROM resultados WHERE clave = ?1 ORDER BY orden");
      s.bind(1, clave);
      while (s.row()) {
        lista.push_back({accionDe(s.text(0)), static_cast<int>(s.integer(1)),
                         static_cast<DWORD>(s.integer(2))});
      }
    }
    if (lista.empty()) continue;
    std::int64_t veces = 0;
    {
      Stmt s(e.db(), "SELECT veces FROM usos WHERE clave = ?1");
      s.bind(1, clave);
      if (s.row()) veces = s.integer(0);
    }
    Stmt u(e.db(),
           "INSERT INTO usos(clave, veces) VALUES (?1, ?2) "
           "ON CONFLICT(clave) DO UPDATE SET veces = ?2");
    u.bind(1, clave).bind(2, veces + 1).run();
    return lista[std::min<std::size_t>(static_cast<std::size_t>(veces), lista.size() - 1)];
  }
  // Reached only when no key has outcomes, for example after the default key's list was removed.
  return Resultado{Resultado::Accion::Conecta, kDemoraPorDefectoMs, 0};
}

// Times are measured from one t0. Example: a delay of 1000 gives Authenticate at 500,
// Authenticated at 750 and Connected at 1000 ms. A negative delay counts as 0. NoContesta leaves
// the dial at ConnectDevice, and only a hang-up ends it.
void programarResultado(const std::string& archivo, HRASCONN h, const Resultado& r) {
  auto& m = Marcador::instancia();
  auto t0 = Reloj::now();
  auto en = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
  const int d = std::max(0, r.demoraMs);
  m.programar(t0, {archivo, h, RASCS_OpenPort, 0});
  m.programar(t0, {archivo, h, RASCS_ConnectDevice, 0});
  switch (r.accion) {
    case Resultado::Accion::Conecta:
      m.programar(en(d / 2), {archivo, h, RASCS_Authenticate, 0});
      m.programar(en(d * 3 / 4), {archivo, h, RASCS_Authenticated, 0});
      m.programar(en(d), {archivo, h, RASCS_Connected, 0});
      break;
    case Resultado::Accion::Falla:
      // A refused password fails while authenticating; everything else on the line.
      if (r.error == ERROR_AUTHENTICATION_FAILURE) {
        m.programar(en(d / 2), {archivo, h, RASCS_Authenticate, 0});
        // A failure is reported as a state with a nonzero error; the row stays until it is hung
        // up.
        m.programar(en(d), {archivo, h, RASCS_Authenticate, r.error});
      } else {
        m.programar(en(d), {archivo, h, RASCS_ConnectDevice, r.error});
      }
      break;
    case Resultado::Accion::NoContesta: break;
  }
}

// An entry's properties and its stored credentials, read together by leerEntrada.
struct Entrada {
  RASENTRY record;
  RASDIALPARAMS credenciales;
};

// The name matches without regard to case, and szEntryName receives the stored spelling: asking
// for "casa" returns "Casa". Only the fields listed here are set in out.
bool leerEntrada(Estado& e, std::string_view agenda, std::string_view nombre, Entrada* out) {
  Stmt s(e.db(),
         "SELECT opciones, pais_id, pais_codigo, area, numero, alternativos, trama, protocolos, "
         "entramado, script, disp_tipo, disp_nombre, nombre, usuario, password, dominio "
         "FROM entradas WHERE agenda = ?1 AND nombre = ?2");
  s.bind(1, agenda).bind(2, nombre);
  if (!s.row()) return false;
  RASENTRY& r = out->record;
  r.dwfOptions = static_cast<DWORD>(s.integer(0));
  r.dwCountryID = static_cast<DWORD>(s.integer(1));
  r.dwCountryCode = static_cast<DWORD>(s.integer(2));
  r.szAreaCode = s.text(3);
  r.szLocalPhoneNumber = s.text(4);
  r.alternateNumbers = separarAlternativos(s.text(5));
  r.dwFrameSize = static_cast<DWORD>(s.integer(6));
  r.dwfNetProtocols = static_cast<DWORD>(s.integer(7));
  r.dwFramingProtocol = static_cast<DWORD>(s.integer(8));
  r.szScript = s.text(9);
  r.szDeviceType = s.text(10);
  r.szDeviceName = s.text(11);
  out->credenciales.szEntryName = s.text(12);
  out->credenciales.szUserName = s.text(13);
  out->credenciales.szPassword = s.text(14);
  out->credenciales.szDomain = s.text(15);
  return true;
}

std::vector<RASDEVINFO> leerDispositivos(Estado& e) {
  std::vector<RASDEVINFO> r;
  Stmt s(e.db(), "SELECT tipo, nombre FROM dispositivos ORDER BY orden");
  while (s.row()) r.push_back({s.text(0), s.text(1)});
  return r;
}

}  // namespace

// A non-empty ORVA_RAS overrides the default path; it is read on every call, and Marcador keys its
// dials by this path too.
std::string archivoEstado() {
  if (const char* env = std::getenv("ORVA_RAS"); env != nullptr && *env != '\0') return env;
  return (paths::stateDir() / "ras.db").string();
}

// Commits so that the orphan deletions made by podarHuerfanas are kept; a failed commit still
// returns ERROR_SUCCESS with the list.
DWORD RasEnumConnections(std::vector<RASCONN>* connections) {
  if (connections == nullptr) return ERROR_INVALID_PARAMETER;
  connections->clear();
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  podarHuerfanas(e);
  {
    Stmt s(e.db(),
           "SELECT handle, entrada, disp_tipo, disp_nombre FROM conexiones ORDER BY handle");
    while (s.row()) {
      connections->push_back(
          {static_cast<HRASCONN>(s.integer(0)), s.text(1), s.text(2), s.text(3)});
    }
  }
  e.confirmar();
  return ERROR_SUCCESS;
}

// Also commits the orphan pruning, including when the handle is not found.
DWORD RasGetConnectStatus(HRASCONN handle, RASCONNSTATUS* status) {
  if (status == nullptr) return ERROR_INVALID_PARAMETER;
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  podarHuerfanas(e);
  Stmt s(e.db(), "SELECT estado, error, disp_tipo, disp_nombre FROM conexiones WHERE handle = ?1");
  s.bind(1, handle);
  if (!s.row()) {
    e.confirmar();
    return ERROR_INVALID_HANDLE;
  }
  status->rasconnstate = static_cast<RASCONNSTATE>(s.integer(0));
  status->dwError = static_cast<DWORD>(s.integer(1));
  status->szDeviceType = s.text(2);
  status->szDeviceName = s.text(3);
  e.confirmar();
  return ERROR_SUCCESS;
}

// Read only, so nothing is committed; an unknown phonebook yields an empty list.
DWORD RasEnumEntries(std::string_view phonebook, std::vector<RASENTRYNAME>* entries) {
  if (entries == nullptr) return ERROR_INVALID_PARAMETER;
  entries->clear();
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  Stmt s(e.db(), "SELECT nombre FROM entradas WHERE agenda = ?1 ORDER BY orden");
  s.bind(1, phonebook);
  while (s.row()) entries->push_back({s.text(0)});
  return ERROR_SUCCESS;
}

DWORD RasEnumDevices(std::vector<RASDEVINFO>* devices) {
  if (devices == nullptr) return ERROR_INVALID_PARAMETER;
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  *devices = leerDispositivos(e);
  return ERROR_SUCCESS;
}

// params->szEntryName is the input that selects the entry; passwordSaved is true exactly when the
// stored password is not empty.
DWORD RasGetEntryDialParams(std::string_view phonebook, RASDIALPARAMS* params,
                            bool* passwordSaved) {
  if (params == nullptr) return ERROR_INVALID_PARAMETER;
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  Entrada entrada;
  if (!leerEntrada(e, phonebook, params->szEntryName, &entrada))
    return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  // The number is left empty: a dial with these parameters uses the entry's own.
  params->szPhoneNumber.clear();
  params->szCallbackNumber.clear();
  params->szUserName = entrada.credenciales.szUserName;
  params->szPassword = entrada.credenciales.szPassword;
  params->szDomain = entrada.credenciales.szDomain;
  if (passwordSaved != nullptr) *passwordSaved = !entrada.credenciales.szPassword.empty();
  return ERROR_SUCCESS;
}

DWORD RasSetEntryDialParams(std::string_view phonebook, const RASDIALPARAMS& params,
                            bool removePassword) {
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  Stmt s(e.db(),
         "UPDATE entradas SET usuario = ?3, password = ?4, dominio = ?5 "
         "WHERE agenda = ?1 AND nombre = ?2");
  s.bind(1, phonebook).bind(2, params.szEntryName).bind(3, params.szUserName);
  // With removePassword the stored password becomes "", which RasGetEntryDialParams reports as not
  // saved.
  s.bind(4, removePassword ? std::string_view() : std::string_view(params.szPassword));
  s.bind(5, params.szDomain);
  if (!s.run()) return ERROR_CANNOT_WRITE_PHONEBOOK;
  // No matching entry; nothing changed, so leaving the transaction uncommitted loses nothing.
  if (e.cambios() == 0) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  return e.confirmar();
}

DWORD RasGetEntryProperties(std::string_view phonebook, std::string_view entry, RASENTRY* record) {
  if (record == nullptr) return ERROR_INVALID_PARAMETER;
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  Entrada entrada;
  if (!leerEntrada(e, phonebook, entry, &entrada)) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  *record = entrada.record;
  return ERROR_SUCCESS;
}

// Inserts or updates the entry. An update keeps the stored name spelling and the credentials,
// since neither is in the SET list; a new entry gets empty credentials.
DWORD RasSetEntryProperties(std::string_view phonebook, std::string_view entry, const RASENTRY& r) {
  if (entry.empty()) return ERROR_INVALID_PARAMETER;
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  Stmt s(e.db(),
         "INSERT INTO entradas(agenda, nombre, opciones, pais_id, pais_codigo, area, numero, "
         "alternativos, trama, protocolos, entramado, script, disp_tipo, disp_nombre) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14) "
         "ON CONFLICT(agenda, nombre) DO UPDATE SET opciones = ?3, pais_id = ?4, "
         "pais_codigo = ?5, area = ?6, numero = ?7, alternativos = ?8, trama = ?9, "
         "protocolos = ?10, entramado = ?11, script = ?12, disp_tipo = ?13, disp_nombre = ?14");
  s.bind(1, phonebook).bind(2, entry).bind(3, r.dwfOptions).bind(4, r.dwCountryID);
  s.bind(5, r.dwCountryCode).bind(6, r.szAreaCode).bind(7, r.szLocalPhoneNumber);
  s.bind(8, unirAlternativos(r.alternateNumbers)).bind(9, r.dwFrameSize);
  s.bind(10, r.dwfNetProtocols).bind(11, r.dwFramingProtocol).bind(12, r.szScript);
  s.bind(13, r.szDeviceType).bind(14, r.szDeviceName);
  if (!s.run()) return ERROR_CANNOT_WRITE_PHONEBOOK;
  return e.confirmar();
}

DWORD RasDeleteEntry(std::string_view phonebook, std::string_view entry) {
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  Stmt s(e.db(), "DELETE FROM entradas WHERE agenda = ?1 AND nombre = ?2");
  s.bind(1, phonebook).bind(2, entry);
  if (!s.run()) return ERROR_CANNOT_WRITE_PHONEBOOK;
  if (e.cambios() == 0) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  return e.confirmar();
}

// The number comes from params, or else from the entry. The connection is listed under the entry's
// stored name, and the outcome is taken before the row is inserted, all in one transaction.
DWORD RasDial(std::string_view phonebook, const RASDIALPARAMS& params, RasDialFunc1 notifier,
              HRASCONN* handle) {
  if (handle == nullptr) return ERROR_INVALID_PARAMETER;
  *handle = 0;
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;

  std::string numero = params.szPhoneNumber;
  std::string nombreConexion;
  std::string tipo, dispositivo;
  Entrada entrada;
  if (!params.szEntryName.empty()) {
    if (!leerEntrada(e, phonebook, params.szEntryName, &entrada))
      return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    if (numero.empty()) numero = entrada.record.szLocalPhoneNumber;
    nombreConexion = entrada.credenciales.szEntryName;
    tipo = entrada.record.szDeviceType;
    dispositivo = entrada.record.szDeviceName;
  } else {
    // A dial without an entry is listed under its number, preceded by ".".
    nombreConexion = "." + numero;
  }
  // Rejects an entry without a number, and a dial without an entry or number.
  if (numero.empty()) return ERROR_INVALID_PARAMETER;

  // The first device that fits what the entry names (any device when it names none).
  auto dispositivos = leerDispositivos(e);
  if (dispositivos.empty()) return ERROR_PORT_NOT_AVAILABLE;
  const RASDEVINFO* elegido = nullptr;
  for (const auto& d : dispositivos) {
    if ((dispositivo.empty() || text::equalsNoCaseAscii(d.szDeviceName, dispositivo)) &&
        (tipo.empty() || text::equalsNoCaseAscii(d.szDeviceType, tipo))) {
      // Points into dispositivos, which lives to the end of this function.
      elegido = &d;
      break;
    }
  }
  if (elegido == nullptr) return ERROR_DEVICE_DOES_NOT_EXIST;

  Resultado resultado = tomarResultado(e, numero, nombreConexion);
  Stmt s(e.db(),
         "INSERT INTO conexiones(entrada, numero, disp_tipo, disp_nombre, estado, error, proceso) "
         "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)");
  s.bind(1, nombreConexion).bind(2, numero).bind(3, elegido->szDeviceType);
  s.bind(4, elegido->szDeviceName).bind(5, RASCS_OpenPort).bind(6, procesoPropio());
  if (!s.run()) return ERROR_CANNOT_WRITE_PHONEBOOK;
  // The new row's id is the connection handle.
  auto nuevo = static_cast<HRASCONN>(e.ultimoId());
  const std::string archivo = archivoEstado();
  // Known as ours before the row is visible, so no other thread takes it for an orphan.
  Marcador::instancia().registrar(archivo, nuevo, std::move(notifier));
  // A failed commit keeps neither the row nor the counter bump, so the registration is undone too.
  if (DWORD rc = e.confirmar(); rc != ERROR_SUCCESS) {
    Marcador::instancia().olvidar(archivo, nuevo);
    return rc;
  }
  *handle = nuevo;
  // Scheduled only after the commit, so that the worker's first write finds the row.
  programarResultado(archivo, nuevo, resultado);
  return ERROR_SUCCESS;
}

// Forgets the dial first, waiting for any step being delivered, so this process sends no
// notification after the hang-up. A dial driven by another process is hung up too: its worker's
// next write finds no row and drops the dial.
DWORD RasHangUp(HRASCONN handle) {
  const std::string archivo = archivoEstado();
  Marcador::instancia().olvidar(archivo, handle);
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  Stmt s(e.db(), "DELETE FROM conexiones WHERE handle = ?1");
  s.bind(1, handle);
  if (!s.run()) return ERROR_CANNOT_WRITE_PHONEBOOK;
  if (e.cambios() == 0) return ERROR_INVALID_HANDLE;
  return e.confirmar();
}

// Also deletes connections of live dials, whose next step then finds no row and stops. Deleting
// rows does not reset AUTOINCREMENT, so later handles keep counting up.
DWORD reiniciar() {
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  if (!e.exec("DELETE FROM dispositivos; DELETE FROM entradas; DELETE FROM conexiones; "
              "DELETE FROM resultados; DELETE FROM usos;") ||
      !e.exec(kDefaults)) {
    return ERROR_CANNOT_WRITE_PHONEBOOK;
  }
  return e.confirmar();
}

// Replaces the key's whole list, numbered 0..n-1, and resets its use counter, so the next dial
// takes the first outcome again; an empty list removes the key.
DWORD fijarResultados(std::string_view clave, const std::vector<Resultado>& resultados) {
  if (clave.empty()) return ERROR_INVALID_PARAMETER;
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  Stmt borrar(e.db(), "DELETE FROM resultados WHERE clave = ?1");
  borrar.bind(1, clave).run();
  Stmt usos(e.db(), "DELETE FROM usos WHERE clave = ?1");
  usos.bind(1, clave).run();
  int orden = 0;
  for (const auto& r : resultados) {
    Stmt s(
        e.db(),
        "INSERT INTO resultados(clave, orden, accion, demora, error) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.bind(1, clave)
        .bind(2, orden++)
        .bind(3, nombreAccion(r.accion))
        .bind(4, r.demoraMs)
        .bind(5, r.error);
    if (!s.run()) return ERROR_CANNOT_WRITE_PHONEBOOK;
  }
  return e.confirmar();
}

DWORD quitarResultados(std::string_view clave) { return fijarResultados(clave, {}); }

// Rows come ordered by key, so a new group starts whenever the key changes; veces is 0 for a key
// never used.
DWORD listarResultados(std::vector<ResultadoConfigurado>* lista) {
  if (lista == nullptr) return ERROR_INVALID_PARAMETER;
  lista->clear();
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  Stmt s(e.db(),
         "SELECT r.clave, r.accion, r.demora, r.error, COALESCE(u.veces, 0) "
         "FROM resultados r LEFT JOIN usos u ON u.clave = r.clave ORDER BY r.clave, r.orden");
  while (s.row()) {
    std::string clave = s.text(0);
    if (lista->empty() || lista->back().clave != clave) {
      lista->push_back({clave, {}, static_cast<int>(s.integer(4))});
    }
    lista->back().resultados.push_back(
        {accionDe(s.text(1)), static_cast<int>(s.integer(2)), static_cast<DWORD>(s.integer(3))});
  }
  return ERROR_SUCCESS;
}

DWORD agregarDispositivo(const RASDEVINFO& device) {
  if (device.szDeviceType.empty() || device.szDeviceName.empty()) return ERROR_INVALID_PARAMETER;
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  Stmt s(e.db(), "INSERT INTO dispositivos(tipo, nombre) VALUES (?1, ?2)");
  s.bind(1, device.szDeviceType).bind(2, device.szDeviceName);
  if (!s.run()) return ERROR_CANNOT_WRITE_PHONEBOOK;
  return e.confirmar();
}

// Afterwards RasDial fails with ERROR_PORT_NOT_AVAILABLE until a device is added.
DWORD quitarDispositivos() {
  Estado e;
  if (!e.listo()) return ERROR_CANNOT_OPEN_PHONEBOOK;
  if (!e.exec("DELETE FROM dispositivos")) return ERROR_CANNOT_WRITE_PHONEBOOK;
  return e.confirmar();
}

// Accepts "conecta[:ms]", "falla:error[:ms]" and "nocontesta". Example "falla:5:200" gives Falla
// with error 5 after 200 ms, and "conecta" gives the default delay. Numbers are decimal from 0 to
// 0x7FFFFFFF, an error of 0 is rejected, and an empty part such as "conecta:" fails.
bool leerResultado(std::string_view texto, Resultado* resultado) {
  std::vector<std::string> partes;
  std::string parte;
  for (char c : texto) {
    if (c == ':') {
      partes.push_back(parte);
      parte.clear();
    } else {
      parte += c;
    }
  }
  partes.push_back(parte);
  auto numero = [](const std::string& t, long long* n) {
    if (t.empty()) return false;
    char* fin = nullptr;
    *n = std::strtoll(t.c_str(), &fin, 10);
    // fin must reach the end, so "12x" is rejected, as is a negative value.
    return *fin == '\0' && *n >= 0 && *n <= 0x7FFFFFFF;
  };
  Resultado r;
  long long n = 0;
  // partes has at least one element, even for empty text.
  if (partes[0] == "conecta" && partes.size() <= 2) {
    r.accion = Resultado::Accion::Conecta;
    r.demoraMs = kDemoraPorDefectoMs;
    if (partes.size() == 2) {
      if (!numero(partes[1], &n)) return false;
      r.demoraMs = static_cast<int>(n);
    }
  } else if (partes[0] == "falla" && (partes.size() == 2 || partes.size() == 3)) {
    r.accion = Resultado::Accion::Falla;
    if (!numero(partes[1], &n) || n == 0) return false;
    r.error = static_cast<DWORD>(n);
    r.demoraMs = kDemoraPorDefectoMs;
    if (partes.size() == 3) {
      if (!numero(partes[2], &n)) return false;
      r.demoraMs = static_cast<int>(n);
    }
  } else if (partes[0] == "nocontesta" && partes.size() == 1) {
    r.accion = Resultado::Accion::NoContesta;
  } else {
    return false;
  }
  *resultado = r;
  return true;
}

// The text always includes the delay, so leerResultado of "conecta" followed by textoResultado
// gives "conecta:1000"; leerResultado reads the output back.
std::string textoResultado(const Resultado& r) {
  switch (r.accion) {
    case Resultado::Accion::Conecta: return "conecta:" + std::to_string(r.demoraMs);
    case Resultado::Accion::Falla:
      return "falla:" + std::to_string(r.error) + ":" + std::to_string(r.demoraMs);
    case Resultado::Accion::NoContesta: return "nocontesta";
  }
  return {};
}

}  // namespace orva::ras
