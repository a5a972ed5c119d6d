/*
 * Tests the remote-access service through its functions and through orva-ras. Each test points
 * ORVA_RAS at its own file in a temporary directory named by process id and test name, so every
 * test starts from a fresh state file. Avisos records the notifications of one dial from the
 * worker thread and lets a test wait up to two seconds for a matching one, while the fixture's
 * helpers create entries and start dials. The cases cover the defaults, entry round trips, the
 * state sequence for each kind of outcome, the order in which outcome keys are looked up, refused
 * dials, hang-up from inside a notifier, links shared between processes and the tool's output and
 * error messages.
 */
#include "platform/ras/ras.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "platform/ras/rastool.h"
#include "testing/procesos.h"

namespace fs = std::filesystem;
using namespace orva::ras;
using namespace std::chrono_literals;

namespace {

// Every notification of one dial, and a bounded wait for the next ones.
struct Avisos {
  // Guards lista; the worker thread appends under it while the test thread reads.
  std::mutex m;
  std::condition_variable cv;
  // Pairs of (state, error) in arrival order.
  std::vector<std::pair<RASCONNSTATE, DWORD>> lista;

  RasDialFunc1 notificador() {
    // Captures this, so the Avisos must stay alive while its dial can still notify; the tests hang
    // up before an Avisos goes out of scope.
    return [this](HRASCONN, unsigned msg, RASCONNSTATE s, DWORD e, DWORD) {
      // Checks that every notification carries the dial-event message number.
      EXPECT_EQ(msg, WM_RASDIALEVENT);
      std::lock_guard lock(m);
      lista.emplace_back(s, e);
      cv.notify_all();
    };
  }
  // Waits until a notification matches, at most two seconds.
  bool esperar(const std::function<bool(RASCONNSTATE, DWORD)>& hasta) {
    std::unique_lock lock(m);
    // The predicate scans the whole list, so a matching notification that arrived before the wait
    // started still counts. The result is false after two seconds without a match.
    return cv.wait_for(lock, 2s, [&] {
      for (auto [s, e] : lista) {
        if (hasta(s, e)) return true;
      }
      return false;
    });
  }
  // Returns a snapshot taken under the lock, so comparisons do not race with the worker's appends.
  std::vector<std::pair<RASCONNSTATE, DWORD>> copia() {
    std::lock_guard lock(m);
    return lista;
  }
};

class RasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps concurrent test processes, and different tests, on separate
    // files.
    dir_ = fs::temp_directory_path() /
           ("ras_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left over by an earlier run that had the same process id.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("ORVA_RAS", (dir_ / "ras.db").c_str(), 1);
  }
  // Hangs up every link first. RasHangUp returns only once no notification is running for that
  // handle, so no worker thread still uses the file when the directory is removed.
  void TearDown() override {
    std::vector<RASCONN> conexiones;
    RasEnumConnections(&conexiones);
    for (const auto& c : conexiones) RasHangUp(c.hrasconn);
    ::unsetenv("ORVA_RAS");
    fs::remove_all(dir_);
  }

  // Only the number and the default modem are set. An ASSERT failure here returns from this
  // helper, not from the calling test.
  static void entrada(const std::string& nombre, const std::string& numero) {
    RASENTRY r;
    r.szLocalPhoneNumber = numero;
    r.szDeviceType = "modem";
    r.szDeviceName = "Módem estándar de 56000 bps";
    ASSERT_EQ(RasSetEntryProperties("", nombre, r), ERROR_SUCCESS);
  }

  // An empty entrada dials by number alone; an empty numero uses the entry's own number. If
  // RasDial refuses, the returned h is 0 and both expectations report it.
  static HRASCONN marcar(const std::string& entrada, const std::string& numero, Avisos& avisos) {
    RASDIALPARAMS p;
    p.szEntryName = entrada;
    p.szPhoneNumber = numero;
    HRASCONN h = 0;
    EXPECT_EQ(RasDial("", p, avisos.notificador(), &h), ERROR_SUCCESS);
    EXPECT_NE(h, 0u);
    return h;
  }

