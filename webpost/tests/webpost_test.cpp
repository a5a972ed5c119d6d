/*
 * Drives Webpost end to end against a real loopback HTTPS server and, in ConProxy, a proxy that
 * demands Basic credentials, checking bodies, log lines, requests received, saved files and
 * LastError/LastFailure. Each test gets its own installation folder, a fixed clock and a
 * soloPruebas destination. That destination sends URLs that name no port (url() builds them, so
 * they would go to 443) to the test server, and trusts the certificate file given. Descarga adds
 * the downloads folder, and ConProxy adds the proxy. The last two tests check URL splitting and
 * creation of the component by its ProgId.
 */
#include "webpost/webpost.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "common/components.h"
#include "common/monthlylog.h"
#include "platform/clock.h"
#include "sandbox/tls.h"
#include "webpost/tests/ayudas.h"

namespace orva::webpost {
namespace {

using namespace prueba;

constexpr const char* kAgente = "Microsoft+URL+Control+-+6.00.8862";
// Every log line starts with the fixed clock's day, month, year and time, then "--webpostD:".
// lineasLog checks for this prefix and strips it.
constexpr const char* kPrefijo = "5-3-2026::14:07:09--webpostD:";

// Each test gets an installation folder of its own (its Log/ and downloads/), a fixed clock
// for exact log lines, and the HTTPS endpoint.
class WebpostTest : public ::testing::Test {
 protected:
  // The clock is fixed before anything logs. The server starts before fijar because its port and
  // certificate exist only once it runs.
  void SetUp() override {
    inst_ = std::make_unique<pruebas::Instalacion>("webpost");
    instalacion_ = inst_->dir();
    // With no proxy named the machine's proxy would be used: the tests name theirs.
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      inst_->variable(v, std::nullopt);
    }
    // The fixed clock makes both the line prefix and the monthly log file name exact.
    clock::setFixed(clock::LocalTime{2026, 3, 5, 14, 7, 9, 4});
    servidor_ = std::make_unique<ServidorHttps>();
    // The certificate goes to a file because Destino takes the trust anchor as a path.
    ca_ = instalacion_ / "ca.pem";
    std::ofstream(ca_) << servidor_->certificado();
    // Requests whose URL names no port now reach servidor_, and its self-signed certificate is
    // trusted through ca_.
    soloPruebas::fijar(soloPruebas::Destino{servidor_->puerto(), ca_});
  }
  // Undoes SetUp in reverse order, so the destination is cleared before the server it points at
  // goes away.
  void TearDown() override {
    soloPruebas::fijar(std::nullopt);
    servidor_.reset();
    clock::setFixed(std::nullopt);
    inst_.reset();
  }

  // The log's lines without their date and title, after checking that every line has them.
  std::vector<std::string> lineasLog() const {
    std::vector<std::string> v;
    std::istringstream in(leerArchivo(monthlyLogPath("Interface_Log_")));
    std::string l;
    while (std::getline(in, l)) {
      // Lines end in CRLF. getline keeps the '\r', so it is checked and then removed.
      EXPECT_EQ(l.back(), '\r');
      l.pop_back();
      // rfind with position 0 is true only when the line starts with the prefix.
      EXPECT_EQ(l.rfind(kPrefijo, 0), 0u) << l;
      v.push_back(l.substr(std::string(kPrefijo).size()));
    }
    return v;
  }
  // Counts whole lines that equal s, not lines that contain it.
  static long cuenta(const std::vector<std::string>& v, const std::string& s) {
    return std::count(v.begin(), v.end(), s);
  }
  // Names no port, so the request goes to the default port, which fijar redirects to the test
  // server.
  std::string url(const std::string& ruta) const { return "https://127.0.0.1/" + ruta; }

