// The suite's one HTTP client, on libcurl. One call sends one request and blocks until
// the answer is complete, the time-out runs out or the transfer fails; a process waiting
// for an answer sleeps in the kernel and uses no CPU.
//
// What it covers, for every client in the suite:
//   - any method (POST with a text or binary body, GET), HTTP/1.1 or HTTP/1.0;
//   - extra request headers, each one line "Name: value"; a user agent;
//   - a proxy, with Basic credentials for the proxy and for the server; 401 and 407
//     answers come back to the caller as statuses, so it can set credentials and send again;
//   - TLS that always checks the certificate chain; the host-name check can be turned off
//     (verifyHost = false) for servers known by address; caFile adds a trust anchor for tests;
//   - a connect time-out, an overall time-out and a time-out for a server gone silent;
//   - the answer's status, headers and body, the body kept in memory, written to a file or
//     handed over piece by piece as it arrives (onBody), so no download needs to fit in memory;
//   - a request for the body from a given byte on (rangeFrom), to resume a cut download;
//   - on failure, what kind of failure it was (Failure) and the transport's own reason
//     ("Failed to connect to 127.0.0.1 port 9: Connection refused"), so no caller needs to
//     know the transport library's codes.
//
// Bodies are bytes: they pass through unchanged in both directions. Redirects are not
// followed. A body without Content-Length is read to the end of the connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orva::http {

struct Response;

struct Request {
  std::string method = "POST";  // "GET" sends no body
  std::string url;              // scheme://host[:port]/path
  std::string body;             // bytes, sent as they are
  // Instead of body (POST): the body as pieces sent one after another, views into the
  // caller's memory, which must outlive perform(). A large message goes out without being
  // copied into one string with what surrounds it.
  std::vector<std::string_view> bodyParts;
  std::vector<std::string> headers;  // "Name: value" lines, no CR LF; "Name:" removes a default
  std::string userAgent;             // empty: no User-Agent header
  bool http10 = false;               // send "HTTP/1.0" requests

  std::string proxy;         // "host:port" or "http://host:port", used for every host (the
                             // environment's no_proxy does not apply); empty: see systemProxy
  bool systemProxy = false;  // no proxy given: true takes the environment's (http_proxy,
                             // https_proxy, no_proxy), false goes direct
  std::string proxyUser;     // Basic credentials for the proxy; empty: none sent
  std::string proxyPassword;
  std::string user;  // Basic credentials for the server; empty: none sent
  std::string password;

  bool verifyHost = true;        // false: chain checked, host name not
  std::filesystem::path caFile;  // CA bundle (PEM) to trust instead of the system's; empty:
                                 // $SSL_CERT_FILE when set, else the system's

  std::chrono::milliseconds connectTimeout{0};  // 0: libcurl's default (300 s)
  std::chrono::milliseconds timeout{0};         // whole transfer; 0: none
  // Not one byte received for this long (waiting for the answer or in the middle of its
  // body) ends the transfer as timed out; 0: no limit. The rate is averaged over the last
  // few seconds, so after some bytes the silence may last a few seconds more.
  std::chrono::seconds stallTimeout{0};

  // When set, the body goes to this file instead of Response::body: written to a
  // temporary file beside it and renamed over it when the transfer completes, so a reader
  // never sees half a file. An empty body or a failed transfer leaves no file.
  std::filesystem::path bodyFile;

  // Asks for the body from this byte on ("Range: bytes=N-"); 0 asks for all of it. The
  // server decides: 206 with Content-Range brings the rest, 200 the whole body again (a
  // server without ranges); the caller tells them apart by the status.
  std::uint64_t rangeFrom = 0;

  // When set (POST), called once the connection is up and the request's head is on its way,
  // right before the first byte of the body goes out: a caller that must have something
  // safe on disk before the server can act on the request waits there, while the connection
  // (and its TLS handshake) is made. Returning false ends the transfer with no byte of the
  // body sent (Failure::Other).
  std::function<bool()> beforeBody;

  // When set, the body is handed over piece by piece as it arrives and kept nowhere else
  // (neither Response::body nor bodyFile). `answer` already holds the final answer's status
  // and headers (a proxy's tunnel answer never reaches here). Returning false ends the
  // transfer as Failure::File.
  std::function<bool(const Response& answer, std::string_view bytes)> onBody;
};

// What kept a request from a good answer, for callers to decide on.
enum class Failure {
  None,        // a complete answer with a 2xx status
  HttpStatus,  // a complete answer with another status (status says which, fromProxy whose)
  BadUrl,      // the address cannot be used: malformed, or a scheme other than http/https
  Dns,         // the name of the host or of the proxy does not resolve
  Refused,     // no connection to the host or the proxy: refused, or no route to it
  Tls,         // the secure handshake failed or the certificate chain is not trusted
  Timeout,     // the connect or the overall time-out ran out
  Stall,       // nothing came for stallTimeout
  Cut,         // the connection ended before the answer was complete, or brought nothing
  File,        // the body could not be written to bodyFile, or onBody refused it
  Other,
};

// "none", "http-status", "bad-url", "dns", "refused", "tls", "timeout", "stall", "cut",
// "file", "other": for logs and test messages.
const char* failureName(Failure failure);

struct Response {
  // A complete answer arrived (whatever its status). False: see error and timedOut.
  bool ok = false;
  // The answer's status (200, 401, 500, ...). A proxy that refuses to open a tunnel for
  // HTTPS reports its status here too (407), with ok true and no body. 0 when none.
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final answer, in order
  std::string body;          // empty when Request::bodyFile was used
  std::size_t bodySize = 0;  // bytes received, in memory or in the file
  // The status is the proxy's answer to the tunnel request (ok true, no body): the server
  // was never reached. A 401 or 407 then is the proxy asking for its own credentials.
  bool fromProxy = false;
  Failure failure = Failure::Other;
  bool timedOut = false;  // Timeout or Stall
  // The transport library's number for a failure, 0 on success: only for texts that show
  // the failure by number (the transfer control's error box). Decide on `failure`.
  int curlCode = 0;
  std::string error;  // the transport's reason when !ok

  // First header of that name (case-insensitive), or "".
  std::string header(std::string_view name) const;
};

// Sends one request and waits for its answer. Never throws.
Response perform(const Request& request);

// The transport's one-time set-up, which the first perform() otherwise does: a program that
// is waiting for something else anyway (a disk flush) can have it done meanwhile.
void initialize();

}  // namespace orva::http
