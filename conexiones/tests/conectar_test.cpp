/*
 * Tests the connection control Conectar against a sandbox transaction endpoint, sending over HTTP,
 * over HTTPS, and through a proxy that asks for Basic credentials. Every test has its own
 * installation folder, settings store and fixed clock, with logging on and the proxy environment
 * variables cleared, so only the settings can choose the proxy path. Each test checks the request
 * the endpoint received, the text generarTrx returns and leaves in salida, and the log lines. A
 * ^SBX~ switch in the message picks how the endpoint answers, and a parametrised table maps each
 * answer to its result for each answer kind.
 */
#include "conexiones/conectar.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/components.h"
#include "common/crypt/crypt.h"
#include "common/registry.h"
#include "platform/clock.h"
#include "sandbox/transactions/transactions.h"
#include "testing/instalacion.h"
#include "testing/proxy.h"
#include "testing/servidor.h"
#include "webpost/webpost.h"

namespace orva::conexiones {
namespace {

namespace fs = std::filesystem;
using Lineas = std::vector<std::string>;
using sandbox::transactions::Recibido;
using sandbox::transactions::TransactionServer;

constexpr const char* kCliGener = "APLICACIONES\\CLIGENER";
// The control's own answer when no usable one came; textoError(133) builds the same text.
constexpr const char* kTimeOut = "^B39~133^T22~Supero el time out ^";
// Given instead of kTimeOut for the XML answer kinds, as the table's xmF and xmM rows show.
constexpr const char* kTimeOutXml =
    "<?xml version='1.0'?><trxorva><respTrx><respuestaGeneral>133</respuestaGeneral>"
    "<visor>Supero el Time Out</visor></respTrx></trxorva>";
constexpr const char* kAprobada = "^TMSG~210^B02~0001^B11~000042^B39~00^T22~APROBADA^";
// Prefix built from the fixed clock set in SetUp: day, month and year without padding, the title,
// then the time and "--".
constexpr const char* kPrefijoLog = "5-3-2026:conecxiones:14:07:09--";

// Each test: an installation folder, settings store and clock of its own, logging on, and
// the sandbox transaction endpoint over HTTP and HTTPS (its certificate trusted).
class ConectarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = std::make_unique<pruebas::Instalacion>("conexiones");
    dir_ = inst_->dir();
    // A proxy named in the environment could otherwise carry requests that tests on the direct
    // path count at the endpoint.
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"})
      inst_->variable(v, std::nullopt);
    // The fixed clock makes both kPrefijoLog and the month-and-year log file name of archivoLog
    // predictable.
    clock::setFixed(clock::LocalTime{2026, 3, 5, 14, 7, 9, 4});
    // Only the exact value "Y" turns logging on; a later test shows that "y" leaves it off.
    reg().grabar("interface", "debug", "Y");

    sandbox::ServerConfig config;
    // The ports actually used are read back from the server (httpsPort, httpPort) rather than
    // fixed here.
    config.httpsPort = 0;
    servidor_ = std::make_unique<TransactionServer>(config);
    ASSERT_TRUE(servidor_->start()) << servidor_->error();
    ca_ = dir_ / "ca.pem";
    // The server's certificate is written out and named by SSL_CERT_FILE, so HTTPS sends to the
    // sandbox endpoint are accepted.
    std::ofstream(ca_) << servidor_->certPem();
    inst_->variable("SSL_CERT_FILE", ca_.string());
  }
  void TearDown() override {
    servidor_.reset();
    clock::setFixed(std::nullopt);
    inst_.reset();
  }

  static Registry reg() { return Registry(bufferRegistro::conexiones); }

  // A control posting to the endpoint's HTTPS address, 5 seconds to answer.
  Conectar control() {
    Conectar c;
    c.DireccionHost(servidor_->httpsUrl() + "/autorizador/trx.asp");
    c.tiempoConec(5);
    return c;
  }

  static std::string enviar(Conectar& c, std::string mensaje) { return c.generarTrx(mensaje); }

  fs::path archivoLog() const { return dir_ / "Logs" / "Conexiones_log32026.log"; }

  // The log's lines without their date and title, after checking that every line has them.
  Lineas lineasLog() const {
    Lineas v;
    std::istringstream in(pruebas::leerArchivo(archivoLog()));
    std::string l;
    while (std::getline(in, l)) {
      EXPECT_EQ(l.back(), '\r');
      l.pop_back();
      EXPECT_EQ(l.rfind(kPrefijoLog, 0), 0u) << l;
      v.push_back(l.substr(std::string(kPrefijoLog).size()));
    }
    return v;
  }

