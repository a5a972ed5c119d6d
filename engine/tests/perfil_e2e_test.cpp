// The engine of a build whose deployment profile names no authorizer, with no "hosts" in its
// settings: it sends nothing anywhere, says why, and the request takes the road of an
// authorizer that does not answer (the time-out answer, the reversal kept).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "orva/despliegue.h"
#include "platform/perfil.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kStrace = "/usr/bin/strace";

class PerfilSinConfigurar : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!perfil::sinConfigurar(despliegue::autorizador)) {
      GTEST_SKIP() << "this build's profile names an authorizer: " << despliegue::autorizador;
    }
    fs::create_directories(inst_ / "inst");
    fs::create_directories(inst_ / "io");
    fs::copy_file(pruebas::programa("WSConfig.ini"), inst_ / "inst" / "WSConfig.ini");
  }

  // The engine on one request, under strace when it is there: the network calls it made.
  pruebas::Corrida correr(const std::string& pedido, const fs::path& trazas) {
    pruebas::escribirArchivo(inst_ / "io" / "pedido.txt", pedido);
    std::vector<std::string> argv = {
        pruebas::programa("interface").string(),
        (inst_ / "io" / "pedido.txt").string() + "," + (inst_ / "io" / "respuesta.txt").string()};
    if (fs::exists(kStrace)) {
      argv.insert(argv.begin(), {kStrace, "-f", "-qq", "-e", "trace=connect,sendto,sendmsg", "-o",
                                 trazas.string()});
    }
    std::vector<std::string> entorno = {"ORVA_INSTALL_DIR=" + (inst_ / "inst").string()};
    // An instrumented build's leak check cannot run under ptrace.
    if (const char* asan = std::getenv("ASAN_OPTIONS"); asan != nullptr && fs::exists(kStrace)) {
      entorno.push_back(std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0");
    }
    return pruebas::ejecutar({.argv = argv, .entorno = entorno});
  }

  // Calls that would reach a network address (IPv4 or IPv6), from the strace output.
  static std::vector<std::string> haciaLaRed(const fs::path& trazas) {
    std::vector<std::string> r;
    if (!fs::exists(trazas)) return r;
    std::istringstream lineas(pruebas::leerArchivo(trazas));
    for (std::string l; std::getline(lineas, l);) {
      if (l.find("AF_INET") != std::string::npos) r.push_back(l);
    }
    return r;
  }

  pruebas::Instalacion inst_{"perfil"};
};

TEST_F(PerfilSinConfigurar, AnXmlRequestGetsTheTimeOutAnswerAndNothingIsSent) {
  const auto c = correr("<MensajeADESFA><EncabezadoMensaje></EncabezadoMensaje></MensajeADESFA>",
                        inst_ / "xml.strace");
  ASSERT_TRUE(c.inicio) << c.error;
  EXPECT_EQ(c.codigo, 0) << c.errores;
  EXPECT_THAT(pruebas::leerArchivo(inst_ / "io" / "respuesta.txt"),
              HasSubstr("<CodRtaGeneral>130</CodRtaGeneral><Descripcion>Supero el Time Out"));
  EXPECT_THAT(c.errores, HasSubstr("Dirección del autorizador sin configurar: " +
                                   std::string(despliegue::autorizador)));
  // Said in the log even with the log switched off ("debug" is not "Y").
  bool enElLog = false;
  for (const auto& e : fs::directory_iterator(inst_ / "inst" / "Log")) {
    enElLog |= pruebas::leerArchivo(e.path()).find("Dirección del autorizador sin configurar") !=
               std::string::npos;
  }
  EXPECT_TRUE(enElLog);
  EXPECT_THAT(haciaLaRed(inst_ / "xml.strace"), ::testing::IsEmpty());
}

TEST_F(PerfilSinConfigurar, ACaretTildeRequestIsKeptForReversalAndNothingIsSent) {
  const auto c = correr("^B02~0123^B03~020000^B04~000000001500\r\n", inst_ / "ise.strace");
  ASSERT_TRUE(c.inicio) << c.error;
  EXPECT_THAT(c.errores, HasSubstr("Dirección del autorizador sin configurar"));
  // Kept in the reversal queue, for the launcher to put in the folder's "Reversa.txt".
  std::string reversa, destino;
  for (const auto& e : fs::directory_iterator(inst_ / "inst" / "colaReversas")) {
    if (e.path().extension() == ".reversa") reversa += pruebas::leerArchivo(e.path());
    if (e.path().extension() == ".destino") destino += pruebas::leerArchivo(e.path());
  }
  EXPECT_THAT(reversa, HasSubstr("^B02~0123^B03~020000^B04~000000001500"));
  EXPECT_THAT(destino, HasSubstr((inst_ / "io" / "Reversa.txt").string()));
  EXPECT_FALSE(fs::exists(inst_ / "io" / "respuesta.txt")) << "a time-out leaves no answer";
  EXPECT_THAT(haciaLaRed(inst_ / "ise.strace"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace orva
