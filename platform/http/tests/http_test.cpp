/*
 * Runs perform() against real loopback servers: httplib servers through LocalServer, and raw
 * socket servers (RawServer, Recorder, an inline proxy thread) where exact bytes on the wire or a
 * misbehaving peer are needed. Each test fills a Request and checks the Response fields ok,
 * status, body, bodySize, failure, error, timedOut and fromProxy, together with what the server
 * recorded. Each raw server accepts a single connection on its own thread and is joined on
 * destruction, so it must serve exactly one perform(). Some tests set process environment
 * variables, and RES_OPTIONS stays set after its test.
 */
#include "platform/http/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "sandbox/server.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"
#include "testing/servidor.h"

namespace orva::http {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using pruebas::leerArchivo;
using LocalServer = pruebas::ServidorLocal;

// Binary bytes must survive both ways, headers must go out verbatim, and http10 must make the
// request line HTTP/1.0.
TEST(Http, PostSendsTheBodyBytesHeadersAndUserAgentAsGiven) {
  std::string seenBody, seenType, seenUa, seenCustom, seenVersion;
  LocalServer server([&](httplib::Server& s) {
    s.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
      seenBody = req.body;
      seenType = req.get_header_value("Content-Type");
      seenUa = req.get_header_value("User-Agent");
      seenCustom = req.get_header_value("SOAPAction");
      seenVersion = req.version;
      res.status = 201;
      res.set_header("X-Answer", "yes");
      // The length-taking string constructor keeps the embedded NUL; built from the literal alone
      // the content would stop at "ok", 2 bytes instead of 6.
      res.set_content(std::string("ok\0bin", 6), "application/octet-stream");
    });
  });
  Request r;
  r.url = server.url("/echo");
  // Seven bytes: 'a', NUL, 'b', 0xff, '<', 'c', '>', so any C-string handling of the body would
  // cut it after 'a'.
  r.body = std::string("a\0b\xff<c>", 7);
  r.headers = {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"urn:x\""};
  r.userAgent = "Microsoft URL Control - 6.00.8862";
  r.http10 = true;
  Response a = perform(r);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(a.body, std::string("ok\0bin", 6));
  EXPECT_EQ(a.bodySize, 6u);
  // Asking for "x-answer" finds "X-Answer", so header() matches names regardless of case.
  EXPECT_EQ(a.header("x-answer"), "yes");
  EXPECT_EQ(seenBody, std::string("a\0b\xff<c>", 7));
  EXPECT_EQ(seenType, "text/xml; charset=utf-8");
  EXPECT_EQ(seenCustom, "\"urn:x\"");
  EXPECT_EQ(seenUa, "Microsoft URL Control - 6.00.8862");
  EXPECT_EQ(seenVersion, "HTTP/1.0");
}

// A 500 is still a completed exchange: ok stays true and judging the status is left to the caller.
TEST(Http, ErrorStatusesComeBackWithTheirBody) {
  LocalServer server([](httplib::Server& s) {
    s.Post("/x", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("<html>error</html>", "text/html");
    });
  });
  Request r;
  r.url = server.url("/x");
  Response a = perform(r);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, "<html>error</html>");
}

TEST(Http, ABodyWithoutContentLengthIsReadToTheEnd) {
  std::string big(100000, 'z');
  LocalServer server([&](httplib::Server& s) {
    s.Post("/x", [&](const httplib::Request&, httplib::Response& res) {
      // Written, then the connection is closed: the body's end is the connection's end.
      res.set_header("Connection", "close");
      // Returning false after one write ends the provider; with Connection: close and no length,
      // the client can only find the end at EOF.
      res.set_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
        sink.write(big.data(), big.size());
        return false;
      });
    });
  });
  Request r;
  r.url = server.url("/x");
  Response a = perform(r);
  ASSERT_TRUE(a.ok) << a.error;
  // An empty Content-Length confirms the body really was framed by the closed connection.
  EXPECT_TRUE(a.header("Content-Length").empty());
  EXPECT_EQ(a.body, big);
}