  std::unique_ptr<pruebas::Instalacion> inst_;
  fs::path dir_, ca_;
  std::unique_ptr<TransactionServer> servidor_;
};

TEST_F(ConectarTest, DirectSendPostsTheMessageAndReturnsTheUnframedAnswer) {
  // Credentials are stored, the password scrambled by cifrarClave, yet a send to a server that
  // does not ask for them carries no Authorization header.
  reg().grabar(kCliGener, "uProxy", "usuario");
  reg().grabar(kCliGener, "pProxy", crypt::cifrarClave("clave"));
  Conectar c = control();
  // The direct path returns the answer without the frame the proxy path keeps, and leaves the same
  // text in salida.
  EXPECT_EQ(enviar(c, "^B02~0001^B11~000042^TMSG~200"), kAprobada);
  EXPECT_EQ(c.salida(), kAprobada);

  const auto r = servidor_->recibidos();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].metodo, "POST");
  EXPECT_EQ(r[0].ruta, "/autorizador/trx.asp");
  // The endpoint receives the message with two spaces in front of it.
  EXPECT_EQ(r[0].cuerpo, "  ^B02~0001^B11~000042^TMSG~200");
  EXPECT_EQ(r[0].tipo, "text/plain");
  EXPECT_EQ(r[0].autorizacion, "");  // nobody asked for them

  // Direct path log: the message, the request, the path taken, the wait, then the answer after
  // "termino contador:".
  EXPECT_EQ(lineasLog(), (Lineas{
                             "empieso generar:^B02~0001^B11~000042^TMSG~200",
                             "envio request:",
                             "envio sin proxy",
                             "espero respuesta",
                             std::string("termino contador:") + kAprobada,
                         }));
}

// After the first POST is refused, the same body is posted again with Basic credentials built from
// uProxy and the unscrambled pProxy.
TEST_F(ConectarTest, ServerAskingForCredentialsGetsTheUnscrambledOnes) {
  reg().grabar(kCliGener, "uProxy", "usuario");
  reg().grabar(kCliGener, "pProxy", crypt::cifrarClave("clave"));
  Conectar c = control();
  EXPECT_EQ(enviar(c, "^B02~0001^B11~000042^TMSG~200^SBX~pideclave"), kAprobada);
  const auto r = servidor_->recibidos();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].autorizacion, "");
  EXPECT_EQ(r[1].autorizacion, "Basic dXN1YXJpbzpjbGF2ZQ==");  // usuario:clave
  EXPECT_EQ(r[1].cuerpo, r[0].cuerpo);

  // Without credentials to give, the refusal is no answer.
  reg().grabar(kCliGener, "uProxy", "");
  // With uProxy empty, the refusal ends the send after one request, making three in all.
  EXPECT_EQ(enviar(c, "^B02~0001^SBX~pideclave"), kTimeOut);
  EXPECT_EQ(servidor_->recibidos().size(), 3u);
}

TEST_F(ConectarTest, PortHostNamesThePortOfAnAddressWithoutOne) {
  Conectar c = control();
  c.DireccionHost("http://127.0.0.1/trx");
  // portHost applies because the address names no port; the URL's path is kept as given.
  c.portHost(static_cast<std::int16_t>(servidor_->httpPort()));
  EXPECT_EQ(enviar(c, "^B02~0001^B11~000042^TMSG~200"), kAprobada);
  EXPECT_EQ(servidor_->recibidos().at(0).ruta, "/trx");
}

// What the direct path makes of each kind of answer, for each answer kind.
struct CasoRespuesta {
  const char* nombre;
  const char* tipo;     // tipoAplicacion
  const char* mensaje;  // switches of the endpoint go in the message
  const char* esperado;
};

