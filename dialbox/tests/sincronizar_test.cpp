// The table synchronisation against the stand-in table server on loopback: real downloads,
// real archives extracted into the data directory, the real settings stores.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "common/monthlylog.h"
#include "dialbox/controlicaller.h"
#include "dialbox/tests/ayudas.h"
#include "dialbox/tests/hostil.h"
#include "dialbox/transfer.h"
#include "platform/perfil.h"
#include "sandbox/tables/tables.h"

namespace orva::dialbox::prueba {
namespace {

// One table line of the index: the name in characters 1..20, the version from 21 on.
std::string tabla(const std::string& nombre, const std::string& version) {
  // The name is padded to 20 columns, so the version starts at column 21; "PRESTA.ZIP" has 10
  // characters and gets 10 spaces. Names must be at most 20 characters long.
  return nombre + std::string(20 - nombre.size(), ' ') + version + "\r\n";
}
// The application line: the version in characters 4..18, the address from 21 on.
std::string aplicacion(const std::string& version, const std::string& direccion) {
  // Three asterisks, then the version padded to 17 characters, put the address at column 21;
  // "1.3.0" gets 12 spaces.
  return "***" + version + std::string(17 - version.size(), ' ') + direccion + "\r\n";
}

class Sincronizar : public Entorno {
 protected:
  void SetUp() override {
    Entorno::SetUp();
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    std::filesystem::create_directories(servidor());
    // The control sends these DIALBOX credentials with each request, and the server accepts only
    // the same pair, set in config below.
    reg().grabar("DIALBOX", "Usuario", "usuario12");
    reg().grabar("DIALBOX", "Password", "cla ve");
    sandbox::TablesConfig config;
    config.dir = servidor();
    config.usuario = "usuario12";
    config.password = "cla ve";
    server_ = std::make_unique<sandbox::TablesServer>(config);
    // If the server cannot listen, the test stops here instead of failing later on every request.
    ASSERT_TRUE(server_->start()) << server_->error();
  }
  void TearDown() override {
    // The server is stopped before the base teardown runs, so it no longer serves from servidor()
    // while the environment is taken down.
    server_.reset();
    Entorno::TearDown();
  }