  // Runs the tool in-process; out and err are joined so a test can match either.
  static int orvaRas(const std::vector<std::string>& args, std::string* salida = nullptr) {
    std::ostringstream out, err;
    int rc = orva::rastool::run(args, out, err);
    if (salida != nullptr) *salida = out.str() + err.str();
    return rc;
  }

  fs::path dir_;
};

TEST_F(RasTest, NewStateFileHasOneModemNoEntriesNoConnections) {
  std::vector<RASDEVINFO> dispositivos;
  ASSERT_EQ(RasEnumDevices(&dispositivos), ERROR_SUCCESS);
  ASSERT_EQ(dispositivos.size(), 1u);
  EXPECT_EQ(dispositivos[0].szDeviceType, "modem");
  EXPECT_EQ(dispositivos[0].szDeviceName, "Módem estándar de 56000 bps");
  std::vector<RASENTRYNAME> entradas;
  ASSERT_EQ(RasEnumEntries("", &entradas), ERROR_SUCCESS);
  EXPECT_TRUE(entradas.empty());
  std::vector<RASCONN> conexiones;
  ASSERT_EQ(RasEnumConnections(&conexiones), ERROR_SUCCESS);
  EXPECT_TRUE(conexiones.empty());
  EXPECT_EQ(fs::status(dir_ / "ras.db").permissions() & fs::perms::others_all, fs::perms::none);
}

// Someone removes the state file to start afresh while a program that uses it runs on:
// the next operation finds a new file with the defaults, not an empty one.
TEST_F(RasTest, StateFileRemovedWhileAProgramRunsIsCreatedAnew) {
  entrada("Orva", "5551234");
  // SQLite's -wal and -shm companions are removed too, so nothing of the old database is left.
  for (const char* f : {"ras.db", "ras.db-wal", "ras.db-shm"}) fs::remove(dir_ / f);
  std::vector<RASDEVINFO> dispositivos;
  ASSERT_EQ(RasEnumDevices(&dispositivos), ERROR_SUCCESS);
  ASSERT_EQ(dispositivos.size(), 1u);
  EXPECT_EQ(dispositivos[0].szDeviceType, "modem");
  std::vector<RASENTRYNAME> entradas;
  ASSERT_EQ(RasEnumEntries("", &entradas), ERROR_SUCCESS);
  EXPECT_TRUE(entradas.empty());
  // The removal took the entry with it, so it is written again before dialling.
  entrada("Orva", "5551234");
  Avisos avisos;
  marcar("Orva", "", avisos);
  EXPECT_TRUE(avisos.esperar([](RASCONNSTATE s, DWORD) { return s == RASCS_Connected; }));
}

