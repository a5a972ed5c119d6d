// The revision tick over real files and a real settings store, with the process starter,
// the host and the dial-up caller replaced by recorders.
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "common/crypt/crypt.h"
#include "engine/cola.h"
#include "launcher/tests/ayudas.h"

namespace orva::launcher::prueba {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// ---- Command lines ----

TEST(ArmarArgumentos, SplitsAtEveryBlankSoTheEngineRebuildsTheTextExactly) {
  // Each case gives the install directory, the stored command text, the program path expected in
  // argv[0], and the argument text expected after the remaining elements are joined back with
  // single blanks.
  struct Caso {
    std::string directorio, texto, programa, argumentos;
  } casos[] = {
      {"/opt/orva", "interface.exe /in/a.txt,/out/a.txt ,R", "/opt/orva/interface",
       "/in/a.txt,/out/a.txt ,R"},
      {"/opt/orva", "interface.exe /in/a;b$(x).txt,/o/a;b$(x).txt ,D", "/opt/orva/interface",
       "/in/a;b$(x).txt,/o/a;b$(x).txt ,D"},
      {"/opt/orva", "interface.exe /in/mi  pedido.txt,/o/r.txt ,x", "/opt/orva/interface",
       "/in/mi  pedido.txt,/o/r.txt ,x"},
      {"/opt/mi orva", "interface.exe /in/a.txt,/o/a.txt", "/opt/mi orva/interface",
       "/in/a.txt,/o/a.txt"},
      {"/opt/orva", "  interface.exe   /in/a.txt,/o/a.txt", "/opt/orva/interface",
       "/in/a.txt,/o/a.txt"},
      {"/opt/orva", "actualizador.exe", "/opt/orva/actualizador", ""},
      {"/opt/orva", "bin\\interface.exe /in/a.txt,/o/a.txt", "/opt/orva/bin/interface",
       "/in/a.txt,/o/a.txt"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    auto argv = armarArgumentos(c.directorio, c.texto);
    ASSERT_FALSE(argv.empty());
    // argv[0] joins the directory to the program name with ".exe" dropped. A backslash in the name
    // becomes a path separator, and a blank inside the directory does not split it.
    EXPECT_EQ(argv[0], c.programa);
    std::string unidos;
    // Rejoining with one blank per element must reproduce the argument text exactly. With "mi
    // pedido.txt" that means the double blank survives, while blanks before and after the program
    // name do not reach the arguments.
    for (std::size_t k = 1; k < argv.size(); ++k) unidos += (k > 1 ? " " : "") + argv[k];
    EXPECT_EQ(unidos, c.argumentos);
  }
  // A text that is only blanks yields no elements at all, so there is no program to start.
  EXPECT_THAT(armarArgumentos("/opt/orva", "   "), IsEmpty());
}

// ---- Per-terminal mode ----

using PorTerminal = Instalacion;

// Terminal 2 holds both a reversal and a request, and only the reversal is launched, marked " ,R".
// Terminal 2's request is held until the reversal file is gone. Terminal 4 is counted but has no
// configured paths, so it is skipped without a launch.
TEST_F(PorTerminal, AReversalGoesFirstAndItsTerminalsRequestWaitsForTheNextTick) {
  grabar("Interface", "CantidadTotal", "4");
  for (int n = 1; n <= 3; ++n) terminal(n);  // terminal 4 has no paths at all
  escribir(t(1, "pedido.txt"));
  escribir(t(2, "Reversa.txt"));
  escribir(t(2, "pedido.txt"));

  form().RevisionC_Timer();

  // t(n, "") ends in a separator, so the expected command lines are built by appending the file
  // names.
  std::string d1 = t(1, "").string(), d2 = t(2, "").string();
  EXPECT_THAT(motores(), ElementsAre(d1 + "pedido.txt," + d1 + "respuesta.txt",
                                     d2 + "Reversa.txt," + d2 + "reversaRta.txt ,R"));

  // The engine took the reversal; the next tick sends the held request.
  fs::remove(t(1, "pedido.txt"));
  // Removing the files is how the engine taking them shows up to the launcher. Terminal 1 then has
  // no request left, and terminal 2 only has its request.
  fs::remove(t(2, "Reversa.txt"));
  // Cleared so that motores() holds only this tick's launches.
  lanzador_.iniciados.clear();
  form().RevisionC_Timer();
  EXPECT_THAT(motores(), ElementsAre(d2 + "pedido.txt," + d2 + "respuesta.txt"));
}

// For connection types R, C and A, the direct request gets no suffix and the reversal gets " ,R".
// Any other code, including lower-case "r", marks both launches " ,x".
TEST_F(PorTerminal, TheConnectionTypeDecidesBetweenSendingAndTheNoLinkFlag) {
  struct Caso {
    const char* conexion;
    const char* directa;
    const char* reversa;
  } casos[] = {
      {"R", "", " ,R"},    {"C", "", " ,R"},    {"A", "", " ,R"},
      {"Q", " ,x", " ,x"}, {"r", " ,x", " ,x"},  // the codes are upper case
  };
  grabar("Interface", "CantidadTotal", "2");
  terminal(1);
  terminal(2);
  std::string d1 = t(1, "").string(), d2 = t(2, "").string();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.conexion);
    // Both files are written again every round, so each tick has one request and one reversal to
    // send.
    escribir(t(1, "pedido.txt"));
    escribir(t(2, "Reversa.txt"));
    grabar("APLICACIONES\\CLIGENER", "Conexion", c.conexion);
    lanzador_.iniciados.clear();
    form().RevisionC_Timer();
    EXPECT_THAT(motores(), ElementsAre(d1 + "pedido.txt," + d1 + "respuesta.txt" + c.directa,
                                       d2 + "Reversa.txt," + d2 + "reversaRta.txt" + c.reversa));
  }
  // None of the five rounds created a dial-up caller object.
  EXPECT_EQ(caller_->creados, 0) << "a permanent or unknown link dials nothing";
}

