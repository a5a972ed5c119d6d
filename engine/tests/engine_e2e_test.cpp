// The engine as the launcher runs it: build/bin/interface, started with an argument
// vector, against build/bin/sandbox-authorizer on loopback, with an installation folder
// and a settings store of its own. What the sandbox received is compared byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "common/registry.h"
#include "engine/diario.h"
#include "engine/recuperacion.h"
#include "platform/base/sqlite.h"
#include "platform/process/process.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Handed to the engine through ORVA_FAKE_TIME, so the added fields, the log heads and the file
// names below are fixed from run to run.
constexpr const char* kFakeTime = "2026-03-05 14:07:09";
// For 14:07:09 on March 5, B12 carries 140709 and B13 carries 0305. B11 starts with the minute and
// second, 0709. sinSorteo masks its last two digits, so the 75 here never takes part in a
// comparison.
constexpr const char* kCampos = "^B11~070975^B12~140709^B13~0305";  // for kFakeTime

// The last two digits of a trace number are drawn at random: compare without them.
std::string sinSorteo(const std::string& s) {
  // Captures "^B11~" and four digits and masks the next two. For example "^B11~070975" becomes
  // "^B11~0709##". Both sides of each comparison go through it, so a request's own B11 such as
  // 123456 is masked the same way.
  static const std::regex b11(R"((\^B11~\d{4})\d{2})");
  return std::regex_replace(s, b11, "$1##");
}
constexpr const char* kTicket = "_5320261479.tck";  // no zero padding
constexpr const char* kLog = "Interface_Log_32026.log";
// The caret-tilde time-out answer the engine writes itself when the flag is x. Expected with CR LF
// appended.
constexpr const char* kTimeOutIse = "^B39~133^T22~Supero el time out ^";
constexpr const char* kPagina = "/autorizadortrxseg/autorizador.asmx";

// Exit codes as these tests expect them. Code 12 (the lock folder) and code 9 (the journal that
// cannot take a request) are compared as bare numbers further down.
enum Exit {
  Hecho = 0,
  SinArgumentos = 1,
  OtraInstancia = 2,
  Incompletos = 3,
  Ilegible = 4,
  Vacio = 5,
  AlmacenIlegible = 7,
  EnEscritura = 8,
  RespuestaNoEscrita = 10,
  Pendiente = 11,
};

fs::path bin() { return pruebas::binarios(); }
std::string readFile(const fs::path& p) { return pruebas::leerArchivo(p); }
void writeFile(const fs::path& p, const std::string& text) { pruebas::escribirArchivo(p, text); }
// A request the practice software finished writing a while ago: the engine takes it at once
// (it waits for one that changed in the last half second).
void writeRequest(const fs::path& p, const std::string& text) {
  // Backdating the file by two seconds puts it past the engine's half-second stability wait, so
  // the run does not stall on it.
  pruebas::escribirArchivo(p, text);
  fs::last_write_time(p, fs::last_write_time(p) - 2s);
}

// What the engine stored in the reversal queue, in order: where each goes and its text.
struct Queued {
  std::string destino, texto;
};
std::vector<Queued> queued(const fs::path& inst) {
  std::vector<fs::path> names;
  // A queue folder that was never created means nothing was queued, which gives an empty vector
  // rather than an error.
  if (fs::exists(inst / "colaReversas"))
    for (const auto& e : fs::directory_iterator(inst / "colaReversas"))
      if (e.path().extension() == ".reversa") names.push_back(e.path());
  // Sorting by name gives the order the tests rely on when they compare stored[0] with stored[1].
  std::sort(names.begin(), names.end());
  std::vector<Queued> v;
  for (const auto& n : names) {
    std::string d = readFile(fs::path(n).replace_extension(".destino"));
    // Keeps the destination text that lies between an eight-character prefix and one final
    // character of the .destino file.
    v.push_back({d.substr(8, d.size() - 9), readFile(n)});
  }
  return v;
}

// The whole XML time-out answer, compared byte for byte (plus CR LF) with the answer files of XML
// requests that time out.
std::string xmlTimeOut() {
  return "<?xml "
         "version='1.0'?><MensajeADESFA><EncabezadoMensaje><Rta><CodRtaGeneral>130</"
         "CodRtaGeneral><Descripcion>Supero el Time Out</Descripcion><Mensaje>"
         "</Mensaje></Rta><NroReferencia></NroReferencia><TipoMsj></TipoMsj><CodAccion></"
         "CodAccion><IdMsj></IdMsj><InicioTrx><Fecha></Fecha><Hora></Hora>"
         "</InicioTrx><Terminal><Tipo></Tipo><Numero></Numero></Terminal><Prestador><Cuit></"
         "Cuit><Sucursal></Sucursal>"
         "<RazonSocial></RazonSocial><Codigo></Codigo><Direccion></Direccion><CodParaFinanciador></"
         "CodParaFinanciador></Prestador>"
         "<SetCaracteres></SetCaracteres></"
         "EncabezadoMensaje><EncabezadoReceta><Prescriptor><Apellido></Apellido><Nombre></"
         "Nombre><TipoMatricula></TipoMatricula><Provincia></Provincia><NroMatricula>"
         "</NroMatricula><TipoPrescriptor></TipoPrescriptor><Cuit></Cuit><Especialidad></"
         "Especialidad></Prescriptor><Beneficiario><TipoDoc></TipoDoc><NroDoc></NroDoc><Apellido></"
         "Apellido><Nombre></Nombre>"
         "<Sexo></Sexo><FechaNacimiento></FechaNacimiento><Parentesco></Parentesco><EdadUnidad></"
         "EdadUnidad><Edad></Edad></Beneficiario><Financiador><Codigo>"
         "</Codigo><Cuit></Cuit><Sucursal></Sucursal></Financiador><Credencial>"
         "<Numero></Numero><Version></Version><Vencimiento></Vencimiento><ModoIngreso></"
         "ModoIngreso><EsProvisorio></EsProvisorio><Plan></Plan></Credencial><CoberturaEspecial></"
         "CoberturaEspecial><Preautorizacion><Codigo></Codigo><Fecha></Fecha></"
         "Preautorizacion><FechaReceta></FechaReceta><Formulario><Fecha></Fecha><Tipo></"
         "Tipo><Numero></Numero><Serie></Serie></Formulario><TipoTratamiento></"
         "TipoTratamiento><Diagnostico></Diagnostico><Institucion><Codigo></Codigo><Cuit></"
         "Cuit><Sucursal></Sucursal></Institucion><Retira><Apellido></Apellido><Nombre></"
         "Nombre><TipoDoc></TipoDoc><NroDoc></NroDoc><NroTelefono></NroTelefono></"
         "Retira><RtaAdicional><Linea><Codigo></Codigo><Mensaje></Mensaje></Linea></RtaAdicional></"
         "EncabezadoReceta><DetalleReceta><Item /></DetalleReceta></MensajeADESFA>";
}

