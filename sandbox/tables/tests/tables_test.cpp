/*
 * Tests the table server at three levels: answerTables called directly for its statuses, a running
 * TablesServer over HTTP and HTTPS, and the sandbox-tables program started as a child process.
 * Each test gets its own temporary folder, named from the process id and the test name, holding an
 * index file, one table file and a damaged "roto.zip". entries() opens an answer body as an
 * archive in memory, so archives are compared by entry names and contents rather than by bytes.
 */
#include "sandbox/tables/tables.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <signal.h>

#include <fstream>
#include <map>
#include <thread>

#include "platform/http/http.h"
#include "platform/process/process.h"
#include "testing/procesos.h"

namespace orva::sandbox {
namespace {

// Name -> contents of every entry of an archive held in memory.
std::map<std::string, std::string> entries(const std::string& bytes) {
  // A body that is not an archive yields an empty map.
  std::map<std::string, std::string> r;
  zip_error_t error;
  zip_error_init(&error);
  // The buffer source reads bytes in place without freeing it, so bytes must outlive z.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
  if (z == nullptr) {
    if (src) zip_source_free(src);
    return r;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    // Entries are keyed by their stored name, which keeps the case of the file on disk.
    r[st.name] = data;
  }
  zip_close(z);
  return r;
}

class TablesServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tables_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from an earlier run under the same name are cleared first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    write("tablas.txt", "PRESTA.ZIP          3\r\n");
    write("PRESTA.dat", "0001,Clinica\r\n");
    // Not a ZIP at all, to show that a ready archive is passed through untouched.
    write("roto.zip", "not an archive");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) const {
    // Binary mode keeps the "\r\n" endings byte for byte.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  static http::Response get(const std::string& url) {
    http::Request r;
    r.method = "GET";
    r.url = url;
    r.timeout = std::chrono::seconds(5);
    return http::perform(r);
  }

  TablesConfig config(std::optional<std::string> usuario = {},
                      std::optional<std::string> password = {}) const {
    TablesConfig c;
    c.dir = dir_;
    c.usuario = std::move(usuario);
    c.password = std::move(password);
    return c;
  }

  std::filesystem::path dir_;
};

TEST_F(TablesServerTest, PagesAnswerArchivesOfTheFilesOfThatNameAndRecordTheRequests) {
  // The password holds a space and a '&', so the query must encode it as "p%201%26" and the server
  // must decode it to match.
  TablesServer server(config("u1", "p 1&"));
  ASSERT_TRUE(server.start()) << server.error();

  // Only "tablas.txt" has the name "tablas" before its first dot, so the archive holds that one
  // entry.
  auto indice = get(server.httpUrl() + "/tablas.asp?usuario=u1&password=p%201%26");
  ASSERT_EQ(indice.status, 200) << indice.error;
  EXPECT_EQ(entries(indice.body),
            (std::map<std::string, std::string>{{"tablas.txt", "PRESTA.ZIP          3\r\n"}}));

  // The lowercase page still finds "PRESTA.dat", and the entry keeps its own case.
  auto tabla = get(server.httpUrl() + "/presta.asp?usuario=u1&password=p%201%26");
  EXPECT_EQ(entries(tabla.body),
            (std::map<std::string, std::string>{{"PRESTA.dat", "0001,Clinica\r\n"}}));

  // A ready archive goes out byte for byte, damaged or not.
  EXPECT_EQ(get(server.httpUrl() + "/ROTO.asp?usuario=u1&password=p%201%26").body,
            "not an archive");

  // Targets are recorded raw, still encoded, and in arrival order.
  EXPECT_EQ(server.requests(),
            (std::vector<std::string>{"/tablas.asp?usuario=u1&password=p%201%26",
                                      "/presta.asp?usuario=u1&password=p%201%26",
                                      "/ROTO.asp?usuario=u1&password=p%201%26"}));
}

TEST_F(TablesServerTest, RefusalsCarryTheirStatus) {
  TablesConfig conCredenciales = config("u1", "clave");
  struct Caso {
    const char* target;
    int status;
  } casos[] = {
      {"/tablas.asp?usuario=u1&password=clave", 200},
      {"/tablas.asp?usuario=u1&password=otra", 401},
      {"/tablas.asp?password=clave", 401},
      {"/nada.asp?usuario=u1&password=clave", 404},
      {"/tablas.txt", 404},
  };
  // These calls go straight to answerTables, with no server running. A missing usuario counts as a
  // mismatch, and "/tablas.txt" gets 404 because it is not an .asp page.
  for (const auto& c : casos)
    EXPECT_EQ(answerTables(conCredenciales, c.target).status, c.status) << c.target;
  // Without credentials configured, anybody gets the files.
  EXPECT_EQ(answerTables(config(), "/tablas.asp").status, 200);
}

TEST_F(TablesServerTest, ServesOverHttpsWithItsOwnCertificate) {
  TablesConfig soloHttps = config();
  // -1 turns HTTP off and 0 takes any free port for HTTPS.
  soloHttps.httpPort = -1;
  soloHttps.httpsPort = 0;
  TablesServer server(soloHttps);
  ASSERT_TRUE(server.start()) << server.error();
  // The self-signed certificate becomes the client's CA file so verification succeeds.
  std::ofstream(dir_ / "ca.pem") << server.certPem();
  http::Request r;
  r.method = "GET";
  r.url = server.httpsUrl() + "/PRESTA.asp";
  r.caFile = dir_ / "ca.pem";
  r.timeout = std::chrono::seconds(5);
  auto a = http::perform(r);
  ASSERT_EQ(a.status, 200) << a.error;
  EXPECT_EQ(entries(a.body).count("PRESTA.dat"), 1u);
}

std::filesystem::path programa() { return pruebas::programa("sandbox-tables"); }

TEST_F(TablesServerTest, TheProgramPrintsItsAddressServesAndStopsOnSigterm) {
  const auto salida = dir_ / "salida.txt";
  process::StartOptions opciones;
  opciones.argv = {programa().string(), "--dir", dir_.string(), "--http", "0"};
  opciones.stdoutFile = salida;
  auto inicio = process::start(opciones);
  ASSERT_TRUE(inicio.error.empty()) << inicio.error;
  // The address line comes once the port is bound.
  std::string url;
  // Polls for the first output line, up to 500 times at 10 ms, about five seconds.
  for (int i = 0; i < 500 && url.empty(); ++i) {
    std::ifstream in(salida);
    std::getline(in, url);
    if (url.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // rfind at position 0 returning 0 means the line starts with that prefix.
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  EXPECT_EQ(entries(get(url + "/PRESTA.asp").body).count("PRESTA.dat"), 1u);
  ::kill(inicio.pid, SIGTERM);
  auto fin = process::waitFor(inicio.pid);
  ASSERT_TRUE(fin.has_value());
  // A SIGTERM ends the program normally, with code 0.
  EXPECT_EQ(fin->exitCode, 0);
}

TEST_F(TablesServerTest, TheProgramRefusesAMissingFolder) {
  const auto errores = dir_ / "errores.txt";
  process::StartOptions opciones;
  // The folder does not exist, so the program must refuse it before serving.
  opciones.argv = {programa().string(), "--dir", (dir_ / "nada").string()};
  opciones.wait = true;
  opciones.stderrFile = errores;
  auto r = process::start(opciones);
  EXPECT_EQ(r.exitCode, 2);
  std::ifstream in(errores);
  std::string linea;
  std::getline(in, linea);
  EXPECT_EQ(linea, "sandbox-tables: error: " + (dir_ / "nada").string() + ": not a directory");
}

}  // namespace
}  // namespace orva::sandbox
