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
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orva-upd-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    escribir(dir_ / "srv/config.xml", "<aplicaciones/>");
    escribir(dir_ / "srv/aplicaciones/Launcher.tmp", "binario");
    escribir(dir_ / "srv/Actualizador.ini", "[PathO],SOFTWARE\\ORVA\\X\r\n");
    escribir(dir_ / "cert.pem", "");
  }
  void TearDown() override {
    if (servidor_) servidor_->stop();
    fs::remove_all(dir_);
  }
  void arrancar(UpdateServerConfig c) {
    c.carpeta = dir_ / "srv";
    servidor_ = std::make_unique<UpdateServer>(c);
    ASSERT_TRUE(servidor_->start()) << servidor_->error();
    escribir(dir_ / "cert.pem", servidor_->certPem());
  }
  http::Response pedir(const std::string& ruta) {
    http::Request r;
    r.method = "GET";
    r.url = servidor_->url() + ruta;
    r.caFile = dir_ / "cert.pem";
    r.timeout = std::chrono::seconds(5);
    return http::perform(r);
  }
  // The one file the archive holds, by name.
  std::string extraer(const std::string& zip, const std::string& nombre) {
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

  EXPECT_EQ(pedir("/aplicaciones/Otro.zip").status, 404);
  EXPECT_EQ(pedir("/archivos.asp?archivo=../srv/config").status, 404);
  EXPECT_EQ(servidor_->recibidos().front(),
            "GET /archivos.asp?usuario=&password=&archivo=config&aplicacion=integrado");
}

TEST_F(Actualizaciones, CredentialsAndConfiguredFailuresAreAnswered) {
  UpdateServerConfig c;
  c.usuario = "u1";
  c.password = "p1";
  c.fallas["/aplicaciones/Launcher.zip"] = 500;
  arrancar(c);
  EXPECT_EQ(pedir("/archivos.asp?archivo=config").status, 401);
  EXPECT_EQ(pedir("/archivos.asp?usuario=u1&password=p1&archivo=config").status, 200);
  EXPECT_EQ(pedir("/aplicaciones/Launcher.zip?usuario=u1&password=p1").status, 500);
}

}  // namespace
}  // namespace orva::sandbox
