/*
 * Tests for the SOAP runner, driving Executer::ejecutar against a local authorizer sandbox that
 * records each request under record/, and testing the detail helpers it uses directly. The helpers
 * cover template reading, envelope building, result cutting, time-out parsing and error mapping.
 * Each test gets its own installation folder through environment variables, holding the
 * WSConfig.ini template and the settings store. Settings written with setting() between calls are
 * seen by the same runner on its next ejecutar, so settings are read per call and not at
 * construction.
 */
#include "svcrunner/executer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "common/components.h"
#include "common/registry.h"
#include "sandbox/server.h"
#include "testing/servidor.h"

#include <httplib.h>

namespace orva::svcrunner {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Default template: the [SOAP Request] section gives the envelope, where #reemplazarMensaje# takes
// the escaped message, and [SOAP Action] gives the header line. Lines end in CRLF, yet the first
// test shows the body arrives with the section's lines joined and no line breaks.
constexpr const char* kTemplate =
    "[SOAP Request]\r\n"
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
    "<soap:Body><autorizar xmlns=\"http://tempuri.org/\">\r\n"
    "<mensaje>#reemplazarMensaje#</mensaje>\r\n"
    "</autorizar></soap:Body></soap:Envelope>\r\n"
    "[SOAP Action]\r\n"
    "SOAPAction: \"http://tempuri.org/autorizar\"\r\n";

// Binary mode keeps CRLF pairs intact, so log and request checks can match "\r\n" exactly.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ExecuterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries both the process id and the test name, so concurrent test processes
    // and successive tests never share files.
    dir_ = fs::temp_directory_path() /
           ("svcrunner-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything an earlier aborted run of the same test left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "record");
    // Both the installation folder and the settings store file are pointed into the scratch
    // folder, so the runner finds this WSConfig.ini and this registry.db.
    setenv("ORVA_INSTALL_DIR", dir_.c_str(), 1);
    setenv("ORVA_REGISTRY", (dir_ / "registry.db").c_str(), 1);
    std::ofstream(dir_ / "WSConfig.ini", std::ios::binary) << kTemplate;
  }
  void TearDown() override {
    // The server writes into record/, so it is stopped before the folder it writes to is removed.
    if (server_) server_->stop();
    unsetenv("ORVA_INSTALL_DIR");
    fs::remove_all(dir_);
  }

  void setting(const char* name, const char* value) {
    // Writes one value under the INTERFACE section of the svcrunner store, where the runner looks
    // up debug and TimeOutConection.
    Registry(bufferRegistro::svcrunner).grabar("INTERFACE", name, value);
  }

  // Starts a sandbox that records every request in record/ and applies the given default switches
  // (for example "delay=3000") to each answer. Returns the full authorizer endpoint URL. EXPECT
  // rather than ASSERT lets the test go on and fail at the request.
  std::string startServer(const std::string& switches = "") {
    sandbox::ServerConfig config;
    config.options.recordDir = dir_ / "record";
    config.options.defaultSwitches = switches;
    server_ = std::make_unique<sandbox::AuthorizerServer>(config);
    // error() is streamed only when start() failed, to say why.
    EXPECT_TRUE(server_->start()) << server_->error();
    return server_->httpUrl() + "/autorizadortrxseg/autorizador.asmx";
  }

  fs::path dir_;
  std::unique_ptr<sandbox::AuthorizerServer> server_;
};

TEST_F(ExecuterTest, TheMessageIsPostedEscapedInTheEnvelopeWithBothHeaders) {
  std::string url = startServer();
  Executer runner;
  std::string mensaje = "<MensajeADESFA><TipoMsj>200</TipoMsj><Nota>a & b</Nota></MensajeADESFA>";
  std::string answer = runner.ejecutar(url, mensaje);
  // ejecutar escapes the caller's message in place: only < and > become &lt; and &gt;, while the &
  // in "a & b" is left as it was.
  EXPECT_EQ(mensaje,
            "&lt;MensajeADESFA&gt;&lt;TipoMsj&gt;200&lt;/TipoMsj&gt;&lt;Nota&gt;a & "
            "b&lt;/Nota&gt;&lt;/MensajeADESFA&gt;");
  // The sandbox writes the first request as 0001.req: the request line, header lines separated by
  // "\n", a blank line, then the body.
  std::string req = readFile(dir_ / "record" / "0001.req");
  EXPECT_EQ(req.substr(0, req.find('\n')), "POST /autorizadortrxseg/autorizador.asmx");
  EXPECT_NE(req.find("\nContent-Type: text/xml; charset=utf-8\n"), std::string::npos) << req;
  EXPECT_NE(req.find("\nSOAPAction: \"http://tempuri.org/autorizar\"\n"), std::string::npos);
  // Everything after the first blank line is the posted body.
  std::string body = req.substr(req.find("\n\n") + 2);
  EXPECT_EQ(body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><autorizar "
            "xmlns=\"http://tempuri.org/\"><mensaje>" +
                mensaje + "</mensaje></autorizar></soap:Body></soap:Envelope>");
  // The escaped result comes back decoded.
  EXPECT_EQ(answer.substr(0, 60), "<?xml version='1.0'?><MensajeADESFA><EncabezadoMensaje><Rta>");
  EXPECT_NE(answer.find("<TipoMsj>210</TipoMsj>"), std::string::npos);
}

