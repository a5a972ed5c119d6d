#include "sandbox/server.h"

#include <httplib.h>

namespace orva::sandbox {
namespace {

constexpr const char* kXml = "text/xml; charset=utf-8";

constexpr const char* kHtmlError =
    "<html><head><title>Runtime Error</title></head><body><h1>Server Error in "
    "'/autorizadortrxseg' Application.</h1><p>Runtime Error</p></body></html>";

constexpr const char* kSoapFault =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
    "<faultcode>soap:Server</faultcode><faultstring>Server was unable to process request. "
    "---&gt; Sandbox fault.</faultstring><detail /></soap:Fault></soap:Body></soap:Envelope>";

void serve(AuthorizerState& state, const httplib::Request& req, httplib::Response& res) {
  std::string message = unwrapMessage(req.body);
  std::vector<std::pair<std::string, std::string>> headers(req.headers.begin(), req.headers.end());
  state.record(req.method, req.path, headers, req.body, message);
  std::string named = messageSwitches(message);
  Switches s = parseSwitches(named.empty() ? state.options().defaultSwitches : named);
  if (s.delay.count() > 0 && !state.pause(s.delay)) return;
  if (s.html) {
    res.status = 500;
    res.set_content(kHtmlError, "text/html; charset=utf-8");
    return;
  }
  if (s.fault) {
    res.status = 500;
    res.set_content(kSoapFault, kXml);
    return;
  }
  std::string soap = soapAnswer(answerText(message, s));
  if (s.close) {
    // Announces the body, then the provider fails and the connection is dropped.
    res.set_content_provider(soap.size(), kXml,
                             [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
  } else if (s.nolength) {
    // Without a length the body ends where the server closes the connection. The
    // provider reports failure after writing: that is what makes this server close at once
    // instead of keeping the connection open for the next request.
    res.set_header("Connection", "close");
    res.set_content_provider(kXml, [soap](std::size_t, httplib::DataSink& sink) {
      sink.write(soap.data(), soap.size());
      return false;
    });
  } else {
    res.set_content(soap, kXml);
  }
}

void configure(httplib::Server& server, AuthorizerState& state) {
  // Enough workers for many engines at once, slow answers included.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  auto handler = [&state](const httplib::Request& req, httplib::Response& res) {
    serve(state, req, res);
  };
  server.Post(".*", handler);
}

}  // namespace

AuthorizerServer::AuthorizerServer(ServerConfig config)
    : config_(std::move(config)), state_(config_.options) {}

AuthorizerServer::~AuthorizerServer() { stop(); }

bool AuthorizerServer::start() {
  return listeners_.start({config_.host, config_.httpPort, config_.httpsPort, config_.tlsName},
                          [this](httplib::Server& server) { configure(server, state_); });
}

void AuthorizerServer::stop() {
  state_.stopping();
  listeners_.stop();
}

std::string AuthorizerServer::httpUrl() const { return listeners_.httpUrl(); }

std::string AuthorizerServer::httpsUrl() const { return listeners_.httpsUrl(); }

}  // namespace orva::sandbox