TEST_F(RasTest, EntryPropertiesAndDialParamsRoundTrip) {
  RASENTRY r;
  r.dwfOptions = RASEO_IpHeaderCompression | RASEO_RemoteDefaultGateway;
  r.szLocalPhoneNumber = "0610-5551234";
  r.alternateNumbers = {"0610-5551235", "0610-5551236"};
  r.dwfNetProtocols = RASNP_Ip;
  r.dwFramingProtocol = RASFP_Ppp;
  r.szScript = "/opt/orva/files/login.scp";
  r.szDeviceType = "modem";
  r.szDeviceName = "Módem estándar de 56000 bps";
  ASSERT_EQ(RasSetEntryProperties("", "Orva", r), ERROR_SUCCESS);
  RASDIALPARAMS cred;
  cred.szEntryName = "orva";  // entry names compare without regard to case
  cred.szUserName = "usr01";
  cred.szPassword = "secreto";
  ASSERT_EQ(RasSetEntryDialParams("", cred, false), ERROR_SUCCESS);

  RASENTRY leido;
  ASSERT_EQ(RasGetEntryProperties("", "ORVA", &leido), ERROR_SUCCESS);
  // 0x18 is RASEO_IpHeaderCompression (0x08) | RASEO_RemoteDefaultGateway (0x10).
  EXPECT_EQ(leido.dwfOptions, 0x18u);
  EXPECT_EQ(leido.szLocalPhoneNumber, "0610-5551234");
  EXPECT_EQ(leido.alternateNumbers, r.alternateNumbers);
  EXPECT_EQ(leido.dwfNetProtocols, 4u);
  EXPECT_EQ(leido.dwFramingProtocol, 1u);
  EXPECT_EQ(leido.szScript, r.szScript);

  RASDIALPARAMS p;
  p.szEntryName = "Orva";
  bool guardada = false;
  ASSERT_EQ(RasGetEntryDialParams("", &p, &guardada), ERROR_SUCCESS);
  EXPECT_EQ(p.szUserName, "usr01");
  EXPECT_EQ(p.szPassword, "secreto");
  // True because a password was stored for the entry.
  EXPECT_TRUE(guardada);

  std::vector<RASENTRYNAME> entradas;
  RasEnumEntries("", &entradas);
  ASSERT_EQ(entradas.size(), 1u);
  // The name keeps the case it was created with, although the credentials were set as "orva".
  EXPECT_EQ(entradas[0].szEntryName, "Orva");

  RASDIALPARAMS falta;
  falta.szEntryName = "NoExiste";
  EXPECT_EQ(RasGetEntryDialParams("", &falta, nullptr), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
  EXPECT_EQ(RasGetEntryProperties("", "NoExiste", &leido), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
  EXPECT_EQ(RasDeleteEntry("", "Orva"), ERROR_SUCCESS);
  // A second delete of the same entry answers 623.
  EXPECT_EQ(RasDeleteEntry("", "Orva"), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
}

TEST_F(RasTest, DialThatConnectsPassesThroughAuthenticateAndAuthenticated) {
  entrada("Orva", "5551234");
  // Conecta over 40 ms for the entry's key.
  ASSERT_EQ(fijarResultados("Orva", {{Resultado::Accion::Conecta, 40, 0}}), ERROR_SUCCESS);
  Avisos avisos;
  HRASCONN h = marcar("Orva", "", avisos);
  ASSERT_TRUE(avisos.esperar([](RASCONNSTATE s, DWORD) { return s == RASCS_Connected; }));
  // States 1 and 3 (PortOpened, DeviceConnected) are never reported; only these five arrive, in
  // this order.
  std::vector<std::pair<RASCONNSTATE, DWORD>> esperado{{RASCS_OpenPort, 0},
                                                       {RASCS_ConnectDevice, 0},
                                                       {RASCS_Authenticate, 0},
                                                       {RASCS_Authenticated, 0},
                                                       {RASCS_Connected, 0}};
  // esperar returned on Connected, the last state, so the snapshot is complete.
  EXPECT_EQ(avisos.copia(), esperado);

  RASCONNSTATUS st;
  ASSERT_EQ(RasGetConnectStatus(h, &st), ERROR_SUCCESS);
  EXPECT_EQ(st.rasconnstate, RASCS_Connected);
  EXPECT_EQ(st.dwError, 0u);
  EXPECT_EQ(st.szDeviceType, "modem");
  std::vector<RASCONN> conexiones;
  RasEnumConnections(&conexiones);
  ASSERT_EQ(conexiones.size(), 1u);
  EXPECT_EQ(conexiones[0].hrasconn, h);
  EXPECT_EQ(conexiones[0].szEntryName, "Orva");
  EXPECT_EQ(conexiones[0].szDeviceName, "Módem estándar de 56000 bps");

  EXPECT_EQ(RasHangUp(h), ERROR_SUCCESS);
  // After hang-up, both the status and a second hang-up answer ERROR_INVALID_HANDLE.
  EXPECT_EQ(RasGetConnectStatus(h, &st), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RasHangUp(h), ERROR_INVALID_HANDLE);
}

TEST_F(RasTest, FailedDialReportsItsErrorAndStaysListedUntilHungUp) {
  // The key is the dialled number itself, since this dial has no entry.
  ASSERT_EQ(fijarResultados("5550001", {{Resultado::Accion::Falla, 20, ERROR_LINE_BUSY}}),
            ERROR_SUCCESS);
  Avisos avisos;
  HRASCONN h = marcar("", "5550001", avisos);
  ASSERT_TRUE(avisos.esperar([](RASCONNSTATE, DWORD e) { return e != 0; }));
  // The failure is reported in state 2, ConnectDevice, carrying the configured error.
  EXPECT_EQ(avisos.copia().back(), std::make_pair(RASCS_ConnectDevice, ERROR_LINE_BUSY));
  RASCONNSTATUS st;
  ASSERT_EQ(RasGetConnectStatus(h, &st), ERROR_SUCCESS);
  EXPECT_EQ(st.dwError, ERROR_LINE_BUSY);
  std::vector<RASCONN> conexiones;
  RasEnumConnections(&conexiones);
  ASSERT_EQ(conexiones.size(), 1u);
  EXPECT_EQ(conexiones[0].szEntryName, ".5550001");  // a dial without an entry
  EXPECT_EQ(RasHangUp(h), ERROR_SUCCESS);
  RasEnumConnections(&conexiones);
  // Only hang-up removes the failed link from the listing.
  EXPECT_TRUE(conexiones.empty());
}

TEST_F(RasTest, DialThatIsNeverAnsweredWaitsInConnectDeviceUntilHungUp) {
  // No other key is set, so the default "*" decides this dial.
  ASSERT_EQ(fijarResultados("*", {{Resultado::Accion::NoContesta, 0, 0}}), ERROR_SUCCESS);
  Avisos avisos;
  HRASCONN h = marcar("", "5550002", avisos);
  ASSERT_TRUE(avisos.esperar([](RASCONNSTATE s, DWORD) { return s == RASCS_ConnectDevice; }));
  // Gives the worker time to send anything further; the checks below then show it stayed in
  // ConnectDevice.
  std::this_thread::sleep_for(30ms);
  RASCONNSTATUS st;
  ASSERT_EQ(RasGetConnectStatus(h, &st), ERROR_SUCCESS);
  EXPECT_EQ(st.rasconnstate, RASCS_ConnectDevice);
  EXPECT_EQ(st.dwError, 0u);
  // Only OpenPort and ConnectDevice were sent.
  EXPECT_EQ(avisos.copia().size(), 2u);
  EXPECT_EQ(RasHangUp(h), ERROR_SUCCESS);
  EXPECT_EQ(RasGetConnectStatus(h, &st), ERROR_INVALID_HANDLE);
}

TEST_F(RasTest, OutcomesOfAKeyAreTakenInTurnAndTheLastRepeats) {
  entrada("Orva", "5551234");
  ASSERT_EQ(fijarResultados("Orva", {{Resultado::Accion::Falla, 10, ERROR_NO_ANSWER},
                                     {Resultado::Accion::Conecta, 10, 0}}),
            ERROR_SUCCESS);
  // The first dial takes Falla, the second Conecta, and the third repeats Conecta as the last in
  // the sequence.
  for (DWORD esperado : {ERROR_NO_ANSWER, 0u, 0u}) {
    Avisos avisos;
    HRASCONN h = marcar("Orva", "", avisos);
    ASSERT_TRUE(
        avisos.esperar([](RASCONNSTATE s, DWORD e) { return e != 0 || s == RASCS_Connected; }));
    EXPECT_EQ(avisos.copia().back().second, esperado);
    // Hung up before avisos leaves scope, so no notification can reach it afterwards.
    RasHangUp(h);
  }
}

// Table: which key decides the outcome of a dial.
TEST_F(RasTest, OutcomeKeyIsNumberThenNumberWithoutPrefixThenEntryThenDefault) {
  entrada("Orva", "5551234");
  // The error codes only need to be distinct, so each one shows which key decided the dial.
  fijarResultados("*", {{Resultado::Accion::Falla, 0, 601}});
  fijarResultados("Orva", {{Resultado::Accion::Falla, 0, 602}});
  fijarResultados("5559999", {{Resultado::Accion::Falla, 0, 604}});
  fijarResultados("0,5559999", {{Resultado::Accion::Falla, 0, 605}});
  struct Caso {
    std::string entrada, numero;
    DWORD error;
  } casos[] = {
      {"", "0,5559999", 605}, {"", "9,5559999", 604},   {"", "5559999", 604},
      {"Orva", "", 602},      {"Orva", "5559999", 604}, {"", "5550000", 601},
  };
  for (const auto& c : casos) {
    Avisos avisos;
    HRASCONN h = marcar(c.entrada, c.numero, avisos);
    ASSERT_TRUE(avisos.esperar([](RASCONNSTATE, DWORD e) { return e != 0; })) << c.numero;
    EXPECT_EQ(avisos.copia().back().second, c.error) << c.entrada << " " << c.numero;
    RasHangUp(h);
  }
}

TEST_F(RasTest, DialFailsAtOnceWithoutEntryOrDevice) {
  Avisos avisos;
  RASDIALPARAMS p;
  p.szEntryName = "NoExiste";
  // Non-zero on purpose, to show that a refused dial resets it to 0.
  HRASCONN h = 7;
  EXPECT_EQ(RasDial("", p, avisos.notificador(), &h), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
  EXPECT_EQ(h, 0u);
  RASENTRY r;
  r.szLocalPhoneNumber = "5551234";
  r.szDeviceType = "modem";
  r.szDeviceName = "Módem que ya no está";
  ASSERT_EQ(RasSetEntryProperties("", "Vieja", r), ERROR_SUCCESS);
  p.szEntryName = "Vieja";
  // The entry names a device that is not listed, which gives 608.
  EXPECT_EQ(RasDial("", p, avisos.notificador(), &h), ERROR_DEVICE_DOES_NOT_EXIST);
  ASSERT_EQ(quitarDispositivos(), ERROR_SUCCESS);
  p.szEntryName.clear();
  p.szPhoneNumber = "5551234";
  // With no devices at all, a dial by number gets 633.
  EXPECT_EQ(RasDial("", p, avisos.notificador(), &h), ERROR_PORT_NOT_AVAILABLE);
  // Dials that never started sent no notification.
  EXPECT_TRUE(avisos.copia().empty());
}

TEST_F(RasTest, HangUpFromInsideTheNotifierDoesNotDeadlock) {
  fijarResultados("*", {{Resultado::Accion::Falla, 5, ERROR_NO_CARRIER}});
  auto hecho = std::make_shared<Avisos>();
  RASDIALPARAMS p;
  p.szPhoneNumber = "5551234";
  HRASCONN h = 0;
  ASSERT_EQ(RasDial(
                "", p,
                [hecho](HRASCONN c, unsigned, RASCONNSTATE s, DWORD e, DWORD) {
                  // Hangs up its own handle from the worker thread before recording. So once
                  // esperar sees the error, RasHangUp has returned instead of waiting on itself,
                  // and the status below must answer 6.
                  if (e != 0) RasHangUp(c);
                  std::lock_guard lock(hecho->m);
                  hecho->lista.emplace_back(s, e);
                  hecho->cv.notify_all();
                },
                &h),
            ERROR_SUCCESS);
  ASSERT_TRUE(hecho->esperar([](RASCONNSTATE, DWORD e) { return e != 0; }));
  RASCONNSTATUS st;
  EXPECT_EQ(RasGetConnectStatus(h, &st), ERROR_INVALID_HANDLE);
}

TEST_F(RasTest, ErrorTextsAreSpanishAndUnknownCodesAreRefused) {
  std::string t;
  ASSERT_EQ(RasGetErrorString(678, &t), ERROR_SUCCESS);
  EXPECT_EQ(t, "El equipo remoto no respondió.");
  ASSERT_EQ(RasGetErrorString(676, &t), ERROR_SUCCESS);
  EXPECT_EQ(t, "La línea telefónica está ocupada.");
  ASSERT_EQ(RasGetErrorString(623, &t), ERROR_SUCCESS);
  EXPECT_EQ(t,
            "El sistema no pudo encontrar la entrada de la agenda telefónica para esta conexión.");
  // 599 is below 600, so the remote-access texts refuse it.
  EXPECT_EQ(RasGetErrorString(599, &t), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(FormatMessage(6), "Controlador no válido.");
  EXPECT_EQ(FormatMessage(4242), "");
}

// ---- Several processes share one state file ----

std::string programa() { return orva::pruebas::programa("orva-ras").string(); }

// A child process runs marcar with a 5 s limit and exits 0 once it sees Connected. The link it
// leaves up must be listed here after the child has exited, and this process can hang it up.
TEST_F(RasTest, LinkDialledByAnotherProcessIsListedAndCanBeHungUpHere) {
  entrada("Orva", "5551234");
  fijarResultados("Orva", {{Resultado::Accion::Conecta, 20, 0}});
  orva::process::StartOptions o;
  o.argv = {programa(), "marcar", "Orva", "/t", "5"};
  o.wait = true;
  o.stdoutFile = dir_ / "salida.txt";
  auto r = orva::process::start(o);
  ASSERT_TRUE(r.started) << r.error;
  ASSERT_EQ(r.exitCode, 0);

  std::vector<RASCONN> conexiones;
  RasEnumConnections(&conexiones);
  ASSERT_EQ(conexiones.size(), 1u);
  EXPECT_EQ(conexiones[0].szEntryName, "Orva");
  RASCONNSTATUS st;
  ASSERT_EQ(RasGetConnectStatus(conexiones[0].hrasconn, &st), ERROR_SUCCESS);
  EXPECT_EQ(st.rasconnstate, RASCS_Connected);
  EXPECT_EQ(RasHangUp(conexiones[0].hrasconn), ERROR_SUCCESS);
  RasEnumConnections(&conexiones);
  EXPECT_TRUE(conexiones.empty());
}

TEST_F(RasTest, DialInProgressIsDroppedWhenItsProcessDies) {
  // NoContesta keeps the child's dial in ConnectDevice, and /t 30 keeps the child waiting on it.
  fijarResultados("*", {{Resultado::Accion::NoContesta, 0, 0}});
  orva::process::StartOptions o;
  o.argv = {programa(), "marcar", "/n", "5551234", "/t", "30"};
  o.stdoutFile = dir_ / "salida.txt";
  auto r = orva::process::start(o);
  ASSERT_TRUE(r.started) << r.error;
  std::vector<RASCONN> conexiones;
  // Polls up to 200 × 10 ms = 2 s for the child's dial to appear.
  for (int i = 0; i < 200 && conexiones.empty(); ++i) {
    std::this_thread::sleep_for(10ms);  // the child's dial shows up within milliseconds
    RasEnumConnections(&conexiones);
  }
  // The child goes before anything is asserted, so a failure leaves no dial running.
  const std::size_t listadas = conexiones.size();
  ::kill(r.pid, SIGKILL);
  orva::process::waitFor(r.pid);
  ASSERT_EQ(listadas, 1u);
  RasEnumConnections(&conexiones);
  // The dial in progress was dropped because its process is gone.
  EXPECT_TRUE(conexiones.empty());
}

// ---- orva-ras ----

TEST_F(RasTest, ToolSetsUpEntriesDevicesAndOutcomes) {
  std::string salida;
  // The entry takes the first listed device, the default modem, because the isdn device is added
  // only afterwards.
  EXPECT_EQ(orvaRas({"entrada", "Orva", "5551234", "/u", "usr01", "/p", "clave"}), 0);
  EXPECT_EQ(orvaRas({"dispositivo", "isdn", "RDSI 1"}), 0);
  EXPECT_EQ(orvaRas({"resultado", "Orva", "falla:678:10", "conecta:10"}), 0);
  ASSERT_EQ(orvaRas({"estado"}, &salida), 0);
  // Devices are listed in the order they were added.
  EXPECT_NE(salida.find("  modem  Módem estándar de 56000 bps\n  isdn  RDSI 1\n"),
            std::string::npos)
      << salida;
  EXPECT_NE(salida.find("  Orva  5551234  usuario=usr01  Módem estándar de 56000 bps\n"),
            std::string::npos)
      << salida;
  EXPECT_NE(salida.find("  Orva  falla:678:10 conecta:10  (usados 0)\n"), std::string::npos)
      << salida;

  // The first dial takes falla:678:10, so marcar exits 1 after printing state 2 with its text; the
  // second dial takes conecta.
  EXPECT_EQ(orvaRas({"marcar", "Orva", "/t", "5"}, &salida), 1);
  EXPECT_NE(salida.find("estado 2 error 678 (El equipo remoto no respondió.)"), std::string::npos)
      << salida;
  EXPECT_EQ(orvaRas({"marcar", "Orva", "/t", "5"}, &salida), 0);
  EXPECT_NE(salida.find("estado 8192\n"), std::string::npos) << salida;
  // Hangs up the link that the successful marcar left up.
  EXPECT_EQ(orvaRas({"colgar", "todas"}), 0);

  // reiniciar removes the entry and restores "*" with conecta:1000.
  EXPECT_EQ(orvaRas({"reiniciar"}), 0);
  ASSERT_EQ(orvaRas({"estado"}, &salida), 0);
  EXPECT_EQ(salida.find("Orva"), std::string::npos) << salida;
  EXPECT_NE(salida.find("  *  conecta:1000  (usados 0)\n"), std::string::npos) << salida;
}

TEST_F(RasTest, ToolRejectsBadInputNamingIt) {
  struct Caso {
    std::vector<std::string> args;
    std::string mensaje;
  } casos[] = {
      {{"resultado", "Orva", "cuelga"},
       "orva-ras: error: resultado Orva: \"cuelga\" no es conecta[:ms], falla:CODIGO[:ms] ni "
       "nocontesta\n"},
      {{"resultado", "Orva", "falla:0"},
       "orva-ras: error: resultado Orva: \"falla:0\" no es conecta[:ms], falla:CODIGO[:ms] ni "
       "nocontesta\n"},
      {{"colgar", "x"}, "orva-ras: error: colgar: \"x\" no es un handle\n"},
      {{"entrada", "Orva"}, "orva-ras: error: entrada: se esperan NOMBRE y NUMERO\n"},
      {{"marcar"}, "orva-ras: error: marcar: se espera una ENTRADA o /n NUMERO\n"},
      {{"borrar-entrada", "Nada"},
       "orva-ras: error: borrar-entrada Nada: 623 (El sistema no pudo encontrar la entrada de la "
       "agenda "
       "telefónica para esta conexión.) [" +
           (dir_ / "ras.db").string() + "]\n"},
  };
  for (const auto& c : casos) {
    std::string salida;
    EXPECT_EQ(orvaRas(c.args, &salida), 1) << c.args[0];
    // The whole output must match exactly; these commands print nothing on out.
    EXPECT_EQ(salida, c.mensaje);
  }
}

TEST(RasResultadoTexto, ReadsAndWritesEveryForm) {
  struct Caso {
    std::string texto;
    bool valido;
    std::string normal;
  } casos[] = {
      {"conecta", true, "conecta:1000"},
      {"conecta:25", true, "conecta:25"},
      {"falla:678", true, "falla:678:1000"},
      {"falla:680:30", true, "falla:680:30"},
      {"nocontesta", true, "nocontesta"},
      {"conecta:-1", false, ""},
      {"falla", false, ""},
      {"falla:x:1", false, ""},
      {"nocontesta:5", false, ""},
      {"", false, ""},
  };
  for (const auto& c : casos) {
    Resultado r;
    EXPECT_EQ(leerResultado(c.texto, &r), c.valido) << c.texto;
    if (c.valido) {
      // The normal form fills in the 1000 ms default, so "conecta" and "falla:678" come back with
      // ":1000".
      EXPECT_EQ(textoResultado(r), c.normal);
    }
  }
}

}  // namespace