// The server sleeps 800 ms against a 300 ms timeout; the wait must end between 290 and 700 ms
// using under 50 ms of CPU, so the client has to block rather than poll in a busy loop.
TEST(Http, TheTimeOutEndsTheWaitWithoutBurningCpu) {
  LocalServer server([](httplib::Server& s) {
    s.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(800ms);
      res.set_content("late", "text/plain");
    });
  });
  Request r;
  r.url = server.url("/slow");
  r.timeout = 300ms;
  std::clock_t cpu0 = std::clock();
  auto t0 = std::chrono::steady_clock::now();
  Response a = perform(r);
  auto waited = std::chrono::steady_clock::now() - t0;
  // std::clock counts CPU time of the whole process, server threads included; the sleeping handler
  // adds next to nothing.
  double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.timedOut);
  EXPECT_GE(waited, 290ms);
  EXPECT_LT(waited, 700ms);
  EXPECT_LT(cpuMs, 50.0);
}

// A socket listening on a free loopback port, and that port.
int listenLoopback(int& port) {
  // A zero-initialised sin_port of 0 lets the kernel choose a free port, which getsockname then
  // reads back.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The conditions short-circuit, so each call runs only after the previous one succeeded, and
  // errno belongs to the call that failed.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    throw std::system_error(errno, std::generic_category(), "loopback listener");
  }
  port = ntohs(a.sin_port);
  return fd;
}

