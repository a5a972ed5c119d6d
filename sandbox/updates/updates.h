// The sandbox update server: what the updater downloads, served over HTTPS on loopback
// from a folder of plain files.
//
// Requests (GET or POST) map onto the folder:
//   <dir>/archivos.asp?archivo=X&...  -> item X of <dir>, packed as a ZIP archive
//   <dir>/X.zip?...                   -> item X of <dir>, packed as a ZIP archive
//   anything else                     -> the file at that path, as it is
// "Item X of <dir>" is <folder>/<dir>/X.zip when that archive exists, else the file named
// exactly X (config.xml.sig), else the one file of <dir> whose name is X followed by a "."
// and an extension (config.xml for "config", Launcher.tmp for "Launcher"); a file that is not
// an archive already is packed on the fly into one holding that file. So a test drops
// config.xml and the item files into the folder and the server answers like the network's,
// and a folder signed by orva-firmar (config.xml with digests, config.xml.sig, every item
// packed as X.zip) is served byte for byte as signed. Names are matched exactly; ".." in a
// path is refused (403).
//
// Bodies are streamed from their files, never read whole. Every answer carries
// "Accept-Ranges: bytes" and a "Range: bytes=N-" request gets 206 with the rest, unless the
// path is set to answer without ranges (then 200 and the whole body). A path can also be set
// to send slowly, to be cut once, or to fall silent, for the updater's download tests.
//
// Every request is recorded as "METHOD target" (the path with its query, as sent), followed
// by " Range: <value>" when it asked for a range.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orva::sandbox {

// How the body of one path is sent.
struct Entrega {
  std::size_t bytesPorSegundo = 0;  // 0: as fast as it goes
  // The first answer of the path stops at this byte of the body (counted from the start of
  // the file, whatever range was asked) and the connection is closed; later answers are
  // whole. 0: never cut.
  std::size_t cortarEn = 0;
  // Every answer stops sending at this byte and stays silent until the client leaves or the
  // server stops. 0: never.
  std::size_t pararEn = 0;
  bool sinRangos = false;  // no Accept-Ranges; a Range request gets 200 and the whole body
};

struct UpdateServerConfig {
  std::filesystem::path carpeta;  // the files served
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  // The name the certificate is made for (with IP 127.0.0.1 when it is "localhost"); another
  // name makes a server whose certificate does not match the address clients use.
  std::string nombreCertificado = "localhost";
  // When usuario is not empty, requests must carry usuario= and password= with these
  // values in their query; others are answered 401.
  std::string usuario, password;
  // Request path (without query) -> status to answer instead of the file.
  std::map<std::string, int> fallas;
  // Request path (without query) -> how its body is sent.
  std::map<std::string, Entrega> entregas;
  // Called with every recorded line as it comes (the program prints them).
  std::function<void(const std::string&)> registro;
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
  void responder(const httplib::Request& req, httplib::Response& res);
  void registrar(const std::string& linea);

  UpdateServerConfig config_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = -1;
  std::string certPem_, error_;
  mutable std::mutex mutex_;
  std::condition_variable parado_;
  bool parar_ = false;
  std::vector<std::string> recibidos_;
  std::map<std::string, bool> cortados_;  // paths whose one cut answer has gone out
};

// A ZIP archive (bytes) holding one file under the name nombre; "" on failure.
std::string empaquetar(const std::filesystem::path& archivo, const std::string& nombre);

}  // namespace orva::sandbox