// Each test gets its own installation folder, its own request, answer and record folders, a
// sandbox listening on loopback, and a settings store pointing the engine at that sandbox.
class EngineE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = std::make_unique<pruebas::Instalacion>("engine");
    dir_ = inst_->dir();
    for (auto d : {"inst", "in", "out", "record"}) fs::create_directories(dir_ / d);
    // WSConfig.ini holds the envelope the engine posts; one test later replaces it with a file
    // that has no sections.
    fs::copy_file(bin() / "WSConfig.ini", inst() / "WSConfig.ini");

    // Port 0 lets the sandbox choose a free port. Every message it receives is recorded under
    // record/ and counted by received().
    url_ = startSandbox({"--http", "0", "--record", (dir_ / "record").string()});
    ASSERT_FALSE(url_.empty());
    setting("hosts", url_);
    setting("pagina", kPagina);
    // With "Y" the engine writes its log and tickets; a lowercase "y" turns both off (see
    // WithDebugLowerCaseYNothingIsLogged).
    setting("debug", "Y");
    // The engine's time-out, in seconds. It appears in the svcrunner log line and is lowered to 1
    // in the slow-authorizer test.
    setting("TimeOutConection", "5");
  }

  void TearDown() override {
    // Sandboxes are stopped before the installation is destroyed, so none outlives the folder it
    // records into.
    for (auto& sandbox : sandboxes_) sandbox->parar(SIGTERM);
    sandboxes_.clear();
    inst_.reset();
  }

  // Starts a sandbox authorizer and returns the first address it prints ("" on failure).
  std::string startSandbox(const std::vector<std::string>& options) {
    pruebas::Orden o{.argv = {(bin() / "sandbox-authorizer").string()}};
    o.argv.insert(o.argv.end(), options.begin(), options.end());
    // Each sandbox prints to its own file, numbered by how many were started before it, so a
    // second sandbox in one test does not overwrite the first one's address.
    fs::path printed = dir_ / ("sandbox" + std::to_string(sandboxes_.size()) + ".out");
    sandboxes_.push_back(std::make_unique<pruebas::ProcesoEnMarcha>(o, printed));
    if (!sandboxes_.back()->inicio()) return {};
    // It prints its address once it listens.
    auto linea = [](const std::string& out) { return out.find('\n') != std::string::npos; };
    // Waits up to five seconds for a complete first line. An empty return makes the fixture's
    // ASSERT fail instead of posting to nowhere.
    if (!pruebas::esperarArchivo(printed, 5s, linea)) return {};
    const std::string out = readFile(printed);
    return out.substr(0, out.find('\n'));
  }

  fs::path inst() const { return dir_ / "inst"; }
  fs::path in(const std::string& name = "a.txt") const { return dir_ / "in" / name; }
  fs::path out(const std::string& name = "a.txt") const { return dir_ / "out" / name; }

  void setting(const std::string& name, const std::string& value) {
    Registry(bufferRegistro::Interface).grabar("INTERFACE", name, value);
  }

  std::vector<std::string> environment() const {
    // ORVA_INSTALL_DIR points the engine at this test's folder. extraEnvironment_ is appended last
    // and stays in place for later runs until a test clears it.
    std::vector<std::string> env = {"ORVA_INSTALL_DIR=" + inst().string(),
                                    "ORVA_FAKE_TIME=" + std::string(kFakeTime)};
    env.insert(env.end(), extraEnvironment_.begin(), extraEnvironment_.end());
    return env;
  }

  // Runs the engine on an argument text split at blanks, as the launcher does.
  process::StartResult run(const std::string& text) {
    process::StartOptions o;
    o.argv = {(bin() / "interface").string()};
    // Splitting at blanks with >> turns "in,out ,R" into the two words "in,out" and ",R". It also
    // splits a path containing a blank into two words, which the blank-in-path test depends on.
    std::istringstream words(text);
    for (std::string w; words >> w;) o.argv.push_back(w);
    o.environment = environment();
    o.stderrFile = dir_ / "stderr";
    // Blocks until the engine exits, so exitCode and cpuTime belong to the finished process.
    o.wait = true;
    return process::start(o);
  }
  std::string errors() const { return readFile(dir_ / "stderr"); }

  int runOn(const std::string& request, const std::string& flag = "",
            const std::string& name = "a.txt") {
    writeRequest(in(name), request);
    std::string text = in(name).string() + "," + out(name).string();
    // The flag goes after a blank and a comma, giving the two-argument form the launcher produces.
    if (!flag.empty()) text += " ," + flag;
    return run(text).exitCode;
  }

  int received() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "record"))
      n += e.path().extension() == ".msg";
    return n;
  }
  std::string lastMessage() const { return readFile(dir_ / "record" / lastName(".msg")); }
  std::string lastRequest() const { return readFile(dir_ / "record" / lastName(".req")); }
  std::string lastName(const char* ext) const {
    char b[16];
    // The sandbox numbers its recordings with four digits, so after three messages the last one is
    // "0003.msg". An empty record folder gives "0000", which names no file.
    std::snprintf(b, sizeof b, "%04d%s", received(), ext);
    return b;
  }

  std::string log() const { return readFile(inst() / "Log" / kLog); }
  std::vector<Queued> reversals() const { return queued(inst()); }
  // Nothing left in flight once a run has ended.
  bool journalEmpty() const {
    // A journal folder that was never created also counts as empty.
    return !fs::exists(inst() / "enCurso") || fs::is_empty(inst() / "enCurso");
  }
  void clearQueue() { fs::remove_all(inst() / "colaReversas"); }

  std::unique_ptr<pruebas::Instalacion> inst_;
  fs::path dir_;
  std::vector<std::unique_ptr<pruebas::ProcesoEnMarcha>> sandboxes_;
  std::string url_;
  // Set by a test and kept for every later run in that test until it is replaced or cleared.
  std::vector<std::string> extraEnvironment_;
};

// ---- caret-tilde requests and the flags ----

TEST_F(EngineE2E, CaretTildeGetsTraceTimeDateAndType200AndItsAnswerWithoutTheTypeField) {
  // The CR LF at the end of the request line is dropped. With no B11 in the request, the engine
  // appends kCampos and then type 200.
  EXPECT_EQ(runOn("^B02~0001^B03~020000^B04~1\r\n"), Hecho);
  EXPECT_EQ(sinSorteo(lastMessage()),
            sinSorteo(std::string("^B02~0001^B03~020000^B04~1") + kCampos + "^TMSG~200"));
  // The sandbox's answer echoes B02, B03 and the engine's B11, but not B04 or the type field.
  EXPECT_EQ(sinSorteo(readFile(out())), "^B02~0001^B03~020000^B11~0709##^B39~00^T22~APROBADA^\r\n");
  // A request that was taken is gone from its path.
  EXPECT_FALSE(fs::exists(in()));
  EXPECT_TRUE(reversals().empty());
  EXPECT_TRUE(journalEmpty());
  // With debug on, the answer is also kept as a ticket under the installation, named from the fake
  // time.
  EXPECT_EQ(sinSorteo(readFile(inst() / "tickets" / kTicket)),
            "^B02~0001^B03~020000^B11~0709##^B39~00^T22~APROBADA^\r\n");
  // What went on the wire: the envelope from WSConfig.ini and both headers.
  std::string req = sinSorteo(lastRequest());
  // The first recorded line is the HTTP request line, which starts with the page setting.
  EXPECT_EQ(req.substr(0, req.find('\n')), std::string("POST ") + kPagina);
  EXPECT_NE(req.find("\nContent-Type: text/xml; charset=utf-8\n"), std::string::npos);
  EXPECT_NE(req.find("\nSOAPAction: \"http://tempuri.org/autorizar\"\n"), std::string::npos);
  EXPECT_NE(
      req.find(
          "<mensaje>^B02~0001^B03~020000^B04~1^B11~0709##^B12~140709^B13~0305^TMSG~200</mensaje>"),
      std::string::npos);
}

