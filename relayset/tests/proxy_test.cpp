// What relayset saves, used as it is: the connection control ("conexiones.conectar") sends a
// transaction through a real tinyproxy that asks for the user and password relayset stored
// (the password scrambled), to the sandbox transaction endpoint over HTTPS on loopback; with
// the box cleared it goes direct. Also the relayset program's own options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "common/components.h"
#include "conexiones/conectar.h"
#include "platform/process/process.h"
#include "platform/version/version.h"
#include "relayset/confproxy.h"
#include "relayset/tests/almacen.h"
#include "sandbox/transactions/transactions.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"
#include "testing/proxy.h"
#include "webpost/webpost.h"

namespace orva::relayset {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kAprobada = "^B39~00^T22~APROBADA^";
constexpr const char* kTimeOut = "^B39~133^T22~Supero el time out ^";

class RelaysetProxy : public prueba::Almacen {
 protected:
  void SetUp() override {
    prueba::Almacen::SetUp();
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"})
      ::unsetenv(v);

    sandbox::ServerConfig config;
    config.httpsPort = 0;
    servidor_ = std::make_unique<sandbox::transactions::TransactionServer>(config);
    ASSERT_TRUE(servidor_->start()) << servidor_->error();
    ca_ = dir_ / "ca.pem";
    std::ofstream(ca_) << servidor_->certPem();
    ::setenv("SSL_CERT_FILE", ca_.c_str(), 1);

    proxy_ = std::make_unique<pruebas::Tinyproxy>(dir_, "operador", "Clave_Segura1",
                                                  std::vector<int>{servidor_->httpsPort()});
    ASSERT_TRUE(proxy_->listo()) << "tinyproxy did not start: " << proxy_->error();
    webpost::registrarComponente();
    // The component always asks for port 443; this seam sends that to the endpoint's port.
    webpost::soloPruebas::fijar(webpost::soloPruebas::Destino{servidor_->httpsPort(), ca_});
  }
  void TearDown() override {
    webpost::soloPruebas::fijar(std::nullopt);
    components::quitar(webpost::kProgId);
    proxy_.reset();
    servidor_.reset();
    ::unsetenv("SSL_CERT_FILE");
    prueba::Almacen::TearDown();
  }

  // The user at the form: load, set, "Guardar y Salir".
  void relayset(bool usar, const std::string& proxy, const std::string& usuario,
                const std::string& clave) {
    confProxy f;
    f.Form_Load();
    f.chkProxy_Click(usar);
    f.Change(Campo::txtConfProxy, proxy);
    f.Change(Campo::txtUsuario, usuario);
    f.Change(Campo::txtPassword, clave);
    f.cmdSalirYGuardar_Click();
    ASSERT_TRUE(f.terminado) << f.lblAviso;
  }

  // One transaction through the connection control; url without a port goes through the
  // component's fixed 443 (the proxy path).
  std::string enviar(const std::string& url) {
    conexiones::Conectar c;
    c.DireccionHost(url);
    c.tiempoConec(5);
    std::string mensaje = "^B02~0001^B11~000042^TMSG~200";
    return c.generarTrx(mensaje);
  }

  fs::path ca_;
  std::unique_ptr<sandbox::transactions::TransactionServer> servidor_;
  std::unique_ptr<pruebas::Tinyproxy> proxy_;
};

TEST_F(RelaysetProxy, TheConnectionControlGoesThroughTheProxyRelaysetSaved) {
  relayset(true, proxy_->direccion(), "operador", "Clave_Segura1");
  EXPECT_THAT(enviar("https://127.0.0.1/autorizador/trx.asp"), HasSubstr(kAprobada));
  ASSERT_EQ(servidor_->recibidos().size(), 1u);
  EXPECT_EQ(servidor_->recibidos()[0].cuerpo, "  ^B02~0001^B11~000042^TMSG~200");
  // Refused without credentials, then let through with relayset's.
  auto connects = proxy_->connects();
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_THAT(connects[1], HasSubstr("127.0.0.1:" + std::to_string(servidor_->httpsPort())));
}

TEST_F(RelaysetProxy, AWrongPasswordIsRefusedByTheProxy) {
  relayset(true, proxy_->direccion(), "operador", "Otra_Clave1");
  EXPECT_EQ(enviar("https://127.0.0.1/autorizador/trx.asp"), kTimeOut);
  EXPECT_TRUE(servidor_->recibidos().empty());
}

TEST_F(RelaysetProxy, WithTheBoxClearedTheControlGoesDirect) {
  relayset(true, proxy_->direccion(), "operador", "Clave_Segura1");
  relayset(false, "", "", "");
  EXPECT_THAT(enviar(servidor_->httpsUrl() + "/autorizador/trx.asp"), HasSubstr(kAprobada));
  EXPECT_TRUE(proxy_->connects().empty());
  EXPECT_EQ(servidor_->recibidos().size(), 1u);
}

// ---- The program ----

// The relayset program's standard output and error, and its exit code.
std::string correr(const std::vector<std::string>& args, const std::vector<std::string>& entorno,
                   const fs::path& dir, int& codigo) {
  pruebas::Orden o{
      .argv = {pruebas::programa("relayset").string()}, .entorno = entorno, .carpeta = dir};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  auto r = pruebas::ejecutar(o);
  EXPECT_TRUE(r.inicio) << r.error;
  codigo = r.codigo;
  return r.salida + r.errores;
}

TEST(RelaysetPrograma, OptionsDisplayAndSingleInstance) {
  pruebas::Instalacion instalacion("relayset");
  const fs::path& dir = instalacion.dir();
  std::vector<std::string> entorno = instalacion.entorno();
  entorno.insert(entorno.end(), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
  int codigo = -1;
  EXPECT_THAT(correr({"--help"}, entorno, dir, codigo), HasSubstr("usage: relayset"));
  EXPECT_EQ(codigo, 0);
  EXPECT_EQ(correr({"--version"}, entorno, dir, codigo), orva::version::texto("relayset"));
  EXPECT_EQ(codigo, 0);
  EXPECT_THAT(correr({"-x"}, entorno, dir, codigo),
              ::testing::StartsWith("relayset: error: unknown option -x"));
  EXPECT_EQ(codigo, 1);
  EXPECT_THAT(correr({}, entorno, dir, codigo), HasSubstr("relayset: error: no display"));
  EXPECT_EQ(codigo, 3);
  {
    auto otro = process::InstanceLock::acquire("relayset");
    ASSERT_NE(otro, nullptr);
    entorno.push_back("QT_QPA_PLATFORM=offscreen");
    EXPECT_EQ(correr({}, entorno, dir, codigo), "relayset: another relayset is already open\n");
    EXPECT_EQ(codigo, 2);
  }
}

}  // namespace
}  // namespace orva::relayset