// Answers one connection with these bytes, then holds it open (silent) or closes it.
class RawServer {
 public:
  // Exactly one client must connect: the destructor joins a thread that stays blocked in accept
  // until one does.
  RawServer(const std::string& reply, bool holdOpen) {
    listener_ = listenLoopback(port_);
    thread_ = std::thread([this, reply, holdOpen] {
      const int c = ::accept(listener_, nullptr, nullptr);
      std::string request;
      char b[4096];
      // Only the request head is read (up to the blank line); any body is left unread because the
      // reply does not depend on it.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(c, b, sizeof b);
        if (n <= 0) break;
        request.append(b, static_cast<std::size_t>(n));
      }
      (void)::write(c, reply.data(), reply.size());
      if (holdOpen) {
        // POLLIN also fires when the client closes, so the hold ends as soon as the client gives
        // up, or after 10 s at most.
        pollfd p{c, POLLIN, 0};
        ::poll(&p, 1, 10000);  // until the client leaves
      }
      ::close(c);
    });
  }
  // The thread is joined before the listener is closed because it may still be using it.
  ~RawServer() {
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Records what one connection brings (until the client leaves) and answers once the body
// has come whole.
class Recorder {
 public:
  // Unlike RawServer, the wait for a client is limited to 5 s, so a test in which perform() never
  // connects cannot hang the destructor.
  Recorder() {
    listener_ = listenLoopback(port_);
    thread_ = std::thread([this] {
      pollfd l{listener_, POLLIN, 0};
      if (::poll(&l, 1, 5000) <= 0) return;
      const int c = ::accept(listener_, nullptr, nullptr);
      // Atomic because the test thread reads it from inside beforeBody while this thread is still
      // running.
      accepted_ = true;
      char b[4096];
      while (true) {
        pollfd p{c, POLLIN, 0};
        // Reading ends after 5 s of silence or when the client closes, so the recording covers
        // everything the client sent.
        if (::poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = ::read(c, b, sizeof b);
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        seen_.append(b, static_cast<std::size_t>(n));
        // Checked after every read, so the reply goes out once the last chunk that completes the
        // body arrives, however the bytes were split.
        if (seen_.ends_with("</cuerpo>")) {
          const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
          (void)::write(c, ok.data(), ok.size());
        }
      }
      ::close(c);
    });
  }
  ~Recorder() {
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  bool accepted() const { return accepted_; }
  // Returns a copy taken under the lock, because the server thread may still be appending.
  std::string seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> accepted_{false};
  std::mutex mutex_;
  std::string seen_;
  std::thread thread_;
};

// A body given in pieces arrives as their bytes one after another: pieces larger than the
// transport's buffer, empty ones, binary bytes, with and without a go-ahead.
TEST(Http, ABodyInPiecesArrivesWhole) {
  std::string seenBody, seenLength;
  LocalServer server([&](httplib::Server& s) {
    s.Post("/piezas", [&](const httplib::Request& req, httplib::Response& res) {
      seenBody = req.body;
      seenLength = req.get_header_value("Content-Length");
      res.set_content("ok", "text/plain");
    });
  });
  const std::string grande(300000, 'm');
  const std::string binario("x\0y", 3);
  // Runs once without and once with beforeBody, since the go-ahead path may send the body
  // separately from the head.
  for (bool conPermiso : {false, true}) {
    SCOPED_TRACE(conPermiso);
    Request r;
    r.url = server.url("/piezas");
    // Set only to show that bodyParts takes precedence over body.
    r.body = "ignored when pieces are given";
    r.bodyParts = {"<sobre>", "", grande, binario, "</sobre>"};
    r.headers = {"Content-Type: text/xml; charset=utf-8"};
    if (conPermiso) r.beforeBody = [] { return true; };
    Response a = perform(r);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.status, 200);
    // "<sobre>" (7) plus "</sobre>" (8) make 15; with 300000 and 3 binary bytes the expected
    // length is 300018, the empty piece adding nothing, so the total must be known before sending.
    EXPECT_EQ(seenLength, std::to_string(15 + grande.size() + 3));
    // A plain comparison keeps a failure from printing 300 KB; only the size and the first 20
    // bytes are shown.
    EXPECT_TRUE(seenBody == "<sobre>" + grande + binario + "</sobre>")
        << seenBody.size() << " bytes: " << seenBody.substr(0, 20);
  }
}

// beforeBody must run once, after the connection is made and before any body byte leaves; refusing
// it ends the request with a fixed error.
TEST(Http, TheBodyWaitsForTheCallersGoAheadWhileTheConnectionIsMade) {
  for (bool goAhead : {true, false}) {
    SCOPED_TRACE(goAhead);
    Recorder server;
    Request r;
    r.url = server.url();
    r.body = "<cuerpo>a flushed request</cuerpo>";
    int asked = 0;
    bool connected = false;
    std::string seenThen;
    r.beforeBody = [&] {
      ++asked;
      // Waits up to 2 s for the server thread to report the accepted connection.
      connected = pruebas::esperarQue([&] { return server.accepted(); }, 2s);
      std::this_thread::sleep_for(50ms);  // the head had time to arrive, if it was sent
      seenThen = server.seen();
      return goAhead;
    };
    Response a = perform(r);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(connected) << "the connection is made before the go-ahead";
    // Whether or not the head was sent, no part of the body may have reached the server by the
    // time the callback runs.
    EXPECT_EQ(seenThen.find("<cuerpo>"), std::string::npos) << seenThen;
    if (goAhead) {
      ASSERT_TRUE(a.ok) << a.error;
      EXPECT_EQ(a.body, "ok");
      EXPECT_TRUE(server.seen().ends_with("\r\n\r\n<cuerpo>a flushed request</cuerpo>"))
          << server.seen();
    } else {
      EXPECT_FALSE(a.ok);
      // A withheld body is reported as Failure::Other with this exact message.
      EXPECT_EQ(a.failure, Failure::Other);
      EXPECT_EQ(a.error, "the body was held back");
      EXPECT_EQ(server.seen().find("<cuerpo>"), std::string::npos) << server.seen();
    }
  }
  // Nothing to hold back: asked before anything goes out.
  Request vacio;
  // No one listens on this port, yet the error is the held-back message and not a connection
  // failure: with an empty body the callback is asked before any connection is tried.
  vacio.url = "http://127.0.0.1:" + std::to_string(pruebas::puertoLibre()) + "/";
  vacio.beforeBody = [] { return false; };
  Response a = perform(vacio);
  EXPECT_EQ(a.error, "the body was held back");
}

TEST(Http, AServerThatStopsSendingMidAnswerEndsTheWaitAfterTheStallTimeOut) {
  // The status and headers of a 100-byte answer, then silence until the client leaves
  // (or 10 s pass).
  RawServer silent("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", true);
  Request r;
  r.method = "GET";
  r.url = silent.url();
  // Headers promise 100 bytes and nothing follows; only the stall limit can end this wait, so it
  // must take between 900 ms and 5 s.
  r.stallTimeout = 1s;
  const auto t0 = std::chrono::steady_clock::now();
  const Response res = perform(r);
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_FALSE(res.ok);
  EXPECT_TRUE(res.timedOut);
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 5s);
}

TEST(Http, ARefusedConnectionGivesCurlsReason) {
  Request r;
  // A free port with nothing listening on it, so the connection is refused.
  r.url = "http://127.0.0.1:" + std::to_string(pruebas::puertoLibre()) + "/";
  Response a = perform(r);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.status, 0);
  // "onnect" matches both "Connect" and "connect" in the reason text.
  EXPECT_NE(a.error.find("onnect"), std::string::npos) << a.error;
}