TEST_F(EngineE2E, TheLogHasEveryStepUnderTheRequestPathAsTitle) {
  runOn("^B02~0001^B03~020000");
  // Log heads are day-month-year and time from the fake clock, with no zero padding on day or
  // month, then the request path as the title.
  std::string head = "5-3-2026::14:07:09--" + in().string() + ":";
  std::string text = sinSorteo(log());
  for (const std::string& m :
       {"archivo entrada : " + in().string(),
        "Direccion de salida: " + in().string() + "," + out().string(),
        "archivo salida : " + out().string(), std::string("Tipo Formato : ise"),
        std::string("Codigo de Financiador: ~000"), std::string("Caso: ~02000"),
        "dirEntrada:" + in().string(), std::string("Tipo Mensaje:"),
        std::string(
            "Mensaje de respuesta: ^B02~0001^B03~020000^B11~0709##^B39~00^T22~APROBADA^")}) {
    // Each expected message must stand as a whole line: head, message and CR LF.
    EXPECT_NE(text.find(head + m + "\r\n"), std::string::npos) << m << "\n" << text;
  }
  // Lines from the runner carry "svcrunner" as their title instead of the request path, and name
  // the time-out and the full address.
  EXPECT_NE(text.find("--svcrunner:SVCRUNNER - TIME OUT: 5 DIR: " + url_ + kPagina + "\r\n"),
            std::string::npos);
}

struct FlagCase {
  const char* flag;
  const char* type;  // "" : nothing sent
  bool answerFile;
};

TEST_F(EngineE2E, FlagsDecideTheTypeAndWhetherAnAnswerIsWritten) {
  // Only R and Z send type 400; only R writes no answer file. An empty flag and D behave alike.
  FlagCase cases[] = {{"", "^TMSG~200", true},
                      {"D", "^TMSG~200", true},
                      {"R", "^TMSG~400", false},
                      {"Z", "^TMSG~400", true}};
  for (const auto& c : cases) {
    int before = received();
    // Removed before each case so that the existence check tells whether this case wrote an
    // answer.
    fs::remove(out());
    // The request already holds B11, so in these cases only the type field is appended.
    EXPECT_EQ(runOn("^B02~0001^B11~123456", c.flag), Hecho) << c.flag;
    EXPECT_EQ(received(), before + 1) << c.flag;
    EXPECT_EQ(lastMessage(), std::string("^B02~0001^B11~123456") + c.type) << c.flag;
    EXPECT_EQ(fs::exists(out()), c.answerFile) << c.flag;
  }
  // Z is the last case, so its reversal approval is the answer left in place.
  EXPECT_EQ(readFile(out()), "^B02~0001^B11~123456^B39~00^T22~REVERSA APROBADA^\r\n");
}

TEST_F(EngineE2E, FlagXSendsNothingAndWritesTheTimeOutAnswerAndTheReversal) {
  // Flag x stops the engine from posting anything: the sandbox records nothing, yet the request is
  // still queued for reversal.
  EXPECT_EQ(runOn("^B02~0001^B03~020000", "x"), Hecho);
  EXPECT_EQ(received(), 0);
  EXPECT_EQ(readFile(out()), std::string(kTimeOutIse) + "\r\n");
  ASSERT_EQ(reversals().size(), 1u);
  // Without versionNueva, a reversal goes to Reversa.txt in the answer's folder.
  EXPECT_EQ(reversals()[0].destino, (out().parent_path() / "Reversa.txt").string());
  // The queued text is the request as read, with a CR LF appended.
  EXPECT_EQ(reversals()[0].texto, "^B02~0001^B03~020000\r\n");
  EXPECT_NE(log().find(":es ISE y de financiador ~000\r\n"), std::string::npos);
}

TEST_F(EngineE2E, ARequestLinesAreJoinedWithoutSeparators) {
  // CR LF and bare LF line ends are both removed, with nothing put in their place.
  runOn("^B02~0001\r\n^B03~020000\n^B11~000001\r\n");
  EXPECT_EQ(lastMessage(), "^B02~0001^B03~020000^B11~000001^TMSG~200");
}

// ---- XML requests ----

TEST_F(EngineE2E, XmlIsSentAsItStandsAndItsAnswerWritten) {
  EXPECT_EQ(
      runOn("<MensajeADESFA>\r\n<Vacio></Vacio>\r\n<TipoMsj>200</TipoMsj></MensajeADESFA>\r\n"),
      Hecho);
  // Line breaks are removed and nothing is appended to an XML request: no added fields and no
  // type.
  EXPECT_EQ(lastMessage(), "<MensajeADESFA><Vacio></Vacio><TipoMsj>200</TipoMsj></MensajeADESFA>");
  // In the SOAP body the XML goes in escaped, so the envelope stays well formed.
  EXPECT_NE(lastRequest().find("<mensaje>&lt;MensajeADESFA&gt;&lt;Vacio&gt;&lt;/Vacio&gt;"),
            std::string::npos);
  std::string answer = readFile(out());
  EXPECT_NE(answer.find("<CodRtaGeneral>0</CodRtaGeneral>"), std::string::npos) << answer;
  // The sandbox answers type 200 with 210.
  EXPECT_NE(answer.find("<TipoMsj>210</TipoMsj>"), std::string::npos);
  EXPECT_TRUE(answer.ends_with("</MensajeADESFA>\r\n"));
}

TEST_F(EngineE2E, XmlReversalRewritesBothTypeSpellingsAndWritesNoAnswer) {
  // Both spellings, 200 and 0200, are rewritten at every occurrence, nested ones included.
  runOn(
      "<MensajeADESFA><TipoMsj>200</TipoMsj><X><TipoMsj>0200</TipoMsj></X><TipoMsj>200</TipoMsj></"
      "MensajeADESFA>",
      "R");
  EXPECT_EQ(lastMessage(),
            "<MensajeADESFA><TipoMsj>400</TipoMsj><X><TipoMsj>0400</TipoMsj></X><TipoMsj>400</"
            "TipoMsj></MensajeADESFA>");
  EXPECT_FALSE(fs::exists(out()));
  // Without the flag nothing is rewritten.
  runOn("<MensajeADESFA><TipoMsj>200</TipoMsj></MensajeADESFA>", "D");
  EXPECT_EQ(lastMessage(), "<MensajeADESFA><TipoMsj>200</TipoMsj></MensajeADESFA>");
}

// ---- every row of the time-out consequences ----

struct Row {
  const char* name;
  const char* request;
  const char* flag;
  bool reversal;
  const char* answer;  // nullptr: no answer file; "XML": the XML time-out answer
};