  std::unique_ptr<pruebas::Instalacion> inst_;
  fs::path instalacion_;
  fs::path ca_;
  std::unique_ptr<ServidorHttps> servidor_;
};

// Logged once for each request sent, so its count is the number of attempts: 2 when a challenge is
// answered, 3 when the third one fails.
const std::string kEvaluo =
    "WEBPOST: evaluo HttpSendRequest(plRequest, sHeader, lLen, sData, Len(sData)) > 0";

TEST_F(WebpostTest, PostReturnsTheBodyAndLogsEveryStep) {
  Webpost w;
  // The two leading spaces of the data survive into the log: "entro por POST" plus one separator
  // space plus "  ^B02~123^". The data is used as given, not trimmed.
  EXPECT_EQ(w.execute(url("ok"), "POST", "  ^B02~123^", ""), "respuesta del servidor");
  EXPECT_EQ(lineasLog(), std::vector<std::string>({
                             "WEBPOST: Inicio la ejecucion - 127.0.0.1",
                             "WEBPOST: me conecte",
                             "WEBPOST: entro por POST   ^B02~123^",
                             kEvaluo,
                             "WEBPOST: resultado :1",
                             "WEBPOST: paso la evaluacion",
                             "WEBPOST: FIN LECTURA",
                             "WEBPOST: LECTURA respuesta del servidor",
                         }));
  // The exact line, date and title included.
  const std::string log = leerArchivo(monthlyLogPath("Interface_Log_"));
  // Checks the raw first line, prefix and CRLF included, which lineasLog would strip.
  EXPECT_EQ(log.substr(0, log.find('\n') + 1),
            "5-3-2026::14:07:09--webpostD:WEBPOST: Inicio la ejecucion - 127.0.0.1\r\n");
  // The file name joins the month, without padding, and the four-digit year.
  EXPECT_EQ(monthlyLogPath("Interface_Log_"), instalacion_ / "Log" / "Interface_Log_32026.log");
}

TEST_F(WebpostTest, RequestIsHttp10WithTheUserAgentAndFormContentType) {
  Webpost w;
  // The query string stays in the target, and the "ignorado: si" headers argument adds nothing;
  // Accept stays empty.
  w.execute("https://127.0.0.1/ok?x=1", "POST", "a=1&b=2", "ignorado: si");
  const auto r = servidor_->recibidos();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].metodo, "POST");
  EXPECT_EQ(r[0].ruta, "/ok?x=1");
  EXPECT_EQ(r[0].version, "HTTP/1.0");
  EXPECT_EQ(r[0].agente, kAgente);
  EXPECT_EQ(r[0].tipo, "application/x-www-form-urlencoded");
  EXPECT_EQ(r[0].accept, "");
  EXPECT_EQ(r[0].cuerpo, "a=1&b=2");
}

TEST_F(WebpostTest, BlankInputDataIsSentAsGet) {
  Webpost w;
  // Data that is only blanks turns the request into a GET with no Content-Type, and no "entro por
  // POST" line is logged.
  EXPECT_EQ(w.execute(url("ok"), "POST", "   ", ""), "respuesta del servidor");
  const auto r = servidor_->recibidos();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].metodo, "GET");
  EXPECT_EQ(r[0].ruta, "/ok");
  EXPECT_EQ(r[0].tipo, "");
  EXPECT_EQ(cuenta(lineasLog(), "WEBPOST: entro por POST    "), 0);
}

TEST_F(WebpostTest, ServerErrorBodyComesBackAsAnyOther) {
  Webpost w;
  // A 500 answer's body is returned and logged just like a 200's.
  EXPECT_EQ(w.execute(url("error"), "POST", "x", ""), "fallo interno");
  EXPECT_EQ(cuenta(lineasLog(), "WEBPOST: LECTURA fallo interno"), 1);
}

// The first request goes without Authorization. After the 401, the same body is sent again with
// the Basic credentials, and one DENIED line is logged.
TEST_F(WebpostTest, ServerChallengeIsAnsweredWithTheCredentials) {
  Webpost w;
  w.UserName("usuario");
  w.Password("clave");
  EXPECT_EQ(w.execute(url("auth"), "POST", "x", ""), "autorizado");
  const auto r = servidor_->recibidos();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].autorizacion, "");
  EXPECT_EQ(r[1].autorizacion, "Basic dXN1YXJpbzpjbGF2ZQ==");
  EXPECT_EQ(r[1].cuerpo, "x");
  const auto log = lineasLog();
  EXPECT_EQ(cuenta(log, "WEBPOST: ESTADO HTTP_STATUS_DENIED"), 1);
  EXPECT_EQ(cuenta(log, kEvaluo), 2);
  EXPECT_EQ(cuenta(log, "WEBPOST: LECTURA autorizado"), 1);
}

