// The update server answers what the updater asks for, over real HTTPS on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/unzip/cunzip.h"
#include "platform/http/http.h"
#include "sandbox/updates/updates.h"

namespace orva::sandbox {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so tests can write nested paths under dir_ directly.
void escribir(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}
std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class Actualizaciones : public ::testing::Test {
 protected:
  // dir_ is unique per process and per test name, and it is cleared before use, so leftovers from
  // an earlier run or another test do not mix in.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orva-upd-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    escribir(dir_ / "srv/config.xml", "<aplicaciones/>");
    escribir(dir_ / "srv/aplicaciones/Launcher.tmp", "binario");
    escribir(dir_ / "srv/Actualizador.ini", "[PathO],SOFTWARE\\ORVA\\X\r\n");
    // cert.pem exists but stays empty until arrancar overwrites it with the server's certificate.
    escribir(dir_ / "cert.pem", "");
  }
  void TearDown() override {
    if (servidor_) servidor_->stop();
    fs::remove_all(dir_);
  }
  // The served folder is always dir_/srv, whatever carpeta the caller set. The certificate file is
  // written only after start succeeds.
  void arrancar(UpdateServerConfig c) {
    c.carpeta = dir_ / "srv";
    servidor_ = std::make_unique<UpdateServer>(c);
    ASSERT_TRUE(servidor_->start()) << servidor_->error();
    escribir(dir_ / "cert.pem", servidor_->certPem());
  }
  // desde becomes the request's rangeFrom and sinDatos its stallTimeout. The 10 s overall timeout
  // bounds every call.
  http::Response pedir(const std::string& ruta, std::uint64_t desde = 0,
                       std::chrono::seconds sinDatos = std::chrono::seconds(0)) {
    http::Request r;
    r.method = "GET";
    r.url = servidor_->url() + ruta;
    r.caFile = dir_ / "cert.pem";
    r.timeout = std::chrono::seconds(10);
    r.rangeFrom = desde;
    r.stallTimeout = sinDatos;
    return http::perform(r);
  }
  // The one file the archive holds, by name.
  std::string extraer(const std::string& zip, const std::string& nombre) {
    // The body is written to disk, unpacked into dir_/out, and the named file is read back. An
    // Unzip result of false is taken as success here.
    escribir(dir_ / "out/a.zip", zip);
    cUnzip u;
    u.zipFile((dir_ / "out/a.zip").string());
    u.UnzipFolder((dir_ / "out").string());
    u.OverwriteExisting(true);
    EXPECT_FALSE(u.Unzip());
    return leer(dir_ / "out" / nombre);
  }
  fs::path dir_;
  std::unique_ptr<UpdateServer> servidor_;
};

// Items are asked for both through the archivo parameter of archivos.asp and by a .zip path.
// config resolves to config.xml and Launcher to Launcher.tmp, both packed on the fly, while
// Actualizador.ini is not a .zip path and comes back as it is.
TEST_F(Actualizaciones, ItemsComePackedByEitherAddressAndOtherFilesAsTheyAre) {
  arrancar({});
  auto asp = pedir("/archivos.asp?usuario=&password=&archivo=config&aplicacion=integrado");
  ASSERT_TRUE(asp.ok) << asp.error;
  EXPECT_EQ(asp.status, 200);
  EXPECT_EQ(extraer(asp.body, "config.xml"), "<aplicaciones/>");

  auto ruta = pedir("/aplicaciones/Launcher.zip?usuario=&password=");
  EXPECT_EQ(ruta.status, 200);
  EXPECT_EQ(extraer(ruta.body, "Launcher.tmp"), "binario");

  auto ini = pedir("/Actualizador.ini");
  EXPECT_EQ(ini.body, "[PathO],SOFTWARE\\ORVA\\X\r\n");

  // Otro has no file at all. "../srv/config" contains a slash, so item refuses it (the ".." check
  // looks only at the path, not the query). Both give 404.
  EXPECT_EQ(pedir("/aplicaciones/Otro.zip").status, 404);
  EXPECT_EQ(pedir("/archivos.asp?archivo=../srv/config").status, 404);
  // The record keeps the full target, query included.
  EXPECT_EQ(servidor_->recibidos().front(),
            "GET /archivos.asp?usuario=&password=&archivo=config&aplicacion=integrado");
}

