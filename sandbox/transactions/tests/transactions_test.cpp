/*
 * Checks the transaction endpoint's answer rules, first as plain function calls and then through a
 * running server. The table kCasos feeds one parameterised test. That test builds Switches with
 * parseSwitches, calls responder, and compares the status and the exact body; a null expected body
 * means only the lower-case "<html>" prefix is checked. Separate tests cover the credential
 * challenge, trimming of the posted body, switch precedence over HTTP and HTTPS together with the
 * record of each request, and a delayed answer that outlasts the client timeout.
 */
#include "sandbox/transactions/transactions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/http/http.h"

namespace orva::sandbox::transactions {
namespace {

// One row of the rule table: the message given to responder, the comma-separated switch text, and
// the expected status and body. A null cuerpo asks only for the HTML-page prefix check.
struct Caso {
  const char* nombre;
  const char* mensaje;
  const char* switches;
  int status;
  const char* cuerpo;
};

// The framed row expects start byte 0x0B, the answer, byte 0x1C and CR, which is what responder
// builds when neither sinmarco nor XML applies. The XML row starts with '<', so it comes back
// unframed even with no switches.
const Caso kCasos[] = {
    {"caret_tilde_framed", "^B02~0001^B11~000042^TMSG~200", "", 200,
     "\x0b^TMSG~210^B02~0001^B11~000042^B39~00^T22~APROBADA^\x1c\r"},
    {"caret_tilde_unframed", "^B02~0001", "sinmarco", 200,
     "^TMSG~210^B02~0001^B39~00^T22~APROBADA^"},
    {"xml_as_it_is", "<Consulta/>", "", 200,
     "<Respuesta><respuestaGeneral>0</respuestaGeneral></Respuesta>"},
    {"general_133", "^TMSG~200", "general133", 200,
     "\x0b^TMSG~210<respuestaGeneral>133</respuestaGeneral>\x1c\r"},
    {"html_error_page", "^TMSG~200", "html", 500, nullptr},
    {"upper_case_page", "^TMSG~200", "htmlmayus", 200,
     "<HTML><HEAD><TITLE>ERROR</TITLE></HEAD><BODY>PAGINA NO DISPONIBLE</BODY></HTML>"},
    {"short_answer", "^TMSG~200", "corta", 200, "OK"},
    {"empty_answer", "^TMSG~200", "empty", 200, ""},
};

class Reglas : public ::testing::TestWithParam<Caso> {};

TEST_P(Reglas, AnswerFollowsTheDocumentedRule) {
  const Caso& c = GetParam();
  const Respuesta r = responder(c.mensaje, parseSwitches(c.switches));
  EXPECT_EQ(r.status, c.status);
  if (c.cuerpo != nullptr) {
    EXPECT_EQ(r.body, c.cuerpo);
  } else {
    // rfind with position 0 can only match at the start, so this asserts that the body begins with
    // "<html>".
    EXPECT_EQ(r.body.rfind("<html>", 0), 0u) << r.body;
  }
}

// The generator turns each row's nombre into the test name, so every nombre must be unique and a
// valid test identifier.
INSTANTIATE_TEST_SUITE_P(Transacciones, Reglas, ::testing::ValuesIn(kCasos),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST(Transacciones, ChallengeOnlyARequestWithoutCredentials) {
  const Switches s = parseSwitches("pideclave,sinmarco");
  // pideclave answers 401 only when conCredenciales is false. With credentials, the request falls
  // through to the normal sinmarco answer.
  EXPECT_EQ(responder("^B02~1", s, false).status, 401);
  const Respuesta r = responder("^B02~1", s, true);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "^TMSG~210^B02~1^B39~00^T22~APROBADA^");
}

TEST(Transacciones, MessageIsTheBodyWithoutSurroundingBlanks) {
  EXPECT_EQ(mensajeDe("  ^B02~0001^TMSG~200\r\n"), "^B02~0001^TMSG~200");
  // A body made only of blanks yields an empty message.
  EXPECT_EQ(mensajeDe("  "), "");
}

// Over HTTP and HTTPS: the switches named in the message win over the start option, and
// every request is recorded as it came.
TEST(Transacciones, ServesBothSchemesAndRecordsWhatCame) {
  ServerConfig config;
  config.httpsPort = 0;
  // corta applies only to a message that names no switches. The first request names sinmarco and
  // gets the unframed answer; the second names none and gets "OK".
  config.options.defaultSwitches = "corta";
  TransactionServer server(config);
  ASSERT_TRUE(server.start()) << server.error();

  const auto ca =
      std::filesystem::temp_directory_path() / ("trx-ca-" + std::to_string(::getpid()) + ".pem");
  // The server's certificate goes to a per-process temporary file so that the HTTPS request can
  // verify it through caFile.
  std::ofstream(ca) << server.certPem();

  http::Request q;
  q.url = server.httpUrl() + "/autorizador/trx.asp";
  // mensajeDe trims the two leading blanks before the switches are read, but the record keeps the
  // body as it came.
  q.body = "  ^B02~0001^SBX~sinmarco";
  q.headers = {"Content-Type: text/plain"};
  q.timeout = std::chrono::seconds(5);
  http::Response r = http::perform(q);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, "^TMSG~210^B02~0001^B39~00^T22~APROBADA^");

  q.url = server.httpsUrl() + "/x";
  q.body = "  ^B02~0001";
  q.caFile = ca;
  r = http::perform(q);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, "OK");  // the start option

  const auto recibidos = server.recibidos();
  // Both requests are recorded, in arrival order, whichever scheme carried them.
  ASSERT_EQ(recibidos.size(), 2u);
  EXPECT_EQ(recibidos[0].metodo, "POST");
  EXPECT_EQ(recibidos[0].ruta, "/autorizador/trx.asp");
  EXPECT_EQ(recibidos[0].tipo, "text/plain");
  EXPECT_EQ(recibidos[0].cuerpo, "  ^B02~0001^SBX~sinmarco");
  EXPECT_EQ(recibidos[1].ruta, "/x");
  std::filesystem::remove(ca);
}

TEST(Transacciones, DelayedAnswerArrivesLate) {
  ServerConfig config;
  TransactionServer server(config);
  ASSERT_TRUE(server.start()) << server.error();
  http::Request q;
  q.url = server.httpUrl() + "/";
  // delay=2000 makes atender pause two seconds before answering, which is longer than the 300 ms
  // client timeout, so the client gives up first.
  q.body = "  ^B02~1^SBX~delay=2000";
  q.timeout = std::chrono::milliseconds(300);
  const http::Response r = http::perform(q);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.timedOut);
}

}  // namespace
}  // namespace orva::sandbox::transactions
