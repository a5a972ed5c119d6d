#include "platform/http/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/base/files.h"
#include "platform/base/text.h"

namespace orva::http {
namespace {

// At the first request, not at start-up: a program that sends nothing never pays for it.
// It also sets up TLS even for a plain http:// request: libcurl has done so whatever the
// flags since 7.57 (CURL_GLOBAL_SSL no longer means anything), about 2 million instructions
// (OpenSSL reading its configuration), the same as the curl command pays.
void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Body sink: the caller's onBody, memory, or the safe writer's temporary file opened at the
// first byte (an empty body leaves no file).
struct Sink {
  Response* response;
  std::filesystem::path target;
  files::SafeWriter writer;
  bool failed = false;
  std::string failure;  // why the file could not be written
  const Request* request = nullptr;
  CURL* easy = nullptr;

  bool write(const char* data, std::size_t size) {
    response->bodySize += size;
    if (request->onBody) {
      // The status line and headers of the final answer are in by the first byte.
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response->status);
      if (request->onBody(*response, std::string_view(data, size))) return true;
      failed = true;
      return false;
    }
    if (target.empty()) {
      response->body.append(data, size);
      return true;
    }
    files::Status s = writer.isOpen() ? files::Status() : writer.open(target, files::kPrivate);
    if (s) s = writer.write(std::string_view(data, size));
    if (!s) {
      failed = true;
      failure = s.message();
    }
    return s.ok();
  }

  // Keeps the file when the transfer completed, drops the temporary one otherwise.
  bool finish(bool keep) {
    if (!writer.isOpen()) return !failed;
    if (!keep) {
      writer.discard();
      return true;
    }
    files::Status s = writer.commit();
    if (!s) failure = s.message();
    return s.ok();
  }
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  return sink->write(data, size * count) ? size * count : 0;
}

// The request body, handed over as the transport asks for it, after the caller's go-ahead
// (when it asks for one): the body's pieces, or the body as one piece.
struct Upload {
  const Request* request;
  std::vector<std::string_view> parts;
  std::size_t part = 0;  // the piece being sent
  std::size_t sent = 0;  // of that piece
  bool asked = false;
  bool refused = false;

  std::size_t size() const {
    std::size_t n = 0;
    for (auto p : parts) n += p.size();
    return n;
  }
};

std::size_t onUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  if (!up->asked) {
    up->asked = true;
    if (up->request->beforeBody && !up->request->beforeBody()) {
      up->refused = true;
      return CURL_READFUNC_ABORT;
    }
  }
  std::size_t room = size * count, given = 0;
  while (room > 0 && up->part < up->parts.size()) {
    std::string_view piece = up->parts[up->part].substr(up->sent);
    std::size_t n = std::min(room, piece.size());
    std::memcpy(buffer + given, piece.data(), n);
    given += n;
    room -= n;
    up->sent += n;
    if (up->sent == up->parts[up->part].size()) {
      ++up->part;
      up->sent = 0;
    }
  }
  return given;
}

// Keeps the headers of the last answer only: a status line starts a new set (a proxy's
// CONNECT answer or an interim 100 comes before the final one).
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* response = static_cast<Response*>(user);
  std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    response->headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    response->headers.emplace_back(text::trimWhitespace(line.substr(0, colon)),
                                   text::trimWhitespace(line.substr(colon + 1)));
  }
  return size * count;
}

// A failed transfer by kind. The transport reports a stall as a time-out; its text tells
// the two apart.
Failure kindOf(CURLcode rc, const char* reason, bool sinkFailed) {
  switch (rc) {
    case CURLE_OK: return Failure::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return Failure::BadUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return Failure::Dns;
    case CURLE_COULDNT_CONNECT: return Failure::Refused;
    case CURLE_OPERATION_TIMEDOUT:
      return std::string_view(reason).starts_with("Operation too slow") ? Failure::Stall
                                                                        : Failure::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED: return Failure::Tls;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return Failure::Cut;
    case CURLE_WRITE_ERROR: return sinkFailed ? Failure::File : Failure::Other;
    default: return Failure::Other;
  }
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

const char* failureName(Failure failure) {
  switch (failure) {
    case Failure::None: return "none";
    case Failure::HttpStatus: return "http-status";
    case Failure::BadUrl: return "bad-url";
    case Failure::Dns: return "dns";
    case Failure::Refused: return "refused";
    case Failure::Tls: return "tls";
    case Failure::Timeout: return "timeout";
    case Failure::Stall: return "stall";
    case Failure::Cut: return "cut";
    case Failure::File: return "file";
    case Failure::Other: return "other";
  }
  return "other";
}

std::string Response::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (text::equalsNoCaseAscii(n, name)) return v;
  }
  return {};
}