TEST_F(ExecuterTest, TemplateSectionsJoinTheirLinesAndMatchTheHeaderExactly) {
  std::ofstream(dir_ / "WSConfig.ini", std::ios::binary)
      << "[soap request]\nno\n[SOAP Request]\n<a>\n#reemplazarMensaje#\n</a>\n[Otra]\nx\n";
  // Section names are matched case-sensitively, so "[soap request]" is a distinct section. A
  // section's lines are concatenated with no separator, ending at the next "[" header.
  EXPECT_EQ(detail::leerSeccionConfig("SOAP Request"), "<a>#reemplazarMensaje#</a>");
  EXPECT_EQ(detail::leerSeccionConfig("soap request"), "no");
  // A section not present in the file yields the empty text.
  EXPECT_EQ(detail::leerSeccionConfig("SOAP Action"), "");
  std::string m = "<x/>";
  // armarSoap puts the escaped message where the marker stood in the SOAP Request section.
  EXPECT_EQ(detail::armarSoap(m), "<a>&lt;x/&gt;</a>");
  fs::remove(dir_ / "WSConfig.ini");
  // With no template file at all, every section reads as empty.
  EXPECT_EQ(detail::leerSeccionConfig("SOAP Request"), "");
}

// The envelope built from the message as it stands is the one ejecutar's escaping in place
// gives, with the marker anywhere in the template and any number of times.
TEST_F(ExecuterTest, TheEnvelopeFromAViewMatchesTheOneFromEscapingInPlace) {
  // Each case rewrites the template, then compares the non-mutating armarSobre with the in-place
  // armarSoap. Every occurrence of the marker is replaced (third case), a template without it is
  // sent unchanged, an empty message leaves an empty element, and an empty template gives an empty
  // envelope.
  struct Caso {
    const char* plantilla;
    const char* mensaje;
    const char* sobre;
  } casos[] = {
      {"<a>#reemplazarMensaje#</a>", "<x>1</x>", "<a>&lt;x&gt;1&lt;/x&gt;</a>"},
      {"#reemplazarMensaje#", "^B02~0001^", "^B02~0001^"},
      {"#reemplazarMensaje#|#reemplazarMensaje#", "<>", "&lt;&gt;|&lt;&gt;"},
      {"<a>sin marca</a>", "<x/>", "<a>sin marca</a>"},
      {"<a>#reemplazarMensaje#</a>", "", "<a></a>"},
      {"", "<x/>", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.plantilla) + " / " + c.mensaje);
    std::ofstream(dir_ / "WSConfig.ini", std::ios::binary)
        << "[SOAP Request]\n" << c.plantilla << "\n";
    const std::string mensaje = c.mensaje;
    EXPECT_EQ(detail::armarSobre(mensaje), c.sobre);
    // armarSobre takes the message by const reference and must leave it untouched.
    EXPECT_EQ(mensaje, c.mensaje);
    std::string enSuLugar = c.mensaje;
    EXPECT_EQ(detail::armarSoap(enSuLugar), c.sobre);
  }
}

TEST_F(ExecuterTest, TheResultElementIsCutOutAndDecoded) {
  // Only the text between the autorizarResult tags is kept, and only &lt; and &gt; are decoded:
  // &amp; comes back as &amp;, matching the bracket-only escaping on the way out.
  EXPECT_EQ(detail::extraerResultado(
                "<r><autorizarResult>&lt;a&gt;&amp;&lt;/a&gt;</autorizarResult></r>"),
            "<a>&amp;</a>");
  // Without the element, the whole answer is decoded.
  EXPECT_EQ(detail::extraerResultado("<html>&lt;b&gt;</html>"), "<html><b></html>");
  // An opening tag with no closing tag returns the text unchanged.
  EXPECT_EQ(detail::extraerResultado("<autorizarResult>sin cierre"), "<autorizarResult>sin cierre");
  EXPECT_EQ(detail::extraerResultado("<autorizarResult></autorizarResult>"), "");
}