// A launch is paused when its position reaches the concurrency. With the defaults and 6 requests,
// launches 5 and 6 wait 1000 each. With concurrency 2 and 4 requests, launches 2, 3 and 4 wait
// 300. A sleep of 0 records no pause.
TEST_F(PorTerminal, LaunchesFromTheConcurrencyOnArePausedBySleep) {
  struct Caso {
    const char* concurrencia;
    const char* sleep;
    int pedidos;
    std::vector<long> pausas;
  } casos[] = {
      {nullptr, nullptr, 6, {1000, 1000}},  // defaults 5 and 1000: launches 5 and 6 wait
      {"2", "300", 4, {300, 300, 300}},
      {"5", "0", 7, {}},
      {"abc", "300", 3, {}},  // a bad value skips the pause, not the launch
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.pedidos);
    // An empty value reads as the default.
    grabar("interface", "concurrencia", c.concurrencia ? c.concurrencia : "");
    grabar("interface", "sleep", c.sleep ? c.sleep : "");
    grabar("Interface", "CantidadTotal", std::to_string(c.pedidos));
    // Terminals and request files from earlier rounds stay on disk, but CantidadTotal limits how
    // many terminals are looked at.
    for (int n = 1; n <= c.pedidos; ++n) {
      terminal(n);
      escribir(t(n, "pedido.txt"));
    }
    anfitrion_.pausas.clear();
    lanzador_.iniciados.clear();
    form().RevisionC_Timer();
    EXPECT_EQ(anfitrion_.pausas, c.pausas);
    // Every request is launched whether or not the pauses were taken.
    EXPECT_EQ(motores().size(), static_cast<std::size_t>(c.pedidos));
  }
}

// Each step's failure is logged on its own, and the tick goes on with the next step or terminal.
TEST_F(PorTerminal, AFailingStepDoesNotStopTheRest) {
  // A terminal count that is no number: no pass, but the daily part still runs.
  grabar("Interface", "CantidadTotal", "muchas");
  form().RevisionC_Timer();
  EXPECT_THAT(motores(), IsEmpty());
  // The daily part still made its one updater launch, as counted by actualizaciones().
  EXPECT_EQ(actualizaciones(), 1);
  EXPECT_THAT(logTexto(), HasSubstr("\"CantidadTotal\" no es un número válido: \"muchas\""));

  // A failed start is logged and the next terminal is still served.
  grabar("Interface", "CantidadTotal", "2");
  terminal(1);
  terminal(2);
  escribir(t(1, "pedido.txt"));
  escribir(t(2, "pedido.txt"));
  // With falla set, every start reports a posix_spawn failure, which must be logged per terminal.
  lanzador_.falla = true;
  form().RevisionC_Timer();
  EXPECT_THAT(logTexto(), HasSubstr("Terminal 1: no se inició: posix_spawn"));
  EXPECT_THAT(logTexto(), HasSubstr("Terminal 2: no se inició: posix_spawn"));
}