void initialize() { initOnce(); }

Response perform(const Request& request) {
  initOnce();
  Response response;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    response.curlCode = CURLE_FAILED_INIT;
    response.failure = Failure::Other;
    response.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return response;
  }
  CURL* c = easy.get();
  char errorText[CURL_ERROR_SIZE] = {0};
  Sink sink{&response, request.onBody ? std::filesystem::path() : request.bodyFile,
            {},        false,
            {},        &request,
            c};

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &response);
  // Only the schemes the suite speaks, also for anything a server might send back.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");

  Upload upload{&request, {}};
  if (!request.bodyParts.empty()) {
    upload.parts = request.bodyParts;
  } else {
    upload.parts.emplace_back(request.body);
  }
  const std::size_t bodySize = upload.size();
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    if (request.beforeBody || !request.bodyParts.empty()) {
      curl_easy_setopt(c, CURLOPT_READFUNCTION, onUpload);
      curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    } else {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    }
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
  } else if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty()) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
    }
  }
  if (request.http10) curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  // A plain range, not the transport's resume: that one fails on a 200 answer, which a
  // caller resuming a download wants to take as the whole body again.
  const std::string range = std::to_string(request.rangeFrom) + "-";
  if (request.rangeFrom > 0) curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());

  std::unique_ptr<curl_slist, ListDeleter> headers;
  {
    curl_slist* list = nullptr;
    // A body is sent at once, without waiting for "100 Continue": one round trip less.
    list = curl_slist_append(list, "Expect:");
    for (const auto& h : request.headers) list = curl_slist_append(list, h.c_str());
    headers.reset(list);
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!request.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());

  if (!request.proxy.empty()) {
    curl_easy_setopt(c, CURLOPT_PROXY, request.proxy.c_str());
    // A proxy named by the caller is the way out for every host: the environment's no_proxy
    // belongs to the system's proxy, not to this one.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
  } else if (!request.systemProxy) {
    // No proxy means none: the environment's http_proxy does not redirect the request.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
  }
  // Credentials answer whichever proxy is in use, the one named or the system's.
  if (!request.proxyUser.empty()) {
    curl_easy_setopt(c, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
  }
  if (!request.user.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(c, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
  }

  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, request.verifyHost ? 2L : 0L);
  if (!request.caFile.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, request.caFile.c_str());
  } else if (const char* bundle = std::getenv("SSL_CERT_FILE");
             bundle != nullptr && *bundle != '\0') {
    // OpenSSL's own variable for "trust these instead": libcurl is built with a fixed
    // bundle path and would not look at it.
    curl_easy_setopt(c, CURLOPT_CAINFO, bundle);
  }

  if (request.connectTimeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connectTimeout.count()));
  }
  if (request.timeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  }

  if (request.stallTimeout.count() > 0) {
    // Less than one byte a second over the whole span: nothing came at all.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stallTimeout.count()));
  }

  // No body to hold back: the go-ahead is asked before anything goes out.
  if (request.beforeBody && request.method == "POST" && bodySize == 0 && !request.beforeBody()) {
    response.failure = Failure::Other;
    response.error = "the body was held back";
    return response;
  }
  CURLcode rc = curl_easy_perform(c);
  response.curlCode = rc;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  long connectStatus = 0;
  curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectStatus);

  const auto byStatus = [](long s) {
    return s >= 200 && s <= 299 ? Failure::None : Failure::HttpStatus;
  };
  if (rc == CURLE_OK) {
    response.ok = true;
    response.status = status;
    response.failure = byStatus(status);
  } else if (status == 0 && connectStatus >= 300) {
    // The proxy answered the tunnel request itself (407 and the like): that answer is
    // the caller's to act on, not a transport failure.
    response.ok = true;
    response.status = connectStatus;
    response.fromProxy = true;
    response.failure = Failure::HttpStatus;
    response.body.clear();
    response.bodySize = 0;
  } else {
    response.status = status;
    response.error = upload.refused         ? "the body was held back"
                     : errorText[0] != '\0' ? errorText
                                            : curl_easy_strerror(rc);
    response.failure = kindOf(rc, response.error.c_str(), sink.failed);
    response.timedOut = response.failure == Failure::Timeout || response.failure == Failure::Stall;
  }
  if (!sink.finish(response.ok)) {
    response.ok = false;
    response.failure = Failure::File;
  }
  if (response.failure == Failure::File) response.error = sink.failure;
  return response;
}

}  // namespace orva::http