// Wrong credentials earn three 401s, so three requests are made, nothing is read and the result is
// the empty text.
TEST_F(WebpostTest, ThirdServerChallengeGivesTheEmptyText) {
  Webpost w;
  w.UserName("usuario");
  w.Password("equivocada");
  EXPECT_EQ(w.execute(url("auth"), "POST", "x", ""), "");
  EXPECT_EQ(servidor_->recibidos().size(), 3u);
  const auto log = lineasLog();
  EXPECT_EQ(cuenta(log, "WEBPOST: ESTADO HTTP_STATUS_DENIED"), 3);
  EXPECT_EQ(cuenta(log, "WEBPOST: FIN LECTURA"), 0);
}

TEST_F(WebpostTest, UnreachableHostGivesFailedToConnect) {
  // The port is bound but never listening, so the connection is refused. The request logs
  // "resultado :0" and never passes the evaluation.
  PuertoCerrado cerrado;
  soloPruebas::fijar(soloPruebas::Destino{cerrado.puerto(), ca_});
  Webpost w;
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "Failed to connect to server");
  const auto log = lineasLog();
  EXPECT_EQ(cuenta(log, "WEBPOST: resultado :0"), 1);
  EXPECT_EQ(cuenta(log, "WEBPOST: paso la evaluacion"), 0);
}

TEST_F(WebpostTest, ServerGoneSilentMidAnswerGivesNoAnswer) {
  // The third Destino field shortens the silence allowed from the default minute to one second, so
  // both calls end well inside the 8-second bound.
  soloPruebas::fijar(soloPruebas::Destino{servidor_->puerto(), ca_, std::chrono::seconds(1)});
  fs::create_directories(instalacion_ / "downloads");
  Webpost w;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(w.execute(url("mudo"), "POST", "x", ""), "");
  // executeBinary fails on the same silent answer and leaves no partial m.zip.
  EXPECT_FALSE(w.executeBinary(url("mudo"), "POST", "x", "", "m"));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
  EXPECT_FALSE(fs::exists(instalacion_ / "downloads" / "m.zip"));
  const auto log = lineasLog();
  // Only one "resultado :0" appears because executeBinary writes nothing to the log.
  EXPECT_EQ(cuenta(log, "WEBPOST: resultado :0"), 1);
  EXPECT_EQ(cuenta(log, "WEBPOST: FIN LECTURA"), 0);
}

TEST_F(WebpostTest, UrlWithoutHostCannotOpenAConnection) {
  Webpost w;
  EXPECT_EQ(w.execute("https://", "POST", "x", ""), "Failed to connect to server");
  EXPECT_FALSE(w.executeBinary("", "POST", "x", "", "f"));
  EXPECT_EQ(w.LastError(), "la dirección no nombra un servidor");
}

TEST_F(WebpostTest, UntrustedCertificateChainIsNotAccepted) {
  // An empty trust-anchor path leaves the self-signed certificate unverified, so the handshake
  // fails and the result is "".
  soloPruebas::fijar(soloPruebas::Destino{servidor_->puerto(), {}});
  Webpost w;
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "");
  EXPECT_EQ(cuenta(lineasLog(), "WEBPOST: resultado :0"), 1);

  // Another self-signed certificate as the trust anchor does not vouch for the server's.
  sandbox::SelfSigned otro = sandbox::makeSelfSigned("localhost");
  std::ofstream(instalacion_ / "otro.pem") << otro.pem;
  soloPruebas::fijar(soloPruebas::Destino{servidor_->puerto(), instalacion_ / "otro.pem"});
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "");
  // Neither rejected handshake let a request reach the handler.
  EXPECT_TRUE(servidor_->recibidos().empty());
}