TEST_F(EngineE2E, TimeOutConsequencesRowByRow) {
  // Each row sets a request, a flag and whether a reversal is expected. The SBX value picks the
  // sandbox's reply. Every caret-tilde row queues a reversal and no XML row does. A caret-tilde
  // answer file appears only for x or for a general133 reply, while XML gets its time-out answer
  // except under R.
  Row rows[] = {
      {"ise_empty_answer", "^B02~0001^SBX~empty", "", true, nullptr},
      {"ise_empty_answer_D", "^B02~0001^SBX~empty", "D", true, nullptr},
      {"ise_empty_answer_other", "^B02~0001^SBX~empty", "Q", true, nullptr},
      {"ise_x", "^B02~0001", "x", true, kTimeOutIse},
      {"ise_general133", "^B02~0001^SBX~general133", "", true,
       "<respuestaGeneral>133</respuestaGeneral>"},
      {"ise_general133_D", "^B02~0001^SBX~general133", "D", true,
       "<respuestaGeneral>133</respuestaGeneral>"},
      {"ise_R_timeout", "^B02~0001^SBX~empty", "R", true, nullptr},
      {"xml_empty", "<MensajeADESFA><SBX>empty</SBX></MensajeADESFA>", "", false, "XML"},
      {"xml_empty_D", "<MensajeADESFA><SBX>empty</SBX></MensajeADESFA>", "D", false, "XML"},
      {"xml_general133_other", "<MensajeADESFA><SBX>general133</SBX></MensajeADESFA>", "Q", false,
       "XML"},
      {"xml_x", "<MensajeADESFA/>", "x", false, "XML"},
      {"xml_R_timeout", "<MensajeADESFA><SBX>empty</SBX></MensajeADESFA>", "R", false, nullptr},
  };
  for (const auto& row : rows) {
    // Answer file and queue are reset per row, so each row's expectations see only its own run.
    fs::remove(out());
    clearQueue();
    EXPECT_EQ(runOn(row.request, row.flag), Hecho) << row.name;
    auto stored = reversals();
    // ASSERT ends the test at the first mismatch, because stored[0] would not exist otherwise.
    ASSERT_EQ(stored.size(), row.reversal ? 1u : 0u) << row.name;
    if (row.reversal) {
      EXPECT_EQ(stored[0].destino, (out().parent_path() / "Reversa.txt").string()) << row.name;
      EXPECT_EQ(stored[0].texto, std::string(row.request) + "\r\n") << row.name;
    }
    EXPECT_TRUE(journalEmpty()) << row.name;
    if (row.answer == nullptr) {
      EXPECT_FALSE(fs::exists(out())) << row.name;
    } else {
      // "XML" stands for the whole XML time-out answer; any other text is the expected answer
      // itself.
      std::string expected = std::string(row.answer) == "XML" ? xmlTimeOut() : row.answer;
      EXPECT_EQ(readFile(out()), expected + "\r\n") << row.name;
    }
  }
}

TEST_F(EngineE2E, ReversalsGoToPathReversaIWithVersionNueva) {
  // With versionNueva set to Y, a reversal goes to the pathReversaI folder under the answer file's
  // own name. While pathReversaI is unset, the default folder under the installation is used, as
  // r1 shows.
  setting("versionNueva", "Y");
  runOn("^B02~0001^SBX~empty", "", "r1.txt");
  fs::create_directories(dir_ / "rev");
  setting("pathReversaI", (dir_ / "rev").string());
  runOn("^B02~0002^SBX~empty", "x", "r2.txt");
  // A missing reversal folder no longer loses it: it waits in the queue, and the launcher
  // sends it from there.
  setting("pathReversaI", (dir_ / "no-such-folder").string());
  // The run still ends as done, and the queue keeps the destination even though its folder is
  // missing.
  EXPECT_EQ(runOn("^B02~0003^SBX~empty", "", "r3.txt"), Hecho);
  // The engine never creates the missing reversal folder itself.
  EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));

  auto stored = reversals();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].destino, (inst() / "output" / "r1.txt").string());
  EXPECT_EQ(stored[0].texto, "^B02~0001^SBX~empty\r\n");
  EXPECT_EQ(stored[1].destino, (dir_ / "rev" / "r2.txt").string());
  EXPECT_EQ(stored[2].destino, (dir_ / "no-such-folder" / "r3.txt").string());
  // With versionNueva, nothing is written to Reversa.txt in the answer folder.
  EXPECT_FALSE(fs::exists(out().parent_path() / "Reversa.txt"));
}

TEST_F(EngineE2E, ASecondTimeOutOfAnAnswerFolderWaitsBehindTheFirstInsteadOfReplacingIt) {
  runOn("^B02~0001^SBX~empty", "", "a.txt");
  runOn("^B02~0002^SBX~empty", "", "b.txt");
  auto stored = reversals();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].texto, "^B02~0001^SBX~empty\r\n");
  EXPECT_EQ(stored[1].texto, "^B02~0002^SBX~empty\r\n");
  // Two time-outs for the same destination become two queue entries in request order, rather than
  // the second replacing the first.
  EXPECT_EQ(stored[0].destino, stored[1].destino);
  // Queue files hold health data too.
  for (const auto& e : fs::directory_iterator(inst() / "colaReversas")) {
    // No permission bit for others on any queue file, whatever the test's umask.
    EXPECT_EQ(e.status().permissions() & fs::perms::others_all, fs::perms::none) << e.path();
    // Queue file names carry no ".txt", so they cannot be taken for request or answer files.
    EXPECT_EQ(e.path().filename().string().find(".txt"), std::string::npos) << e.path();
  }
}

TEST_F(EngineE2E, ASlowAuthorizerEndsTheEngineAfterTheTimeOutUsingAlmostNoCpu) {
  // A one-second time-out against a sandbox told to reply after three seconds.
  setting("TimeOutConection", "1");
  writeRequest(in(), "^B02~0001^SBX~delay=3000");
  auto t0 = std::chrono::steady_clock::now();
  auto r = run(in().string() + "," + out().string());
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(r.exitCode, Hecho);
  EXPECT_GE(took, 950ms);
  // At least the time-out, yet well under the sandbox's three-second delay, so the engine gives up
  // on its own clock.
  EXPECT_LT(took, 2500ms);  // well before the 3 s answer, with room for a busy machine
  // Under 50 ms of CPU over about a second of waiting: the engine blocks instead of polling.
  EXPECT_LT(r.cpuTime, 50ms) << r.cpuTime.count() << " us";
  std::printf(
      "slow authorizer: engine took %lld ms, CPU %lld us\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
      static_cast<long long>(r.cpuTime.count()));
  EXPECT_FALSE(fs::exists(out()));
  // A time-out on a caret-tilde request writes no answer and queues the request for reversal.
  ASSERT_EQ(reversals().size(), 1u);
  EXPECT_EQ(reversals()[0].texto, "^B02~0001^SBX~delay=3000\r\n");
}

TEST_F(EngineE2E, HttpsWorksWithATrustedChainAndIsATimeOutWithoutOne) {
  std::string https = startSandbox({"--https", "0", "--cert-out", (dir_ / "ca.pem").string()});
  // rfind with position 0 checks that the address starts with the https loopback prefix.
  ASSERT_EQ(https.rfind("https://127.0.0.1:", 0), 0u) << https;
  setting("hosts", https);
  // Not trusted: the send fails at once and the request is kept for reversal.
  EXPECT_EQ(runOn("^B02~0001^B11~000001"), Hecho);
  EXPECT_FALSE(fs::exists(out()));
  ASSERT_EQ(reversals().size(), 1u);
  EXPECT_EQ(reversals()[0].texto, "^B02~0001^B11~000001\r\n");
  EXPECT_NE(log().find("SVCRUNNER - ERROR: "), std::string::npos);
  // Trusted through SSL_CERT_FILE: answered.
  extraEnvironment_ = {"SSL_CERT_FILE=" + (dir_ / "ca.pem").string()};
  EXPECT_EQ(runOn("^B02~0001^B11~000001"), Hecho);
  EXPECT_EQ(readFile(out()), "^B02~0001^B11~000001^B39~00^T22~APROBADA^\r\n");
}

// ---- command line ----