// Each row gives an answer kind, a message with an endpoint switch, and the expected result. hl7
// and unknown kinds drop the frame; without an end-of-block, only the XML kinds take the text as
// it came. A short or empty answer gives "^B39~135^" for hl7, the XML time-out for XML kinds and
// kTimeOut otherwise. A lower-case HTML page counts as short, an upper-case one as no answer.
const CasoRespuesta kRespuestas[] = {
    {"hl7_block", "hl7", "^B02~0001^B11~000042^TMSG~200", kAprobada},
    {"other_kind_unframed_like_hl7", "abc", "^B02~0001^B11~000042^TMSG~200", kAprobada},
    {"hl7_without_end_of_block_is_no_answer", "hl7", "^B02~0001^SBX~sinmarco", kTimeOut},
    {"xml_kind_takes_the_text_as_it_came", "xmF", "^B02~0001^SBX~sinmarco",
     "^TMSG~210^B02~0001^B39~00^T22~APROBADA^"},
    {"xml_answer", "xma", "<Consulta/>",
     "<Respuesta><respuestaGeneral>0</respuestaGeneral></Respuesta>"},
    {"short_hl7", "hl7", "^SBX~corta", "^B39~135^"},
    {"short_xml", "xmF", "^SBX~corta", kTimeOutXml},
    {"short_other_kind_is_no_answer", "abc", "^SBX~corta", kTimeOut},
    {"empty_hl7", "hl7", "^SBX~empty", "^B39~135^"},
    {"html_page_hl7", "hl7", "^SBX~html", "^B39~135^"},
    {"html_page_xml", "xmM", "^SBX~html", kTimeOutXml},
    {"upper_case_page_xml", "xmM", "^SBX~htmlmayus", kTimeOut},
};

class RespuestaDirecta : public ConectarTest,
                         public ::testing::WithParamInterface<CasoRespuesta> {};

TEST_P(RespuestaDirecta, AnswerBecomesTheExpectedResult) {
  const CasoRespuesta& caso = GetParam();
  Conectar c = control();
  // The kind named here overrides the "tipo" setting for this control.
  c.tipoAplicacion(caso.tipo);
  EXPECT_EQ(enviar(c, caso.mensaje), caso.esperado);
  EXPECT_EQ(c.salida(), caso.esperado);
}