// A request of some hundred kilobytes of XML has as many brackets: escaping them, and
// decoding the answer, must take one pass over the text, not one per bracket.
TEST_F(ExecuterTest, LargeMessagesAreEscapedAndDecodedInOnePass) {
  std::ofstream(dir_ / "WSConfig.ini", std::ios::binary)
      << "[SOAP Request]\n<m>#reemplazarMensaje#</m>\n";
  std::string item = "<Item><C>1</C></Item>";
  std::string mensaje;
  // The item is 21 bytes with 4 tags, so 40000 copies give 840000 bytes and 8 × 40000 = 320000
  // brackets.
  for (int i = 0; i < 40000; ++i) mensaje += item;  // 840 kB, 320 000 brackets
  std::string original = mensaje;
  auto t0 = std::chrono::steady_clock::now();
  std::string sobre = detail::armarSoap(mensaje);
  std::string vuelta =
      detail::extraerResultado("<autorizarResult>" + mensaje + "</autorizarResult>");
  auto took = std::chrono::steady_clock::now() - t0;
  // Each bracket grows from 1 to 4 bytes, adding 3: 840000 + 960000 = 1800000 bytes.
  EXPECT_EQ(mensaje.size(), original.size() + 3 * 320000);
  // 36 bytes = "&lt;Item&gt;" (12) + "&lt;C&gt;" (9) + "1" + "&lt;/C&gt;" (10) + the next "&lt;"
  // (4).
  EXPECT_EQ(mensaje.substr(0, 36), "&lt;Item&gt;&lt;C&gt;1&lt;/C&gt;&lt;");
  EXPECT_EQ(sobre, "<m>" + mensaje + "</m>");
  EXPECT_EQ(vuelta, original);
  // A per-bracket rescan or reallocation over 1.8 MB would be far slower than a second; one linear
  // pass fits easily.
  EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms";
}

TEST_F(ExecuterTest, TimeOutTextsConvertLikeASixteenBitInteger) {
  struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"60", true, 60}, {" 5 ", true, 5},    {"2.5", true, 2},  {"3.5", true, 4},
               {"-1", true, -1}, {"32768", false, 0}, {"abc", false, 0}, {"", false, 0}};
  for (const auto& c : cases) {
    int v = 0;
    EXPECT_EQ(detail::convertirTimeOut(c.text, v), c.ok) << c.text;
    // v is only meaningful when conversion succeeded.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST_F(ExecuterTest, ASlowAnswerEndsTheWaitAfterTheTimeOutWithTheEmptyText) {
  // The sandbox holds every answer 3000 ms while the runner's time-out is 1 s, so the wait must
  // end on the runner's side.
  std::string url = startServer("delay=3000");
  setting("TimeOutConection", "1");
  Executer runner;
  std::string mensaje = "^B02~0001";
  std::clock_t cpu0 = std::clock();
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(runner.ejecutar(url, mensaje), "");
  auto waited = std::chrono::steady_clock::now() - t0;
  // The window from 950 ms to 1800 ms confirms the 1 s bound was honoured, neither cut short nor
  // extended to the server's 3 s.
  EXPECT_GE(waited, 950ms);
  EXPECT_LT(waited, 1800ms);
  // Under 50 ms of CPU for a one-second wait shows the runner blocks rather than spinning while it
  // waits.
  EXPECT_LT(1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC, 50.0);
}

// Counts the .msg files the sandbox wrote, one per message it received. The bool from the
// extension comparison adds 1 or 0.
int recibidos(const fs::path& carpeta) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(carpeta)) n += e.path().extension() == ".msg";
  return n;
}