TEST_F(EngineE2E, ABlankBeforeTheLastCommaGivesTheFlagAndATrimmedAnswerPath) {
  writeRequest(in(), "^B02~0001^B11~000001");
  // run splits this into two words, "in,out" and ",R".
  EXPECT_EQ(run(in().string() + "," + out().string() + " ,R").exitCode, Hecho);
  EXPECT_EQ(lastMessage(), "^B02~0001^B11~000001^TMSG~400");
  // The launcher's vector may also keep the blank inside one argument.
  writeRequest(in(), "^B02~0001^B11~000001");
  process::StartOptions o;
  // Here a single argument holds the blank. The engine still finds the D flag and trims the answer
  // path, since the answer file appears under the trimmed name.
  o.argv = {(bin() / "interface").string(), in().string() + "," + out().string() + " ,D"};
  o.environment = environment();
  o.wait = true;
  EXPECT_EQ(process::start(o).exitCode, Hecho);
  EXPECT_EQ(lastMessage(), "^B02~0001^B11~000001^TMSG~200");
  EXPECT_TRUE(fs::exists(out()));
}

TEST_F(EngineE2E, ABlankInsideAPathWithoutAFlagLeavesTheRequestUntouched) {
  fs::create_directories(dir_ / "Mis pedidos");
  fs::path request = dir_ / "Mis pedidos" / "a.txt";
  writeRequest(request, "^B02~0001");
  // The path's blank splits it into two words with no usable pair, so the run ends as incomplete
  // and the request is neither read nor moved.
  EXPECT_EQ(run(request.string() + "," + out().string()).exitCode, Incompletos);
  EXPECT_EQ(readFile(request), "^B02~0001");
  EXPECT_EQ(received(), 0);
  EXPECT_FALSE(fs::exists(out()));
  std::string text = log();
  // The log still names the full request path, blank included, before it reports the error.
  EXPECT_NE(text.find(":archivo entrada : " + request.string() + "\r\n"), std::string::npos);
  EXPECT_NE(text.find(":ERROR: "), std::string::npos) << text;
}

TEST_F(EngineE2E, EmptyOrOneFieldArgumentsTouchNothing) {
  writeRequest(in(), "^B02~0001");
  // No arguments at all gives 1. A single field with no answer path gives 3, and neither run
  // touches the request.
  EXPECT_EQ(run("").exitCode, SinArgumentos);
  EXPECT_EQ(run(in().string()).exitCode, Incompletos);
  EXPECT_EQ(readFile(in()), "^B02~0001");
  EXPECT_EQ(received(), 0);
}

TEST_F(EngineE2E, ASecondEngineOnTheSameRequestPathEndsAtOnce) {
  writeRequest(in(), "^B02~0001");
  // Holding the lock stands for an engine still working on this request path.
  auto held = process::InstanceLock::acquire("interface", in());
  ASSERT_NE(held, nullptr);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run(in().string() + "," + out().string()).exitCode, OtraInstancia);
  // The second engine gives up at once instead of waiting for the lock.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  EXPECT_EQ(readFile(in()), "^B02~0001");
  // It ends before it even creates the log folder.
  EXPECT_FALSE(fs::exists(inst() / "Log"));
  // Another request path is not held up.
  EXPECT_EQ(runOn("^B02~0002", "", "b.txt"), Hecho);
  held.reset();
  // Once the lock is released, the request that was left in place is taken and sent.
  EXPECT_EQ(run(in().string() + "," + out().string()).exitCode, Hecho);
  EXPECT_FALSE(fs::exists(in()));
}

TEST_F(EngineE2E, ALockFolderThatIsNotOursTouchesNothingAndSaysWhy) {
  // A link where the runtime folder should be: another user could own what it points to.
  fs::create_directories(dir_ / "ajena");
  fs::remove_all(inst_->runtime());
  // Replaces the runtime folder with a symbolic link to a folder the engine must not use for its
  // locks.
  fs::create_directory_symlink(dir_ / "ajena", inst_->runtime());
  writeRequest(in(), "^B02~0001");
  // Exit 12 comes with the message below on standard error, and nothing is read or sent.
  EXPECT_EQ(run(in().string() + "," + out().string()).exitCode, 12);
  EXPECT_EQ(readFile(in()), "^B02~0001");
  EXPECT_EQ(received(), 0);
  EXPECT_NE(errors().find("interface: error: no usable runtime directory for locks"),
            std::string::npos)
      << errors();
  // fs::remove deletes the link itself, not the folder it points to.
  fs::remove(inst_->runtime());
}

TEST_F(EngineE2E, WithDebugLowerCaseYNothingIsLogged) {
  // Lowercase y is not "Y", so neither a log nor tickets are written.
  setting("debug", "y");
  runOn("^B02~0001");
  EXPECT_TRUE(fs::exists(out()));
  EXPECT_FALSE(fs::exists(inst() / "Log"));
  EXPECT_FALSE(fs::exists(inst() / "tickets"));
}

// ---- bad input ----

TEST_F(EngineE2E, AnEmptyRequestIsDroppedWithoutAnswer) {
  // Whitespace only counts as empty. The request is deleted without any answer, and the log says
  // it was discarded.
  EXPECT_EQ(runOn("  \r\n"), Vacio);
  EXPECT_FALSE(fs::exists(in()));
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_EQ(received(), 0);
  EXPECT_NE(log().find(":Archivo Vacio. Se descarta\r\n"), std::string::npos);
}

TEST_F(EngineE2E, ARequestInAMissingFolderReadsAsEmpty) {
  std::string request = (dir_ / "missing" / "a.txt").string();
  // A request path in a folder that does not exist ends as empty, not as unreadable.
  EXPECT_EQ(run(request + "," + out().string()).exitCode, Vacio);
  EXPECT_FALSE(fs::exists(out()));
}

// The practice software never sees an answer that could not be written: the transaction
// must not stand, so a caret-tilde request is stored for reversal, and the exit code says
// the answer is missing.
TEST_F(EngineE2E, AnAnswerThatCannotBeWrittenIsLoggedAndItsRequestStoredForReversal) {
  // A folder named like an answer file, so writing the answer there fails with "Is a directory".
  fs::create_directories(dir_ / "folder-here.txt");
  struct Case {
    const char* name;
    fs::path answer;
    const char* reason;
  } cases[] = {
      {"missing folder", dir_ / "missing" / "a.txt", "No such file or directory"},
      {"a folder in its place", dir_ / "folder-here.txt", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearQueue();
    writeRequest(in(), "^B02~0001^B03~020000");
    // The request was sent before the write failed; the exit code reports the missing answer
    // instead of success.
    EXPECT_EQ(run(in().string() + "," + c.answer.string()).exitCode, RespuestaNoEscrita);
    EXPECT_EQ(sinSorteo(lastMessage()),
              sinSorteo(std::string("^B02~0001^B03~020000") + kCampos + "^TMSG~200"));
    EXPECT_NE(
        log().find(":ERROR: no se puede escribir " + c.answer.string() + ": " + c.reason + "\r\n"),
        std::string::npos)
        << log();
    auto stored = reversals();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].texto, "^B02~0001^B03~020000\r\n");
    EXPECT_TRUE(journalEmpty());
    EXPECT_FALSE(fs::exists(in()));
  }
  // The engine does not create the missing answer folder, and it leaves the folder in the answer's
  // place as it was.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder-here.txt"));
  // An XML answer that cannot be written is logged; there is no reversal for XML.
  clearQueue();
  writeRequest(in(), "<MensajeADESFA/>");
  EXPECT_EQ(run(in().string() + "," + (dir_ / "missing" / "a.xml").string()).exitCode,
            RespuestaNoEscrita);
  // An XML request whose answer cannot be written leaves no queue entry and no journal entry.
  EXPECT_TRUE(reversals().empty());
  EXPECT_TRUE(journalEmpty());
}

