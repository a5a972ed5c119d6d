/*
 * Answers the table pages described in tables.h. answerTables splits a request target into page
 * name and query, checks the optional credentials, then either returns a ready "<name>.zip" from
 * the folder unchanged or builds an archive in memory with zipFiles from every file whose name
 * before its first dot matches. TablesServer puts one catch-all GET handler on its Listeners; the
 * handler records each target in requests_ under mutex_ before answering, and requests() copies
 * that record under the same lock. Only a 200 answer is sent with the ZIP content type; refusals
 * go out as plain text.
 */
#include "sandbox/tables/tables.h"

#include <httplib.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace orva::sandbox {
namespace {

constexpr const char* kZip = "application/x-zip-compressed";

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// %XX decoded, as the server's page framework reads its query.
std::string decode(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it, so "%zz" or a trailing "%2" stay as
    // written; "p%201%26" becomes "p 1&". A '+' is not turned into a space.
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      r += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

// Value of a query parameter, or nullopt when it is not there.
std::optional<std::string> parameter(std::string_view query, std::string_view name) {
  std::size_t start = 0;
  // Using <= lets the pair after the last '&' be examined. An empty query yields one empty pair,
  // which never matches.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    // The '=' check keeps "usuario" from matching "usuarios=x"; "usuario=" matches with an empty
    // value, while a bare "usuario" is not found. Names are compared before decoding, and the
    // first match wins.
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=') {
      return decode(pair.substr(name.size() + 1));
    }
    // On the last pair end equals the query size, so start passes it and the loop ends.
    start = end + 1;
  }
  return std::nullopt;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string zipFiles(const std::vector<std::filesystem::path>& files) {
  zip_error_t error;
  zip_error_init(&error);
  // The buffer starts empty, and ZIP_TRUNCATE writes a new archive into it.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) return {};
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_source_free(buffer);
    return {};
  }
  // zip_close would free the buffer source along with the archive; the extra reference keeps it
  // alive so the finished bytes can be read back from it afterwards.
  zip_source_keep(buffer);
  for (const auto& f : files) {
    zip_source_t* s = zip_source_file(archive, f.c_str(), 0, -1);
    // Entries are named by file name only. Once zip_file_add succeeds the archive owns s, so s is
    // freed here only when the add failed.
    if (s == nullptr || zip_file_add(archive, f.filename().c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
      if (s != nullptr) zip_source_free(s);
      zip_discard(archive);
      zip_source_free(buffer);
      return {};
    }
  }
  // After a failed close the archive is still open and must be discarded.
  if (zip_close(archive) < 0) {
    zip_discard(archive);
    zip_source_free(buffer);
    return {};
  }
  std::string bytes;
  // If the buffer cannot be reopened, bytes stays empty, which callers read as failure.
  if (zip_source_open(buffer) == 0) {
    char chunk[8192];
    zip_int64_t n;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
      bytes.append(chunk, static_cast<std::size_t>(n));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return bytes;
}

TablesAnswer answerTables(const TablesConfig& config, const std::string& target) {
  // "/tablas.asp?usuario=u" gives the path "/tablas.asp" and the query "usuario=u"; without a '?'
  // the find gives npos, so the path is the whole target and the query is empty.
  std::string path = target.substr(0, target.find('?'));
  std::string query = path.size() < target.size() ? target.substr(path.size() + 1) : std::string();
  path = decode(path);
  // With no '/' at all, npos + 1 wraps to 0 and the whole path is the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string suffix = ".asp";
  // The name needs at least one character before ".asp", so "/.asp" gets 404. The suffix is
  // compared case-insensitively, so "ROTO.ASP" is accepted.
  if (name.size() <= suffix.size() || lower(name.substr(name.size() - suffix.size())) != suffix) {
    return {404, "not a page: " + path};
  }
  name = lower(name.substr(0, name.size() - suffix.size()));

  // Comparing optionals means a missing parameter (nullopt) never equals a configured value and
  // gets 401. The user name is checked before the password.
  if (config.usuario && parameter(query, "usuario") != config.usuario) return {401, "usuario"};
  if (config.password && parameter(query, "password") != config.password) return {401, "password"};

  std::vector<std::filesystem::path> matching;
  std::error_code ec;
  // With ec, a folder that cannot be read yields no entries and ends in 404 instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator(config.dir, ec)) {
    if (!e.is_regular_file()) continue;
    std::string file = e.path().filename().string();
    // A matching ".zip" is returned at once, whatever other matching files were already seen.
    if (lower(file) == name + ".zip") return {200, readFile(e.path())};
    // A name without a '.' is compared whole; "PRESTA.dat" gives "presta".
    if (lower(file.substr(0, file.find('.'))) == name) matching.push_back(e.path());
  }
  if (matching.empty()) return {404, "no table " + name};
  // Directory order is unspecified, so sorting fixes the order of entries in the archive.
  std::sort(matching.begin(), matching.end());
  std::string zip = zipFiles(matching);
  if (zip.empty()) return {500, "cannot zip " + name};
  return {200, zip};
}

TablesServer::TablesServer(TablesConfig config) : config_(std::move(config)) {}

TablesServer::~TablesServer() { stop(); }

void TablesServer::serve(const std::string& target, int& status, std::string& body) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(target);
  }
  TablesAnswer a = answerTables(config_, target);
  status = a.status;
  body = std::move(a.body);
}

bool TablesServer::start() {
  auto configure = [this](httplib::Server& server) {
    // The ".*" pattern sends every GET path to serve; the page rules are applied there.
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      int status = 0;
      std::string body;
      serve(req.target, status, body);
      res.status = status;
      res.set_content(body, status == 200 ? kZip : "text/plain; charset=utf-8");
    });
  };
  return listeners_.start({config_.host, config_.httpPort, config_.httpsPort, config_.tlsName},
                          configure);
}

void TablesServer::stop() { listeners_.stop(); }

std::string TablesServer::httpUrl() const { return listeners_.httpUrl(); }

std::string TablesServer::httpsUrl() const { return listeners_.httpsUrl(); }

std::vector<std::string> TablesServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace orva::sandbox