// Only a 2xx answer that is not a SOAP fault is the authorizer's word; anything else is no
// answer at all (and so the engine's time-out), with the reason in the log.
TEST_F(ExecuterTest, ErrorStatusesAndFaultsAreNoAnswerOthersAreReturned) {
  // A SOAP fault returned with status 200: it must still count as no answer.
  const std::string falla =
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>sin saldo</faultstring>"
      "</soap:Fault></soap:Body></soap:Envelope>";
  const std::string resultado = "<r><autorizarResult>^B39~00^</autorizarResult></r>";
  // A server for the answers the sandbox does not give: a fault with status 200 and a
  // result element under an error status.
  pruebas::ServidorLocal raro([&](httplib::Server& s) {
    s.Post("/falla200", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(falla, "text/xml");
    });
    s.Post("/error404", [&](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(resultado, "text/xml");
    });
    s.Post("/falla-sin-prefijo", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<Envelope><Body><Fault><faultstring>x</faultstring></Fault></Body>"
          "</Envelope>",
          "text/xml");
    });
  });
  ASSERT_TRUE(raro.listo()) << raro.error();
  // The SBX field appended to each sandbox message asks the sandbox for a particular kind of
  // answer: html, fault, nolength, general133, close or empty.
  std::string sandbox = startServer();
  // Logging must be on for the per-case reasons below to be written.
  setting("debug", "Y");
  struct Caso {
    std::string url, mensaje;
    // A non-empty respuesta is a prefix the answer must start with; an empty one means the answer
    // must be exactly "".
    const char* respuesta;  // what the answer begins with; "" : no answer
    const char* log;        // what the log says then
  } casos[] = {
      {sandbox, "^B02~0001^SBX~html", "", "respondió con el estado 500"},
      {sandbox, "^B02~0001^SBX~fault", "", "respondió con el estado 500"},
      {raro.url("/falla200"), "^B02~0001", "", "falla SOAP: sin saldo"},
      {raro.url("/falla-sin-prefijo"), "^B02~0001", "", "falla SOAP: x"},
      {raro.url("/error404"), "^B02~0001", "", "respondió con el estado 404"},
      {sandbox, "^B02~0001^SBX~nolength", "^TMSG~210^B02~0001", nullptr},
      {sandbox, "^B02~0001^SBX~general133", "^TMSG~210<respuestaGeneral>133</respuestaGeneral>",
       nullptr},
      {sandbox, "^B02~0001^SBX~close", "", nullptr},
      {sandbox, "^B02~0001^SBX~empty", "", nullptr},
  };
  for (auto& c : casos) {
    SCOPED_TRACE(c.url + " " + c.mensaje);
    // Removing Log/ before each case means the log read afterwards holds only this case's lines.
    fs::remove_all(dir_ / "Log");
    Executer runner;
    auto t0 = std::chrono::steady_clock::now();
    std::string answer = runner.ejecutar(c.url, c.mensaje);
    // Every failure shape must end well within 2 s, not run into a time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    if (*c.respuesta == '\0') {
      EXPECT_EQ(answer, "");
    } else {
      // rfind at position 0 returns 0 only when the answer begins with the prefix.
      EXPECT_EQ(answer.rfind(c.respuesta, 0), 0u) << answer;
    }
    // Cases with a null log are not checked for log content, such as a dropped connection or an
    // empty body.
    if (c.log != nullptr) {
      std::string texto;
      for (const auto& e : fs::directory_iterator(dir_ / "Log")) texto += readFile(e.path());
      EXPECT_NE(texto.find(std::string("SVCRUNNER - ERROR: ")), std::string::npos) << texto;
      EXPECT_NE(texto.find(c.log), std::string::npos) << texto;
    }
  }
}

TEST_F(ExecuterTest, ASettingsStoreThatCannotBeReadSendsNothingAndSaysWhy) {
  std::string url = startServer();
  // A damaged store: debug cannot be known, so the failure is logged whatever it says.
  std::ofstream(dir_ / "registry.db", std::ios::binary) << std::string(4096, 'x');
  Executer runner;
  bool avisado = false;
  // The assignment both records that the hook ran and returns true, so the hook would have let the
  // post go had it been called.
  runner.antesDeEnviar([&] { return avisado = true; });
  std::string mensaje = "^B02~0001";
  EXPECT_EQ(runner.ejecutar(url, mensaje), "");
  // Neither the sandbox nor the hook saw anything: the store is read before anything goes out.
  EXPECT_EQ(recibidos(dir_ / "record"), 0);
  EXPECT_FALSE(avisado);
  std::string texto;
  for (const auto& e : fs::directory_iterator(dir_ / "Log")) texto += readFile(e.path());
  EXPECT_NE(texto.find("--svcrunner:SVCRUNNER - ERROR: El almacén de configuración " +
                       (dir_ / "registry.db").string() + " está dañado"),
            std::string::npos)
      << texto;
  // The error line states the damaged store's path and ends with the note that nothing is sent, in
  // CRLF form.
  EXPECT_NE(texto.find("; no se envía nada\r\n"), std::string::npos) << texto;
}