TEST_F(EngineE2E, AnswersJournalAndQueueFilesAreNeverWorldReadable) {
  ::umask(0);  // the engine must not depend on the caller's mask
  runOn("^B02~0001^SBX~empty", "x", "r.txt");
  ::umask(022);
  std::vector<fs::path> files = {out("r.txt")};
  for (const auto& e : fs::directory_iterator(inst() / "colaReversas")) files.push_back(e.path());
  for (const fs::path& p : files) {
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::others_all, fs::perms::none) << p;
  }
  for (const char* folder : {"enCurso", "colaReversas"}) {
    EXPECT_EQ(fs::status(inst() / folder).permissions() & fs::perms::others_all, fs::perms::none)
        << folder;
  }
}

TEST_F(EngineE2E, ARequestThatCannotBeReadStaysWhereItIs) {
  // A folder at the request path cannot be read: the engine exits as unreadable and leaves it
  // where it is.
  fs::create_directories(in());  // a folder where the file should be
  EXPECT_EQ(run(in().string() + "," + out().string()).exitCode, Ilegible);
  EXPECT_TRUE(fs::is_directory(in()));
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_EQ(received(), 0);
  EXPECT_NE(log().find(":ERROR: no se puede leer el archivo de entrada " + in().string()),
            std::string::npos);
}

TEST_F(EngineE2E, BinaryAndHugeRequestsAreSentAndAnswered) {
  // The explicit length of 16 keeps the embedded NUL and the byte after it, which a plain C string
  // would cut off.
  std::string binary("^B02~0001\x01\x02\xff\xfe\x7f\x00z", 16);
  EXPECT_EQ(runOn(binary), Hecho);
  // Non-text bytes pass through unchanged, with the usual fields and type appended.
  EXPECT_EQ(sinSorteo(lastMessage()), sinSorteo(binary + kCampos + "^TMSG~200"));
  EXPECT_TRUE(fs::exists(out()));

  // About ten megabytes of B60 after a request that already holds B11.
  std::string huge = "^B02~0001^B03~020000^B11~000001^B60~" + std::string(10 * 1024 * 1024, 'A');
  EXPECT_EQ(runOn(huge), Hecho);
  // Exactly 9 more bytes, the length of "^TMSG~200": with B11 present, no time or date fields are
  // added.
  EXPECT_EQ(lastMessage().size(), huge.size() + 9);
  // The sandbox's answer does not echo B60.
  EXPECT_EQ(readFile(out()), "^B02~0001^B03~020000^B11~000001^B39~00^T22~APROBADA^\r\n");
}

TEST_F(EngineE2E, AHugeXmlRequestIsEscapedSentAndAnsweredInTime) {
  std::string item = "<Item><Codigo>7790001</Codigo><Cantidad>1</Cantidad></Item>";
  std::string body;
  while (body.size() < 10 * 1024 * 1024) body += item;
  std::string request = "<MensajeADESFA><TipoMsj>200</TipoMsj>" + body + "</MensajeADESFA>";
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(runOn(request), Hecho);
  // Escaping and sending a ten-megabyte XML body must finish within five seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_EQ(lastMessage(), request);
  std::string answer = readFile(out());
  EXPECT_NE(answer.find("<CodRtaGeneral>0</CodRtaGeneral>"), std::string::npos)
      << answer.substr(0, 200);
  EXPECT_NE(answer.find("<TipoMsj>210</TipoMsj>"), std::string::npos);
}

TEST_F(EngineE2E, ATemplateWithoutSectionsPostsAnEmptyBody) {
  // A template with no sections replaces the copy SetUp made.
  writeFile(inst() / "WSConfig.ini", "no sections here\r\n");
  EXPECT_EQ(runOn("^B02~0001"), Hecho);
  std::string req = lastRequest();
  // Everything after the blank line that ends the recorded headers is the body, and here it must
  // be empty.
  EXPECT_EQ(req.substr(req.find("\n\n") + 2), "");
  // The sandbox answers an empty message with a plain approval.
  EXPECT_EQ(readFile(out()), "^B39~00^T22~APROBADA^\r\n");
}