TEST_F(WebpostTest, CertificateNameIsCheckedOnlyWhenTheCallerAsks) {
  // The certificate names another host, but its chain is trusted, so only a host-name check can
  // reject it.
  ServidorHttps otroNombre("servidor.otro.ejemplo");
  std::ofstream(instalacion_ / "otro.pem") << otroNombre.certificado();
  soloPruebas::fijar(soloPruebas::Destino{otroNombre.puerto(), instalacion_ / "otro.pem"});
  Webpost w;
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "respuesta del servidor");
  EXPECT_EQ(w.LastError(), "");
  fs::create_directories(instalacion_ / "downloads");
  // With the check off, a blank-data GET through executeBinary also succeeds and saves d.zip.
  EXPECT_TRUE(w.executeBinary(url("ok"), "POST", "   ", "", "d"));

  w.VerifyHostName(true);
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "");
  EXPECT_NE(w.LastError().find("127.0.0.1"), std::string::npos) << w.LastError();
  // Removed first so the exists check below proves the refused call wrote nothing.
  fs::remove(instalacion_ / "downloads" / "d.zip");
  EXPECT_FALSE(w.executeBinary(url("ok"), "POST", "   ", "", "d"));
  EXPECT_FALSE(fs::exists(instalacion_ / "downloads" / "d.zip"));
  EXPECT_NE(w.LastError().find("127.0.0.1"), std::string::npos) << w.LastError();
  // Only the two calls made before VerifyHostName(true) reached the server.
  EXPECT_EQ(otroNombre.recibidos().size(), 2u) << "the refused ones never reached it";
}

TEST_F(WebpostTest, TheCallersStallTimeOutEndsASilentAnswer) {
  fs::create_directories(instalacion_ / "downloads");
  Webpost w;
  // The object's own StallTimeout ends the silent answer, just as the destination's bound did
  // earlier.
  w.StallTimeout(1);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(w.executeBinary(url("mudo"), "POST", "   ", "", "m"));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
  EXPECT_FALSE(w.LastError().empty());
  EXPECT_FALSE(fs::exists(instalacion_ / "downloads" / "m.zip"));
}

TEST_F(WebpostTest, PortAndProtocolChangeNothing) {
  Webpost w;
  // Neither value changes where the request goes: it still reaches the redirected default port.
  w.RemotePort(8080);
  w.Protocol(4);
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "respuesta del servidor");
}

// The caller's time-out bounds the whole answer of execute: a server that keeps the
// connection open without finishing does not hold it for the minute of silence.
TEST_F(WebpostTest, RequestTimeoutBoundsTheWholeAnswerOfExecute) {
  Webpost w;
  // One second bounds the whole answer, so the silent server cannot hold execute for the minute of
  // silence.
  w.RequestTimeout(1);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(w.execute(url("mudo"), "POST", "x", ""), "");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(w.LastFailure(), http::Failure::Timeout) << w.LastError();
  // The same object works again afterwards, and LastFailure is reset to None by the successful
  // call.
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "respuesta del servidor");
  EXPECT_EQ(w.LastFailure(), http::Failure::None);
}

// An address that names its port is sent there; the rest go to 443 (here the test's port).
TEST_F(WebpostTest, PortNamedInTheUrlIsTheOneUsed) {
  PuertoCerrado cerrado;
  // The default port now refuses connections, so only a URL that names its own port can succeed.
  soloPruebas::fijar(soloPruebas::Destino{cerrado.puerto(), ca_});
  Webpost w;
  const std::string propia = "https://127.0.0.1:" + std::to_string(servidor_->puerto()) + "/ok";
  EXPECT_EQ(w.execute(propia, "POST", "x", ""), "respuesta del servidor");
  // With no port in the URL, the request goes to the refusing default and fails with Refused.
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "Failed to connect to server");
  EXPECT_EQ(w.LastFailure(), http::Failure::Refused);
}

TEST_F(WebpostTest, PostRequestWithoutAnOpenConnectionFails) {
  Webpost w;
  std::string datos = "a=1";
  // For a GET the data moves into the object name after "?", which empties the caller's string.
  // With no connection open, the request fails at once.
  EXPECT_EQ(w.PostRequest("ok", "GET", datos), "");
  EXPECT_EQ(datos, "");  // went into the object name, with its "?"
  // Only the evaluation and its failing result are logged, because there is no execute and so no
  // start or connect line.
  EXPECT_EQ(lineasLog(), std::vector<std::string>({kEvaluo, "WEBPOST: resultado :0"}));
  std::string binario = "x";
  // The binary variant also fails without sending anything.
  EXPECT_FALSE(w.PostRequestBinary("binario", "POST", binario, "f"));
  EXPECT_TRUE(servidor_->recibidos().empty());
}