TEST(Http, AnInvalidUrlFailsWithAReason) {
  // Free text, an unsupported scheme and an empty string must each fail with a non-empty error.
  for (std::string url : {"not a url", "ftp://127.0.0.1/x", ""}) {
    Request r;
    r.url = url;
    Response a = perform(r);
    EXPECT_FALSE(a.ok) << url;
    EXPECT_FALSE(a.error.empty()) << url;
  }
}

TEST(Http, TheBodyStreamsToAFileAndAnEmptyBodyLeavesNone) {
  pruebas::Carpeta carpeta("http");
  const fs::path& dir = carpeta.raiz();
  std::string payload(300000, '\0');
  // i*7 truncated to char yields non-text bytes, NULs included, so a text-mode write would be
  // caught.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  LocalServer server([&](httplib::Server& s) {
    s.Post("/file", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload, "application/zip");
    });
    s.Post("/none", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("", "application/zip");
    });
  });
  Request r;
  r.url = server.url("/file");
  r.bodyFile = dir / "out.zip";
  Response a = perform(r);
  ASSERT_TRUE(a.ok) << a.error;
  // With bodyFile set, the body is written only to the file: body stays empty while bodySize still
  // counts the bytes.
  EXPECT_TRUE(a.body.empty());
  EXPECT_EQ(a.bodySize, payload.size());
  EXPECT_EQ(leerArchivo(dir / "out.zip"), payload);

  r.url = server.url("/none");
  r.bodyFile = dir / "empty.zip";
  a = perform(r);
  EXPECT_TRUE(a.ok);
  EXPECT_FALSE(fs::exists(dir / "empty.zip"));
  // Only out.zip may exist: the empty answer leaves neither a file nor any leftover of one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// The three cases: from 0 asks for no range and gets 200 with everything; from 120000 gets 206