// With concurrency 1, each of the two launches is preceded by a pause, so the hook runs twice.
// Each nested tick finds a revision already running and returns without launching anything.
TEST_F(PorTerminal, ATickThatComesDuringAPauseIsSkipped) {
  grabar("interface", "concurrencia", "1");
  grabar("Interface", "CantidadTotal", "2");
  terminal(1);
  terminal(2);
  escribir(t(1, "pedido.txt"));
  escribir(t(2, "pedido.txt"));
  int reentradas = 0;
  anfitrion_.duranteLaPausa = [&] {
    // enRevision() is true for the whole outer tick, and this is what makes the nested call return
    // at once.
    EXPECT_TRUE(form().enRevision());
    ++reentradas;
    form().RevisionC_Timer();  // the timer fires while the tick waits
  };
  form().RevisionC_Timer();
  EXPECT_EQ(reentradas, 2);
  // Only the outer tick's two launches are recorded; the nested calls added none.
  EXPECT_EQ(motores().size(), 2u);
  // The flag is cleared when the outer tick ends, so later ticks are not skipped.
  EXPECT_FALSE(form().enRevision());
}

// The form is closed either from the pause hook or while dialling events are processed, in both
// per-terminal ("n") and per-file ("y") mode. In every combination, no process may start after the
// close.
TEST_F(Instalacion, ClosingTheFormDuringAPauseOrADialStartsNothingMore) {
  grabar("interface", "concurrencia", "1");
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);
  escribir(t(1, "pedido.txt"));
  // A per-file request as well, so the "y" rounds have something to send.
  escribir(dir_ / "input" / "a.txt");
  auto cerrar = [&] { form().Cerrar_Click(); };
  for (const char* modo : {"n", "y"}) {
    for (bool enElDiscado : {false, true}) {
      SCOPED_TRACE(std::string(modo) + (enElDiscado ? " dial" : " pausa"));
      grabar("interface", "versionNueva", modo);
      grabar("APLICACIONES\\CLIGENER", "Conexion", enElDiscado ? "I" : "R");
      anfitrion_.duranteLaPausa = enElDiscado ? std::function<void()>() : cerrar;
      anfitrion_.duranteEventos = enElDiscado ? cerrar : std::function<void()>();
      // Dropping the form closed in the previous round, so each round runs on a new one.
      form_.reset();
      anfitrion_.pausas.clear();
      form().RevisionC_Timer();
      // In the dial rounds, per-file mode records two pauses and per-terminal mode one; in the
      // pause rounds, the close comes at the first pause.
      EXPECT_EQ(anfitrion_.pausas.size(), enElDiscado ? (modo[0] == 'y' ? 2u : 1u) : 1u);
      // On failure, the message prints the first recorded launch.
      EXPECT_TRUE(lanzador_.iniciados.empty()) << lanzador_.texto(0);
    }
  }
}

// ---- Per-file mode ----

using PorArchivo = Instalacion;

// In per-file mode, reversals from pathReversaI go first with " ,R". Input files follow with " ,D"
// in byte order of their names, so "a.xml" sorts before "a;b$(x).txt" because "." sorts before
// ";". "d.txt.bak" and "b.TXT" are taken but "c.dat" and "notxt" are not, so the test is neither
// case-sensitive nor on the last extension alone.
TEST_F(PorArchivo, OnlyXmlAndTxtNamesAreSentReversalsFirst) {
  grabar("interface", "versionNueva", "Y");
  grabar("interface", "sleep", "0");
  fs::path rev = dir_ / "reversas", in = dir_ / "input", out = dir_ / "output";
  grabar("interface", "pathReversaI", rev.string());
  escribir(rev / "r1.txt");
  for (const char* n : {"a.xml", "b.TXT", "c.dat", "d.txt.bak", "a;b$(x).txt", "notxt"})
    escribir(in / n);
  // A directory whose name matches the pattern must still not be launched.
  fs::create_directories(in / "sub.txt");  // a directory is no request

  form().RevisionC_Timer();

  // Builds an expected command line: the request path, a comma, the answer path, " ," and the
  // mode.
  auto linea = [](const fs::path& i, const fs::path& o, const std::string& n, const char* modo) {
    return (i / n).string() + "," + (o / n).string() + " ," + modo;
  };
  // A reversal from its own folder is answered into that same folder.
  EXPECT_THAT(motores(),
              ElementsAre(linea(rev, rev, "r1.txt", "R"), linea(in, out, "a.xml", "D"),
                          linea(in, out, "a;b$(x).txt", "D"), linea(in, out, "b.TXT", "D"),
                          linea(in, out, "d.txt.bak", "D")));
}