TEST_F(Actualizaciones, CredentialsAndConfiguredFailuresAreAnswered) {
  UpdateServerConfig c;
  c.usuario = "u1";
  c.password = "p1";
  c.fallas["/aplicaciones/Launcher.zip"] = 500;
  arrancar(c);
  // Once usuario is set, missing or wrong credentials get 401 before any file lookup.
  EXPECT_EQ(pedir("/archivos.asp?archivo=config").status, 401);
  EXPECT_EQ(pedir("/archivos.asp?usuario=u1&password=p1&archivo=config").status, 200);
  // A configured failure is matched by path without the query and is answered before credentials
  // are checked, so good credentials still get 500.
  EXPECT_EQ(pedir("/aplicaciones/Launcher.zip?usuario=u1&password=p1").status, 500);
}

TEST_F(Actualizaciones, ASignedFolderIsServedAsItStandsAndTheSignatureByItsWholeName) {
  // config.xml.sig is found by its whole name as archivo and is still packed. Prog.zip already
  // exists, so it is sent unchanged.
  escribir(dir_ / "srv/config.xml.sig", "firma");
  escribir(dir_ / "srv/aplicaciones/Prog.zip", "ya empacado");
  arrancar({});
  auto firma = pedir("/archivos.asp?usuario=&password=&archivo=config.xml.sig&aplicacion=");
  ASSERT_EQ(firma.status, 200) << firma.error;
  EXPECT_EQ(extraer(firma.body, "config.xml.sig"), "firma");
  EXPECT_EQ(pedir("/aplicaciones/Prog.zip?usuario=&password=").body, "ya empacado");
}

// Fills n bytes deterministically with varied values, so a body taken from the wrong offset does
// not compare equal.
std::string patron(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31) ^ (i >> 8));
  return s;
}

TEST_F(Actualizaciones, RangesCutsSilenceAndPaceAreServedAsSetAndRangesAreRecorded) {
  const std::string datos = patron(100000);
  for (const char* n : {"rangos", "sin", "corte", "mudo", "lento"})
    escribir(dir_ / "srv/items" / (std::string(n) + ".zip"), datos);
  UpdateServerConfig c;
  // sinRangos: no Accept-Ranges header, and the whole file with status 200 even when a range is
  // asked.
  c.entregas["/items/sin.zip"].sinRangos = true;
  // The cut applies only to the first answer for this path. mudo stops sending at byte 30000 and
  // waits; lento is paced at 100000 bytes per second.
  c.entregas["/items/corte.zip"].cortarEn = 60000;
  c.entregas["/items/mudo.zip"].pararEn = 30000;
  c.entregas["/items/lento.zip"].bytesPorSegundo = 100000;
  arrancar(c);

  auto a = pedir("/items/rangos.zip", 40000);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.status, 206);
  EXPECT_EQ(a.header("Accept-Ranges"), "bytes");
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing two 100000-byte strings.
  EXPECT_TRUE(a.body == datos.substr(40000));

  a = pedir("/items/sin.zip", 40000);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.header("Accept-Ranges"), "");
  EXPECT_TRUE(a.body == datos);

  // Cut once at the byte set, whatever range was asked; whole afterwards.
  a = pedir("/items/corte.zip");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.failure, http::Failure::Cut) << a.error;
  // With no range the cut is counted from byte 0, so exactly 60000 bytes arrive before the
  // connection drops.
  EXPECT_EQ(a.bodySize, 60000u);
  // A resume from 60000 is the second request for this path, so it is not cut.
  a = pedir("/items/corte.zip", 60000);
  EXPECT_EQ(a.status, 206) << a.error;
  EXPECT_TRUE(a.body == datos.substr(60000));

  auto t0 = std::chrono::steady_clock::now();
  // One second without data makes the client stop with Stall. The server side would wait up to 60
  // s, so the 9 s bound shows that the client's own stall timer ended the request.
  a = pedir("/items/mudo.zip", 0, std::chrono::seconds(1));
  EXPECT_EQ(a.failure, http::Failure::Stall) << a.error;
  EXPECT_EQ(a.bodySize, 30000u);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(9));

  t0 = std::chrono::steady_clock::now();
  a = pedir("/items/lento.zip", 50000);
  EXPECT_TRUE(a.body == datos.substr(50000));
  // From offset 50000, pieces start at offsets 0, 16384, 32768 and 49152 past the first byte. At
  // 100000 bytes/s the last piece is due about 0.49 s after the start, hence at least 450 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(450))
      << "50 KB at 100 KB/s";

  auto r = servidor_->recibidos();
  // Six requests: rangos, sin, corte twice, mudo and lento, so r[1] is the sin.zip request.
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], "GET /items/rangos.zip Range: bytes=40000-");
  EXPECT_EQ(r[2], "GET /items/corte.zip");
  EXPECT_EQ(r[3], "GET /items/corte.zip Range: bytes=60000-");
}

}  // namespace
}  // namespace orva::sandbox