// The second call on the same object is sent as a request of its own, and its 500 body comes back.
TEST_F(WebpostTest, OneObjectServesSeveralCalls) {
  Webpost w;
  EXPECT_EQ(w.execute(url("ok"), "POST", "1", ""), "respuesta del servidor");
  EXPECT_EQ(w.execute(url("error"), "POST", "2", ""), "fallo interno");
  EXPECT_EQ(servidor_->recibidos().size(), 2u);
}

// The download tests, each with an existing downloads folder.
class Descarga : public WebpostTest {
 protected:
  void SetUp() override {
    WebpostTest::SetUp();
    fs::create_directories(instalacion_ / "downloads");
  }
  fs::path zip(const std::string& n) const { return instalacion_ / "downloads" / (n + ".zip"); }
};

// All 256 byte values, NUL and high bytes included, must reach the file unchanged. Unlike execute,
// executeBinary sends the body as text/plain.
TEST_F(Descarga, BodyIsSavedAsDownloadsNameZipByteForByte) {
  Webpost w;
  EXPECT_TRUE(w.executeBinary(url("binario"), "POST", "pedido", "", "tablas"));
  std::string todos;
  for (int i = 0; i < 256; ++i) todos += static_cast<char>(i);
  EXPECT_EQ(leerArchivo(zip("tablas")), todos);
  const auto r = servidor_->recibidos();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].metodo, "POST");
  EXPECT_EQ(r[0].tipo, "text/plain");
  EXPECT_EQ(r[0].version, "HTTP/1.0");
  EXPECT_EQ(r[0].agente, kAgente);
  EXPECT_FALSE(fs::exists(monthlyLogPath("Interface_Log_")));  // executeBinary logs nothing
}

TEST_F(Descarga, ThreeBlanksAsTheUpdaterSendsThemMakeAGetAndReplaceTheFile) {
  // A file left from an earlier download is replaced, not appended to.
  std::ofstream(zip("tablas")) << "viejo";
  Webpost w;
  EXPECT_TRUE(w.executeBinary(url("ok"), "POST", "   ", "", "tablas"));
  EXPECT_EQ(leerArchivo(zip("tablas")), "respuesta del servidor");
  EXPECT_EQ(servidor_->recibidos().at(0).metodo, "GET");
}

TEST_F(Descarga, AnyOtherStatusIsSavedToo) {
  Webpost w;
  // The status does not matter: the 500 body is saved and the call returns true.
  EXPECT_TRUE(w.executeBinary(url("error"), "POST", "x", "", "e"));
  EXPECT_EQ(leerArchivo(zip("e")), "fallo interno");
}

TEST_F(Descarga, EmptyBodyWritesNoFile) {
  Webpost w;
  // An empty body is a failure, and downloads must stay empty, with no temporary file left behind.
  EXPECT_FALSE(w.executeBinary(url("vacio"), "POST", "x", "", "v"));
  EXPECT_FALSE(fs::exists(zip("v")));
  EXPECT_EQ(w.LastError(), "la respuesta llegó vacía");
  EXPECT_EQ(std::distance(fs::directory_iterator(instalacion_ / "downloads"), {}), 0)
      << "nothing left behind";
}

TEST_F(Descarga, ChallengesAreAnsweredAndTheThirdOneFails) {
  Webpost w;
  w.UserName("usuario");
  w.Password("clave");
  // Right credentials cost two requests and wrong ones three, which gives the total of five
  // checked below.
  EXPECT_TRUE(w.executeBinary(url("auth"), "POST", "x", "", "a"));
  EXPECT_EQ(leerArchivo(zip("a")), "autorizado");
  Webpost mal;
  mal.UserName("usuario");
  mal.Password("otra");
  EXPECT_FALSE(mal.executeBinary(url("auth"), "POST", "x", "", "b"));
  EXPECT_FALSE(fs::exists(zip("b")));
  EXPECT_EQ(mal.LastError(), "tercer pedido de credenciales (401)");
  EXPECT_EQ(servidor_->recibidos().size(), 2u + 3u);
}

