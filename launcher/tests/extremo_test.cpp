// The launcher as its users run it: real launcher, engine and updater processes, the
// sandbox authorizer on loopback, a real settings store, and the remote-access stand-in
// for dial-up links.
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "engine/cola.h"
#include "launcher/tests/ayudas.h"
#include "platform/process/process.h"
#include "platform/ras/ras.h"
#include "platform/ras/rastool.h"
#include "sandbox/server.h"
#include "testing/procesos.h"
#include "testing/sandbox.h"
#include "testing/servidor.h"

namespace orva::launcher::prueba {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

using pruebas::binarios;
// Shorthand for reading a whole file as text.
std::string contenido(const fs::path& p) { return pruebas::leerArchivo(p); }

using pruebas::recibidos;

constexpr const char* kPedido1 = "^B02~0001^B03~000100^";
constexpr const char* kReversa2 = "^B02~0002^B03~000200^B11~123456^";
constexpr const char* kPedido2 = "^B02~0002^B03~000300^";
// The fragment that the tests look for in an approved answer from the sandbox authorizer.
constexpr const char* kAprobada = "^B39~00^T22~APROBADA^";

class Extremo : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    // The updater's stand-in notes every start.
    pruebas::instalarMotor(dir_, "#!/bin/sh\necho corrida >> \"$ORVA_INSTALL_DIR/corridas\"\n");
    entorno_ = inst_->entorno();
    entorno_.insert(entorno_.end(), {"ORVA_FAKE_TIME=2026-03-05 10:00:00",
                                     "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});

    sandbox::ServerConfig config;
    config.options.recordDir = dir_ / "recibidos";
    fs::create_directories(config.options.recordDir);
    servidor_ = std::make_unique<sandbox::AuthorizerServer>(config);
    ASSERT_TRUE(servidor_->start()) << servidor_->error();
    // Engines send to this server unless a test rewrites hosts.
    grabar("Interface", "hosts", servidor_->httpUrl());
    grabar("Interface", "pagina", "/autorizador.asmx");
  }
  void TearDown() override {
    // A launcher left running by a failed test is stopped here, not left behind.
    while (!vivos_.empty()) detener(vivos_.back());
    servidor_->stop();
    Instalacion::TearDown();
  }

  // Standard output and error go to launcher.out and launcher.err in the scratch folder. A
  // launcher started without waiting is remembered so TearDown can stop it.
  process::StartResult launcher(std::vector<std::string> args, bool esperar = true) {
    process::StartOptions o;
    o.argv = {(binarios() / "launcher").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.environment = entorno_;
    o.wait = esperar;
    o.stdoutFile = dir_ / "launcher.out";
    o.stderrFile = dir_ / "launcher.err";
    auto r = process::start(o);
    if (r.started && !esperar) vivos_.push_back(r.pid);
    return r;
  }
  // SIGTERM to a launcher started without waiting, and its exit code.
  std::optional<int> detener(pid_t pid) {
    // The pid is erased first, so a launcher that has already gone is not signalled again. The
    // result is nullopt when the signal cannot be sent or the wait gives no result.
    std::erase(vivos_, pid);
    if (kill(pid, SIGTERM) != 0) return std::nullopt;
    auto fin = process::waitFor(pid);
    if (!fin) return std::nullopt;
    return fin->exitCode;
  }
  // A fatal assertion here ends only this helper. The test continues with the failure recorded.
  void unaVez() {
    auto r = launcher({"--once"});
    ASSERT_TRUE(r.started) << r.error;
    ASSERT_EQ(r.exitCode, 0) << contenido(dir_ / "launcher.err");
  }
  std::vector<engine::ReversaEnCola> enCola() {
    return engine::ColaReversas(dir_ / "colaReversas").pendientes();
  }
  // Either no enCurso folder or an empty one means that no request was left in flight.
  bool diarioVacio() { return !fs::exists(dir_ / "enCurso") || fs::is_empty(dir_ / "enCurso"); }
  int corridas() {
    std::string c = contenido(dir_ / "corridas");
    return static_cast<int>(std::count(c.begin(), c.end(), '\n'));
  }

  std::vector<std::string> entorno_;
  std::vector<pid_t> vivos_;
  std::unique_ptr<sandbox::AuthorizerServer> servidor_;
};

// Terminal 1 has a request, and terminal 2 has both a reversal and a request. Terminal 2 sends
// only its reversal on this tick, and its request must wait for the next tick.
TEST_F(Extremo, PerTerminalSendsTheReversalAndHoldsThatTerminalsRequestForTheNextTick) {
  grabar("Interface", "CantidadTotal", "2");
  terminal(1);
  terminal(2);
  escribir(t(1, "pedido.txt"), kPedido1);
  escribir(t(2, "Reversa.txt"), kReversa2);
  escribir(t(2, "pedido.txt"), kPedido2);

  unaVez();
  EXPECT_THAT(contenido(t(1, "respuesta.txt")), HasSubstr(kAprobada));
  EXPECT_FALSE(fs::exists(t(1, "pedido.txt")));
  EXPECT_FALSE(fs::exists(t(2, "Reversa.txt")));
  EXPECT_FALSE(fs::exists(t(2, "reversaRta.txt"))) << "a reversal gets no answer file";
  EXPECT_TRUE(fs::exists(t(2, "pedido.txt")));
  EXPECT_FALSE(fs::exists(t(2, "respuesta.txt")));
  auto mensajes = recibidos(dir_ / "recibidos");
  ASSERT_EQ(mensajes.size(), 2u);
  // Arrival order between terminals is not fixed. After sorting, kPedido1 ("...0001...") comes
  // before kReversa2 ("...0002...").
  std::sort(mensajes.begin(), mensajes.end());
  EXPECT_THAT(mensajes[0], HasSubstr("^B02~0001^B03~000100^"));
  EXPECT_THAT(mensajes[0], HasSubstr("^TMSG~200"));
  EXPECT_EQ(mensajes[1], std::string(kReversa2) + "^TMSG~400");

  unaVez();
  EXPECT_THAT(contenido(t(2, "respuesta.txt")), HasSubstr(kAprobada));
  EXPECT_FALSE(fs::exists(t(2, "pedido.txt")));
  // The third message is terminal 2's request, sent on the second tick.
  EXPECT_EQ(recibidos(dir_ / "recibidos").size(), 3u);
}

// Per-file mode: every .xml and .txt file in the input folder is sent, and c.dat is left alone. A
// file name full of shell characters must reach the engine as a plain argument.
TEST_F(Extremo, PerFileSendsXmlAndTxtFilesAndTakesShellCharactersAsPlainNames) {
  grabar("interface", "versionNueva", "y");
  grabar("interface", "sleep", "0");
  fs::path in = dir_ / "input", out = dir_ / "output", rev = dir_ / "reversas";
  grabar("interface", "pathReversaI", rev.string());
  fs::create_directories(out);
  escribir(in / "a.xml", "<Mensaje><TipoMsj>200</TipoMsj></Mensaje>");
  escribir(in / "b.txt", kPedido1);
  escribir(in / "a;b$(x).txt", kPedido2);
  escribir(in / "c.dat", kPedido1);
  escribir(rev / "r.txt", kReversa2);

  unaVez();
  EXPECT_THAT(contenido(out / "a.xml"), HasSubstr("<respuestaGeneral>0</respuestaGeneral>"));
  EXPECT_THAT(contenido(out / "b.txt"), HasSubstr(kAprobada));
  EXPECT_THAT(contenido(out / "a;b$(x).txt"), HasSubstr("^B02~0002^B03~000300^"));
  EXPECT_TRUE(fs::exists(in / "c.dat"));
  EXPECT_FALSE(fs::exists(out / "c.dat"));
  EXPECT_FALSE(fs::exists(rev / "r.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "x")) << "nothing was run through a shell";
  auto mensajes = recibidos(dir_ / "recibidos");
  // Four messages: a.xml, b.txt, the shell-named file, and the reversal r.txt. c.dat is not among
  // them.
  EXPECT_EQ(mensajes.size(), 4u);
  EXPECT_EQ(std::count(mensajes.begin(), mensajes.end(), std::string(kReversa2) + "^TMSG~400"), 1);
}

TEST_F(Extremo, PerFileSendsTheReversalOfATimedOutRequestAndRetriesItUntilAnswered) {
  grabar("interface", "versionNueva", "y");
  grabar("interface", "sleep", "0");
  grabar("interface", "pathDirectaO", (dir_ / "rta").string());
  fs::create_directories(dir_ / "rta");
  fs::create_directories(dir_ / "output");
  // The authorizer gets this request but never answers it, so the engine times out and stores the
  // request for reversal.
  const std::string pedido = "^B02~0001^SBX~empty";  // the authorizer does not answer it
  escribir(dir_ / "input" / "p.txt", pedido);

  unaVez();
  EXPECT_FALSE(fs::exists(dir_ / "rta" / "p.txt"));
  auto cola = enCola();
  ASSERT_EQ(cola.size(), 1u);
  // In per-file mode the stored reversal is aimed at the output folder under the request's name.
  EXPECT_EQ(cola[0].destino, dir_ / "output" / "p.txt");

  unaVez();
  auto mensajes = recibidos(dir_ / "recibidos");
  ASSERT_EQ(mensajes.size(), 2u);
  // The second message is the reversal: the stored text with a field appended, and sent as a 400.
  EXPECT_THAT(mensajes[1], HasSubstr(pedido + "^B11~"));
  EXPECT_THAT(mensajes[1], HasSubstr("^TMSG~400"));
  // Unanswered again: back at the end of the queue for a later tick, never lost.
  cola = enCola();
  ASSERT_EQ(cola.size(), 1u);
  // The queued copy holds the original request followed by a CRLF.
  EXPECT_EQ(contenido(cola[0].reversa), pedido + "\r\n");
  EXPECT_TRUE(diarioVacio());
}

TEST_F(Extremo, AnUnknownConnectionTypeGivesTheEngineTheNoLinkFlag) {
  // "Z" is not a known connection type. The engine gets the no-link flag, answers with a time-out,
  // queues a reversal for the terminal, and sends nothing.
  grabar("APLICACIONES\\CLIGENER", "Conexion", "Z");
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);
  escribir(t(1, "pedido.txt"), kPedido1);

  unaVez();
  EXPECT_EQ(contenido(t(1, "respuesta.txt")), "^B39~133^T22~Supero el time out ^\r\n");
  auto cola = enCola();
  ASSERT_EQ(cola.size(), 1u);
  EXPECT_EQ(cola[0].destino, t(1, "Reversa.txt"));
  EXPECT_EQ(contenido(cola[0].reversa), std::string(kPedido1) + "\r\n");
  EXPECT_TRUE(recibidos(dir_ / "recibidos").empty());
}

// The whole chain as a practice uses it: the authorizer takes the request but its answer
// comes too late; the request is stored for reversal; the next tick puts the reversal where
// the terminal's reversal file goes and sends it as a 400; the file is consumed.
TEST_F(Extremo, ATimedOutRequestIsReversedOnTheNextTick) {
  grabar("Interface", "CantidadTotal", "1");
  // The time-out is kept short so that the delayed authorizer below answers too late.
  grabar("INTERFACE", "TimeOutConection", "1");
  terminal(1);
  sandbox::ServerConfig lento;
  lento.options.recordDir = dir_ / "lento";
  lento.options.defaultSwitches = "delay=3000";
  fs::create_directories(lento.options.recordDir);
  // A second authorizer that holds each answer past the engine's time-out. It records under
  // dir_/lento, so its messages are kept apart from the prompt server's.
  sandbox::AuthorizerServer tarde(lento);
  ASSERT_TRUE(tarde.start()) << tarde.error();
  grabar("Interface", "hosts", tarde.httpUrl());
  escribir(t(1, "pedido.txt"), kPedido1);

  unaVez();
  auto primeros = recibidos(dir_ / "lento");
  ASSERT_EQ(primeros.size(), 1u);
  EXPECT_THAT(primeros[0], HasSubstr("^TMSG~200"));
  EXPECT_FALSE(fs::exists(t(1, "respuesta.txt"))) << "no answer came in time";
  EXPECT_FALSE(fs::exists(t(1, "pedido.txt")));
  ASSERT_EQ(enCola().size(), 1u);

  // The reversal goes to the prompt server, so this tick gets an answer and the queue empties.
  grabar("Interface", "hosts", servidor_->httpUrl());
  unaVez();
  tarde.stop();
  auto mensajes = recibidos(dir_ / "recibidos");
  ASSERT_EQ(mensajes.size(), 1u);
  // The stored text, completed again as the engine completes every caret-tilde request.
  EXPECT_EQ(mensajes[0].rfind(std::string(kPedido1) + "^B11~", 0), 0u) << mensajes[0];
  EXPECT_TRUE(mensajes[0].ends_with("^TMSG~400")) << mensajes[0];
  EXPECT_FALSE(fs::exists(t(1, "Reversa.txt"))) << "consumed by its engine";
  EXPECT_FALSE(fs::exists(t(1, "reversaRta.txt"))) << "a reversal gets no answer file";
  EXPECT_TRUE(enCola().empty());
  EXPECT_TRUE(diarioVacio());
  EXPECT_THAT(logTexto(), HasSubstr("Reversa "));
  EXPECT_THAT(logTexto(), HasSubstr(" puesta en " + t(1, "Reversa.txt").string()));
}

// With the defaults of the per-file mode the reversal folder is the answer folder: a
// reversal put there would be taken for an answer, and never sent. It goes from the queue.
TEST_F(Extremo, PerFileWithTheAnswerFolderForReversalsSendsThemFromTheQueue) {
  // pathReversaI is not set here, so the per-file defaults apply.
  grabar("interface", "versionNueva", "y");
  grabar("interface", "sleep", "0");
  fs::create_directories(dir_ / "output");
  // A loopback port where nothing listens, so the first send fails without any answer.
  pruebas::PuertoCerrado cerrado;
  grabar("Interface", "hosts", "http://127.0.0.1:" + std::to_string(cerrado.puerto()));
  escribir(dir_ / "input" / "p.txt", kPedido1);

  unaVez();  // nobody answers: stored for reversal
  ASSERT_EQ(enCola().size(), 1u);
  EXPECT_EQ(enCola()[0].destino, dir_ / "output" / "p.txt");

  grabar("Interface", "hosts", servidor_->httpUrl());
  unaVez();
  auto mensajes = recibidos(dir_ / "recibidos");
  ASSERT_EQ(mensajes.size(), 1u);
  // Compares the start of the message with the request; the fields added after it are not
  // compared.
  EXPECT_EQ(mensajes[0].substr(0, std::string(kPedido1).size()), kPedido1);
  EXPECT_THAT(mensajes[0], HasSubstr("^TMSG~400"));
  EXPECT_FALSE(fs::exists(dir_ / "output" / "p.txt")) << "never where answers are read";
  EXPECT_TRUE(enCola().empty());
  EXPECT_TRUE(diarioVacio());
}

// The runtime folder is replaced by a link. The launcher must end with 3 (Salida::SinBloqueo),
// name that folder on standard error, and leave the request untouched.
TEST_F(Extremo, ALockFolderThatIsNotOursStopsTheLauncherWithAClearError) {
  // A link where the runtime folder should be (another user could own what it points to).
  fs::create_directories(dir_ / "ajena");
  fs::remove_all(inst_->runtime());
  fs::create_directory_symlink(dir_ / "ajena", inst_->runtime());
  escribir(dir_ / "input" / "p.txt", kPedido1);
  grabar("interface", "versionNueva", "y");
  auto r = launcher({"--once"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_THAT(contenido(dir_ / "launcher.err"),
              HasSubstr("launcher: error: no usable runtime directory for locks"));
  EXPECT_THAT(contenido(dir_ / "launcher.err"), HasSubstr(inst_->runtime().string()));
  EXPECT_TRUE(fs::exists(dir_ / "input" / "p.txt"));
  // Removing the link leaves the target folder ajena in place.
  fs::remove(inst_->runtime());
}

// The settings store is filled with garbage. On each of two ticks the launcher must log once that
// it starts nothing, start no engine and no updater, and send nothing.
TEST_F(Extremo, ASettingsStoreThatCannotBeReadStartsNothingAndSaysSoOncePerTick) {
  grabar("interface", "versionNueva", "y");
  escribir(dir_ / "input" / "p.txt", kPedido1);
  const fs::path dañado = dir_ / "dañado.db";
  escribir(dañado, std::string(4096, 'x'));
  entorno_.push_back("ORVA_REGISTRY=" + dañado.string());
  unaVez();
  unaVez();
  std::string log = logTexto();
  std::size_t veces = 0;
  // Searching again from p + 1 counts every occurrence; two ticks must give exactly two.
  for (auto p = log.find("no se inicia nada en esta revisión"); p != std::string::npos;
       p = log.find("no se inicia nada en esta revisión", p + 1))
    ++veces;
  EXPECT_EQ(veces, 2u) << log;
  EXPECT_THAT(log,
              HasSubstr("ERROR: El almacén de configuración " + dañado.string() + " está dañado"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("Inicia")));
  EXPECT_TRUE(fs::exists(dir_ / "input" / "p.txt"));
  EXPECT_EQ(corridas(), 0) << "not even the updater";
  EXPECT_TRUE(recibidos(dir_ / "recibidos").empty());
}

TEST_F(Extremo, DialUpLinkIsDialledBeforeTheEnginesAndHungUpWhenAsked) {
  std::ostringstream salida, error;
  ASSERT_EQ(rastool::run({"reiniciar"}, salida, error), 0) << error.str();
  ASSERT_EQ(rastool::run({"entrada", "ORVA", "5551234"}, salida, error), 0) << error.str();
  ASSERT_EQ(rastool::run({"resultado", "*", "conecta:50"}, salida, error), 0) << error.str();
  grabar("APLICACIONES\\CLIGENER", "Conexion", "I");
  grabar("aplicaciones\\CLIGENER", "Entry", "ORVA");
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);

  // The first round keeps the link after the tick, so one connection is left. The second round
  // asks for a hang-up, so none is left.
  for (const char* colgar : {"false", "true"}) {
    SCOPED_TRACE(colgar);
    grabar("APLICACIONES\\CLIGENER", "colgar", colgar);
    escribir(t(1, "pedido.txt"), kPedido1);
    // Removes the previous round's answer, so the check below sees only this round's answer.
    fs::remove(t(1, "respuesta.txt"));
    unaVez();
    EXPECT_THAT(contenido(t(1, "respuesta.txt")), HasSubstr(kAprobada));
    std::vector<ras::RASCONN> conexiones;
    ASSERT_EQ(ras::RasEnumConnections(&conexiones), 0u);
    EXPECT_EQ(conexiones.size(), std::string(colgar) == "true" ? 0u : 1u);
  }
}

TEST_F(Extremo, TheUpdaterRunsOncePerDay) {
  struct Caso {
    const char* corridaDiaria;
    const char* ultimaAct;
    int corridas;
  } casos[] = {{"", "", 1}, {"5/3/2026", "", 0}, {"", "5/3/2026", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.corridaDiaria) + " " + c.ultimaAct);
    fs::remove(dir_ / "corridas");
    grabar("LAUNCHER", "corridaDiaria", c.corridaDiaria);
    grabar("aplicaciones\\ACTUALIZADOR\\INTERFACE", "ultimaAct", c.ultimaAct);
    unaVez();
    unaVez();
    EXPECT_EQ(corridas(), c.corridas);
    // After a run, corridaDiaria holds today's date. Otherwise it keeps the value the case wrote.
    EXPECT_EQ(leer("LAUNCHER", "corridaDiaria"), c.corridas ? "5/3/2026" : c.corridaDiaria);
  }
}

TEST_F(Extremo, ASecondLauncherEndsAtOnceAndTheFirstStopsOnSigterm) {
  // With a 60000 interval the first tick is a minute away, so the first launcher touches no
  // request during the test.
  grabar("interface", "intervalo", "60000");
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);
  auto primero = launcher({}, /*esperar=*/false);
  ASSERT_TRUE(primero.started) << primero.error;
  // It says in its log that it runs without a display, once it holds the lock.
  for (int i = 0; i < 500 && logTexto().find("Sin pantalla") == std::string::npos; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_THAT(logTexto(), HasSubstr("Sin pantalla: sin formulario ni ícono"));

  escribir(t(1, "pedido.txt"), kPedido1);
  auto segundo = launcher({"--once"});
  // Exit code 2 is Salida::OtraInstancia. The request still existing shows that nothing was done.
  EXPECT_EQ(segundo.exitCode, 2);
  EXPECT_TRUE(fs::exists(t(1, "pedido.txt")));

  EXPECT_EQ(detener(primero.pid), 0);
  EXPECT_TRUE(fs::exists(t(1, "pedido.txt"))) << "its first tick was a minute away";
}

TEST_F(Extremo, SigtermDuringAPassEndsItWithoutStartingTheRest) {
  // The shortest interval, and a 3-second pause before each file's engine. The signal is sent
  // while the first pause is running.
  grabar("interface", "intervalo", "1");
  grabar("interface", "versionNueva", "y");
  grabar("interface", "sleep", "3000");  // every file waits 3 s before its engine starts
  for (const char* n : {"1.txt", "2.txt", "3.txt"}) escribir(dir_ / "input" / n, kPedido1);
  auto programa = launcher({"--headless"}, /*esperar=*/false);
  ASSERT_TRUE(programa.started) << programa.error;
  // Once it says it runs without a window its stop signals are handled; its first tick
  // comes a second later (the shortest interval with its folders watched), and half a
  // second after that it is inside the first file's pause.
  ASSERT_TRUE(pruebas::esperarQue(
      [&] { return logTexto().find("Sin ventana") != std::string::npos; }, 10s));
  std::this_thread::sleep_for(1500ms);
  auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(detener(programa.pid), 0);
  // Ending within 2 s shows that the signal cut the 3-second pause short instead of waiting for
  // it.
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 2s);
  for (const char* n : {"1.txt", "2.txt", "3.txt"})
    EXPECT_TRUE(fs::exists(dir_ / "input" / n)) << n;
  // Not even the file whose pause the signal cut short was handed to an engine.
  EXPECT_THAT(logTexto(), ::testing::Not(HasSubstr("Inicia")));
  EXPECT_EQ(corridas(), 0) << "a stopped tick has no daily part";
  EXPECT_THAT(logTexto(), HasSubstr("Sin ventana (--headless)"));
}

TEST_F(Extremo, ARequestIsTakenAsItArrivesLongBeforeTheIntervalWouldFire) {
  // With a 20000 interval no tick comes for 20 s, so any answer before that can only come from the
  // folder watch.
  grabar("interface", "intervalo", "20000");
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);
  // Creates terminal 1's folder, so the launcher has a folder to watch from the start.
  fs::create_directories(t(1, ""));
  std::vector<bool> conVentana{false};
#ifdef LAUNCHER_CON_QT
  conVentana.push_back(true);  // the same watch in Qt's event loop
#endif
  for (bool ventana : conVentana) {
    SCOPED_TRACE(ventana ? "with its window" : "--headless");
    // A fresh log each round, so the wait below cannot match the previous round's line.
    fs::remove_all(dir_ / "Log");
    fs::remove(t(1, "respuesta.txt"));
    if (ventana) entorno_.push_back("QT_QPA_PLATFORM=offscreen");
    const auto inicio = std::chrono::steady_clock::now();
    auto programa =
        launcher(ventana ? std::vector<std::string>{} : std::vector<std::string>{"--headless"},
                 /*esperar=*/false);
    ASSERT_TRUE(programa.started) << programa.error;
    // The request is written only once the launcher says it is watching. A request written earlier
    // might be missed by the watch.
    ASSERT_TRUE(pruebas::esperarQue(
        [&] { return logTexto().find("Vigila 1 carpetas de pedidos") != std::string::npos; }, 10s))
        << logTexto();

    pruebas::escribirArchivo(t(1, "pedido.txt"), kPedido1);
    // The first tick is 20 s after the start: an answer before it came from the watch.
    EXPECT_TRUE(pruebas::esperarArchivo(t(1, "respuesta.txt"), 15s));
    // Checked against 19 s, just under the 20 s first tick.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 19s);
    EXPECT_THAT(contenido(t(1, "respuesta.txt")), HasSubstr(kAprobada));
    EXPECT_EQ(detener(programa.pid), 0) << contenido(dir_ / "launcher.err");
  }
}

TEST_F(Extremo, WithADisplayTheWindowedLauncherTicksOnItsTimerUntilStopped) {
#ifndef LAUNCHER_CON_QT
  GTEST_SKIP() << "built without Qt: the launcher has no window";
#endif
  // Ticks every 100 ms. The loop below polls for up to 1000 × 10 ms = 10 s.
  grabar("interface", "intervalo", "100");
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);
  escribir(t(1, "pedido.txt"), kPedido1);
  entorno_.push_back("QT_QPA_PLATFORM=offscreen");
  auto programa = launcher({}, /*esperar=*/false);
  ASSERT_TRUE(programa.started) << programa.error;
  for (int i = 0; i < 1000 && !fs::exists(t(1, "respuesta.txt")); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_THAT(contenido(t(1, "respuesta.txt")), HasSubstr(kAprobada));
  // The offscreen platform has no notification area.
  EXPECT_THAT(logTexto(), HasSubstr("Sin área de notificación"));

  EXPECT_EQ(detener(programa.pid), 0) << contenido(dir_ / "launcher.err");
}

TEST_F(Extremo, ADisplayThatCannotBeReachedMeansNoWindowNotACrash) {
#ifndef LAUNCHER_CON_QT
  GTEST_SKIP() << "built without Qt: the launcher has no window";
#endif
  grabar("interface", "intervalo", "100");
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);
  escribir(t(1, "pedido.txt"), kPedido1);
  // A display left in the environment of a session that has ended.
  entorno_.push_back("DISPLAY=" + (dir_ / "sin-servidor").string() + ":0");
  auto programa = launcher({}, /*esperar=*/false);
  ASSERT_TRUE(programa.started) << programa.error;
  for (int i = 0; i < 1000 && !fs::exists(t(1, "respuesta.txt")); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_THAT(contenido(t(1, "respuesta.txt")), HasSubstr(kAprobada));
  EXPECT_THAT(logTexto(), HasSubstr("Sin pantalla: sin formulario ni ícono"));
  EXPECT_EQ(detener(programa.pid), 0) << contenido(dir_ / "launcher.err");
}

TEST_F(Extremo, OptionsAreCheckedBeforeAnythingRuns) {
  auto ayuda = launcher({"--help"});
  EXPECT_EQ(ayuda.exitCode, 0);
  // An unknown option ends with 1 (Salida::Uso) even after a valid one. No updater run shows that
  // nothing started before the options were refused.
  auto mala = launcher({"--once", "--nada"});
  EXPECT_EQ(mala.exitCode, 1);
  EXPECT_THAT(contenido(dir_ / "launcher.err"),
              HasSubstr("launcher: error: unknown option --nada"));
  EXPECT_EQ(corridas(), 0);
}

}  // namespace
}  // namespace orva::launcher::prueba