// with 80000 bytes and "bytes 120000-199999/200000"; /whole ignores the range and sends all 200000
// with 200, so the caller must tell restart from resume by the status.
TEST(Http, TheBodyComesPieceByPieceAndARangeAsksForTheRest) {
  std::string payload(200000, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 13);
  LocalServer server([&](httplib::Server& s) {
    // The library answers a Range itself (206, Content-Range); /whole ignores it.
    s.Get("/ranges", [&](const httplib::Request&, httplib::Response& res) {
      res.set_header("Accept-Ranges", "bytes");
      res.set_content(payload, "application/zip");
    });
    s.Get("/whole", [&](const httplib::Request& req, httplib::Response& res) {
      // Clearing the parsed ranges stops httplib from slicing the content itself, so this route
      // acts like a server without range support.
      const_cast<httplib::Request&>(req).ranges.clear();
      res.status = 200;
      res.set_content(payload, "application/zip");
    });
  });
  struct Caso {
    const char* path;
    std::uint64_t from;
    long status;
    std::string body;
    const char* contentRange;
  } casos[] = {
      {"/ranges", 0, 200, payload, ""},
      {"/ranges", 120000, 206, payload.substr(120000), "bytes 120000-199999/200000"},
      {"/whole", 120000, 200, payload, ""},
  };
  for (const auto& c : casos) {
    Request r;
    r.method = "GET";
    r.url = server.url(c.path);
    r.rangeFrom = c.from;
    std::string got;
    std::vector<long> statuses;
    int pieces = 0;
    // Each piece arrives with the Response so far, so a sink can read the status before deciding
    // where the bytes go.
    r.onBody = [&](const Response& answer, std::string_view bytes) {
      statuses.push_back(answer.status);
      ++pieces;
      got.append(bytes);
      return true;
    };
    const Response a = perform(r);
    ASSERT_TRUE(a.ok) << c.path << " " << c.from << ": " << a.error;
    EXPECT_EQ(a.status, c.status) << c.path << " " << c.from;
    EXPECT_TRUE(a.body.empty()) << "kept nowhere else";
    EXPECT_EQ(a.bodySize, c.body.size());
    EXPECT_TRUE(got == c.body) << c.path << " " << c.from;
    // 200000 bytes cannot arrive in one read, so more than one call proves streaming.
    EXPECT_GT(pieces, 1) << "streamed, not handed over whole";
    EXPECT_EQ(statuses.front(), c.status) << "the status is known by the first piece";
    EXPECT_EQ(a.header("Content-Range"), c.contentRange);
  }

  // A sink that refuses stops the transfer: nothing more is read.
  Request r;
  r.method = "GET";
  r.url = server.url("/ranges");
  std::size_t taken = 0;
  // Returning false from the sink aborts the transfer; it is reported as Failure::File, the same
  // kind as a failed write to bodyFile.
  r.onBody = [&](const Response&, std::string_view bytes) {
    taken += bytes.size();
    return false;
  };
  const Response a = perform(r);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.failure, Failure::File) << a.error;
  EXPECT_LT(taken, payload.size());
}

TEST(Http, ServerCredentialsGoAsBasicAndA401IsTheCallers) {
  LocalServer server([](httplib::Server& s) {
    s.Post("/auth", [](const httplib::Request& req, httplib::Response& res) {
      // Compares against one fixed Basic value; anything else, including no header at all, gets
      // 401.
      if (req.get_header_value("Authorization") != "Basic dXN1YXJpbzpjbGF2ZQ==") {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"orva\"");
        return;
      }
      res.set_content("dentro", "text/plain");
    });
  });
  Request r;
  r.url = server.url("/auth");
  Response a = perform(r);
  EXPECT_TRUE(a.ok);
  // The 401 returns as ok with its status: perform() does not prompt for or retry credentials by
  // itself.
  EXPECT_EQ(a.status, 401);
  r.user = "usuario";
  r.password = "clave";
  a = perform(r);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "dentro");
}

