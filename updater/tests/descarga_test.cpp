// Downloads in-process against the sandbox update server: streamed to disk, resumed by range,
// checked against their digest, refused when not https or not from the named host (directly
// and through tinyproxy).
#include <gmock/gmock.h>

#include <atomic>
#include <optional>
#include <thread>

#include "common/components.h"
#include "common/crypt/crypt.h"
#include "updater/actualizador.h"
#include "updater/descarga.h"
#include "updater/firma.h"
#include "updater/tests/instalacion.h"
#include "testing/proxy.h"
#include "webpost/webpost.h"

namespace orva::updater::prueba {
namespace {

using ::testing::HasSubstr;

// Builds a deterministic body whose byte at each offset depends on that offset. A resume that
// joined the pieces at the wrong point would not compare equal to it.
std::string patron(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131) ^ (i >> 11));
  return s;
}

// Serves a 300000-byte item.zip straight from srv, not through the updater's address.
class Descargas : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    datos_ = patron(300000);
    escribir(dir_ / "srv" / "item.zip", datos_);
    fs::create_directories(dir_ / "downloads");
  }
  // One download of /item.zip into downloads/item.zip, resumable from trabajo.
  ResultadoDescarga bajar(const fs::path& trabajo, std::chrono::seconds sinDatos = {}) {
    // Each call asks for the whole item. If the part file at trabajo holds bytes, it resumes from
    // their count.
    PedidoDescarga p;
    p.url = servidor_->url() + "/item.zip";
    p.destino = dir_ / "downloads" / "item.zip";
    p.trabajo = trabajo;
    p.reanudable = true;
    p.sinDatos = sinDatos;
    // Every progress callback is kept as a (received, total) pair for the tests to check.
    p.progreso = [this](std::uint64_t r, std::uint64_t t) { progreso_.emplace_back(r, t); };
    return descargar(p);
  }
  std::string datos_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progreso_;
};

// The server closes the connection after 180000 bytes.
TEST_F(Descargas, ACutDownloadIsKeptAndResumedFromWhereItStopped) {
  sandbox::UpdateServerConfig c;
  c.entregas["/item.zip"].cortarEn = 180000;
  servidor(c);
  fs::path trabajo = dir_ / "parciales" / "item.part";
  fs::create_directories(trabajo.parent_path());

  auto r = bajar(trabajo);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.respuesta.failure, http::Failure::Cut) << r.error;
  EXPECT_THAT(r.error, HasSubstr("transfer closed"));
  // The cut leaves the part file intact and never creates the destination.
  EXPECT_EQ(fs::file_size(trabajo), 180000u);
  EXPECT_FALSE(fs::exists(dir_ / "downloads" / "item.zip"));

  progreso_.clear();
  // The second call asks for the rest by range and gets 206. It then moves the completed file into
  // place and removes the part file.
  r = bajar(trabajo);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.desde, 180000u);
  EXPECT_EQ(r.respuesta.status, 206);
  EXPECT_TRUE(contenido(dir_ / "downloads" / "item.zip") == datos_);
  EXPECT_FALSE(fs::exists(trabajo));
  ASSERT_FALSE(progreso_.empty());
  // Progress starts from the bytes already kept, not from zero, and ends at 300000 of 300000.
  EXPECT_EQ(progreso_.front().first, 180000u) << "counted from what was kept";
  EXPECT_EQ(progreso_.back(), std::make_pair(std::uint64_t{300000}, std::uint64_t{300000}));
  EXPECT_EQ(servidor_->recibidos().back(), "GET /item.zip Range: bytes=180000-");
}

// The server neither advertises nor honours ranges.
TEST_F(Descargas, WithoutRangesTheServerStartsOverAndACutLeavesNothing) {
  sandbox::UpdateServerConfig c;
  c.entregas["/item.zip"].sinRangos = true;
  c.entregas["/item.zip"].cortarEn = 100000;
  servidor(c);
  fs::path trabajo = dir_ / "item.part";

  // The server never said it takes ranges: nothing is kept of a cut answer.
  auto r = bajar(trabajo);
  // A cut answer from such a server is discarded whole, leaving no part file.
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(fs::exists(trabajo));

  // Bytes kept from another server's answer: a 200 to the range asked starts the file over.
  escribir(trabajo, "basura de otra corrida");
  // The 22 leftover bytes ("basura de otra corrida") are offered as a range. The server answers
  // 200 with the full body, which replaces them.
  r = bajar(trabajo);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.respuesta.status, 200);
  // desde still reports the 22 bytes offered, even though the body started over.
  EXPECT_EQ(r.desde, 22u);
  EXPECT_TRUE(contenido(dir_ / "downloads" / "item.zip") == datos_);
}