INSTANTIATE_TEST_SUITE_P(Conexiones, RespuestaDirecta, ::testing::ValuesIn(kRespuestas),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(ConectarTest, AnswerKindComesFromTheSettingUnlessTheHostNamesOne) {
  reg().grabar("aplicaciones\\cliGener", "tipo", "xmF");
  Conectar c = control();
  EXPECT_EQ(enviar(c, "^SBX~corta"), kTimeOutXml);
  c.tipoAplicacion("hl7");
  c.salida("");
  EXPECT_EQ(enviar(c, "^SBX~corta"), "^B39~135^");
}

TEST_F(ConectarTest, AnswerLaterThanTiempoConecIsTheTimeOutAnswer) {
  Conectar c = control();
  c.tiempoConec(1);
  int turnos = 0;
  // Counts the turns the control gives the host while it waits for an answer.
  c.eventosPendientes = [&turnos] { ++turnos; };
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(enviar(c, "^B02~0001^SBX~delay=3000"), kTimeOut);
  // The time-out answer comes well before the endpoint's 3-second delay ends, so the wait stops at
  // tiempoConec, not at the server.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
  EXPECT_GT(turnos, 3);  // the host's events ran while it waited
  EXPECT_EQ(c.salida(), kTimeOut);
}

// An answer an earlier call left in salida is not taken for the answer of a new one.
TEST_F(ConectarTest, LeftoverSalidaIsNotReturnedForANewTransaction) {
  Conectar c = control();
  // Each send replaces what salida held; when the new answer is unusable, the result is kTimeOut,
  // not the leftover text.
  c.salida("respuesta anterior");
  EXPECT_EQ(enviar(c, "^B02~0001^B11~000042^TMSG~200"), kAprobada);
  c.salida("respuesta anterior");
  EXPECT_EQ(enviar(c, "^SBX~sinmarco"), kTimeOut);
}

TEST_F(ConectarTest, TiempoConecZeroSendsNothingAndGivesTheTimeOutAnswer) {
  // This control never gets tiempoConec, so it keeps the 0 it starts with, and no request reaches
  // the endpoint.
  Conectar c;
  c.DireccionHost(servidor_->httpsUrl() + "/trx");
  c.salida("respuesta anterior");
  EXPECT_EQ(enviar(c, "^B02~0001"), kTimeOut);
  EXPECT_TRUE(servidor_->recibidos().empty());
}

TEST_F(ConectarTest, UnreachableEndpointIsTheTimeOutAnswer) {
  Conectar c = control();
  // Gives a port nothing listens on; the refused connection ends as the same kTimeOut as a late
  // answer.
  pruebas::PuertoCerrado cerrado;
  c.DireccionHost("https://127.0.0.1:" + std::to_string(cerrado.puerto()) + "/trx");
  EXPECT_EQ(enviar(c, "^B02~0001"), kTimeOut);
}

TEST_F(ConectarTest, UnusableAddressFailsWithItsDescriptionAndKeepsSalida) {
  Conectar c = control();
  // A scheme the client cannot use ends as a failure: the result is a description rather than
  // kTimeOut, salida keeps its old value, and nothing is sent.
  c.DireccionHost("gopher+x://127.0.0.1/trx");
  c.salida("anterior");
  const std::string r = enviar(c, "^B02~0001");
  EXPECT_FALSE(r.empty());
  EXPECT_NE(r, kTimeOut);
  EXPECT_EQ(c.salida(), "anterior");
  EXPECT_TRUE(servidor_->recibidos().empty());
}

// A settings store that cannot be read is not a store of defaults: nothing is sent (the
// default would be the direct path, round the proxy the settings may name).
TEST_F(ConectarTest, UnreadableSettingsStoreFailsTheTransaction) {
  Conectar c = control();
  // A first good send shows the setup works, so the later failure comes from the damaged store
  // alone.
  EXPECT_EQ(enviar(c, "^B02~0001^B11~000042^TMSG~200"), kAprobada);
  const fs::path danado = dir_ / "danado.db";
  pruebas::escribirArchivo(danado, std::string(4096, 'x'));
  // ORVA_REGISTRY points the settings store at a file of 4096 'x' bytes. The failure text must
  // name that file, and the endpoint still has only the first request.
  inst_->variable("ORVA_REGISTRY", danado.string());
  const std::string r = enviar(c, "^B02~0001^B11~000042^TMSG~200");
  EXPECT_NE(r.find(danado.string()), std::string::npos) << r;
  EXPECT_EQ(c.desenlace(), Conectar::Desenlace::Fallo);
  EXPECT_EQ(servidor_->recibidos().size(), 1u);
}

// UsoProxy is "true" in any letter case for the proxy path; anything else goes direct.
TEST_F(ConectarTest, OnlyTrueInAnyCaseSelectsTheProxyPath) {
  struct Caso {
    const char* valor;
    bool proxy;
  };
  // With the POST component unregistered, the proxy path fails at once with the component error
  // text, which tells the two paths apart without a running proxy.
  components::quitar(webpost::kProgId);  // the proxy path then fails at once, and says so
  for (const Caso& caso : {Caso{"TRUE", true}, Caso{"true", true}, Caso{"1", false},
                           Caso{"", false}, Caso{"False", false}}) {
    reg().grabar(kCliGener, "UsoProxy", caso.valor);
    Conectar c = control();
    c.salida("");
    const std::string r = enviar(c, "^B02~0001^B11~000042^TMSG~200");
    EXPECT_EQ(r, caso.proxy ? "El componente ActiveX no puede crear el objeto" : kAprobada)
        << caso.valor;
  }
}

// Through tinyproxy asking for Basic credentials, by the HTTP POST component.
class ConProxy : public ConectarTest {
 protected:
  void SetUp() override {
    ConectarTest::SetUp();
    // The proxy asks for "usuario"/"clave" and is given only the endpoint's HTTPS port in its port
    // list.
    proxy_ = std::make_unique<pruebas::Tinyproxy>(dir_, "usuario", "clave",
                                                  std::vector<int>{servidor_->httpsPort()});
    ASSERT_TRUE(proxy_->listo()) << "tinyproxy did not start: " << proxy_->error();
    webpost::registrarComponente();
    webpost::soloPruebas::fijar(webpost::soloPruebas::Destino{servidor_->httpsPort(), ca_});
    reg().grabar(kCliGener, "UsoProxy", "True");
    reg().grabar(kCliGener, "uProxy", "usuario");
    reg().grabar(kCliGener, "pProxy", crypt::cifrarClave("clave"));
    // dProxy holds the proxy's address, and with UsoProxy "True" every control in these tests
    // takes the proxy path.
    reg().grabar(kCliGener, "dProxy", proxy_->direccion());
  }
  // The product's addresses name no port: the component always asks for 443, which the
  // test seam turns into the endpoint's port.
  Conectar control() {
    Conectar c = ConectarTest::control();
    c.DireccionHost("https://127.0.0.1/autorizador/trx.asp");
    return c;
  }
  void TearDown() override {
    // Setup is undone in reverse: the seam is cleared and the component removed before the proxy
    // stops, then the base TearDown runs.
    webpost::soloPruebas::fijar(std::nullopt);
    components::quitar(webpost::kProgId);
    proxy_.reset();
    ConectarTest::TearDown();
  }
  std::unique_ptr<pruebas::Tinyproxy> proxy_;
};

TEST_F(ConProxy, AnswerComesBackThroughTheProxyAsItCame) {
  Conectar c = control();
  // On the proxy path, the answer keeps its frame: 0x0B in front, and 0x1C and a carriage return
  // after it.
  const std::string enmarcada = std::string("\x0b") + kAprobada + "\x1c\r";
  EXPECT_EQ(enviar(c, "^B02~0001^B11~000042^TMSG~200"), enmarcada);
  EXPECT_EQ(c.salida(), enmarcada);
  const auto r = servidor_->recibidos();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].cuerpo, "  ^B02~0001^B11~000042^TMSG~200");
  EXPECT_EQ(proxy_->connects().size(), 2u);  // refused without credentials, then let through
  // On the proxy path, log lines for creating and running the component take the place of the
  // direct path's wait line.
  EXPECT_EQ(lineasLog(), (Lineas{
                             "empieso generar:^B02~0001^B11~000042^TMSG~200",
                             "envio request:",
                             "envio con proxy",
                             "cree el objeto",
                             "mando ejecutar",
                             "termino ejecutar",
                             "termino contador:" + enmarcada,
                         }));
}