TEST(Http, AProxyAsksFor407AndTakesBasicCredentials) {
  std::string target;
  // A forward proxy for plain HTTP sees the absolute URL; this one only checks credentials.
  LocalServer proxy([&](httplib::Server& s) {
    s.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Proxy-Authorization") != "Basic cHJveHk6c2VjcmV0bw==") {
        res.status = 407;
        res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
        return;
      }
      target = req.target;
      res.set_content("via proxy", "text/plain");
    });
  });
  Request r;
  // A .invalid name never resolves, so a 200 here proves the request went through the proxy.
  r.url = "http://authorizer.invalid/autorizador.asmx";
  r.proxy = "127.0.0.1:" + std::to_string(proxy.puerto());
  Response a = perform(r);
  EXPECT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.status, 407);
  r.proxyUser = "proxy";
  r.proxyPassword = "secreto";
  a = perform(r);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "via proxy");
  EXPECT_EQ(target, "http://authorizer.invalid/autorizador.asmx");

  // The environment's proxy is taken only when asked for.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.puerto())).c_str(), 1);
  // Clearing both spellings of no_proxy keeps an inherited exemption from bypassing the proxy set
  // above.
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  Request direct;
  direct.url = "http://authorizer.invalid/autorizador.asmx";
  // Without systemProxy, http_proxy is ignored and the direct lookup of the .invalid host fails.
  EXPECT_FALSE(perform(direct).ok);  // no such host: it did not go through the proxy
  direct.systemProxy = true;
  // With systemProxy, the request reaches the environment's proxy, which answers 407 because no
  // credentials were set.
  EXPECT_EQ(perform(direct).status, 407);
  unsetenv("http_proxy");
}

TEST(Http, AProxyRefusingTheTunnelIsReportedAsTheProxysAnswer) {
  // A proxy that answers every CONNECT with 407 and closes.
  int puerto = 0;
  const int escucha = listenLoopback(puerto);
  std::string pedido;
  // Reads the CONNECT head, answers 407, and closes, so the tunnel is never opened.
  std::thread proxy([&] {
    const int c = ::accept(escucha, nullptr, nullptr);
    char b[4096];
    while (pedido.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(c, b, sizeof b);
      if (n <= 0) break;
      pedido.append(b, static_cast<std::size_t>(n));
    }
    const std::string r =
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
        "Content-Length: 0\r\nConnection: close\r\n\r\n";
    (void)::write(c, r.data(), r.size());
    ::close(c);
  });
  Request r;
  r.url = "https://authorizer.invalid/autorizador.asmx";
  r.proxy = "127.0.0.1:" + std::to_string(puerto);
  Response respuesta = perform(r);
  // Joined before pedido is read, so the thread's writes to it are complete.
  proxy.join();
  ::close(escucha);
  // rfind at position 0 checks a prefix: an https URL through a proxy must open with CONNECT to
  // port 443.
  EXPECT_EQ(pedido.rfind("CONNECT authorizer.invalid:443 ", 0), 0u) << pedido;
  EXPECT_TRUE(respuesta.ok) << respuesta.error;
  EXPECT_EQ(respuesta.status, 407);
  // The 407 came from the proxy during the CONNECT, so fromProxy marks it.
  EXPECT_TRUE(respuesta.fromProxy);

  // An answer of the server itself is not the proxy's.
  LocalServer server([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
  });
  // Resetting the whole Request also clears the proxy, so this request goes straight to the
  // server.
  r = {};
  r.method = "GET";
  r.url = server.url("/");
  respuesta = perform(r);
  EXPECT_EQ(respuesta.status, 401);
  EXPECT_FALSE(respuesta.fromProxy);
}

