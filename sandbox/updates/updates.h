// The sandbox update server: what the updater downloads, served over HTTPS on loopback
// from a folder of plain files.
//
// Requests (GET or POST) map onto the folder:
//   <dir>/archivos.asp?archivo=X&...  -> item X of <dir>, packed as a ZIP archive
//   <dir>/X.zip?...                   -> item X of <dir>, packed as a ZIP archive
//   anything else                     -> the file at that path, as it is
// "Item X of <dir>" is <folder>/<dir>/X.zip when that archive exists, else the one file of
// <dir> whose name is X followed by a "." and an extension (config.xml for "config",
// Launcher.tmp for "Launcher"), packed on the fly into an archive holding that file. So a
// test drops config.xml and the item files into the folder and the server answers like the
// network's. Names are matched exactly; ".." in a path is refused (403).
//
// Every request is recorded as "METHOD target" (the path with its query, as sent).
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace orva::sandbox {

struct UpdateServerConfig {
  std::filesystem::path carpeta;  // the files served
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  // When usuario is not empty, requests must carry usuario= and password= with these
  // values in their query; others are answered 401.
  std::string usuario, password;
  // Request path (without query) -> status to answer instead of the file.
  std::map<std::string, int> fallas;
};

class UpdateServer {
 public:
  explicit UpdateServer(UpdateServerConfig config);
  ~UpdateServer();
  // Binds and starts serving; false with error() set when it cannot.
  bool start();
  void stop();
  int port() const { return port_; }
  std::string url() const;  // "https://127.0.0.1:PORT"
  const std::string& certPem() const { return certPem_; }
  const std::string& error() const { return error_; }
  std::vector<std::string> recibidos() const;

 private:
  UpdateServerConfig config_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = -1;
  std::string certPem_, error_;
  mutable std::mutex mutex_;
  std::vector<std::string> recibidos_;
};

// A ZIP archive (bytes) holding one file under the name nombre; "" on failure.
std::string empaquetar(const std::filesystem::path& archivo, const std::string& nombre);

}  // namespace orva::sandbox