TEST_F(EngineE2E, AClosedConnectionOrAnInvalidUrlIsATimeOutAtOnce) {
  auto t0 = std::chrono::steady_clock::now();
  // The sandbox closes the connection without replying: time-out path, no answer file, request
  // queued.
  EXPECT_EQ(runOn("^B02~0001^SBX~close"), Hecho);
  EXPECT_FALSE(fs::exists(out()));
  ASSERT_EQ(reversals().size(), 1u);
  EXPECT_EQ(reversals()[0].texto, "^B02~0001^SBX~close\r\n");

  // Text that is not an address, an unknown scheme, and a loopback port with no listener all fail
  // before any wait.
  for (std::string hosts : {"no es una url", "htp://127.0.0.1", "http://127.0.0.1:1"}) {
    setting("hosts", hosts);
    EXPECT_EQ(runOn("<MensajeADESFA/>"), Hecho) << hosts;
    EXPECT_EQ(readFile(out()), xmlTimeOut() + "\r\n") << hosts;
  }
  // All four failures together take under three seconds, well below the five-second time-out
  // setting.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

// An error page or a SOAP fault is not the authorizer's word: it is the time-out path, so
// the practice software never takes one for an answer.
TEST_F(EngineE2E, ErrorPagesAndFaultsAreNoAnswer) {
  for (const char* kind : {"html", "fault"}) {
    SCOPED_TRACE(kind);
    // The queue is cleared for each kind, so the reversal count checks only this kind's
    // caret-tilde run.
    clearQueue();
    EXPECT_EQ(runOn(std::string("<MensajeADESFA><SBX>") + kind + "</SBX></MensajeADESFA>"), Hecho);
    // An error page or SOAP fault for an XML request gives the XML time-out answer, not the page.
    EXPECT_EQ(readFile(out()), xmlTimeOut() + "\r\n");
    EXPECT_EQ(runOn(std::string("^B02~0001^SBX~") + kind), Hecho);
    ASSERT_EQ(reversals().size(), 1u);
    EXPECT_EQ(reversals()[0].texto, std::string("^B02~0001^SBX~") + kind + "\r\n");
  }
  // The HTTP status is named in the runner's error line.
  EXPECT_NE(log().find("SVCRUNNER - ERROR: el autorizador respondió con el estado 500"),
            std::string::npos);
  // A body without Content-Length is read to its end and is an answer.
  runOn("^B02~0001^SBX~nolength");
  // rfind at position 0 checks that the answer starts with the echoed B02 and the engine's B11.
  EXPECT_EQ(readFile(out()).rfind("^B02~0001^B11~", 0), 0u);
}

// ---- exchange folders on another file system than the installation ----

TEST_F(EngineE2E, ExchangeFoldersOnAnotherFileSystemWorkThroughPrivateNames) {
  std::error_code ec;
  if (!fs::is_directory("/dev/shm", ec)) GTEST_SKIP() << "no /dev/shm";
  struct stat a {
  }, b{};
  // The test only makes sense when /dev/shm is on a different device than the test folder, so it
  // skips otherwise.
  if (::stat("/dev/shm", &a) != 0 || ::stat(dir_.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "/dev/shm is on the same file system as the installation";
  }
  std::string plantilla = "/dev/shm/orva-engine-XXXXXX";
  // mkdtemp fills in the six X characters in place, which gives a folder of this test's own.
  ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
  const fs::path otro = plantilla;
  // Removes the temporary folder when the test ends, whichever check failed.
  struct Borrar {
    fs::path p;
    ~Borrar() { fs::remove_all(p); }
  } borrar{otro};
  const fs::path pedido = otro / "a.txt", respuesta = otro / "r.txt";
  writeRequest(pedido, "^B02~0001^B03~020000");
  EXPECT_EQ(run(pedido.string() + "," + respuesta.string()).exitCode, Hecho);
  EXPECT_FALSE(fs::exists(pedido));
  EXPECT_EQ(sinSorteo(readFile(respuesta)),
            "^B02~0001^B03~020000^B11~0709##^B39~00^T22~APROBADA^\r\n");
  EXPECT_EQ(fs::status(respuesta).permissions() & fs::perms::others_all, fs::perms::none);
  EXPECT_TRUE(journalEmpty());
  // Nothing else left in the answer folder (no private name behind).
  std::vector<std::string> nombres;
  for (const auto& e : fs::directory_iterator(otro)) nombres.push_back(e.path().filename());
  // Only the answer is left in the other file system's folder: no temporary name stays behind.
  EXPECT_EQ(nombres, std::vector<std::string>{"r.txt"});
}

// ---- what the request file may be ----

TEST_F(EngineE2E, ARequestThatIsASymbolicLinkIsNotFollowed) {
  writeRequest(dir_ / "secret.txt", "^B02~0001^B03~020000");
  // The request path is a link to a readable file holding a valid request.
  fs::create_symlink(dir_ / "secret.txt", in());
  // The link is not followed: the run ends as unreadable, the link stays, its target is left
  // unread and nothing is sent.
  EXPECT_EQ(run(in().string() + "," + out().string()).exitCode, Ilegible);
  EXPECT_TRUE(fs::is_symlink(in()));
  EXPECT_EQ(readFile(dir_ / "secret.txt"), "^B02~0001^B03~020000");
  EXPECT_EQ(received(), 0);
  EXPECT_TRUE(journalEmpty());
  EXPECT_NE(log().find(":ERROR: no se puede leer el archivo de entrada " + in().string() +
                       ": es un enlace simbólico, que no se sigue; queda en su lugar\r\n"),
            std::string::npos)
      << log();
}

// writeFile, not writeRequest, so the file is fresh and still changing while the engine looks at
// it.
TEST_F(EngineE2E, ARequestStillBeingWrittenIsTakenOnceItStopsChanging) {
  // The practice software writes its request in pieces, a tenth of a second apart.
  writeFile(in(), "^B02~0001");
  std::thread escritor([&] {
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(100ms);
      // Each append opens and closes the file, so each piece changes its modification time.
      std::ofstream(in(), std::ios::app) << "^P" << i << "~x";
    }
  });
  auto t0 = std::chrono::steady_clock::now();
  auto r = run(in().string() + "," + out().string());
  auto took = std::chrono::steady_clock::now() - t0;
  escritor.join();
  EXPECT_EQ(r.exitCode, Hecho);
  // The last piece lands around 800 ms, and half a second of quiet comes after it. 1200 ms leaves
  // room below that nominal 1300 ms.
  EXPECT_GE(took, 1200ms);  // the last piece, then half a second without change
  EXPECT_EQ(sinSorteo(lastMessage()),
            sinSorteo("^B02~0001^P0~x^P1~x^P2~x^P3~x^P4~x^P5~x^P6~x^P7~x" + std::string(kCampos) +
                      "^TMSG~200"));
}

// ---- settings that cannot be read ----

TEST_F(EngineE2E, ASettingsStoreThatCannotBeReadSendsNothingAndLeavesTheRequest) {
  // Kept outside the cases, so the locking connection stays open through the engine's run and is
  // closed after it.
  std::optional<sqlite::Database> cerrojo;
  struct Case {
    const char* name;
    std::function<fs::path()> store;
    const char* reason;
  } cases[] = {
      {"damaged",
       [&] {
         // 4096 bytes of x, which is no database.
         writeFile(dir_ / "damaged.db", std::string(4096, 'x'));
         return dir_ / "damaged.db";
       },
       "está dañado o no es un almacén de configuración"},
      {"emptied",
       [&] {
         writeFile(dir_ / "emptied.db", "");
         return dir_ / "emptied.db";
       },
       "está dañado o no es un almacén de configuración"},
      {"locked past its time-out",
       [&] {
         // Another program holds the store and does not let go.
         sqlite::Options o;
         o.create = true;
         cerrojo.emplace(dir_ / "locked.db", o);
         cerrojo->exec("CREATE TABLE t(x)");
         // An exclusive transaction that is never committed keeps every other reader out of the
         // store.
         cerrojo->exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; INSERT INTO t VALUES (1)");
         return dir_ / "locked.db";
       },
       "No se puede leer el almacén de configuración"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeRequest(in(), "^B02~0001^B03~020000");
    const auto antes = fs::last_write_time(in());
    const fs::path store = c.store();
    // ORVA_REGISTRY points the engine at the store for this case, and ORVA_ESPERA_ALMACEN_MS keeps
    // its wait for a busy store short.
    extraEnvironment_ = {"ORVA_REGISTRY=" + store.string(), "ORVA_ESPERA_ALMACEN_MS=300"};
    process::StartOptions o;
    o.argv = {(bin() / "interface").string(), in().string() + "," + out().string()};
    o.environment = environment();
    o.stderrFile = dir_ / "stderr";
    o.wait = true;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(process::start(o).exitCode, AlmacenIlegible);
    // With the short wait, even the locked store fails within five seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    cerrojo.reset();
    EXPECT_EQ(readFile(in()), "^B02~0001^B03~020000");
    // Not even the request's modification time changes.
    EXPECT_EQ(fs::last_write_time(in()), antes);
    EXPECT_EQ(received(), 0);
    EXPECT_TRUE(journalEmpty());
    EXPECT_TRUE(reversals().empty());
    EXPECT_FALSE(fs::exists(out()));
    // Said in the log (whatever "debug" would have said) and on standard error.
    EXPECT_NE(log().find(":ERROR: "), std::string::npos);
    EXPECT_NE(log().find(c.reason), std::string::npos) << log();
    EXPECT_NE(log().find(store.string()), std::string::npos) << log();
    // The log line ends by saying that nothing is sent and naming the request left in place.
    EXPECT_NE(log().find("; no se envía nada y " + in().string() + " queda en su lugar\r\n"),
              std::string::npos)
        << log();
    EXPECT_NE(readFile(dir_ / "stderr").find(c.reason), std::string::npos)
        << readFile(dir_ / "stderr");
    // Each case's log checks then see only its own lines.
    fs::remove_all(inst() / "Log");
  }
  // With the store back, the request left in place goes out.
  extraEnvironment_.clear();
  EXPECT_EQ(run(in().string() + "," + out().string()).exitCode, Hecho);
  EXPECT_EQ(received(), 1);
}

// ---- the file-size limit ----

TEST_F(EngineE2E, AFileSizeLimitNeverLosesTheRequest) {
  // The answer echoes B03: both it and the reversal exceed the limit; the journal's header
  // does not, so the request is sent, and the entry stays for the launcher to complete.
  const std::string big = "^B02~0001^B03~" + std::string(2000, '7') + "^B11~000001";
  struct Case {
    const char* name;
    rlim_t limit;
    int exitCode;
    int sent;
  } cases[] = {
      {"the journal cannot take it", 64, 9, 0},
      {"the answer and the reversal cannot be written", 1024, Pendiente, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int before = received();
    writeRequest(in(), big);
    rlimit antes{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &antes), 0);
    rlimit limite = antes;
    // Only the soft limit is lowered, so it can be restored to its earlier value afterwards.
    limite.rlim_cur = c.limit;
    // Only the engine started meanwhile writes under it.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
    // The engine inherits the lowered limit from this process.
    int code = run(in().string() + "," + out().string()).exitCode;
    ::setrlimit(RLIMIT_FSIZE, &antes);
    EXPECT_EQ(code, c.exitCode);
    EXPECT_EQ(received() - before, c.sent);
    EXPECT_FALSE(fs::exists(out()));
    if (c.sent == 0) {
      // When the journal could not take the request, it stays at its path unchanged and no entry
      // is left.
      EXPECT_EQ(readFile(in()), big);
      EXPECT_TRUE(journalEmpty());
      continue;
    }
    EXPECT_FALSE(fs::exists(in()));
    // The log cannot grow past the limit either: errors go to standard error too.
    EXPECT_NE(errors().find("ERROR: no se puede escribir " + out().string() + ": File too large"),
              std::string::npos)
        << errors();
    EXPECT_NE(errors().find("ERROR: no se puede guardar la reversa de " + in().string()),
              std::string::npos)
        << errors();
    // What the launcher does on its next tick: the sent request is stored for reversal.
    std::string recovered;
    // Run in this process under the normal limit again, recovery completes the one entry left
    // behind as a time-out.
    EXPECT_EQ(engine::recuperarDiario(
                  inst(), [&](std::string_view m) { recovered += std::string(m) + "\n"; }),
              1);
    EXPECT_NE(recovered.find("se completa como un time-out"), std::string::npos) << recovered;
    EXPECT_TRUE(journalEmpty());
    ASSERT_EQ(reversals().size(), 1u);
    // The reversal that could not be written under the limit is queued by recovery instead, with
    // CR LF appended.
    EXPECT_EQ(reversals()[0].texto, big + "\r\n");
  }
}

// ---- the journal and recovery ----

// Recovery never completes the entry of an engine that still runs, nor one another
// launcher is completing; once its engine is gone it completes it exactly once.
TEST_F(EngineE2E, AnEntryIsCompletedOnceAndNeverWhileItsEngineRuns) {
  writeRequest(in(), "^B02~0001^B03~020000");
  const fs::path aviso = dir_ / "aviso";
  process::StartOptions o;
  o.argv = {(bin() / "interface").string(), in().string() + "," + out().string()};
  o.environment = environment();
  // Holds the engine at the step after the runner has returned, with the request sent and nothing
  // written yet.
  o.environment.push_back("ORVA_PAUSA_PRUEBA=espera:" + aviso.string());
  o.stderrFile = dir_ / "stderr";
  // Without wait the call returns at once, so the engine runs while the test goes on.
  auto motor = process::start(o);
  ASSERT_TRUE(motor.started) << motor.error;
  // The notice holds the engine's process id and a newline once the pause has begun.
  ASSERT_TRUE(pruebas::esperarArchivo(
      aviso, 10s, [](const std::string& c) { return c.find('\n') != std::string::npos; }));
  EXPECT_NE(errors().find("pausa de prueba en \"espera\""), std::string::npos) << errors();

  // In flight: the request, its header and its answer's slot, none readable by others.
  const fs::path diario = inst() / "enCurso";
  std::vector<std::string> extensiones;
  for (const auto& e : fs::directory_iterator(diario)) {
    extensiones.push_back(e.path().extension());
    EXPECT_EQ(e.status().permissions() & fs::perms::others_all, fs::perms::none) << e.path();
  }
  std::sort(extensiones.begin(), extensiones.end());
  // One entry in flight: its request, its header and its answer file.
  EXPECT_EQ(extensiones, (std::vector<std::string>{".datos", ".pedido", ".respuesta"}));

  auto nada = [](std::string_view) {};
  // The live engine's lock keeps recovery out, so nothing is completed.
  EXPECT_EQ(engine::recuperarDiario(inst(), nada), 0) << "its engine still runs";
  EXPECT_FALSE(journalEmpty());

  ::kill(motor.pid, SIGKILL);
  // Reaps the killed engine, so its process id and locks are gone before recovery runs.
  process::waitFor(motor.pid);
  // Another launcher holds the entry: this one leaves it.
  std::string id = engine::EntradaDiario::ids(diario).at(0);
  {
    // Opening the entry from this process holds it the way another launcher would.
    auto otro = engine::EntradaDiario::abrir(diario, id);
    ASSERT_TRUE(otro.has_value());
    EXPECT_EQ(engine::recuperarDiario(inst(), nada), 0);
  }
  // Once the holder is gone, recovery completes the entry exactly once; the next call finds
  // nothing.
  EXPECT_EQ(engine::recuperarDiario(inst(), nada), 1);
  EXPECT_EQ(engine::recuperarDiario(inst(), nada), 0);
  EXPECT_TRUE(journalEmpty());
  ASSERT_EQ(reversals().size(), 1u);
  // The single message sent before the kill; recovery sends nothing itself.
  EXPECT_EQ(received(), 1);
}

// ---- many at once ----

TEST_F(EngineE2E, FiftyEnginesAtOnceGiveFiftyAnswersAndWholeLogLines) {
  constexpr int kEngines = 50;
  std::vector<pid_t> pids;
  for (int i = 0; i < kEngines; ++i) {
    std::string name = "r" + std::to_string(i) + ".txt";
    writeRequest(in(name), "^B02~" + std::to_string(1000 + i) + "^B03~020000");
    process::StartOptions o;
    o.argv = {(bin() / "interface").string(), in(name).string() + "," + out(name).string()};
    o.environment = environment();
    // No wait, so all fifty engines run at the same time.
    auto r = process::start(o);
    ASSERT_TRUE(r.started) << r.error;
    pids.push_back(r.pid);
  }
  // Every engine is reaped and must end as done.
  for (pid_t pid : pids) {
    auto r = process::waitFor(pid);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->exitCode, Hecho);
  }
  for (int i = 0; i < kEngines; ++i) {
    std::string name = "r" + std::to_string(i) + ".txt";
    EXPECT_EQ(
        sinSorteo(readFile(out(name))),
        "^B02~" + std::to_string(1000 + i) + "^B03~020000^B11~0709##^B39~00^T22~APROBADA^\r\n");
  }
  // Every line whole: one head, one title, one message, and the CR LF where it belongs.
  std::string text = log();
  // A whole line is the fixed head, then "svcrunner" or one of the fifty request paths, then a
  // colon and text without line breaks.
  std::regex line(R"(5-3-2026::14:07:09--(svcrunner|)" + dir_.string() +
                  R"(/in/r\d+\.txt):[^\r\n]*)");
  int lines = 0, entradas = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string one = text.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(one, line)) << one;
    // No second head inside a line, so no two engines' writes are mixed in one line.
    EXPECT_EQ(one.find("5-3-2026::", 1), std::string::npos) << one;
    entradas += one.find(":archivo entrada : ") != std::string::npos;
    ++lines;
    start = end + 2;
  }
  // Each engine logs its request path exactly once.
  EXPECT_EQ(entradas, kEngines);
  // A check that the total line count is a multiple of fifty.
  EXPECT_EQ(lines % kEngines, 0);
}

}  // namespace
}  // namespace orva