// Answers are moved to "respuestas", so "output", the default reversal folder, is not the answer
// folder. A file there is sent as a reversal, with its answer going to "reversas".
TEST_F(PorArchivo, ReversalsAreLookedForWhereTheEngineStoresThem) {
  grabar("interface", "versionNueva", "y");
  grabar("interface", "sleep", "0");
  grabar("interface", "pathDirectaO", (dir_ / "respuestas").string());
  escribir(dir_ / "output" / "r1.txt");  // what the engine left after a time-out

  form().RevisionC_Timer();

  EXPECT_THAT(motores(), ElementsAre((dir_ / "output" / "r1.txt").string() + "," +
                                     (dir_ / "reversas" / "r1.txt").string() + " ,R"));
}

// When the reversal folder resolves to the answer folder, the reversal pass is skipped and a
// warning is logged. That happens both by default and via a path spelled with "." and a trailing
// separator.
TEST_F(PorArchivo, AnAnswerFolderIsNeverSearchedForReversals) {
  grabar("interface", "versionNueva", "y");
  grabar("interface", "sleep", "0");
  // With no folder set, reversals and direct answers both default to "output"; so does a
  // reversal folder given as another path to the answer folder.
  for (const std::string& reversas : {std::string(), (dir_ / "." / "output" / "").string()}) {
    SCOPED_TRACE(reversas);
    if (!reversas.empty()) grabar("interface", "pathReversaI", reversas);
    lanzador_.iniciados.clear();
    // An answer left in "output" must not be mistaken for a reversal and re-sent.
    escribir(dir_ / "output" / "a.txt", "^B39~00^T22~APROBADA^");  // an answer not yet taken
    escribir(dir_ / "input" / "b.txt");

    form().RevisionC_Timer();

    EXPECT_THAT(motores(), ElementsAre((dir_ / "input" / "b.txt").string() + "," +
                                       (dir_ / "output" / "b.txt").string() + " ,D"));
    // The answer file is left in place, neither launched nor removed.
    EXPECT_TRUE(fs::exists(dir_ / "output" / "a.txt"));
    EXPECT_THAT(logTexto(), HasSubstr("\"pathReversaI\" y \"pathDirectaO\" son la misma carpeta"));
  }
}

// pathDirectaI and pathDirectaO choose the folders, and tipoEnvio becomes the mode suffix. An
// unknown connection type replaces that mode with " ,x".
TEST_F(PorArchivo, DirectoriesModeAndLinkComeFromTheSettings) {
  grabar("interface", "versionNueva", "y");
  grabar("interface", "sleep", "0");
  grabar("interface", "pathDirectaI", (dir_ / "pedidos").string());
  grabar("interface", "pathDirectaO", (dir_ / "respuestas").string());
  grabar("interface", "tipoEnvio", "Z");
  // A missing reversal folder does not stop the direct pass.
  escribir(dir_ / "pedidos" / "p.xml");  // the reversal directory does not even exist
  std::string p = (dir_ / "pedidos" / "p.xml").string(),
              r = (dir_ / "respuestas" / "p.xml").string();

  form().RevisionC_Timer();
  grabar("APLICACIONES\\CLIGENER", "Conexion", "sin enlace");
  form().RevisionC_Timer();

  EXPECT_THAT(motores(), ElementsAre(p + "," + r + " ,Z", p + "," + r + " ,x"));
}

// With sleep unset and concurrency 2, the three taken files record 2000, then 2000 and 6000, then
// 2000 and 6000. Files from the second one on wait twice. "x.dat" is not taken and adds nothing.
TEST_F(PorArchivo, EveryFileWaitsSleepAndFromTheConcurrencyOnTwice) {
  grabar("interface", "versionNueva", "y");
  grabar("interface", "concurrencia", "2");
  for (const char* n : {"1.txt", "2.txt", "3.txt", "x.dat"}) escribir(dir_ / "input" / n);
  form().RevisionC_Timer();
  EXPECT_THAT(anfitrion_.pausas, ElementsAre(2000, 2000, 6000, 2000, 6000));

  grabar("interface", "sleep", "150");
  anfitrion_.pausas.clear();
  form().RevisionC_Timer();
  // A set sleep of 150 replaces both waits, giving five pauses of 150.
  EXPECT_THAT(anfitrion_.pausas, ElementsAre(150, 150, 150, 150, 150));

  // A bad value skips the pauses, not the launches.
  grabar("interface", "sleep", "abc");
  anfitrion_.pausas.clear();
  lanzador_.iniciados.clear();
  form().RevisionC_Timer();
  EXPECT_THAT(anfitrion_.pausas, IsEmpty());
  // The three files are still launched when sleep cannot be read.
  EXPECT_EQ(motores().size(), 3u);
}

