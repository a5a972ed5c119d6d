/*
 * Tests the authorizer's text functions without a server: answerText over a table of messages and
 * switch strings, unwrapMessage, messageSwitches, parseSwitches and soapAnswer. The kCases rows
 * are fed in as parameters, each shown in the output under its own name.
 */
#include "sandbox/authorizer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orva::sandbox {
namespace {

struct Case {
  const char* name;
  const char* message;
  const char* switches;
  const char* answer;
};

// Each row gives a message, a switch string and the exact expected answer. For example, type 200
// is answered 210 and 400 is answered 410, a message without a type gets 210, "^TMSG~0200" gets
// "210", while the ADESFA "0400" keeps four digits as "0410".
const Case kCases[] = {
    {"caret_tilde_approved", "^B02~0001^B03~020000^B11~123475^TMSG~200", "",
     "^TMSG~210^B02~0001^B03~020000^B11~123475^B39~00^T22~APROBADA^"},
    {"caret_tilde_reversal", "^B02~0001^TMSG~400", "",
     "^TMSG~410^B02~0001^B39~00^T22~REVERSA APROBADA^"},
    {"caret_tilde_without_type", "^B02~0001", "", "^TMSG~210^B02~0001^B39~00^T22~APROBADA^"},
    {"caret_tilde_four_digit_type", "^TMSG~0200", "", "^TMSG~210^B39~00^T22~APROBADA^"},
    {"caret_tilde_general_133", "^B02~0001^TMSG~200", "general133",
     "^TMSG~210<respuestaGeneral>133</respuestaGeneral>"},
    {"xml_general_133", "<MensajeADESFA/>", "general133",
     "<Respuesta><respuestaGeneral>133</respuestaGeneral></Respuesta>"},
    {"empty_answer", "^B02~0001", "empty", ""},
    {"adesfa_keeps_width_of_type",
     "<MensajeADESFA><EncabezadoMensaje><TipoMsj>0400</TipoMsj></EncabezadoMensaje></"
     "MensajeADESFA>",
     "",
     "<?xml version='1.0'?><MensajeADESFA><EncabezadoMensaje><Rta><CodRtaGeneral>0</CodRtaGeneral>"
     "<Descripcion>APROBADA</Descripcion><Mensaje></Mensaje></Rta><NroReferencia>1</NroReferencia>"
     "<TipoMsj>0410</TipoMsj></EncabezadoMensaje></MensajeADESFA>"},
    {"other_xml", "<Consulta/>", "",
     "<Respuesta><respuestaGeneral>0</respuestaGeneral></Respuesta>"},
};

class AnswerRules : public ::testing::TestWithParam<Case> {};

TEST_P(AnswerRules, AnswerTextFollowsTheDocumentedRule) {
  const Case& c = GetParam();
  EXPECT_EQ(answerText(c.message, parseSwitches(c.switches)), c.answer);
}

// The lambda names each instance after Case::name, which holds only letters and underscores as
// gtest needs.
INSTANTIATE_TEST_SUITE_P(Sandbox, AnswerRules, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sandbox, TheMessageIsUnwrappedAndUnescaped) {
  // The expected text shows &lt; and &gt; turned into brackets while &amp; is left as it was.
  EXPECT_EQ(unwrapMessage("<soap:Body><mensaje>&lt;A&gt;x &amp; y&lt;/A&gt;</mensaje></soap:Body>"),
            "<A>x &amp; y</A>");
  // Without a mensaje element, the text comes back unchanged.
  EXPECT_EQ(unwrapMessage("^B02~0001"), "^B02~0001");
  EXPECT_EQ(unwrapMessage("<mensaje></mensaje>"), "");
}

TEST(Sandbox, SwitchesComeFromTheMessageField) {
  // Switches travel in the "^SBX~" field of caret messages and in an <SBX> element of XML ones.
  EXPECT_EQ(messageSwitches("^B02~0001^SBX~delay=3000,html^TMSG~200"), "delay=3000,html");
  EXPECT_EQ(messageSwitches("<MensajeADESFA><SBX>fault</SBX></MensajeADESFA>"), "fault");
  EXPECT_EQ(messageSwitches("^B02~0001"), "");
  // The unknown switch is ignored here without an error; the other three are set.
  Switches s = parseSwitches("delay=250,nolength,close,unknown");
  EXPECT_EQ(s.delay.count(), 250);
  EXPECT_TRUE(s.nolength);
  EXPECT_TRUE(s.close);
  EXPECT_FALSE(s.html);
}

// Engines post XML requests of megabytes; unescaping them must not take one pass per
// bracket.
TEST(Sandbox, LargeMessagesAreUnwrappedAndAnsweredInOnePass) {
  std::string item = "<Item><C>1</C></Item>",
              escapedItem = "&lt;Item&gt;&lt;C&gt;1&lt;/C&gt;&lt;/Item&gt;";
  std::string message, escaped;
  // 40000 items give about 840 KB of message and 1.8 MB of escaped text.
  for (int i = 0; i < 40000; ++i) {
    message += item;
    escaped += escapedItem;
  }
  auto t0 = std::chrono::steady_clock::now();
  std::string unwrapped = unwrapMessage("<mensaje>" + escaped + "</mensaje>");
  std::string answer = soapAnswer(message);
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(unwrapped, message);
  EXPECT_NE(answer.find("<autorizarResult>" + escaped + "</autorizarResult>"), std::string::npos);
  // A one-second limit makes a pass per bracket over this size fail.
  EXPECT_LT(took, std::chrono::seconds(1))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

TEST(Sandbox, TheSoapAnswerEscapesOnlyAngleBrackets) {
  // The '&' passes through as it is while both angle brackets are escaped.
  EXPECT_NE(soapAnswer("<a>&</a>").find("<autorizarResult>&lt;a&gt;&&lt;/a&gt;</autorizarResult>"),
            std::string::npos);
}

}  // namespace
}  // namespace orva::sandbox