TEST_F(Descarga, UnreachableHostOrMissingDownloadsFolderIsFalse) {
  Webpost w;
  // A missing downloads folder is not created, and LastError names its path.
  fs::remove_all(instalacion_ / "downloads");
  EXPECT_FALSE(w.executeBinary(url("binario"), "POST", "x", "", "t"));
  EXPECT_FALSE(fs::exists(instalacion_ / "downloads"));  // not created
  EXPECT_NE(w.LastError().find((instalacion_ / "downloads").string()), std::string::npos)
      << w.LastError();
  fs::create_directories(instalacion_ / "downloads");
  PuertoCerrado cerrado;
  // The second failure comes from the refused connection, with the folder in place.
  soloPruebas::fijar(soloPruebas::Destino{cerrado.puerto(), ca_});
  EXPECT_FALSE(w.executeBinary(url("binario"), "POST", "x", "", "t"));
  EXPECT_FALSE(fs::exists(zip("t")));
}

// Through tinyproxy asking for Basic credentials.
class ConProxy : public WebpostTest {
 protected:
  // The proxy allows CONNECT to 443 and to the server's port. If it never came up, ASSERT stops
  // the test with its log.
  void SetUp() override {
    WebpostTest::SetUp();
    proxy_ = std::make_unique<Tinyproxy>(instalacion_, "usuario", "clave",
                                         std::vector<int>{443, servidor_->puerto()});
    ASSERT_TRUE(proxy_->listo()) << "tinyproxy did not start: " << proxy_->error();
  }
  // The proxy is stopped before the base class tears down the server and the folder.
  void TearDown() override {
    proxy_.reset();
    WebpostTest::TearDown();
  }
  std::unique_ptr<Tinyproxy> proxy_;
};

TEST_F(ConProxy, RightCredentialsBringTheBodyBack) {
  Webpost w;
  w.ProxyName(proxy_->direccion());
  w.UserName("usuario");
  w.Password("clave");
  // The first CONNECT gets a 407 and the second carries the credentials: two CONNECTs, one
  // PROXY_AUTH_REQ line and one request at the server.
  EXPECT_EQ(w.execute(url("ok"), "POST", "por el proxy", ""), "respuesta del servidor");
  const auto log = lineasLog();
  EXPECT_EQ(cuenta(log, "WEBPOST: ESTADO HTTP_STATUS_PROXY_AUTH_REQ"), 1);
  EXPECT_EQ(cuenta(log, "WEBPOST: LECTURA respuesta del servidor"), 1);
  EXPECT_EQ(proxy_->connects().size(), 2u);
  const auto r = servidor_->recibidos();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].cuerpo, "por el proxy");
  EXPECT_EQ(r[0].version, "HTTP/1.0");
}

TEST_F(ConProxy, WrongCredentialsSendThreeTimesAndGiveTheEmptyText) {
  Webpost w;
  w.ProxyName(proxy_->direccion());
  w.UserName("usuario");
  w.Password("equivocada");
  // Three CONNECTs are all rejected, so no request reaches the server.
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "");
  const auto log = lineasLog();
  EXPECT_EQ(cuenta(log, kEvaluo), 3);
  EXPECT_EQ(cuenta(log, "WEBPOST: ESTADO HTTP_STATUS_PROXY_AUTH_REQ"), 3);
  EXPECT_EQ(cuenta(log, "WEBPOST: FIN LECTURA"), 0);
  EXPECT_EQ(proxy_->connects().size(), 3u);
  EXPECT_TRUE(servidor_->recibidos().empty());
}

TEST_F(ConProxy, ProxyPortIsAppendedToProxyNameAsItStands) {
  Webpost w;
  w.ProxyName("127.0.0.1:");
  w.proxyPort(std::to_string(proxy_->puerto()));
  w.UserName("usuario");
  w.Password("clave");
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "respuesta del servidor");
}

TEST_F(ConProxy, DownloadThroughTheProxy) {
  fs::create_directories(instalacion_ / "downloads");
  Webpost w;
  w.ProxyName(proxy_->direccion());
  w.UserName("usuario");
  w.Password("clave");
  EXPECT_TRUE(w.executeBinary(url("binario"), "POST", "   ", "", "p"));
  EXPECT_EQ(fs::file_size(instalacion_ / "downloads" / "p.zip"), 256u);
}

TEST_F(ConProxy, TheProductAsksForPort443) {
  // The proxy log must show CONNECT to 443, the port the URL implies, not the redirected test
  // port. The answer itself is not checked.
  soloPruebas::fijar(soloPruebas::Destino{443, ca_});
  Webpost w;
  w.ProxyName(proxy_->direccion());
  w.UserName("usuario");
  w.Password("clave");
  w.execute("https://127.0.0.1/autorizador/x.asp", "POST", "x", "");
  const auto connects = proxy_->connects();
  ASSERT_FALSE(connects.empty());
  EXPECT_EQ(connects.back(), "CONNECT 127.0.0.1:443 HTTP/1.1");
}