// The stored 400000 bytes exceed the 300000-byte body.
TEST_F(Descargas, ARangeTheServerCannotServeStartsOverOnce) {
  servidor();
  fs::path trabajo = dir_ / "item.part";
  // More than the whole body: 416 for the range, then the whole body.
  escribir(trabajo, std::string(400000, 'x'));
  auto r = bajar(trabajo);
  ASSERT_TRUE(r.ok) << r.error << " " << r.respuesta.status << " " << r.respuesta.error;
  EXPECT_TRUE(contenido(dir_ / "downloads" / "item.zip") == datos_);
  auto recibidos = servidor_->recibidos();
  // Exactly two requests go out: the range that fails, then one full request without a range.
  // There is no further retry.
  ASSERT_EQ(recibidos.size(), 2u);
  EXPECT_EQ(recibidos[0], "GET /item.zip Range: bytes=400000-");
  EXPECT_EQ(recibidos[1], "GET /item.zip");
}

// The server stops sending after 50000 bytes. With sinDatos at one second, the transfer is ended
// as a stall well under ten seconds.
TEST_F(Descargas, AStallEndsTheDownloadAndKeepsWhatCame) {
  sandbox::UpdateServerConfig c;
  c.entregas["/item.zip"].pararEn = 50000;
  servidor(c);
  fs::path trabajo = dir_ / "item.part";
  auto t0 = std::chrono::steady_clock::now();
  auto r = bajar(trabajo, std::chrono::seconds(1));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_EQ(r.respuesta.failure, http::Failure::Stall) << r.error;
  EXPECT_THAT(r.error, HasSubstr("Operation too slow"));
  // The 50000 bytes received before the stall stay in the part file.
  EXPECT_EQ(fs::file_size(trabajo), 50000u);

  // An error page while resuming leaves what was kept for a later run.
  servidor_->stop();
  // Restarted to answer 503. An error status while resuming leaves the part file untouched.
  sandbox::UpdateServerConfig d;
  d.fallas["/item.zip"] = 503;
  servidor(d);
  r = bajar(trabajo);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.respuesta.status, 503);
  EXPECT_EQ(fs::file_size(trabajo), 50000u);
}

// Same setup as Pasos, but only the webpost registration is undone afterwards.
class Control : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    act_ = std::make_unique<Actualizador>(dir_, kClave);
    fs::create_directories(dir_ / "downloads");
  }
  void TearDown() override {
    components::quitar(webpost::kProgId);
    webpost::soloPruebas::fijar(std::nullopt);
    Instalacion::TearDown();
  }
  std::unique_ptr<Actualizador> act_;
};

TEST_F(Control, AnArchiveThatDiffersFromItsDigestIsNeverOpened) {
  servidor();
  enServidor("aplicaciones/Prog.exe", "programa");
  // The archive is built over the file placed on the server. Its digest is compared with a right
  // value and with one computed over the archive plus an extra byte.
  std::string zip = sandbox::empaquetar(dir_ / "srv/actRemota/aplicaciones/Prog.exe", "Prog.exe");
  escribir(dir_ / "srv/actRemota/aplicaciones/Prog.zip", zip);
  Esperado bueno{firma::sha256(zip), "3", true};
  Esperado malo{firma::sha256(zip + "x"), "3", true};

  // On a digest mismatch the message gives the expected value, then the one received. Neither the
  // archive nor its contents are left in downloads.
  EXPECT_FALSE(act_->bajarArchivo("/aplicaciones/Prog.exe", "/aplicaciones/Prog.exe", malo));
  EXPECT_EQ(act_->archivos()->ultimoError(),
            "El archivo descargado no coincide con su sha256 (se esperaba " + malo.sha256 +
                ", llegó " + bueno.sha256 + ")");
  EXPECT_FALSE(fs::exists(dir_ / "downloads/Prog.exe")) << "not extracted";
  EXPECT_FALSE(fs::exists(dir_ / "downloads/Prog.zip"));

  EXPECT_TRUE(act_->bajarArchivo("/aplicaciones/Prog.exe", "/aplicaciones/Prog.exe", bueno))
      << act_->archivos()->ultimoError();
  EXPECT_EQ(contenido(dir_ / "downloads/Prog.exe"), "programa");
}