// Two ticks run on unchanged files. "ok.txt" is launched on both, while each rejected name must be
// logged exactly once across the two ticks.
TEST_F(PorArchivo, LinksAndNamesWithBackslashOrCommaAreNeverTakenAndSaidOnce) {
  grabar("interface", "versionNueva", "y");
  grabar("interface", "sleep", "0");
  fs::path in = dir_ / "input";
  escribir(dir_ / "fuera" / "secreto.txt");
  escribir(in / "ok.txt");
  escribir(in / "a,b.txt");
  escribir(in / "a\\b.txt");
  // The link points at a file outside the input folder.
  fs::create_symlink(dir_ / "fuera" / "secreto.txt", in / "enlace.txt");

  form().RevisionC_Timer();
  form().RevisionC_Timer();

  EXPECT_THAT(
      motores(),
      ElementsAre((in / "ok.txt").string() + "," + (dir_ / "output" / "ok.txt").string() + " ,D",
                  (in / "ok.txt").string() + "," + (dir_ / "output" / "ok.txt").string() + " ,D"));
  std::string log = logTexto();
  for (const char* n : {"a,b.txt", "a\\b.txt", "enlace.txt"}) {
    const std::string linea = (in / n).string() + ": ";
    auto primera = log.find(linea);
    EXPECT_NE(primera, std::string::npos) << n << "\n" << log;
    // Searching again past the first match shows whether the same entry was logged a second time.
    EXPECT_EQ(log.find(linea, primera + 1), std::string::npos) << n << " said twice";
  }
  EXPECT_THAT(log, HasSubstr((in / "enlace.txt").string() +
                             ": es un enlace simbólico, que no se sigue; no se toma como pedido"));
  EXPECT_THAT(log, HasSubstr((in / "a,b.txt").string() +
                             ": su nombre tiene \"\\\" o \",\"; no se toma como pedido"));
}

// In per-terminal mode, a request file that is a symbolic link is not launched, and the log names
// it.
TEST_F(PorTerminal, ALinkAsRequestFileIsNotTaken) {
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);
  escribir(dir_ / "fuera" / "secreto.txt");
  fs::create_directories(t(1, ""));
  fs::create_symlink(dir_ / "fuera" / "secreto.txt", t(1, "pedido.txt"));
  form().RevisionC_Timer();
  EXPECT_THAT(motores(), IsEmpty());
  EXPECT_THAT(logTexto(), HasSubstr(t(1, "pedido.txt").string() + ": es un enlace simbólico"));
}

// A settings store that cannot be read stops the whole tick. Nothing is launched, and one error is
// logged that carries the store path and the code 1009.
TEST_F(Instalacion, ASettingsStoreThatCannotBeReadStartsNothing) {
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);
  escribir(t(1, "pedido.txt"));
  const fs::path dañado = dir_ / "dañado.db";
  escribir(dañado, std::string(4096, 'x'));
  // Points ORVA_REGISTRY at the damaged file, so the launcher opens it as its settings store.
  pruebas::VariableTemporal almacen("ORVA_REGISTRY", dañado.string());
  form().RevisionC_Timer();
  EXPECT_TRUE(lanzador_.iniciados.empty()) << lanzador_.texto(0);
  // The whole log is read once here, so the single ERROR entry can be checked against it.
  std::string log = logTexto();
  EXPECT_THAT(log, HasSubstr("ERROR: El almacén de configuración " + dañado.string() +
                             " está dañado o no es un almacén de configuración (1009); no se "
                             "inicia nada en esta revisión"));
  // Said once for the tick, not once per setting.
  EXPECT_EQ(log.find("ERROR"), log.rfind("ERROR")) << log;
}

// ---- Reversal queue ----

using Cola = Instalacion;

