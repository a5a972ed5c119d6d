// The test support itself: what a test relies on when it takes a scratch installation, a
// loopback server or a bounded process.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>

#include "platform/http/http.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"
#include "testing/sandbox.h"
#include "testing/servidor.h"

namespace orva::pruebas {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns "<unset>" for an absent variable so the checks can tell absence apart from an empty
// value.
std::string variable(const char* nombre) {
  const char* v = ::getenv(nombre);
  return v == nullptr ? "<unset>" : v;
}

// One variable is set and another cleared beforehand, to check that Instalacion restores both an
// earlier value and an absence.
TEST(Instalacion, PointsTheSuiteAtItsOwnStoresAndPutsTheEnvironmentBack) {
  ::setenv("ORVA_REGISTRY", "/antes/registry.db", 1);
  ::unsetenv("ORVA_RAS");
  fs::path dir;
  {
    Instalacion i("instalacion");
    dir = i.dir();
    EXPECT_TRUE(fs::is_directory(i.runtime()));
    // The scratch directory must give others no access at all.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::others_all, fs::perms::none);
    EXPECT_EQ(variable("ORVA_INSTALL_DIR"), dir.string());
    EXPECT_EQ(variable("ORVA_REGISTRY"), i.registro().string());
    EXPECT_EQ(variable("ORVA_USER_REGISTRY"), i.registroUsuario().string());
    EXPECT_EQ(variable("ORVA_RAS"), i.ras().string());
    EXPECT_EQ(variable("ORVA_RUNTIME_DIR"), i.runtime().string());
    i.variable("ORVA_RAS", "/otro/ras.db");
    EXPECT_EQ(variable("ORVA_RAS"), "/otro/ras.db");
    escribirArchivo(i / "a/b/c.txt", "x");
    fs::permissions(i / "a/b", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(dir));  // read-only parts too
  EXPECT_EQ(variable("ORVA_REGISTRY"), "/antes/registry.db");
  EXPECT_EQ(variable("ORVA_RAS"), "<unset>");
  ::unsetenv("ORVA_REGISTRY");
}

TEST(Ejecutar, CollectsOutputAndExitCodeAndKillsAProgramPastItsBound) {
  Instalacion i("ejecutar");
  // stdout and stderr are collected separately, and $X comes from entorno, so the output reads
  // uno, tres.
  auto c = ejecutar({.argv = {"/bin/sh", "-c", "echo uno; echo dos >&2; echo $X; exit 3"},
                     .entorno = {"X=tres"}});
  ASSERT_TRUE(c.inicio) << c.error;
  EXPECT_EQ(c.codigo, 3);
  EXPECT_EQ(c.salida, "uno\ntres\n");
  EXPECT_EQ(c.errores, "dos\n");
  EXPECT_FALSE(c.vencido);

  const auto inicio = std::chrono::steady_clock::now();
  // A 30-second sleep with a 200 ms bound must be killed, giving code 128 + SIGKILL and taking
  // well under 5 s.
  c = ejecutar({.argv = {"/bin/sleep", "30"}, .limite = 200ms});
  EXPECT_TRUE(c.vencido);
  EXPECT_EQ(c.codigo, 128 + SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s);

  // A missing program reports inicio false rather than an exit code.
  EXPECT_FALSE(ejecutar({.argv = {(i / "no-existe").string()}}).inicio);
}

TEST(ProcesoEnMarcha, StopsWithTheSignalGivenAndWaitsForAFile) {
  Instalacion i("marcha");
  // The shell writes under ORVA_INSTALL_DIR, which Instalacion set, and then exec replaces it with
  // sleep, so SIGTERM reaches the sleeping process directly.
  ProcesoEnMarcha p(
      {.argv = {"/bin/sh", "-c", "echo listo > \"$ORVA_INSTALL_DIR/senal\"; exec sleep 30"}});
  ASSERT_TRUE(p.inicio()) << p.error();
  EXPECT_TRUE(esperarArchivo(i / "senal", 5s, [](const std::string& t) { return t == "listo\n"; }));
  EXPECT_EQ(p.esperar(50ms), -1);  // still running
  EXPECT_EQ(p.parar(SIGTERM), 128 + SIGTERM);
  // Without a predicate, a file that never appears gives false once the bound has passed.
  EXPECT_FALSE(esperarArchivo(i / "nunca", 50ms));
}

TEST(ServidorLocal, ServesTheRoutesOverHttpAndHttpsOnLoopback) {
  ServidorLocal s(
      [](httplib::Server& srv) {
        srv.Post("/eco", [](const httplib::Request& q, httplib::Response& r) {
          r.set_content(q.body, "text/plain");
        });
      },
      {.http = true, .https = true});
  // Both listeners must run, since the loop below uses each URL.
  ASSERT_TRUE(s.listo()) << s.error();
  EXPECT_TRUE(aceptaConexiones(s.puerto()));
  EXPECT_EQ(s.url("/eco").rfind("http://127.0.0.1:", 0), 0u);
  Instalacion i("servidor");
  // The self-signed certificate is written out and named by SSL_CERT_FILE so the HTTPS request
  // trusts it.
  escribirArchivo(i / "ca.pem", s.certificado());
  i.variable("SSL_CERT_FILE", (i / "ca.pem").string());
  for (const auto& url : {s.url("/eco"), s.urlHttps("/eco")}) {
    http::Request q;
    q.method = "POST";
    q.url = url;
    q.body = "hola";
    const auto r = http::perform(q);
    EXPECT_EQ(r.status, 200) << url << " " << r.error;
    EXPECT_EQ(r.body, "hola") << url;
  }
  s.parar();
  // After parar() the same port must refuse connections.
  EXPECT_FALSE(aceptaConexiones(s.puerto()));
}

TEST(ServidorSandbox, ServesOnTheAddressItPrintsUntilItsEnd) {
  Instalacion i("sandbox");
  int puerto = 0;
  {
    // The port is only known from the address the program prints.
    ServidorSandbox s({"sandbox-authorizer", "--http", "0"}, i / "autorizador.out");
    ASSERT_EQ(s.direccion().rfind("http://127.0.0.1:", 0), 0u) << s.direccion();
    puerto = s.puerto();
    EXPECT_TRUE(aceptaConexiones(puerto));
  }
  // Leaving the block destroys the server, which stops it, so its port must now refuse.
  EXPECT_FALSE(aceptaConexiones(puerto));
  // An unknown program never prints an address; the 200 ms bound keeps the wait short.
  ServidorSandbox ninguno({"no-es-un-programa"}, i / "ninguno.out", 200ms);
  EXPECT_EQ(ninguno.direccion(), "");
  EXPECT_EQ(ninguno.puerto(), 0);
}

TEST(Recibidos, TheRecordedMessagesInTheOrderReceived) {
  Instalacion i("recibidos");
  escribirArchivo(i / "r" / "0002.msg", "segundo");
  escribirArchivo(i / "r" / "0001.msg", "primero");
  // The .req file must be skipped, and files written out of order come back sorted by name.
  escribirArchivo(i / "r" / "0001.req", "POST / HTTP/1.1");
  EXPECT_EQ(recibidos(i / "r"), (std::vector<std::string>{"primero", "segundo"}));
  EXPECT_TRUE(recibidos(i / "no-hay").empty());
}

TEST(PuertoCerrado, RefusesWhileItLives) {
  PuertoCerrado p;
  // A port above zero shows that the bind worked; the socket never listens, so connections are
  // refused.
  EXPECT_GT(p.puerto(), 0);
  EXPECT_FALSE(aceptaConexiones(p.puerto()));
}

}  // namespace
}  // namespace orva::pruebas