TEST_F(Control, TheFormShowsTheItemAndItsProgressWhileItComes) {
  sandbox::UpdateServerConfig c;
  // Throttled to 200000 bytes per second, the 300000 bytes take about 1.5 seconds. This gives the
  // 100 ms sampler several looks mid-transfer.
  c.entregas["/actRemota/aplicaciones/Lento.zip"].bytesPorSegundo = 200000;
  servidor(c);
  escribir(dir_ / "srv/actRemota/aplicaciones/Lento.zip", patron(300000));
  // Only the watcher thread writes vistas. The main thread reads it after join.
  std::vector<Vista> vistas;
  std::atomic<bool> listo{false};
  std::thread mirar([&] {
    while (!listo) {
      vistas.push_back(act_->archivos()->vista());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  act_->bajarArchivo("/aplicaciones/Lento.exe", "/aplicaciones/Lento.exe");
  listo = true;
  mirar.join();
  // Picks the first sample taken strictly between the first byte and the last.
  auto enCurso = std::find_if(vistas.begin(), vistas.end(), [](const Vista& v) {
    return v.recibidos > 0 && v.recibidos < v.total;
  });
  ASSERT_NE(enCurso, vistas.end());
  // The view shows the requested .exe name, not the .zip fetched.
  EXPECT_EQ(enCurso->item, "/aplicaciones/Lento.exe");
  EXPECT_EQ(enCurso->total, 300000u);
  // 300000 bytes is about 292.97 KB, shown as 293 KB.
  EXPECT_THAT(enCurso->progreso(), ::testing::MatchesRegex("[0-9]+ KB de 293 KB"));
  EXPECT_EQ(act_->archivos()->vista().item, "") << "idle once done";
}

TEST_F(Control, NothingIsFetchedButOverHttps) {
  servidor();
  enServidor("aplicaciones/Prog.exe", "programa");
  // The "https" prefix is replaced with "http". The download is refused before any request reaches
  // the server.
  act("direccion", "http" + servidor_->url().substr(5));
  EXPECT_FALSE(act_->bajarArchivo("/aplicaciones/Prog.exe", "/aplicaciones/Prog.exe"));
  EXPECT_THAT(act_->archivos()->ultimoError(), HasSubstr("solo se descarga por https"));
  EXPECT_TRUE(servidor_->recibidos().empty());
}

TEST_F(Control, ACertificateForAnotherNameIsRefusedDirectlyAndThroughTheProxy) {
  ASSERT_TRUE(fs::exists(pruebas::Tinyproxy::kPrograma)) << "tinyproxy is needed";
  sandbox::UpdateServerConfig c;
  c.nombreCertificado = "actualizaciones.otro.example";
  servidor(c);
  enServidor("aplicaciones/Prog.exe", "programa");
  std::optional<pruebas::Tinyproxy> proxy;
  // The proxy is started with credentials and allows connections only to the listed server port.
  proxy.emplace(dir_, "prox", "secreto", std::vector<int>{servidor_->port()});
  ASSERT_TRUE(proxy->listo()) << proxy->error();

  // The direct path fails at the TLS handshake with the name-mismatch text.
  EXPECT_FALSE(act_->bajarArchivo("/aplicaciones/Prog.exe", "/aplicaciones/Prog.exe"));
  EXPECT_THAT(act_->archivos()->ultimoError(),
              HasSubstr("Error 60: SSL: no alternative certificate subject name matches target "
                        "host name '127.0.0.1'"));

  // Through the proxy component, which its other callers use without the name check (and
  // with no "no_proxy" that would let it go round the proxy).
  ::unsetenv("no_proxy");
  webpost::registrarComponente();
  webpost::soloPruebas::fijar(
      webpost::soloPruebas::Destino{servidor_->port(), dir_ / "cert.pem", {}});
  act("direccion", "https://127.0.0.1");
  act("UsoProxy", "true");
  act("dProxy", proxy->direccion());
  act("uProxy", "prox");
  act("pProxy", crypt::cifrarClave("secreto"));
  // Through webpost and the proxy, the name check still refuses the server.
  EXPECT_FALSE(act_->bajarArchivo("/aplicaciones/Prog.exe", "/aplicaciones/Prog.exe"));
  EXPECT_THAT(act_->archivos()->ultimoError(),
              HasSubstr("no alternative certificate subject name matches target host name "
                        "'127.0.0.1'"));
  // The proxy saw the CONNECT to the server's port, but the server logged no request.
  EXPECT_THAT(proxy->connects(),
              ::testing::Contains(HasSubstr("127.0.0.1:" + std::to_string(servidor_->port()))));
  EXPECT_TRUE(servidor_->recibidos().empty()) << "nothing asked of a server with the wrong name";

  // The same path to a server with the right name brings the item.
  servidor_->stop();
  // A server with the default certificate name on a new port.
  servidor();
  // The old proxy is destroyed before a new one is allowed the new port.
  proxy.reset();
  proxy.emplace(dir_, "prox", "secreto", std::vector<int>{servidor_->port()});
  ASSERT_TRUE(proxy->listo()) << proxy->error();
  act("direccion", "https://127.0.0.1");
  act("dProxy", proxy->direccion());
  // The webpost destination is pointed at the new server port, as the old one no longer answers.
  webpost::soloPruebas::fijar(
      webpost::soloPruebas::Destino{servidor_->port(), dir_ / "cert.pem", {}});
  EXPECT_TRUE(act_->bajarArchivo("/aplicaciones/Prog.exe", "/aplicaciones/Prog.exe"))
      << act_->archivos()->ultimoError();
  EXPECT_EQ(contenido(dir_ / "downloads/Prog.exe"), "programa");
}

}  // namespace
}  // namespace orva::updater::prueba