TEST(Http, EveryFailureComesWithItsKind) {
  // A resolver that cannot be reached gives up within a second instead of minutes.
  ::setenv("RES_OPTIONS", "timeout:1 attempts:1", 1);
  pruebas::Carpeta carpeta("http");
  const fs::path& dir = carpeta.raiz();
  LocalServer server([](httplib::Server& s) {
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("bien", "text/plain");
    });
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(800ms);
      res.set_content("late", "text/plain");
    });
  });
  sandbox::ServerConfig config;
  config.httpPort = -1;
  config.httpsPort = 0;
  sandbox::AuthorizerServer untrusted(config);
  ASSERT_TRUE(untrusted.start()) << untrusted.error();
  struct Caso {
    const char* name;
    std::function<Response()> send;
    Failure failure;
    bool ok;
  };
  // Every case is a GET with a 10 s connect limit; tune then adjusts only the field that case
  // needs.
  auto get = [](std::string url, auto&& tune) {
    Request r;
    r.method = "GET";
    r.url = std::move(url);
    r.connectTimeout = 10s;
    tune(r);
    return perform(r);
  };
  auto asIs = [](Request&) {};
  const Caso casos[] = {
      {"answer", [&] { return get(server.url("/ok"), asIs); }, Failure::None, true},
      {"status", [&] { return get(server.url("/nothing-here"), asIs); }, Failure::HttpStatus, true},
      {"url", [&] { return get("ftp://127.0.0.1/x", asIs); }, Failure::BadUrl, false},
      {"dns", [&] { return get("http://nohost.invalid/", asIs); }, Failure::Dns, false},
      {"refused",
       [&] {
         return get("http://127.0.0.1:" + std::to_string(pruebas::puertoLibre()) + "/", asIs);
       },
       Failure::Refused, false},
      {"tls", [&] { return get(untrusted.httpsUrl() + "/", asIs); }, Failure::Tls, false},
      {"timeout", [&] { return get(server.url("/slow"), [](Request& r) { r.timeout = 300ms; }); },
       Failure::Timeout, false},
      {"stall",
       [&] {
         // Built inside the lambda, so its destructor joins the thread after perform() returns,
         // and the held-open socket stays silent long enough for the stall limit.
         RawServer silent("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", true);
         return get(silent.url(), [](Request& r) { r.stallTimeout = 1s; });
       },
       Failure::Stall, false},
      {"cut",
       [&] {
         // Content-Length promises 100 bytes but only 9 arrive before the close, which is reported
         // as Cut.
         RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", false);
         return get(cut.url(), asIs);
       },
       Failure::Cut, false},
      {"file",
       [&] {
         // The folder does not exist, so the body from /ok cannot be written to the file.
         return get(server.url("/ok"),
                    [&](Request& r) { r.bodyFile = dir / "no-such-folder" / "out"; });
       },
       Failure::File, false},
  };
  for (const auto& c : casos) {
    const Response a = c.send();
    // Names are compared instead of the enum values so a mismatch prints readable kinds.
    EXPECT_EQ(failureName(a.failure), std::string(failureName(c.failure)))
        << c.name << ": " << a.error;
    EXPECT_EQ(a.ok, c.ok) << c.name;
    // error is empty exactly when ok is true.
    EXPECT_EQ(a.error.empty(), c.ok) << c.name << ": " << a.error;
    // timedOut is true only for the Timeout and Stall kinds, never for the others.
    EXPECT_EQ(a.timedOut, c.failure == Failure::Timeout || c.failure == Failure::Stall) << c.name;
  }
  untrusted.stop();
  fs::remove_all(dir);
}

TEST(Http, HttpsChecksTheChainAndOptionallyNotTheName) {
  pruebas::Carpeta carpeta("http");
  const fs::path& dir = carpeta.raiz();
  sandbox::ServerConfig config;
  config.httpPort = -1;
  config.httpsPort = 0;
  config.tlsName = "otro.example";
  sandbox::AuthorizerServer server(config);
  ASSERT_TRUE(server.start()) << server.error();
  // The server's certificate is written out to be given back as caFile.
  std::ofstream(dir / "ca.pem") << server.certPem();

  Request r;
  r.url = server.httpsUrl() + "/autorizador.asmx";
  r.body = "<mensaje>^B02~0001</mensaje>";
  // Untrusted chain: refused even with the name check off.
  r.verifyHost = false;
  // With no caFile the chain is refused even when the name check is off.
  Response a = perform(r);
  EXPECT_FALSE(a.ok);
  EXPECT_FALSE(a.error.empty());
  // Trusted chain, name 127.0.0.1 against a certificate for otro.example.
  r.caFile = dir / "ca.pem";
  r.verifyHost = true;
  a = perform(r);
  EXPECT_FALSE(a.ok);
  r.verifyHost = false;
  a = perform(r);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.status, 200);
  // Checks for a fixed fragment of the sandbox server's reply to the message sent.
  EXPECT_NE(a.body.find("<autorizarResult>^TMSG~210^B02~0001"), std::string::npos) << a.body;
  server.stop();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orva::http
