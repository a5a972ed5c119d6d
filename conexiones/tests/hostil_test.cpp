// The connection control against servers that never finish, on both paths: whatever the
// server does, generarTrx ends within tiempoConec (plus the time to take the connection
// down), gives the time-out answer, logs why and never shows the proxy's password.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "common/components.h"
#include "common/crypt/crypt.h"
#include "common/registry.h"
#include "conexiones/conectar.h"
#include "dialbox/tests/hostil.h"
#include "platform/clock.h"
#include "testing/instalacion.h"
#include "testing/proxy.h"
#include "webpost/webpost.h"

namespace orva::conexiones {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCliGener = "APLICACIONES\\CLIGENER";
constexpr const char* kTimeOut = "^B39~133^T22~Supero el time out ^";
constexpr const char* kClaveProxy = "clave-del-proxy-77";
constexpr std::int16_t kTiempoConec = 2;
// Past tiempoConec: taking a TLS connection and the proxy's tunnel down.
constexpr auto kHolgura = 3s;

struct Caso {
  const char* ruta;
  const char* causa;  // the failure's kind, as the log and causa() name it
};
const Caso kCasos[] = {
    {"nunca", "timeout"},
    {"goteo", "timeout"},
    {"corte", "cut"},
    {"grande", "file"},  // past the answer's limit: not held in memory
};

class Hostil : public ::testing::TestWithParam<std::tuple<Caso, bool>> {
 protected:
  void SetUp() override {
    inst_ = std::make_unique<pruebas::Instalacion>("conexiones-hostil");
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"})
      inst_->variable(v, std::nullopt);
    // The proxy is named: the environment's no_proxy must not send the request round it.
    inst_->variable("no_proxy", "*");
    ASSERT_TRUE(servidor_.listo()) << servidor_.error();
    const auto ca = inst_->dir() / "ca.pem";
    std::ofstream(ca) << servidor_.local().certificado();
    inst_->variable("SSL_CERT_FILE", ca.string());
    reg().grabar("interface", "debug", "Y");
    reg().grabar(kCliGener, "uProxy", "usuario");
    reg().grabar(kCliGener, "pProxy", crypt::cifrarClave(kClaveProxy));
    if (conProxy()) {
      proxy_ = std::make_unique<pruebas::Tinyproxy>(
          inst_->dir(), "usuario", kClaveProxy, std::vector<int>{servidor_.local().puertoHttps()});
      ASSERT_TRUE(proxy_->listo()) << proxy_->error();
      reg().grabar(kCliGener, "UsoProxy", "True");
      reg().grabar(kCliGener, "dProxy", proxy_->direccion());
      webpost::registrarComponente();
    }
  }
  void TearDown() override {
    components::quitar(webpost::kProgId);
    proxy_.reset();
    inst_.reset();
  }

  static Registry reg() { return Registry(bufferRegistro::conexiones); }
  static const Caso& caso() { return std::get<0>(GetParam()); }
  static bool conProxy() { return std::get<1>(GetParam()); }

  std::unique_ptr<pruebas::Instalacion> inst_;
  pruebas::ServidorHostil servidor_;
  std::unique_ptr<pruebas::Tinyproxy> proxy_;
};

TEST_P(Hostil, EndsWithinTiempoConecWithTheCauseLoggedAndNoSecret) {
  Conectar c;
  c.DireccionHost(servidor_.local().urlHttps(std::string("/") + caso().ruta));
  c.tiempoConec(kTiempoConec);
  int turnos = 0;
  c.eventosPendientes = [&turnos] { ++turnos; };
  std::string mensaje = "^B02~0001^B11~000042^TMSG~200";

  const auto t0 = std::chrono::steady_clock::now();
  const std::string r = c.generarTrx(mensaje);
  const auto duro = std::chrono::steady_clock::now() - t0;

  EXPECT_EQ(r, kTimeOut);
  EXPECT_LT(duro, std::chrono::seconds(kTiempoConec) + kHolgura);
  EXPECT_EQ(c.desenlace(), Conectar::Desenlace::SinRespuesta);
  EXPECT_EQ(c.causa().rfind(std::string(caso().causa) + ": ", 0), 0u) << c.causa();
  // The host's window events ran while the direct path waited (the component of the proxy
  // path is synchronous).
  if (!conProxy() && duro > 1s) {
    EXPECT_GT(turnos, 0);
  }

  const std::string log =
      pruebas::leerArchivo(inst_->dir() / "Logs" /
                           ("Conexiones_log" + std::to_string(clock::now().month) +
                            std::to_string(clock::now().year) + ".log"));
  EXPECT_NE(log.find("causa: " + c.causa()), std::string::npos) << log;
  EXPECT_NE(log.find("termino contador:"), std::string::npos) << log;
  EXPECT_EQ(log.find(kClaveProxy), std::string::npos) << log;
  EXPECT_EQ(c.causa().find(kClaveProxy), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Conexiones, Hostil,
                         ::testing::Combine(::testing::ValuesIn(kCasos), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).ruta) +
                                  (std::get<1>(info.param) ? "_proxy" : "_direct");
                         });

}  // namespace
}  // namespace orva::conexiones