// Queued reversals are placed in their terminal's reversal file only while that file is absent.
// Placement follows the order in which they were stored, and the file is launched in the same
// tick. Terminal 1's second reversal waits until the first is taken.
TEST_F(Cola, ReversalsForOnePlaceGoOneAtATimeInTheOrderTheyWereStored) {
  grabar("Interface", "CantidadTotal", "2");
  terminal(1);
  terminal(2);
  fs::create_directories(t(1, ""));
  fs::create_directories(t(2, ""));
  engine::ColaReversas cola(dir_ / "colaReversas");
  // guardar takes an entry name, the place the reversal belongs, and its content.
  ASSERT_TRUE(cola.guardar("a", t(1, "Reversa.txt"), "^B02~0001^").ok());
  ASSERT_TRUE(cola.guardar("b", t(1, "Reversa.txt"), "^B02~0002^").ok());
  ASSERT_TRUE(cola.guardar("c", t(2, "Reversa.txt"), "^B02~0003^").ok());
  std::string d1 = t(1, "").string(), d2 = t(2, "").string();
  auto reversa = [](const std::string& d) { return d + "Reversa.txt," + d + "reversaRta.txt ,R"; };

  form().RevisionC_Timer();
  // The placed content is followed by a CRLF line end.
  EXPECT_EQ(pruebas::leerArchivo(t(1, "Reversa.txt")), "^B02~0001^\r\n");
  EXPECT_EQ(pruebas::leerArchivo(t(2, "Reversa.txt")), "^B02~0003^\r\n");
  EXPECT_THAT(motores(), ElementsAre(reversa(d1), reversa(d2)));

  // The engine has not taken terminal 1's yet: the next one waits.
  lanzador_.iniciados.clear();
  // Terminal 1's file is still there, so the second queued reversal must not overwrite it.
  form().RevisionC_Timer();
  EXPECT_EQ(pruebas::leerArchivo(t(1, "Reversa.txt")), "^B02~0001^\r\n");
  // Taken: the next one goes into its place and out in the same tick.
  fs::remove(t(1, "Reversa.txt"));
  fs::remove(t(2, "Reversa.txt"));
  lanzador_.iniciados.clear();
  form().RevisionC_Timer();
  EXPECT_EQ(pruebas::leerArchivo(t(1, "Reversa.txt")), "^B02~0002^\r\n");
  EXPECT_THAT(motores(), ElementsAre(reversa(d1)));
  // Entries that were placed are no longer pending.
  EXPECT_TRUE(cola.pendientes().empty());
}

// A queued reversal whose destination is not a terminal's reversal file is launched from the
// queue's own copy, with the destination as the answer path. Its destination is never created, and
// the entry stays pending but marked delivered.
TEST_F(Cola, AReversalWithNoPlaceTheLauncherLooksAtIsSentFromTheQueue) {
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);  // its reversal file is t1/Reversa.txt
  fs::create_directories(t(1, ""));
  engine::ColaReversas cola(dir_ / "colaReversas");
  struct Caso {
    const char* nombre;
    fs::path destino;
  } casos[] = {
      {"no terminal names it", t(1, "reversa.txt")},  // another name on Linux
      {"its folder is missing", dir_ / "borrada" / "Reversa.txt"},
      {"a terminal's answer file", t(1, "respuesta.txt")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_TRUE(cola.guardar(c.nombre, c.destino, "^B02~0001^").ok());
    lanzador_.iniciados.clear();
    form().RevisionC_Timer();
    auto p = cola.pendientes();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(p[0].entregada);
    EXPECT_THAT(motores(), ElementsAre(p[0].reversa.string() + "," + c.destino.string() + " ,R"));
    EXPECT_FALSE(fs::exists(c.destino));
    // Removing the queue's copy lets the next case start with that entry gone.
    fs::remove(p[0].reversa);  // its engine took it
  }
  // Without a link it waits: the engine would only store it again.
  grabar("APLICACIONES\\CLIGENER", "Conexion", "ninguna");
  ASSERT_TRUE(cola.guardar("z", t(1, "otra.txt"), "^B02~0001^").ok());
  lanzador_.iniciados.clear();
  form().RevisionC_Timer();
  EXPECT_THAT(motores(), IsEmpty());
  ASSERT_EQ(cola.pendientes().size(), 1u);
  EXPECT_FALSE(cola.pendientes()[0].entregada);
}

// In per-file mode, a queued reversal whose destination is the answer folder is sent from the
// queue and not written there. One whose destination is a separate reversal folder is written into
// it and then sent by that tick's reversal pass.
TEST_F(Cola, PerFileReversalsGoToTheReversalFolderButNeverToTheAnswerFolder) {
  grabar("interface", "versionNueva", "y");
  grabar("interface", "sleep", "0");
  fs::create_directories(dir_ / "output");
  fs::create_directories(dir_ / "rev");
  engine::ColaReversas cola(dir_ / "colaReversas");
  // Defaults: reversals and answers are both "output".
  ASSERT_TRUE(cola.guardar("a", dir_ / "output" / "r1.txt", "^B02~0001^").ok());
  form().RevisionC_Timer();
  EXPECT_FALSE(fs::exists(dir_ / "output" / "r1.txt"));
  auto p = cola.pendientes();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_THAT(motores(), Contains(p[0].reversa.string() + "," +
                                  (dir_ / "output" / "r1.txt").string() + " ,R"));
  fs::remove(p[0].reversa);

  // A reversal folder of its own: put there, and sent by the reversal pass.
  grabar("interface", "pathReversaI", (dir_ / "rev").string());
  ASSERT_TRUE(cola.guardar("b", dir_ / "rev" / "r2.txt", "^B02~0002^").ok());
  lanzador_.iniciados.clear();
  form().RevisionC_Timer();
  // Written with the CRLF end, and then picked up in the same tick.
  EXPECT_EQ(pruebas::leerArchivo(dir_ / "rev" / "r2.txt"), "^B02~0002^\r\n");
  EXPECT_THAT(motores(), Contains((dir_ / "rev" / "r2.txt").string() + "," +
                                  (dir_ / "reversas" / "r2.txt").string() + " ,R"));
  EXPECT_TRUE(cola.pendientes().empty());
}

