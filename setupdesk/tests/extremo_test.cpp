// End to end: what the configuration form saves is what the other programs then use. The
// form model saves into a scratch installation; the real launcher, engine and updater run
// against the sandbox servers (started as programs), the connection control is created by
// its name, and dial-up links go through the remote-access stand-in. The program setupdesk
// itself is run for its command-line verbs, the access code typed at a pseudo-terminal.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/crypt/crypt.h"
#include "platform/process/process.h"
#include "platform/ras/tests/ayudas.h"
#include "platform/version/version.h"
#include "setupdesk/acceso.h"
#include "setupdesk/tests/instalacion.h"
#include "testing/procesos.h"
#include "testing/sandbox.h"

namespace orva::setupdesk::prueba {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The request written into the launcher's input file before each pass; unaTransaccion then looks
// for kAprobada in the answer file.
constexpr const char* kPedido = "^B02~0001^B03~000100^";
// Expected as a substring of the answer file whenever the engine's pass through the sandbox
// authorizer succeeds.
constexpr const char* kAprobada = "^B39~00^T22~APROBADA^";
// The reply the connection control gives for applications 1 and 2 against the sandbox in mode
// "corta"; application 0 gets a caret-delimited reply instead.
constexpr const char* kTimeOutXml =
    "<?xml version='1.0'?><trxorva><respTrx><respuestaGeneral>133</respuestaGeneral>"
    "<visor>Supero el Time Out</visor></respTrx></trxorva>";
// Zone 1 and zone 2 each have one number; only zone 2's, dialled with the prefix 0, answers.
constexpr const char* kPhonebook =
    "1,\"Capital\",\"5551111\",1,\"\",3,3\r\n2,\"Interior\",\"5552222\",1,\"\",3,3\r\n";

using pruebas::binarios;

// Adds the environment every child program gets, and owns the sandbox servers so they live exactly
// as long as one test.
class Extremo : public Instalacion {
 protected:
  // The base fixture runs first because entorno_ and every path below depend on dir_. The fixed
  // time and blank display variables are given to every child, which is why running setupdesk with
  // no arguments reports "no display". Setting no_proxy to * keeps requests to the local sandboxes
  // off any proxy.
  void SetUp() override {
    Instalacion::SetUp();
    entorno_ = {"ORVA_FAKE_TIME=2026-03-05 10:00:00",
                "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "no_proxy=*"};
  }
  // The servers go first: their output files live in dir_, which the base removes when it resets
  // inst_.
  void TearDown() override {
    servidores_.clear();
    Instalacion::TearDown();
  }

  // Starts a sandbox program and returns the first address it prints ("" on failure).
  std::string servidor(std::vector<std::string> argv) {
    // Each server gets its own output file, numbered by how many came before it; the second one
    // started in a test writes servidor1.out.
    fs::path impreso = dir_ / ("servidor" + std::to_string(servidores_.size()) + ".out");
    servidores_.push_back(std::make_unique<pruebas::ServidorSandbox>(std::move(argv), impreso));
    return servidores_.back()->direccion();
  }

  // Runs a program to its end in dir_ with entorno_. Every call names the same salida.out and
  // salida.err, so a test reads them right after the run it checks.
  process::StartResult correr(const fs::path& programa, std::vector<std::string> args) {
    process::StartOptions o;
    o.argv = {programa.string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.environment = entorno_;
    o.workingDirectory = dir_;
    // With wait set, start returns only after the program has ended, so exitCode holds its exit
    // status.
    o.wait = true;
    o.stdoutFile = dir_ / "salida.out";
    o.stderrFile = dir_ / "salida.err";
    return process::start(o);
  }

  // The configuration form as an operator fills it: terminal, password, then whatever
  // the test chooses; saved.
  void guardar(const std::function<void(configurador&)>& elegir) {
    // Built over the fixture's own stores, message-box recorder and host, so the test can inspect
    // afterwards what the form saved and showed.
    configurador f(almacen_, cajas_, anfitrion_, dir_);
    // Loaded first, as when the form opens, so the fields set below go on top of what it loaded.
    f.Form_Load();
    f.txtTerminal.Text = "T100";
    f.txtPassword.Text = "clave";
    elegir(f);
    // Cleared so the assertion sees only what this save reports, not an earlier guardar in the
    // same test.
    anfitrion_.salida.reset();
    f.Guardar_Click();
    // On failure, prints the message boxes' texts, which say why the form refused to save.
    ASSERT_EQ(anfitrion_.salida, Salida::Hecho) << ::testing::PrintToString(textos());
  }
  // Connection type 0 with zone index 1 (the second phonebook line) and outside-line prefix "0".
  // The tests then expect the number "0,5552222" to be dialled.
  static void marcadoDirecto(configurador& f) {
    f.tipoConexion_Click(0);
    f.cboZona.ListIndex = 1;
    f.txtExterna.Text = "0";
  }

  // The live connections as ras::prueba records them; an empty list after a pass means the line
  // was hung up.
  std::vector<ras::RASCONN> conexiones() const { return ras::prueba::conexiones(); }

  // Passed to every child started through correr or the launcher; tests may append to it, as the
  // updater test does with SSL_CERT_FILE.
  std::vector<std::string> entorno_;
  // Keeps the sandbox programs running until TearDown.
  std::vector<std::unique_ptr<pruebas::ServidorSandbox>> servidores_;
};

// ---- Launcher and engine ----

class ConLauncher : public Extremo {
 protected:
  void SetUp() override {
    Extremo::SetUp();
    // Puts the engine into the scratch installation so the launcher has something to run.
    pruebas::instalarMotor(dir_);
    escribir(dir_ / "phonebook.dat", kPhonebook);
    std::string url = servidor({"sandbox-authorizer", "--http", "0"});
    ASSERT_FALSE(url.empty());
    // The engine's and launcher's own settings belong to the interface settings editor.
    reg_.grabar("Interface", "hosts", url);
    reg_.grabar("Interface", "pagina", "/autorizador.asmx");
    reg_.grabar("Interface", "CantidadTotal", "1");
    const std::string t = (dir_ / "t1").string();
    reg_.grabar("interface\\DIRECTORIO1", "DirEntrada", t + "/pedido.txt");
    reg_.grabar("interface\\DIRECTORIO1", "DirSalida", t + "/respuesta.txt");
    reg_.grabar("interface\\DIRECTORIO1", "DirReversas", t + "/reversa.txt");
    reg_.grabar("interface\\DIRECTORIO1", "DirReversasRta", t + "/reversaRta.txt");
    reg_.grabar("LAUNCHER", "corridaDiaria", "5/3/2026");  // the daily run is done
    // A remote-access entry named ORVA with its own number; it is the only entry the form can
    // offer for dial-up by entry.
    ras::RASENTRY entrada;
    entrada.szLocalPhoneNumber = "5559999";
    ASSERT_EQ(ras::RasSetEntryProperties("", "ORVA", entrada), ras::ERROR_SUCCESS);
    // Any number without its own result fails. A test that dials something it did not set up
    // therefore fails, and usados("*") counts such dials. Each test then sets a result for the
    // number it expects.
    ras::prueba::resultados("*", {"falla:678:10"});
  }
  // One revision tick of the real launcher over a new request; the answer written.
  std::string unaTransaccion() {
    escribir(dir_ / "t1" / "pedido.txt", kPedido);
    // Removed first so an answer left by an earlier pass cannot satisfy the check.
    fs::remove(dir_ / "t1" / "respuesta.txt");
    // Runs one tick of the real launcher with the same environment as every other child.
    auto r = pruebas::launcherUnaVez(entorno_, dir_);
    EXPECT_EQ(r.codigo, 0) << r.errores;
    return contenido(dir_ / "t1" / "respuesta.txt");
  }
};

TEST_F(ConLauncher, AnEntryDialUpSavedByTheFormIsDialledAndHungUpAroundTheEngine) {
  // Only the ORVA entry connects here.
  ras::prueba::resultados("ORVA", {"conecta:20"});
  guardar([](configurador& f) {
    // Connection type 2 lists the remote-access entries; ORVA is the only one, so it sits at index
    // 0.
    f.tipoConexion_Click(2);
    ASSERT_EQ(f.cboInternet.ListCount(), 1);
    f.cboInternet.ListIndex = 0;
    EXPECT_TRUE(f.chkColgar.Value) << "a dial-up line is hung up after each transaction";
  });
  EXPECT_THAT(unaTransaccion(), HasSubstr(kAprobada));
  // Exactly one dial of the entry for the one pass.
  EXPECT_EQ(ras::prueba::usados("ORVA"), 1);
  EXPECT_TRUE(conexiones().empty()) << "hung up after the pass";

  // Keeping the line up is saved and used too.
  guardar([](configurador& f) {
    // Value is set and then the click handler is called, as a real click would do, so the form
    // takes in the change before saving.
    f.chkColgar.Value = false;
    f.chkColgar_Click();
  });
  EXPECT_THAT(unaTransaccion(), HasSubstr(kAprobada));
  // With hang-up off, the line opened in the pass is still up afterwards, and it is the ORVA
  // entry.
  ASSERT_EQ(conexiones().size(), 1u);
  EXPECT_EQ(conexiones()[0].szEntryName, "ORVA");
}

TEST_F(ConLauncher, ADirectDialSavedByTheFormUsesItsZonePrefixUserAndFolder) {
  // A direct dial is the prefix, a comma and the zone's number, so this is the only number set to
  // connect.
  ras::prueba::resultados("0,5552222", {"conecta:20"});
  guardar(marcadoDirecto);
  EXPECT_THAT(unaTransaccion(), HasSubstr(kAprobada));
  EXPECT_EQ(ras::prueba::usados("0,5552222"), 1);
  // Any dial of another number would fall to the failing "*" result and be counted there.
  EXPECT_EQ(ras::prueba::usados("*"), 0) << "no other number was dialled";
  // The saved number is "D" followed by the zone's phone, and the user is the terminal typed in
  // guardar.
  EXPECT_EQ(reg_.leer("VANTA", "NroT"), "D5552222");
  EXPECT_EQ(reg_.leer("DIALBOX", "varUser"), "T100");
  EXPECT_TRUE(conexiones().empty());
}

TEST_F(ConLauncher, APermanentLinkSavedByTheFormDialsNothing) {
  // Connection type 4 saves Conexion "R"; the pass must then succeed without any dial at all.
  guardar([](configurador& f) { f.tipoConexion_Click(4); });
  EXPECT_EQ(red("Conexion"), "R");
  EXPECT_THAT(unaTransaccion(), HasSubstr(kAprobada));
  EXPECT_EQ(ras::prueba::usados("*"), 0);
  EXPECT_EQ(ras::prueba::usados("ORVA"), -1);
}

// ---- Updater ----

TEST_F(Extremo, TheUpdaterConnectsAsTheFormSavedAndHangsUpAfterItsRun) {
  // The updater's settings key, named in the [PathO] line of Actualizador.ini; the server address
  // and check path are written under it below.
  const char* clave = "SOFTWARE\\ORVA\\APLICACIONES\\ACTUALIZADOR\\INTERFACE";
  escribir(dir_ / "Actualizador.ini", std::string("[PathO],") + clave + "\r\n");
  fs::create_directories(dir_ / "Log");
  escribir(dir_ / "phonebook.dat", kPhonebook);
  // The server's update list names one file, /varios/marca.txt, with an empty folder. After the
  // run its content appears as dir_/marca.txt.
  escribir(dir_ / "srv" / "actRemota" / "config.xml",
           "<actualizacion><archivosVarios><f nombre=\"/varios/marca.txt\"><v>1</v><dir></dir>"
           "</f></archivosVarios></actualizacion>");
  escribir(dir_ / "srv" / "actRemota" / "varios" / "marca.txt", "instalado");
  std::string url =
      servidor({"sandbox-updates", (dir_ / "srv").string(), "0", (dir_ / "cert.pem").string()});
  ASSERT_FALSE(url.empty());
  entorno_.push_back("SSL_CERT_FILE=" + (dir_ / "cert.pem").string());
  reg_.escribirCadena(winreg::HKEY_LOCAL_MACHINE, clave, "direccion", url);
  reg_.escribirCadena(winreg::HKEY_LOCAL_MACHINE, clave, "direccionVerificador", "/actRemota");
  // Copied next to Actualizador.ini and run from dir_, the working directory correr uses.
  fs::copy_file(binarios() / "actualizador", dir_ / "actualizador");
  ras::prueba::resultados("*", {"falla:678:10"});
  ras::prueba::resultados("0,5552222", {"conecta:20"});

  guardar([](configurador& f) {
    marcadoDirecto(f);
    // The timeout saved here shows up as 45 in the first line of debug.tmp.
    f.txtTimeOut.Text = "45";
  });
  auto r = correr(dir_ / "actualizador", {});
  ASSERT_EQ(r.exitCode, 0) << contenido(dir_ / "salida.err");

  // debug.tmp holds the updater's log; its first line carries the timeout and the connection
  // letter the form saved.
  EXPECT_EQ(contenido(dir_ / "debug.tmp"), "Coneccion 45 D\r\nFalse\r\nTrue\r\nTrue\r\n");
  EXPECT_EQ(contenido(dir_ / "marca.txt"), "instalado");
  EXPECT_EQ(ras::prueba::usados("0,5552222"), 1);
  EXPECT_EQ(reg_.leer("DIALBOX", "varUser"), "T100");
  EXPECT_TRUE(conexiones().empty()) << "the form saved colgar = true";
}

// ---- Connection control ----

TEST_F(Extremo, TheConnectionControlAnswersInTheKindOfTheApplicationSaved) {
  // The transactions sandbox in mode "corta"; each application kind gets its own reply shape from
  // the control.
  std::string url = servidor({"sandbox-transactions", "--http", "0", "--mode", "corta"});
  ASSERT_FALSE(url.empty());
  struct Caso {
    int aplicacion;
    std::string respuesta;
  } casos[] = {{0, "^B39~135^"}, {1, kTimeOutXml}, {2, kTimeOutXml}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.aplicacion);
    // Each case saves again before creating the control, so the control is created after the
    // application just saved.
    guardar([&](configurador& f) { f.aplicacion_Click(c.aplicacion); });
    // Created by its registered name; Instalacion::SetUp registers it and TearDown removes it.
    auto control = components::crear<conexiones::IConectar>(conexiones::kProgId);
    ASSERT_NE(control, nullptr);
    control->DireccionHost(url + "/autorizador/trx.asp");
    control->tiempoConec(5);
    std::string mensaje = kPedido;
    EXPECT_EQ(control->generarTrx(mensaje), c.respuesta);
  }
}

// ---- The program ----

TEST_F(Extremo, TheProgramAnswersHelpVersionAndUnknownOptionsWithoutAWindow) {
  // Expected exit codes: 0 for help and version, 1 for an unknown option, 5 with no display, and 4
  // when no code can be read.
  auto ayuda = correr(binarios() / "setupdesk", {"--help"});
  EXPECT_EQ(ayuda.exitCode, 0);
  EXPECT_THAT(contenido(dir_ / "salida.out"), HasSubstr("--set-access-code"));
  auto version = correr(binarios() / "setupdesk", {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(contenido(dir_ / "salida.out"), orva::version::texto("setupdesk"));
  auto mala = correr(binarios() / "setupdesk", {"--nada"});
  EXPECT_EQ(mala.exitCode, 1);
  EXPECT_THAT(contenido(dir_ / "salida.err"), HasSubstr("setupdesk: error: unknown option --nada"));
  // No verb and no display, since entorno_ blanks the display variables.
  auto sinPantalla = correr(binarios() / "setupdesk", {});
  EXPECT_EQ(sinPantalla.exitCode, 5);
  EXPECT_THAT(contenido(dir_ / "salida.err"), HasSubstr("no display"));
  // Standard input is /dev/null: no code to read, none set.
  auto sinCodigo = correr(binarios() / "setupdesk", {"--set-access-code"});
  EXPECT_EQ(sinCodigo.exitCode, 4);
  // A failed --set-access-code leaves the store without any code.
  EXPECT_FALSE(ClaveAcceso(almacen_).hayClave());
}

// The program on a pseudo-terminal: what it prints, what is typed, how it ended.
struct Terminal {
  // Everything read from the terminal's master side, which includes anything the terminal echoed.
  std::string visto;
  // Stays -1 unless the child exits normally.
  int salida = -1;
};

// forkpty gives the child a terminal as its standard streams. The parent reads the prompts and
// types the answers, so the program's no-echo input path is the one exercised.
Terminal enTerminal(const std::vector<std::string>& tecleado) {
  Terminal t;
  int maestro = -1;
  std::string programa = (binarios() / "setupdesk").string();
  pid_t pid = ::forkpty(&maestro, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execl(programa.c_str(), programa.c_str(), "--set-access-code", nullptr);
    ::_exit(127);
  }
  // fork failed: the result is empty, with salida -1.
  if (pid < 0) return t;
  // Reads in 100 ms polls until fin appears in visto, or for 20 s at most. End of file or a read
  // error (the child closed its terminal) stops early.
  auto leerHasta = [&](const std::string& fin) {
    const auto limite = std::chrono::steady_clock::now() + 20s;
    while (t.visto.find(fin) == std::string::npos && std::chrono::steady_clock::now() < limite) {
      pollfd p{maestro, POLLIN, 0};
      // A poll timeout or error simply loops until the deadline.
      if (::poll(&p, 1, 100) <= 0) continue;
      char b[256];
      ssize_t n = ::read(maestro, b, sizeof b);
      if (n <= 0) break;
      t.visto.append(b, static_cast<std::size_t>(n));
    }
  };
  const char* preguntas[] = {"New access code: ", "Repeat the access code: "};
  // At most two lines, each typed only after its prompt has appeared, so nothing is typed before
  // the program asks for it.
  for (std::size_t i = 0; i < tecleado.size() && i < 2; ++i) {
    leerHasta(preguntas[i]);
    std::string linea = tecleado[i] + "\n";
    if (::write(maestro, linea.data(), linea.size()) < 0) break;
  }
  // Waits for the program's closing "setupdesk: ..." line up to its newline.
  leerHasta("setupdesk: ");
  leerHasta("\n");
  // A program still waiting for input after that is stopped: the test fails, not hangs.
  int estado = 0;
  pid_t fin = 0;
  // Checks for up to 200 × 50 ms = 10 s before killing the child.
  for (int i = 0; i < 200 && (fin = ::waitpid(pid, &estado, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(50ms);
  if (fin == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &estado, 0);
  }
  ::close(maestro);
  // A child ended by a signal, including the SIGKILL above, reports -1.
  t.salida = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  return t;
}

TEST_F(Extremo, TheAccessCodeIsTypedTwiceAtTheTerminalWithoutEcho) {
  // Different codes: exit 4 and nothing stored.
  Terminal distintas = enTerminal({"secreto1", "secreto2"});
  EXPECT_EQ(distintas.salida, 4);
  EXPECT_THAT(distintas.visto, HasSubstr("do not match"));
  EXPECT_FALSE(ClaveAcceso(almacen_).hayClave());

  Terminal t = enTerminal({"secreto1", "secreto1"});
  EXPECT_EQ(t.salida, 0) << t.visto;
  EXPECT_THAT(t.visto, HasSubstr("Repeat the access code: "));
  EXPECT_THAT(t.visto, HasSubstr("access code set"));
  // Because visto holds all the terminal showed, the typed code appearing there means echo was on.
  EXPECT_EQ(t.visto.find("secreto1"), std::string::npos) << "the code was echoed: " << t.visto;
  // Stored as a pbkdf2-sha256 string whose header gives 600000 rounds; verificar below accepts the
  // same code.
  EXPECT_THAT(reg_.leer("SETUPDESK", "claveAcceso"),
              ::testing::StartsWith("pbkdf2-sha256$600000$"));
  EXPECT_TRUE(ClaveAcceso(almacen_).verificar("secreto1"));
}

}  // namespace
}  // namespace orva::setupdesk::prueba