  std::filesystem::path servidor() const { return dir_ / "server"; }
  void enServidor(const std::string& nombre, const std::string& texto) const {
    // Binary mode writes the "\r\n" line ends byte for byte, as the index parser sees them on the
    // server.
    std::ofstream(servidor() / nombre, std::ios::binary) << texto;
  }
  void enDatos(const std::string& nombre, const std::string& texto) const {
    std::ofstream(datos() / nombre, std::ios::binary) << texto;
  }
  std::string leer(const std::filesystem::path& p) const {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A control as a host creates it, its boxes recorded, its messages collected as shown.
  std::unique_ptr<ControlICaller> control() {
    auto c = std::make_unique<ControlICaller>(dialogos_);
    c->InitProperties();
    c->pausaTransferencia = std::chrono::milliseconds(0);
    // Each call takes the next queued draw and returns 0.0 once the queue is empty, so a test
    // fixes the random parts of the schedule by filling sorteo_.
    c->aleatorio = [this] {
      double d = sorteo_.empty() ? 0.0 : sorteo_.front();
      if (!sorteo_.empty()) sorteo_.pop_front();
      return d;
    };
    ControlICaller* p = c.get();
    // A message is recorded only when it is non-empty and differs from the last one recorded, so
    // repeated repaints of one step give a single entry; the raw pointer is used only while the
    // control is alive.
    c->alRepintar = [this, p] {
      const auto& t = p->panel().ctlMsg.texto;
      if (!t.empty() && (mensajes_.empty() || mensajes_.back() != t)) mensajes_.push_back(t);
    };
    // Each nuevaVersion event is copied into eventos_, so tests can count the events and inspect
    // the list, the application flag and the address.
    c->eventos.nuevaVersion = [this](const ListaTransferencia& l, bool a, const std::string& d) {
      eventos_.push_back({l, a, d});
    };
    return c;
  }

  static std::string parametro(const char* nombre) { return usuario("Parametros", nombre); }
  static void ponerParametro(const char* nombre, const std::string& v) {
    ponerUsuario("Parametros", nombre, v);
  }

  // Builds the exact request paths the server should log: the page name, ".asp" and the
  // credentials as query parameters, with the password's space encoded as %20.
  std::vector<std::string> pedidos(std::initializer_list<const char*> paginas) const {
    std::vector<std::string> r;
    for (const char* p : paginas)
      r.push_back(std::string("/") + p + ".asp?usuario=usuario12&password=cla%20ve");
    return r;
  }
  std::vector<std::string> titulos() const {
    std::vector<std::string> r;
    for (const auto& c : dialogos_->mostradas) r.push_back(c.titulo);
    return r;
  }

  // One recorded nuevaVersion event: the transfer list, whether a newer application was found, and
  // its address.
  struct Evento {
    ListaTransferencia lista;
    bool aplicacion;
    std::string direccion;
  };

  std::shared_ptr<Recorder> dialogos_ = std::make_shared<Recorder>();
  std::unique_ptr<sandbox::TablesServer> server_;
  std::deque<double> sorteo_;
  std::vector<std::string> mensajes_;
  std::vector<Evento> eventos_;
};

TEST_F(Sincronizar, OutdatedTablesAreDownloadedExtractedAndRecordedAfterTheUserAgrees) {
  enServidor("tablas.txt", aplicacion("1.3.0", "https://orva.example/nueva") +
                               tabla("PRESTA.ZIP", "3") + tabla("Phonebook.dat", "2") +
                               tabla("NUEVO.dat", "") + tabla("CUBIERTA.dat", "1"));
  enServidor("PRESTA.dat", "0001,Clinica\r\n");
  enServidor("Phonebook.dat", "1,Centro,4444,2,,3,2\r\n");
  enServidor("NUEVO.dat", "nuevo\r\n");
  enServidor("CUBIERTA.dat", "del servidor\r\n");
  enDatos("CUBIERTA.dat", "local\r\n");
  enDatos("PRESTA.dat", "vieja\r\n");
  ponerUsuario("tablas", "CUBIERTA.dat", "1");
  ponerUsuario("tablas", "PRESTA.dat", "2");
  ponerUsuario("dialZona1OFF", "Centro", "3");
  ponerUsuario("dialZona2ON", "Norte", "1");
  ponerUsuario("DialZona3OFF", "Sur", "2");
  ponerParametro("negativas", "2");
  // Three draws of 0.5; the expected next check, at 15:30:00, follows from them.
  sorteo_ = {0.5, 0.5, 0.5};  // minute 30, hour 15, day 3

  auto c = control();
  bool forzado = false;
  // The own version "1.2.9" is older than the listed "1.3.0", so the event below announces the
  // application.
  EXPECT_TRUE(c->Sincronizar(forzado, server_->httpUrl(), "tablas.txt", "1.2.9"));

  // The listed ZIP is fetched from the page named by the part before the dot. CUBIERTA is not
  // fetched: its listed version 1 equals the recorded one and the local file exists. PRESTA is
  // fetched because 3 is newer than the recorded 2. NUEVO is fetched because it lists no version.
  EXPECT_EQ(server_->requests(), pedidos({"tablas", "PRESTA", "Phonebook", "NUEVO"}));
  // The only box is the confirmation; the default answer lets the run go on. On a mismatch, the
  // text of the last box is printed.
  ASSERT_EQ(dialogos_->mostradas.size(), 1u) << dialogos_->mostradas.back().texto;
  const auto& pregunta = dialogos_->mostradas[0];
  EXPECT_EQ(pregunta.texto,
            "El sistema está desactualizado. ¿Desea realizar la actualización ahora?\nRecuerde que "
            "en cualquier "
            "momento puede forzar la actualización del sistema presionando el botón 'Actualizar "
            "sistema'.");
  EXPECT_EQ(pregunta.botones, Botones::OKCancel);
  EXPECT_EQ(pregunta.icono, Icono::Pregunta);
  EXPECT_EQ(pregunta.titulo, "Confirmación");

  EXPECT_EQ(leer(datos() / "PRESTA.dat"), "0001,Clinica\r\n");
  EXPECT_EQ(leer(datos() / "Phonebook.dat"), "1,Centro,4444,2,,3,2\r\n");
  EXPECT_EQ(leer(datos() / "NUEVO.dat"), "nuevo\r\n");
  // The local copy of an up-to-date table is left untouched.
  EXPECT_EQ(leer(datos() / "CUBIERTA.dat"), "local\r\n");
  // Tables that were already recorded come first and new ones follow in index order; the ZIP is
  // recorded under its local .dat name, and an empty listed version is recorded as "0".
  EXPECT_EQ(
      c->tablas(),
      (std::vector<std::pair<std::string, std::string>>{
          {"CUBIERTA.dat", "1"}, {"PRESTA.dat", "3"}, {"Phonebook.dat", "2"}, {"NUEVO.dat", "0"}}));
  EXPECT_EQ(c->VersionTabla("PRESTA.dat"), 3);

  // A new phonebook.dat starts the counters of zones 1 and 2 afresh; other zones keep theirs.
  EXPECT_EQ(usuario("DialZona1OFF", "Centro"), "");
  EXPECT_EQ(usuario("dialZona2ON", "Norte"), "");
  EXPECT_EQ(usuario("dialZona3OFF", "Sur"), "2");

  // Agreeing to the update resets the count of declines to zero.
  EXPECT_EQ(parametro("negativas"), "0");
  EXPECT_EQ(parametro("proximaActualizacion"), "11/3/2026 15:30:00");
  EXPECT_FALSE(forzado);

  ASSERT_EQ(eventos_.size(), 1u);
  // Row 0 is empty. In each table row, column 1 is the local name, column 2 the listed name,
  // column 3 the listed version and column 4 the version recorded before the run ("0" when there
  // was none).
  ListaTransferencia esperada = {{"", "", "", "", ""},
                                 {"", "PRESTA.dat", "PRESTA.ZIP", "3", "2"},
                                 {"", "Phonebook.dat", "Phonebook.dat", "2", "0"},
                                 {"", "NUEVO.dat", "NUEVO.dat", "0", "0"}};
  EXPECT_EQ(eventos_[0].lista, esperada);
  EXPECT_TRUE(eventos_[0].aplicacion);
  EXPECT_EQ(eventos_[0].direccion, "https://orva.example/nueva");

  // The SLA log step runs before the update check, and each transfer shows the listed name, not
  // the local one.
  EXPECT_EQ(mensajes_,
            (std::vector<std::string>{"Enviando log de SLA", "Chequeando actualización del sistema",
                                      "Transfiriendo: PRESTA.ZIP", "Transfiriendo: Phonebook.dat",
                                      "Transfiriendo: NUEVO.dat"}));
  // When the run ends, the panel message is cleared and the Cartel is off.
  EXPECT_EQ(c->panel().ctlMsg.texto, "");
  EXPECT_FALSE(c->Cartel());
}

TEST_F(Sincronizar, ATableIsTakenWhenMissingNewerOrListedWithoutVersion) {
  struct Caso {
    const char* nombre;
    const char* listada;
    const char* registrada;
    const char* local;  // the file in the data directory; "" : none
    bool tomada;
  } casos[] = {
      {"NUEVA.dat", "3", "2", "NUEVA.dat", true},
      {"IGUAL.dat", "2", "2", "IGUAL.dat", false},
      {"VIEJA.dat", "1", "2", "VIEJA.dat", false},
      {"FALTA.dat", "2", "2", "", true},
      {"CERO.dat", "0", "0", "CERO.dat", true},
      {"SINVERSION.dat", "", "5", "SINVERSION.dat", true},
      {"LETRAS.dat", "abc", "1", "LETRAS.dat", true},
      {"MAYUS.ZIP", "4", "4", "mayus.DAT", false},  // stored as MAYUS.dat; found under any case
  };
  std::string indice;
  for (const auto& c : casos) {
    indice += tabla(c.nombre, c.listada);
    // Each table's version is recorded under its local name; MAYUS.ZIP is recorded as MAYUS.dat.
    ponerUsuario("tablas", Transfer::nombreLocal(c.nombre), c.registrada);
    if (*c.local != '\0') enDatos(c.local, "local");
    // The server holds every table as its name before the dot plus ".dat", so any table that is
    // taken can be downloaded.
    enServidor(Transfer::antesDelPunto(c.nombre) + ".dat", "servidor");
  }
  enServidor("tablas.txt", indice);
  bool forzado = true;
  // A forced run asks no confirmation, so every table the rules select is downloaded and listed in
  // the event.
  EXPECT_TRUE(control()->Sincronizar(forzado, server_->httpUrl(), "tablas.txt"));
  ASSERT_EQ(eventos_.size(), 1u);
  std::vector<std::string> tomadas, esperadas;
  // Row 0 is skipped because it carries no table; column 2 holds the name as listed, which is
  // compared with the case names.
  for (std::size_t i = 1; i < eventos_[0].lista.size(); ++i)
    tomadas.push_back(eventos_[0].lista[i][2]);
  for (const auto& c : casos) {
    if (c.tomada) esperadas.push_back(c.nombre);
  }
  EXPECT_EQ(tomadas, esperadas);
}

TEST_F(Sincronizar, TheScheduleDecidesWhetherTheServerIsAsked) {
  enServidor("tablas.txt", tabla("CUBIERTA.dat", "1"));
  enDatos("CUBIERTA.dat", "local");
  ponerUsuario("tablas", "CUBIERTA.dat", "1");
  struct Caso {
    const char* proxima;
    const char* negativas;
    bool pregunta;
  } casos[] = {
      {"6/3/2026 09:00:00", "0", false},  // tomorrow: not yet
      {"5/3/2026 10:20:31", "4", false},  // one second ahead: not yet
      {"5/3/2026 10:20:30", "0", true},   // now: due
      {"1/3/2026 12:00:00", "0", true},   // past
      {"", "0", true},                    // never checked
      {"pasado mañana", "0", true},       // unreadable: checked, and written anew
      {"9/3/2026 12:00:00", "5", true},   // five declines force it
  };
  for (const auto& caso : casos) {
    ponerParametro("proximaActualizacion", caso.proxima);
    ponerParametro("negativas", caso.negativas);
    // The request count is read before each run, so every case measures only its own requests.
    const auto antes = server_->requests().size();
    auto c = control();
    bool forzado = false;
    EXPECT_TRUE(c->Sincronizar(forzado, server_->httpUrl(), "tablas.txt"));
    // When the server is asked, the only request is the index, because CUBIERTA is already up to
    // date.
    EXPECT_EQ(server_->requests().size() - antes, caso.pregunta ? 1u : 0u) << caso.proxima;
    // Every unforced case that asked the server and found nothing to do writes the same next-check
    // time; runs that did not ask leave the stored value as it was.
    if (caso.pregunta && std::string(caso.negativas) != "5") {
      // Nothing to do: the next check goes to the next week.
      EXPECT_EQ(parametro("proximaActualizacion"), "9/3/2026 10:00:00") << caso.proxima;
    } else {
      // The five-decline case is forced, and a forced run with nothing to do keeps the schedule,
      // as the not-due cases do.
      EXPECT_EQ(parametro("proximaActualizacion"), caso.proxima);
    }
  }
  // Only the forced run with nothing to do spoke to the user.
  EXPECT_EQ(titulos(), std::vector<std::string>{"Sincronización"});
}

TEST_F(Sincronizar, DecliningPostponesOneHourAndFiveDeclinesForceTheUpdate) {
  enServidor("tablas.txt", tabla("PRESTA.ZIP", "3"));
  enServidor("PRESTA.dat", "nueva");
  // Cancel answers the confirmation, which counts as a decline.
  dialogos_->respuestas = {Respuesta::Cancel};
  ponerParametro("negativas", "4");

  bool forzado = false;
  EXPECT_TRUE(control()->Sincronizar(forzado, server_->httpUrl(), "tablas.txt"));
  EXPECT_EQ(server_->requests(), pedidos({"tablas"}));
  // Declining moves the next check one hour past the current time and raises the count from 4 to
  // 5.
  EXPECT_EQ(parametro("proximaActualizacion"), "5/3/2026 11:20:30");
  EXPECT_EQ(parametro("negativas"), "5");
  // Nothing is downloaded before the user agrees: the only request so far is the index.
  EXPECT_FALSE(std::filesystem::exists(datos() / "PRESTA.dat"));
  EXPECT_TRUE(eventos_.empty());

  // Within the hour, but forced: no question, the table comes, the count starts again.
  EXPECT_TRUE(control()->Sincronizar(forzado, server_->httpUrl(), "tablas.txt"));
  EXPECT_TRUE(forzado);
  EXPECT_EQ(server_->requests(), pedidos({"tablas", "tablas", "PRESTA"}));
  EXPECT_EQ(dialogos_->mostradas.size(), 1u);
  EXPECT_EQ(leer(datos() / "PRESTA.dat"), "nueva");
  EXPECT_EQ(parametro("negativas"), "0");
  EXPECT_EQ(eventos_.size(), 1u);
}

TEST_F(Sincronizar, AForcedRunWithNothingToDoSaysSoAndLeavesTheSchedule) {
  enServidor("tablas.txt",
             aplicacion("1.2.3", "https://orva.example/igual") + tabla("CUBIERTA.dat", "1"));
  enDatos("CUBIERTA.dat", "local");
  ponerUsuario("tablas", "CUBIERTA.dat", "1");
  ponerParametro("proximaActualizacion", "9/3/2026 12:00:00");

  bool forzado = true;
  // The listed application version equals the own one, so no event is raised, and the forced run
  // reports that it has nothing to do.
  EXPECT_TRUE(control()->Sincronizar(forzado, server_->httpUrl(), "tablas.txt", "1.2.3"));
  ASSERT_EQ(dialogos_->mostradas.size(), 1u);
  EXPECT_EQ(dialogos_->mostradas[0].texto, "El sistema ya está actualizado!");
  EXPECT_EQ(dialogos_->mostradas[0].icono, Icono::Informacion);
  EXPECT_EQ(parametro("proximaActualizacion"), "9/3/2026 12:00:00");
  EXPECT_TRUE(eventos_.empty());
}

TEST_F(Sincronizar, OnlyANewerApplicationIsAnnouncedAndWithoutOwnVersionNoneIs) {
  enServidor("tablas.txt",
             aplicacion("2.0.0", "primera") + aplicacion("2.1.0", "https://orva.example/2.1"));
  // With no own version, no application is announced; an equal version is not announced either.
  // Only the older "1.9.9" makes the run report the newer one. The schedule is cleared each time
  // so that every run asks the server.
  for (const char* propia : {"", "2.1.0", "1.9.9"}) {
    eventos_.clear();
    ponerParametro("proximaActualizacion", "");
    bool forzado = false;
    EXPECT_TRUE(control()->Sincronizar(forzado, server_->httpUrl(), "tablas.txt", propia));
    if (std::string(propia) == "1.9.9") {
      ASSERT_EQ(eventos_.size(), 1u);
      EXPECT_TRUE(eventos_[0].aplicacion);
      // Two application lines are listed, and the address of the later one is used.
      EXPECT_EQ(eventos_[0].direccion, "https://orva.example/2.1");  // the later line wins
      // Only the empty row 0 is present, because the index lists no tables.
      EXPECT_EQ(eventos_[0].lista.size(), 1u);
    } else {
      EXPECT_TRUE(eventos_.empty()) << propia;
    }
  }
}

TEST_F(Sincronizar, FinishedSlaLogsAreHandedOverAfterAnAutomaticDialOnly) {
  enServidor("tablas.txt", "");
  enDatos("orva12260304.log", "ayer");
  enDatos("ORVA12260301.LOG", "antes");
  enDatos("orva12260303.ENV", "entregado antes");
  enDatos("orva12260303.log", "de nuevo");
  enDatos("orva12260305.log", "hoy");
  enDatos("otro.log", "otro");

  // With modoInternet True, the first run hands over no log, and orva12260304.log stays in place.
  reg().grabar("DIALBOX", "modoInternet", "True");
  bool forzado = false;
  EXPECT_TRUE(control()->Sincronizar(forzado, server_->httpUrl(), "tablas.txt"));
  EXPECT_TRUE(std::filesystem::exists(datos() / "orva12260304.log"));

  reg().grabar("DIALBOX", "modoInternet", "False");
  // The schedule is cleared so that the second run asks the server again.
  ponerParametro("proximaActualizacion", "");
  EXPECT_TRUE(control()->Sincronizar(forzado, server_->httpUrl(), "tablas.txt"));
  // The hand-over renames finished logs from .log to .ENV, keeping the rest of the name as it was
  // (ORVA12260301.LOG becomes ORVA12260301.ENV). An existing .ENV of the same name is overwritten,
  // while orva12260305.log and otro.log are left alone.
  EXPECT_EQ(leer(datos() / "orva12260304.ENV"), "ayer");
  EXPECT_EQ(leer(datos() / "ORVA12260301.ENV"), "antes");
  EXPECT_EQ(leer(datos() / "orva12260303.ENV"), "de nuevo");
  EXPECT_EQ(leer(datos() / "orva12260305.log"), "hoy");
  EXPECT_EQ(leer(datos() / "otro.log"), "otro");
  EXPECT_FALSE(std::filesystem::exists(datos() / "orva12260304.log"));
}

TEST_F(Sincronizar, AServerThatCannotBeReachedIsReportedAndTheRunEnds) {
  const std::string url = server_->httpUrl();
  // The URL is kept after the server stops, so the run's connection is refused.
  server_->stop();
  bool forzado = false;
  EXPECT_TRUE(control()->Sincronizar(forzado, url, "tablas.txt"));
  // First the transport error box, then the run's summary box.
  EXPECT_EQ(titulos(), (std::vector<std::string>{"MSInet error", "Error en sincronización"}));
  // rfind(prefix, 0) == 0 checks that the text starts with the prefix; the URL shown in the text
  // stops before the password.
  EXPECT_EQ(dialogos_->mostradas[0].texto.rfind(
                "error number: 35754\r\nerror discription: No se puede conectar "
                "con el servidor remoto (" +
                    url + "/tablas.asp?usuario=usuario12",
                0),
            0u)
      << dialogos_->mostradas[0].texto;
  EXPECT_EQ(
      dialogos_->mostradas[1].texto,
      "No hay conexión con el server de Orva o la dirección IP del server está mal configurada");
  EXPECT_EQ(dialogos_->mostradas[1].icono, Icono::Critico);
  // A failed run does not write the next-check time.
  EXPECT_EQ(parametro("proximaActualizacion"), "");
}

// A host that names no server gets the deployment profile's; one never configured is never
// asked, and the run ends as with a server that cannot be reached.
TEST_F(Sincronizar, WithoutAServerTheProfilesUnconfiguredOneIsNeverAsked) {
  // The test applies only when the build's profile leaves the table server unconfigured.
  if (!perfil::sinConfigurar(despliegue::tablas)) {
    GTEST_SKIP() << "this build's profile names a table server";
  }
  bool forzado = false;
  // An empty URL makes the control use the profile's server; since none is set, no request is made
  // and one combined box explains why.
  EXPECT_TRUE(control()->Sincronizar(forzado, "", "tablas.txt"));
  ASSERT_EQ(titulos(), (std::vector<std::string>{"Error en sincronización"}));
  EXPECT_EQ(dialogos_->mostradas[0].texto,
            "Dirección del servidor de tablas sin configurar\nNo hay conexión con el server de "
            "Orva o la dirección IP del server está mal configurada");
  EXPECT_EQ(parametro("proximaActualizacion"), "");
}

TEST_F(Sincronizar, AnArchiveThatCannotBeWrittenIsReportedAsTheRunsOwnError) {
  enServidor("tablas.txt", tabla("NUEVO.dat", "1"));
  enDatos("ocupado", "un archivo, no una carpeta");
  // "directorio" points at a regular file, so tablas.zip cannot be created beneath it and error 75
  // is reported with the full path.
  reg().grabar("DIALBOX", "directorio", (datos() / "ocupado").string());
  bool forzado = false;
  EXPECT_TRUE(control()->Sincronizar(forzado, server_->httpUrl(), "tablas.txt"));
  EXPECT_EQ(titulos(), (std::vector<std::string>{"Error", "Error en sincronización"}));
  EXPECT_EQ(dialogos_->mostradas[0].texto,
            "error number: 75\r\nerror discription: Error de acceso a la ruta o el archivo (" +
                (datos() / "ocupado" / "tablas.zip").string() + ")");
}

TEST_F(Sincronizar, UnexpectedErrorsEndTheRunWithFalse) {
  struct Caso {
    const char* nombre;
    // When this is empty, no index is written for the case, so the first request gets a 404.
    std::string indice;      // "" : the server has no index
    const char* registrada;  // recorded version of PRESTA.dat
    std::vector<std::string> textos;
  } casos[] = {
      {"no_index",
       "",
       "",
       {"Error 404: Not Found\nComuniquese con Linea de Ayuda",
        "Error 53: No se encontró el archivo"}},
      {"recorded_above_255",
       tabla("PRESTA.ZIP", "3"),
       "256",
       {"Error 6: Desbordamiento (versión registrada de PRESTA.dat: \"256\")\nComuniquese con "
        "Linea de Ayuda"}},
      {"version_beyond_16_bits",
       tabla("PRESTA.ZIP", "70000"),
       "",
       {"Error 6: Desbordamiento (versión de PRESTA.ZIP: \"70000\")\nComuniquese con Linea de "
        "Ayuda"}},
      // Recorded, it would stop every later run: it stops this one, before anything is stored.
      {"version_above_a_byte",
       tabla("PRESTA.ZIP", "256"),
       "",
       {"Error 6: Desbordamiento (versión de PRESTA.ZIP: \"256\")\nComuniquese con Linea de "
        "Ayuda"}},
      {"negative_version",
       tabla("PRESTA.ZIP", "-1"),
       "",
       {"Error 6: Desbordamiento (versión de PRESTA.ZIP: \"-1\")\nComuniquese con Linea de Ayuda"}},
  };
  // Recorded and listed versions must fit in 0..255. In each case the run returns false, the
  // Cartel is off, the last box carries the "Error en Sincronización" title, no table is requested
  // after the index, and the recorded version is unchanged.
  for (const auto& caso : casos) {
    dialogos_->mostradas.clear();
    // Both the copy kept in the data directory and the server's copy are removed, so no earlier
    // case's index carries over.
    std::filesystem::remove(datos() / "tablas.txt");
    std::filesystem::remove(servidor() / "tablas.txt");
    if (!caso.indice.empty()) enServidor("tablas.txt", caso.indice);
    ponerUsuario("tablas", "PRESTA.dat", caso.registrada);
    auto c = control();
    bool forzado = false;
    EXPECT_FALSE(c->Sincronizar(forzado, server_->httpUrl(), "tablas.txt")) << caso.nombre;
    EXPECT_FALSE(c->Cartel()) << caso.nombre;
    ASSERT_EQ(dialogos_->mostradas.size(), caso.textos.size()) << caso.nombre;
    for (std::size_t i = 0; i < caso.textos.size(); ++i) {
      EXPECT_EQ(dialogos_->mostradas[i].texto.rfind(caso.textos[i], 0), 0u)
          << dialogos_->mostradas[i].texto;
    }
    EXPECT_EQ(dialogos_->mostradas.back().titulo, "Error en Sincronización") << caso.nombre;
    EXPECT_EQ(server_->requests().back(), pedidos({"tablas"})[0]) << caso.nombre;
    EXPECT_EQ(usuario("tablas", "PRESTA.dat"), caso.registrada) << caso.nombre;
  }
}

TEST_F(Sincronizar, FiftyTablesAtMost) {
  std::string indice;
  // 51 tables, one more than the 50 allowed, end the run with error 9 after the index is read and
  // before any table is requested.
  for (int i = 1; i <= 51; ++i) indice += tabla("T" + std::to_string(i) + ".dat", "1");
  enServidor("tablas.txt", indice);
  bool forzado = false;
  EXPECT_FALSE(control()->Sincronizar(forzado, server_->httpUrl(), "tablas.txt"));
  ASSERT_EQ(dialogos_->mostradas.size(), 1u);
  EXPECT_EQ(
      dialogos_->mostradas[0].texto.rfind("Error 9: El subíndice está fuera del intervalo", 0), 0u);
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(Sincronizar, ATableThatDoesNotArriveKeepsItsOldVersion) {
  enServidor("tablas.txt",
             tabla("ROTA.dat", "4") + tabla("FALTA.dat", "2") + tabla("BUENA.dat", "1"));
  // ROTA arrives but is not an archive; FALTA is not on the server at all; BUENA downloads
  // correctly.
  enServidor("rota.zip", "no es un zip");
  enServidor("BUENA.dat", "buena");
  ponerUsuario("tablas", "ROTA.dat", "3");
  bool forzado = true;
  EXPECT_TRUE(control()->Sincronizar(forzado, server_->httpUrl(), "tablas.txt"));
  EXPECT_EQ(dialogos_->mostradas.size(), 2u);
  EXPECT_EQ(dialogos_->mostradas[0].texto, "Error en proceso ZIP");
  EXPECT_EQ(dialogos_->mostradas[1].texto, "Error 404: Not Found\nComuniquese con Linea de Ayuda");
  EXPECT_EQ(dialogos_->mostradas[1].titulo, "Error en Sincronización de log");
  // A failed table keeps its recorded version: ROTA stays at 3 and FALTA stays unrecorded, while
  // BUENA is recorded as 1.
  EXPECT_EQ(usuario("tablas", "ROTA.dat"), "3");
  EXPECT_EQ(usuario("tablas", "FALTA.dat"), "");
  EXPECT_EQ(usuario("tablas", "BUENA.dat"), "1");
  EXPECT_EQ(parametro("negativas"), "0");
  ASSERT_EQ(eventos_.size(), 1u);
  // The transfer list still holds all three tables, failed ones included, after the empty row 0.
  EXPECT_EQ(eventos_[0].lista.size(), 4u);
}

TEST_F(Sincronizar, AServerWithoutSchemeIsAskedOverHttps) {
  sandbox::TablesConfig config;
  config.dir = servidor();
  // -1 turns plain HTTP off; 0 lets the server choose its HTTPS port, which is read back with
  // httpsPort().
  config.httpPort = -1;
  config.httpsPort = 0;
  sandbox::TablesServer seguro(config);
  ASSERT_TRUE(seguro.start()) << seguro.error();
  // The server's certificate is written out and named in SSL_CERT_FILE so the client trusts it;
  // the variable is unset as soon as the run returns.
  std::ofstream(dir_ / "ca.pem") << seguro.certPem();
  ::setenv("SSL_CERT_FILE", (dir_ / "ca.pem").c_str(), 1);
  enServidor("tablas.txt", tabla("NUEVO.dat", "1"));
  enServidor("NUEVO.dat", "nuevo");

  bool forzado = true;
  // The address has no scheme, so the control must use HTTPS for the run to succeed.
  const bool ok = control()->Sincronizar(forzado, "127.0.0.1:" + std::to_string(seguro.httpsPort()),
                                         "tablas.txt");
  ::unsetenv("SSL_CERT_FILE");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(dialogos_->mostradas.empty()) << dialogos_->mostradas.front().texto;
  EXPECT_EQ(leer(datos() / "NUEVO.dat"), "nuevo");
  EXPECT_EQ(seguro.requests(), pedidos({"tablas", "NUEVO"}));
}

// The box titles that a run shows when the table server cannot be reached.
const std::vector<std::string> kSinServidor = {"MSInet error", "Error en sincronización"};

// A table server that never finishes its answer: each run ends within the download's bound,
// says why in its log, and no box or log line shows the server's password.
struct CasoHostil {
  const char* pagina;
  // A substring that the monthly log must contain for the case.
  const char* causa;  // what the log says
  std::vector<std::string> titulos;
};

class SincronizarHostil : public Entorno, public ::testing::WithParamInterface<CasoHostil> {
 protected:
  void SetUp() override {
    Entorno::SetUp();
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    reg().grabar("DIALBOX", "Usuario", "usuario12");
    reg().grabar("DIALBOX", "Password", "secreta 99");
    ASSERT_TRUE(servidor_.listo()) << servidor_.error();
  }
  pruebas::ServidorHostil servidor_;
};

TEST_P(SincronizarHostil, EndsWithinItsBoundWithTheCauseLoggedAndNoSecret) {
  auto dialogos = std::make_shared<Recorder>();
  ControlICaller c(dialogos);
  c.InitProperties();
  c.pausaTransferencia = std::chrono::milliseconds(0);
  // Each download is bounded at two seconds; the run as a whole must finish in under five.
  c.limiteDescarga = std::chrono::seconds(2);
  int turnos = 0;
  // Counts each call that gives the host's pending events a turn while the download waits.
  c.eventosPendientes = [&turnos] { ++turnos; };

  bool forzado = true;
  const auto t0 = std::chrono::steady_clock::now();
  c.Sincronizar(forzado, servidor_.local().url(), std::string(GetParam().pagina) + ".txt");
  const auto duro = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(duro, std::chrono::seconds(5));
  if (duro > std::chrono::seconds(1)) {
    EXPECT_GT(turnos, 0);  // the host's window events ran during the download
  }

  std::vector<std::string> titulos;
  std::string cajas;
  for (const auto& caja : dialogos->mostradas) {
    titulos.push_back(caja.titulo);
    cajas += caja.texto + "\n";
  }
  EXPECT_EQ(titulos, GetParam().titulos) << cajas;
  const std::string log = pruebas::leerArchivo(monthlyLogPath("dialbox_Log_"));
  EXPECT_NE(log.find(GetParam().causa), std::string::npos) << log;
  // Neither the boxes nor the log may contain the password; in the unreachable cases, the URL they
  // show has the password masked as ****.
  for (const std::string& texto : {cajas, log}) {
    EXPECT_EQ(texto.find("secreta"), std::string::npos) << texto;
    if (GetParam().titulos == kSinServidor) {
      EXPECT_NE(texto.find("password=****"), std::string::npos) << texto;
    }
  }
}

// nunca and goteo end by timeout and corte by a cut connection, all shown as an unreachable
// server. grande arrives whole but is neither an archive nor an index. Each instantiation is named
// after its page.
INSTANTIATE_TEST_SUITE_P(
    Tablas, SincronizarHostil,
    ::testing::Values(CasoHostil{"nunca", ": timeout: ", kSinServidor},
                      CasoHostil{"goteo", ": timeout: ", kSinServidor},
                      CasoHostil{"corte", ": cut: ", kSinServidor},
                      // Downloaded whole within the bound; it is no archive, and no index.
                      CasoHostil{"grande",
                                 "grande.zip: Error en proceso ZIP",
                                 {"dialbox", "Error en Sincronización"}}),
    [](const auto& info) { return std::string(info.param.pagina); });

}  // namespace
}  // namespace orva::dialbox::prueba
