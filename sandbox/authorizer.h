// The sandbox authorizer: a local stand-in for the network's SOAP web service, for tests,
// benchmarks and the demo. It takes any POST, unwraps the message from the envelope's
// <mensaje> element (or takes the whole body when there is none), turns "&lt;" and "&gt;"
// back into "<" and ">", and answers by these rules:
//
//   caret-tilde text  "^TMSG~" + type + the request's B02, B03 and B11 fields +
//                     "^B39~00^T22~APROBADA^". The type is the request's TMSG plus 10 in
//                     three digits (200 -> 210, 400 -> 410, none -> 210); a reversal (410)
//                     says "REVERSA APROBADA".
//   <MensajeADESFA>   an XML MensajeADESFA with CodRtaGeneral 0 and the request's TipoMsj
//                     plus 10 (200 -> 210, 0400 -> 0410).
//   other XML         <Respuesta><respuestaGeneral>0</respuestaGeneral></Respuesta>.
//
// The answer text goes into <autorizarResult> of a SOAP envelope with "<" and ">" escaped
// (nothing else, as the engine decodes nothing else).
//
// Switches change the answer. A request names them in a field "^SBX~a,b" (caret-tilde) or
// an element <SBX>a,b</SBX> (XML); the start option --mode names them for every request
// that names none. They are:
//   delay=MS     answer after MS milliseconds (also --delay MS)
//   general133   the general answer 133: "^TMSG~210<respuestaGeneral>133</respuestaGeneral>"
//                for caret-tilde, <Respuesta><respuestaGeneral>133</respuestaGeneral></Respuesta>
//                for XML
//   empty        an empty <autorizarResult/> content
//   html         status 500 with an HTML error page
//   fault        status 500 with a SOAP fault, without autorizarResult
//   nolength     the normal answer without Content-Length, ended by closing the connection
//   close        headers announcing a body, then the connection closed without it
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orva::sandbox {

struct Switches {
  std::chrono::milliseconds delay{0};
  bool general133 = false, empty = false, html = false, fault = false, nolength = false,
       close = false;
};

// "delay=3000,html" -> Switches; unknown names are ignored.
Switches parseSwitches(std::string_view text);
// The names parseSwitches knows besides delay=MS (the start option --mode refuses others).
inline const std::vector<std::string_view> kConmutadores = {"general133", "empty",    "html",
                                                            "fault",      "nolength", "close"};

// The message inside a SOAP request body, unescaped.
std::string unwrapMessage(std::string_view soapBody);

// Switches the message names itself, or "" when it names none.
std::string messageSwitches(std::string_view message);

// The answer text (what goes into autorizarResult) for a message.
std::string answerText(std::string_view message, const Switches& s);

// The SOAP envelope around an answer text.
std::string soapAnswer(std::string_view answerText);

struct AuthorizerOptions {
  std::string defaultSwitches;      // --mode, --delay
  std::filesystem::path recordDir;  // empty: nothing recorded
};

// Counts requests, records them, and lets delays end early when the server stops.
class AuthorizerState {
 public:
  explicit AuthorizerState(AuthorizerOptions options) : options_(std::move(options)) {}
  const AuthorizerOptions& options() const { return options_; }
  // Writes <recordDir>/NNNN.req (method, path, headers, blank line, body) and NNNN.msg (the
  // unwrapped message); returns the request's number.
  int record(std::string_view method, std::string_view path,
             const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body,
             std::string_view message);
  // Sleeps up to d; false when the server stops meanwhile.
  bool pause(std::chrono::milliseconds d);
  void stopping();

 private:
  AuthorizerOptions options_;
  std::atomic<int> count_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
};

}  // namespace orva::sandbox
