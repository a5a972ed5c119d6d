/*
 * Turns an authorizer request body into its SOAP answer and keeps the state the request handlers
 * share. A body goes through unwrapMessage to get the message, messageSwitches to find the
 * switches it names, and parseSwitches to read them; answerText then builds the reply text and
 * soapAnswer wraps it in the envelope. AuthorizerState numbers each request and can write it to
 * disk. It also holds the stop flag that pause waits on, so stopping() has to be called for
 * delayed answers to end early.
 */
#include "sandbox/authorizer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace orva::sandbox {
namespace {

// One pass: replacing in place would move the rest of the text once per occurrence, and
// the engines post XML with hundreds of thousands of brackets.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The empty check matters because find of an empty pattern matches at every position, and with
  // start never advancing the loop would not end.
  std::size_t pos = text.find(from);
  if (from.empty() || pos == std::string::npos) return;
  std::string out;
  // The result is built in a second string and moved back: with from "&lt;" and to "<", the text
  // "a&lt;b" appends "a", then "<", then the tail "b".
  out.reserve(text.size());
  std::size_t start = 0;
  for (; pos != std::string::npos; pos = text.find(from, start)) {
    out.append(text, start, pos - start);
    out.append(to);
    start = pos + from.size();
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

// Returns the text between the first open and the next close after it, and empty when either is
// missing, so callers cannot tell an absent element from an empty one.
std::string between(std::string_view text, std::string_view open, std::string_view close) {
  auto p = text.find(open);
  if (p == std::string_view::npos) return {};
  p += open.size();
  auto q = text.find(close, p);
  if (q == std::string_view::npos) return {};
  return std::string(text.substr(p, q - p));
}

// Value of a caret-tilde field: what follows "^TAG~" up to the next "^".
std::string field(std::string_view message, std::string_view tag) {
  std::string open = "^" + std::string(tag) + "~";
  auto p = message.find(open);
  if (p == std::string_view::npos) return {};
  p += open.size();
  auto q = message.find('^', p);
  // With no later caret, the field runs to the end of the message.
  return std::string(message.substr(p, q == std::string_view::npos ? q : q - p));
}

// "200" -> "210", "0400" -> "0410": plus ten, keeping the width.
std::string plusTen(std::string_view type, std::size_t minWidth) {
  // atoi gives 0 for non-digits, so an unreadable type becomes 10 padded to the width: "abc" with
  // minWidth 3 gives "010".
  int n = std::atoi(std::string(type).c_str()) + 10;
  char out[16];
  // The width is the larger of minWidth and the input's length, which keeps leading zeros: "0400"
  // with minWidth 4 prints 410 as "0410".
  std::snprintf(out, sizeof out, "%0*d", static_cast<int>(std::max(minWidth, type.size())), n);
  return out;
}

}  // namespace

Switches parseSwitches(std::string_view text) {
  Switches s;
  std::size_t start = 0;
  // With <=, an empty text or a trailing comma yields one last empty item, which matches no name
  // and is skipped; the break on a missing comma ends the loop.
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    std::string item(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (item.rfind("delay=", 0) == 0) {
      // atol stops at the first non-digit, so "delay=abc" gives 0 ms and "delay=50x" gives 50 ms.
      s.delay = std::chrono::milliseconds(std::atol(item.c_str() + 6));
    } else if (item == "general133") {
      s.general133 = true;
    } else if (item == "empty") {
      s.empty = true;
    } else if (item == "html") {
      s.html = true;
    } else if (item == "fault") {
      s.fault = true;
    } else if (item == "nolength") {
      s.nolength = true;
    } else if (item == "close") {
      s.close = true;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return s;
}

std::string unwrapMessage(std::string_view soapBody) {
  std::string message = between(soapBody, "<mensaje>", "</mensaje>");
  // The whole body is taken only when no <mensaje> element was found; an explicit
  // <mensaje></mensaje> stays an empty message.
  if (message.empty() && soapBody.find("<mensaje></mensaje>") == std::string_view::npos) {
    message = std::string(soapBody);
  }
  // Only these two entities are turned back, mirroring soapAnswer, which escapes only "<" and ">".
  replaceAll(message, "&lt;", "<");
  replaceAll(message, "&gt;", ">");
  return message;
}

std::string messageSwitches(std::string_view message) {
  // A leading "<" marks the message as XML, the same test answerText uses to choose its format.
  if (!message.empty() && message.front() == '<') return between(message, "<SBX>", "</SBX>");
  return field(message, "SBX");
}

std::string answerText(std::string_view message, const Switches& s) {
  bool xml = !message.empty() && message.front() == '<';
  // empty is checked first, so it wins over general133 and over every other answer.
  if (s.empty) return {};
  if (s.general133) {
    return xml ? "<Respuesta><respuestaGeneral>133</respuestaGeneral></Respuesta>"
               : "^TMSG~210<respuestaGeneral>133</respuestaGeneral>";
  }
  if (!xml) {
    std::string requested = field(message, "TMSG");
    // Only the last three characters count, so "0200" is read as "200" and answered "210".
    if (requested.size() > 3) requested = requested.substr(requested.size() - 3);
    std::string type = requested.empty() ? "210" : plusTen(requested, 3);
    std::string answer = "^TMSG~" + type;
    for (auto tag : {"B02", "B03", "B11"}) {
      std::string value = field(message, tag);
      if (!value.empty()) answer += "^" + std::string(tag) + "~" + value;
    }
    // Only type 410, the answer to a 400, is reported as an approved reversal.
    answer += type == "410" ? "^B39~00^T22~REVERSA APROBADA^" : "^B39~00^T22~APROBADA^";
    return answer;
  }
  if (message.find("<MensajeADESFA") != std::string_view::npos) {
    std::string type = between(message, "<TipoMsj>", "</TipoMsj>");
    // Here the width is the request's own, so "0400" becomes "0410" and "200" becomes "210".
    std::string answerType = type.empty() ? "210" : plusTen(type, type.size());
    return "<?xml version='1.0'?><MensajeADESFA><EncabezadoMensaje><Rta><CodRtaGeneral>0"
           "</CodRtaGeneral><Descripcion>APROBADA</Descripcion><Mensaje></Mensaje></Rta>"
           "<NroReferencia>1</NroReferencia><TipoMsj>" +
           answerType + "</TipoMsj></EncabezadoMensaje></MensajeADESFA>";
  }
  return "<Respuesta><respuestaGeneral>0</respuestaGeneral></Respuesta>";
}

std::string soapAnswer(std::string_view answerText) {
  std::string escaped(answerText);
  replaceAll(escaped, "<", "&lt;");
  replaceAll(escaped, ">", "&gt;");
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body><autorizarResponse "
         "xmlns=\"http://tempuri.org/\"><autorizarResult>" +
         escaped + "</autorizarResult></autorizarResponse></soap:Body></soap:Envelope>";
}

int AuthorizerState::record(std::string_view method, std::string_view path,
                            const std::vector<std::pair<std::string, std::string>>& headers,
                            std::string_view body, std::string_view message) {
  // The count rises even when nothing is recorded, which keeps numbers consecutive; because the
  // counter is atomic, concurrent handlers each get a distinct number.
  int n = ++count_;
  if (options_.recordDir.empty()) return n;
  char name[16];
  // Numbers are written as four digits with leading zeros, so request 7 becomes 0007.req and
  // 0007.msg.
  std::snprintf(name, sizeof name, "%04d", n);
  {
    // The block closes the .req stream before the .msg file is opened.
    std::ofstream out(options_.recordDir / (std::string(name) + ".req"), std::ios::binary);
    out << method << ' ' << path << '\n';
    for (const auto& [k, v] : headers) out << k << ": " << v << '\n';
    out << '\n' << body;
  }
  std::ofstream msg(options_.recordDir / (std::string(name) + ".msg"), std::ios::binary);
  msg << message;
  return n;
}

bool AuthorizerState::pause(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate returns the predicate's value, so negating it gives true after a
  // full sleep and false once stopping_ is set, at once if it already was.
  return !cv_.wait_for(lock, d, [this] { return stopping_; });
}

void AuthorizerState::stopping() {
  {
    // The flag is set under the mutex so that a waiter cannot check it and then miss the
    // notification before it starts waiting.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
}

}  // namespace orva::sandbox
