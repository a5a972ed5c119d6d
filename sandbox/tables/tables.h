// The table server's stand-in on loopback. The synchronisation of the dial-up caller asks
// for "<name>.asp?usuario=U&password=P" and expects a ZIP archive back; this server answers
// from a folder:
//   - "<name>.zip" in the folder (name compared without regard to case) is sent as it is,
//     so a test can serve a damaged or hostile archive;
//   - otherwise every file of the folder whose name up to its first "." is <name> goes
//     into a fresh archive ("tablas.txt" answers "tablas.asp", "PRESTA.dat" "PRESTA.asp");
//   - nothing of that name: 404.
// With credentials configured, a request whose usuario or password differ gets 401.
// Every request target is recorded as received, so tests compare what the client sent.
#pragma once

#include "sandbox/listeners.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace orva::sandbox {

struct TablesConfig {
  std::filesystem::path dir;  // the files served
  std::string host = "127.0.0.1";
  int httpPort = 0;    // 0: any free port; -1: no HTTP
  int httpsPort = -1;  // 0: any free port; -1: no HTTPS
  std::string tlsName = "localhost";
  std::optional<std::string> usuario;  // set: both must match
  std::optional<std::string> password;
};

// What a request for one page gets: status and body.
struct TablesAnswer {
  int status = 200;
  std::string body;
};

// The answer for request target `target` ("/tablas.asp?usuario=u&password=p").
TablesAnswer answerTables(const TablesConfig& config, const std::string& target);

// A ZIP archive (bytes) holding the given files under their own names; empty on failure.
std::string zipFiles(const std::vector<std::filesystem::path>& files);

class TablesServer {
 public:
  explicit TablesServer(TablesConfig config);
  ~TablesServer();

  bool start();  // false with error() set when a port cannot be bound
  void stop();

  int httpPort() const { return listeners_.httpPort(); }
  int httpsPort() const { return listeners_.httpsPort(); }
  std::string httpUrl() const;
  std::string httpsUrl() const;
  const std::string& certPem() const { return listeners_.certPem(); }
  const std::string& error() const { return listeners_.error(); }
  std::vector<std::string> requests() const;

 private:
  void serve(const std::string& target, int& status, std::string& body);

  TablesConfig config_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  Listeners listeners_;  // last: stopped before what its handlers use goes away
};

}  // namespace orva::sandbox