TEST_F(ExecuterTest, TheHostIsToldRightBeforeThePostGoesOutAndOnlyThen) {
  std::string url = startServer();
  Executer runner;
  int avisos = 0, vistosAlAvisar = -1;
  bool permitir = true;
  runner.antesDeEnviar([&] {
    ++avisos;
    // Counting received messages inside the hook shows whether the sandbox already had the post
    // when the host was told.
    vistosAlAvisar = recibidos(dir_ / "record");
    return permitir;
  });
  std::string mensaje = "^B02~0001";
  // A permitted post gets a non-empty answer from the sandbox.
  EXPECT_NE(runner.ejecutar(url, mensaje), "");
  EXPECT_EQ(avisos, 1);
  EXPECT_EQ(vistosAlAvisar, 0) << "the authorizer had the message before the host was told";
  EXPECT_EQ(recibidos(dir_ / "record"), 1);
  // A host that cannot let it go: nothing is sent.
  permitir = false;
  // A hook returning false stops the post: the hook was called a second time, yet the record still
  // holds one message.
  EXPECT_EQ(runner.ejecutar(url, mensaje), "");
  EXPECT_EQ(avisos, 2);
  EXPECT_EQ(recibidos(dir_ / "record"), 1);
  // No time to wait: nothing goes out, and the host is not told.
  setting("TimeOutConection", "0");
  // A time-out of 0 ends the call before the hook is reached, so the count of hook calls stays at
  // 2.
  EXPECT_EQ(runner.ejecutar(url, mensaje), "");
  EXPECT_EQ(avisos, 2);
}

TEST_F(ExecuterTest, AnUnreachableOrInvalidAddressGivesTheEmptyTextAtOnce) {
  // Port 1 refuses the connection, the second text does not parse as a URL, and ftp is not an HTTP
  // scheme. Each must give "" quickly instead of waiting for a time-out.
  for (std::string url : {"http://127.0.0.1:1/x", "no es una url", "ftp://127.0.0.1/x"}) {
    Executer runner;
    std::string mensaje = "^B02~0001";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(runner.ejecutar(url, mensaje), "") << url;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s) << url;
  }
}

TEST_F(ExecuterTest, WithDebugYTheStepsAreLogged) {
  std::string url = startServer();
  setting("debug", "Y");
  setting("TimeOutConection", "7");
  Executer runner;
  std::string mensaje = "^B02~0001";
  runner.ejecutar(url, mensaje);
  fs::path log;
  // The loop keeps the last entry; with Log/ fresh there is only the one log file.
  for (const auto& e : fs::directory_iterator(dir_ / "Log")) log = e.path();
  std::string text = readFile(log);
  // Log files are named with the Interface_Log_ prefix.
  EXPECT_EQ(log.filename().string().rfind("Interface_Log_", 0), 0u);
  EXPECT_NE(text.find("--svcrunner:SVCRUNNER - Cargo XML\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("--svcrunner:SVCRUNNER - Mensaje a procesar:<?xml"), std::string::npos);
  EXPECT_NE(text.find("--svcrunner:SVCRUNNER - xml cargado\r\n"), std::string::npos);
  // The logged time-out echoes the TimeOutConection setting (7) and the target URL.
  EXPECT_NE(text.find("--svcrunner:SVCRUNNER - TIME OUT: 7 DIR: " + url + "\r\n"),
            std::string::npos);

  // With the template gone, the next call logs that the file is missing, with its full path.
  fs::remove(dir_ / "WSConfig.ini");
  runner.ejecutar(url, mensaje);
  EXPECT_NE(readFile(log).find("--svcrunner:SVCRUNNER - ERROR: no se encuentra " +
                               (dir_ / "WSConfig.ini").string() + "\r\n"),
            std::string::npos);

  // Only uppercase "Y" turns logging on: with "y" no Log folder is even created.
  setting("debug", "y");
  fs::remove_all(dir_ / "Log");
  runner.ejecutar(url, mensaje);
  EXPECT_FALSE(fs::exists(dir_ / "Log"));
}

TEST_F(ExecuterTest, TheRunnerIsMadeByItsProgId) {
  // Registration must happen first so that crear can resolve the prog id "SVCRUNNER.executer" to a
  // runner.
  registrarComponente();
  auto runner = components::crear<IExecuter>("SVCRUNNER.executer");
  EXPECT_NE(runner, nullptr);
}

}  // namespace
}  // namespace orva::svcrunner