TEST_F(ConProxy, UpperCaseHtmlPageIsTheTimeOutAnswerAndLowerCaseComesBackAsItIs) {
  Conectar c = control();
  EXPECT_EQ(enviar(c, "^SBX~htmlmayus"), kTimeOut);
  const std::string pagina = enviar(c, "^SBX~html");
  EXPECT_EQ(pagina.rfind("<html>", 0), 0u) << pagina;
}

// The proxy refuses the wrong password, nothing reaches the endpoint, and the result is kTimeOut.
TEST_F(ConProxy, WrongProxyPasswordGivesTheTimeOutAnswer) {
  reg().grabar(kCliGener, "pProxy", crypt::cifrarClave("otra"));
  Conectar c = control();
  EXPECT_EQ(enviar(c, "^B02~0001"), kTimeOut);
  EXPECT_TRUE(servidor_->recibidos().empty());
}

// ---- The log ----

TEST_F(ConectarTest, LogLineHasTheControlsLayout) {
  Conectar c;
  std::string texto = "abc";
  // One guardarLog call writes a single line: the clock prefix, the text and CRLF.
  c.guardarLog(texto);
  EXPECT_EQ(pruebas::leerArchivo(archivoLog()), "5-3-2026:conecxiones:14:07:09--abc\r\n");
}

TEST_F(ConectarTest, LogOffStillCreatesTheFolderButWritesNothing) {
  reg().grabar("interface", "debug", "y");
  Conectar c;
  std::string texto = "abc";
  c.guardarLog(texto);
  EXPECT_TRUE(fs::is_directory(dir_ / "Logs"));
  EXPECT_FALSE(fs::exists(archivoLog()));
}

// An existing folder whose name differs only in letter case is reused instead of creating "Logs".
TEST_F(ConectarTest, AnExistingLogsFolderInAnotherLetterCaseIsUsed) {
  fs::create_directories(dir_ / "LOGS");
  Conectar c;
  std::string texto = "abc";
  c.guardarLog(texto);
  EXPECT_TRUE(fs::exists(dir_ / "LOGS" / "Conexiones_log32026.log"));
  EXPECT_FALSE(fs::exists(dir_ / "Logs"));
}

TEST(TextoError, CodesAndTheirMessages) {
  // Each text is "^B39~", the code, "^T22~", the message and a closing "^".
  EXPECT_EQ(textoError(133), "^B39~133^T22~Supero el time out ^");
  EXPECT_EQ(textoError(124), "^B39~124^T22~Error al Establecer la Conexión con el Servidor^");
  EXPECT_EQ(textoError(200),
            "^B39~200^T22~200 - Problemas con la conexión, Comuniquese con linea de ayuda^");
}

// After this one registration, the test expects both the control and the POST component to be
// creatable by name; both are removed afterwards, so later tests start without them.
TEST(Fabrica, ControlIsCreatedByItsProgId) {
  registrarComponente();
  auto c = components::crear<IConectar>("CONEXIONES.conectar");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(components::crear<webpost::IWebpost>(webpost::kProgId), nullptr);
  components::quitar(kProgId);
  components::quitar(webpost::kProgId);
}

}  // namespace
}  // namespace orva::conexiones