// ---- Daily part ----

using ParteDiaria = Instalacion;

// The daily part runs unless LAUNCHER corridaDiaria or the updater's ultimaAct already holds
// today's date, written without zero padding. A padded form of today does not match, so the daily
// part still runs.
TEST_F(ParteDiaria, RunsOncePerDayUnlessTheLauncherOrTheUpdaterRanToday) {
  struct Caso {
    const char* corridaDiaria;
    const char* ultimaAct;
    int actualizaciones;
  } casos[] = {
      {"", "", 1},         {"4/3/2026", "4/3/2026", 1}, {"5/3/2026", "", 0},
      {"", "5/3/2026", 0}, {"05/03/2026", "", 1},  // dates are kept unpadded
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.corridaDiaria) + " " + c.ultimaAct);
    grabar("LAUNCHER", "corridaDiaria", c.corridaDiaria);
    grabar("aplicaciones\\ACTUALIZADOR\\INTERFACE", "ultimaAct", c.ultimaAct);
    lanzador_.iniciados.clear();
    form().RevisionC_Timer();
    EXPECT_EQ(actualizaciones(), c.actualizaciones);
    // A run records today in corridaDiaria; a skipped run leaves the stored value as it was.
    EXPECT_EQ(leer("LAUNCHER", "corridaDiaria"),
              std::string(c.actualizaciones ? "5/3/2026" : c.corridaDiaria));
    // A second tick the same day starts nothing more.
    form().RevisionC_Timer();
    EXPECT_EQ(actualizaciones(), c.actualizaciones);
  }
}

// Form_Load shows the tray icon, and the first tick's daily run removes it with exactly one
// NIM_DELETE.
TEST_F(ParteDiaria, TheIconGoesAwayAfterTheDailyRun) {
  form().Form_Load();
  ASSERT_TRUE(form().TrayArea1.Visible());
  form().RevisionC_Timer();
  EXPECT_FALSE(form().TrayArea1.Visible());
  EXPECT_EQ(area_.cuenta(NIM_DELETE), 1);
}

// Cleanup runs only when versionNueva is exactly "y". It deletes .txt and .XML files in the
// reversal folder whose time is before the limit, so a file a minute before the limit goes and one
// a minute after stays. ".dat" files are never deleted.
TEST_F(ParteDiaria, CleanupDeletesOldRequestFilesOnlyForAnExactLowerCaseY) {
  auto fijarFecha = [](const fs::path& p, int dia, int hora, int minuto) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 1;  // February
    t.tm_mday = dia;
    t.tm_hour = hora;
    t.tm_min = minuto;
    // A value of -1 lets mktime decide daylight saving, so the local time is taken as written.
    t.tm_isdst = -1;
    // Access and modification times are both set to the same moment.
    utimbuf u{std::mktime(&t), std::mktime(&t)};
    ASSERT_EQ(utime(p.c_str(), &u), 0);
  };
  fs::path rev = dir_ / "reversas";
  for (const char* modo : {"Y", "y"}) {
    SCOPED_TRACE(modo);
    // Today is 5 March: the limit is 26 February, 00:00.
    struct Archivo {
      const char* nombre;
      int dia, hora, minuto;
      bool borrado;
    } archivos[] = {
        {"viejo.txt", 25, 23, 59, true},
        {"viejo.XML", 20, 8, 0, true},
        {"limite.txt", 26, 0, 1, false},
        {"viejo.dat", 20, 8, 0, false},
    };
    for (const auto& a : archivos) {
      escribir(rev / a.nombre);
      fijarFecha(rev / a.nombre, a.dia, a.hora, a.minuto);
    }
    // Cleared so the daily part, and with it the cleanup, runs in both rounds.
    grabar("LAUNCHER", "corridaDiaria", "");
    grabar("interface", "versionNueva", modo);
    grabar("interface", "sleep", "0");
    form().RevisionC_Timer();
    for (const auto& a : archivos)
      EXPECT_EQ(fs::exists(rev / a.nombre), !(a.borrado && std::string(modo) == "y")) << a.nombre;
  }
}