// No proxy named: the system's proxy settings (the environment's https_proxy) decide.
TEST_F(ConProxy, WithoutProxyNameTheSystemsProxyIsUsed) {
  ::setenv("https_proxy", ("http://usuario:clave@" + proxy_->direccion()).c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  Webpost w;
  // The credentials travel in https_proxy's address, and only one CONNECT appears in the proxy
  // log.
  const std::string respuesta = w.execute(url("ok"), "POST", "x", "");
  ::unsetenv("https_proxy");
  EXPECT_EQ(respuesta, "respuesta del servidor");
  EXPECT_EQ(proxy_->connects().size(), 1u);
}

// The system's proxy without credentials in its address: the object's UserName and
// Password answer its challenge.
TEST_F(ConProxy, SystemsProxyChallengeIsAnsweredWithTheCredentials) {
  ::setenv("https_proxy", ("http://" + proxy_->direccion()).c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  // Here https_proxy carries no credentials, so the object's UserName and Password answer the
  // proxy's 407.
  Webpost w;
  w.UserName("usuario");
  w.Password("clave");
  const std::string respuesta = w.execute(url("ok"), "POST", "x", "");
  ::unsetenv("https_proxy");
  EXPECT_EQ(respuesta, "respuesta del servidor");
  EXPECT_EQ(cuenta(lineasLog(), "WEBPOST: ESTADO HTTP_STATUS_PROXY_AUTH_REQ"), 1);
}

// The proxy named is the way out even for hosts the environment's no_proxy lists.
TEST_F(ConProxy, NamedProxyIsNotBypassedByNoProxy) {
  // no_proxy lists every host, yet the named proxy still carries both CONNECTs.
  pruebas::VariableTemporal todos("no_proxy", "*");
  pruebas::VariableTemporal local("NO_PROXY", "127.0.0.1,localhost");
  Webpost w;
  w.ProxyName(proxy_->direccion());
  w.UserName("usuario");
  w.Password("clave");
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "respuesta del servidor");
  EXPECT_EQ(proxy_->connects().size(), 2u);
}

TEST_F(ConProxy, UnreachableProxyGivesFailedToConnect) {
  Webpost w;
  PuertoCerrado cerrado;
  // A closed port as the proxy gives the same text as an unreachable host.
  w.ProxyName("127.0.0.1:" + std::to_string(cerrado.puerto()));
  EXPECT_EQ(w.execute(url("ok"), "POST", "x", ""), "Failed to connect to server");
}

struct CasoUrl {
  const char* url;
  const char* host;
  const char* ruta;
};

// Host and path are cut at the first "/" after the scheme. With no "/" after the host, the whole
// URL is the host, a port stays in the host, and a URL without a scheme works too.
TEST(Url, HostAndPathAreCutAsTheCallersExpect) {
  const CasoUrl casos[] = {
      {"https://servidor.orva/autorizador/x.asp", "servidor.orva", "autorizador/x.asp"},
      {"http://h/a/b?c=d", "h", "a/b?c=d"},
      {"https://servidor.orva", "https://servidor.orva", ""},
      {"https://servidor.orva/", "servidor.orva", ""},
      {"servidor.orva/x.asp", "servidor.orva", "x.asp"},
      {"servidor.orva", "servidor.orva", ""},
      {"", "", ""},
      {"https://h:8443/x", "h:8443", "x"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(detail::hostDeUrl(c.url), c.host);
    EXPECT_EQ(detail::rutaDeUrl(c.url), c.ruta);
  }
}

// The ProgId is found whatever its case. Once it is removed, creation gives nullptr.
TEST(Componente, IsCreatedByItsProgId) {
  registrarComponente();
  EXPECT_NE(components::crear<IWebpost>("webpostD.Webpost"), nullptr);
  EXPECT_NE(components::crear<IWebpost>("WEBPOSTD.WEBPOST"), nullptr);
  components::quitar(kProgId);
  EXPECT_EQ(components::crear<IWebpost>(kProgId), nullptr);
}

}  // namespace
}  // namespace orva::webpost