// ---- Link ----

using Enlace = Instalacion;

// Type "I" dials with Entry, and type "D" dials with zona, Usuario, the decrypted Password and
// prefijo. Both pass timeOutEnvio to the caller. Each conectar creates one caller object, and an
// existing connection skips dialling.
TEST_F(Enlace, DialUpTypesDialWithTheirSettingsWhenNotConnected) {
  grabar("aplicaciones\\CLIGENER", "timeOutEnvio", "45");
  grabar("aplicaciones\\CLIGENER", "Entry", "ORVA");
  grabar("APLICACIONES\\CLIGENER", "zona", "3");
  grabar("APLICACIONES\\CLIGENER", "Usuario", "usr");
  // Stored encrypted; the caller is expected to receive the plain text.
  grabar("APLICACIONES\\CLIGENER", "Password", crypt::cifrarClave("s3creto"));
  grabar("APLICACIONES\\CLIGENER", "prefijo", "0");

  grabar("APLICACIONES\\CLIGENER", "Conexion", "I");
  EXPECT_TRUE(form().conectar());
  grabar("APLICACIONES\\CLIGENER", "Conexion", "D");
  caller_->resultadoDial = false;
  EXPECT_FALSE(form().conectar());
  EXPECT_THAT(caller_->dialInternet, ElementsAre("ORVA/2"));
  EXPECT_THAT(caller_->dialAutomatico, ElementsAre("3/usr/s3creto/0"));
  EXPECT_THAT(caller_->timeOuts, ElementsAre(45, 45));

  // Already connected: nothing is dialled.
  caller_->conectado = true;
  EXPECT_TRUE(form().conectar());
  EXPECT_EQ(caller_->dialAutomatico.size(), 1u);
  EXPECT_EQ(caller_->creados, 3) << "one new caller object per conectar";
}

TEST_F(Enlace, WithoutTheCallerComponentTheRequestGoesOutWithTheNoLinkFlag) {
  // Removing the registration makes creating the caller fail, which conectar logs.
  components::quitar(dialbox::kProgId);
  grabar("APLICACIONES\\CLIGENER", "Conexion", "I");
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);
  escribir(t(1, "pedido.txt"));
  form().RevisionC_Timer();
  ASSERT_EQ(motores().size(), 1u);
  EXPECT_THAT(motores()[0], ::testing::EndsWith(" ,x"));
  EXPECT_THAT(logTexto(), HasSubstr("conectar: no se pudo crear \"dialbox.ICaller\""));
}

TEST_F(Enlace, HangUpOnlyForDialUpWithColgarExactlyTrueAndALiveLink) {
  struct Caso {
    const char* conexion;
    const char* colgar;
    bool conectado;
    int colgadas;
  } casos[] = {
      {"I", "true", true, 1}, {"D", "true", true, 1},  {"I", "true", false, 0},
      {"I", "True", true, 0}, {"D", "false", true, 0}, {"R", "true", true, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.conexion) + " " + c.colgar);
    grabar("APLICACIONES\\CLIGENER", "Conexion", c.conexion);
    grabar("APLICACIONES\\CLIGENER", "colgar", c.colgar);
    caller_->conectado = c.conectado;
    caller_->colgadas = 0;
    // conectar first, so that hangUp has a caller object to act on.
    form().conectar();
    form().hangUp();
    EXPECT_EQ(caller_->colgadas, c.colgadas);
    form().hangUp();  // the object is gone: a second hang-up does nothing
    EXPECT_EQ(caller_->colgadas, c.colgadas);
  }
}

// Each of the two launches connects and so creates a caller, while the hang-up happens once per
// tick. The link is already live, so the second request is sent without " ,x".
TEST_F(Enlace, ATickOverDialUpConnectsPerLaunchAndHangsUpOnce) {
  grabar("APLICACIONES\\CLIGENER", "Conexion", "I");
  grabar("APLICACIONES\\CLIGENER", "colgar", "true");
  grabar("Interface", "CantidadTotal", "2");
  terminal(1);
  terminal(2);
  escribir(t(1, "pedido.txt"));
  escribir(t(2, "pedido.txt"));
  caller_->conectado = true;
  form().RevisionC_Timer();
  EXPECT_EQ(caller_->creados, 2);
  EXPECT_EQ(caller_->colgadas, 1);
  EXPECT_THAT(motores()[1], ::testing::Not(::testing::EndsWith(" ,x")));
}

}  // namespace
}  // namespace orva::launcher::prueba
