#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/registry.h"
#include "conexiones/conectar.h"
#include "platform/ras/ras.h"
#include "platform/ras/tests/ayudas.h"
#include "testing/instalacion.h"

// The dial-up loop is the dial-up caller's and its scenarios are tested there
// (dialbox/tests/icaller_test.cpp). Here: what the connection control keeps and does its
// own way: its settings section, its message titles, one pair of zone counters, the
// installation folder, its first modem, hanging up without asking, its TimeOut.
namespace orva::conexiones {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Errores = std::vector<std::int32_t>;

// Each test: an installation folder (phonebook.dat), settings store and remote-access state
// file of its own; dials connect after 10 ms unless a test says otherwise.
class DialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = std::make_unique<pruebas::Instalacion>("conexiones-dial");
    dir_ = inst_->dir();
    ASSERT_EQ(ras::reiniciar(), ras::ERROR_SUCCESS);
    resultados("*", {"conecta:10"});
    ras::RASENTRY r;
    r.szLocalPhoneNumber = "5551234";
    ASSERT_EQ(ras::RasSetEntryProperties("", "Orva", r), ras::ERROR_SUCCESS);
    cajas_ = std::make_shared<Recorder>();
  }
  void TearDown() override {
    std::vector<ras::RASCONN> activas;
    ras::RasEnumConnections(&activas);
    for (const auto& c : activas) ras::RasHangUp(c.hrasconn);
    inst_.reset();
  }

  // A control with short waits that records its OnError codes.
  std::unique_ptr<Conectar> control() {
    auto c = std::make_unique<Conectar>(cajas_);
    c->timeOutAlMarcar = 5;
    c->pausaEntreIntentos = 10ms;
    c->OnError = [this](std::int32_t& codigo) { errores_.push_back(codigo); };
    return c;
  }

  static Registry reg() { return Registry(bufferRegistro::conexiones); }
  static std::string vanta(const char* valor) { return reg().leer("VANTA", valor); }
  static std::string propio(const std::string& valor) { return reg().leer("conexiones", valor); }

  void phonebook(const std::string& texto) const {
    std::ofstream(dir_ / "phonebook.dat", std::ios::binary) << texto;
  }
  static void resultados(const std::string& clave, const std::vector<std::string>& textos) {
    ras::prueba::resultados(clave, textos);
  }
  static int usados(const std::string& clave) { return ras::prueba::usados(clave); }
  static std::vector<ras::RASCONN> conexiones() { return ras::prueba::conexiones(); }

  // A link some other program dialled, connected before this returns.
  static ras::HRASCONN marcarAjeno(const std::string& entrada) {
    return ras::prueba::marcarAjeno(entrada);
  }

  std::unique_ptr<pruebas::Instalacion> inst_;
  fs::path dir_;
  std::shared_ptr<Recorder> cajas_;
  Errores errores_;
};

// ---- Dial by entry ----

// The loop's own checks (attempts, hang-up of a failed one, state, VANTA) are the caller's
// test; here the control's TimeOut, section and OnError.
TEST_F(DialTest, DialInternetKeepsItsLinkInTheControlsSectionAndHangsUpItsOwnLink) {
  resultados("Orva", {"falla:678:20", "conecta:20"});
  auto c = control();
  c->TimeOut(99);
  ASSERT_TRUE(c->DialInternet("Orva", 2));
  EXPECT_EQ(errores_, Errores{678});
  EXPECT_EQ(c->TimeOut(), 5);  // every dial starts from the control's own TimeOut
  EXPECT_TRUE(c->ConectoControl());
  EXPECT_EQ(propio("idComm"), std::to_string(c->ConectadoConHandle()));
  EXPECT_EQ(propio("modoInternet"), "True");
  EXPECT_EQ(vanta("NroT"), "L");

  c->Colgar();
  EXPECT_TRUE(conexiones().empty());
  EXPECT_FALSE(c->Conectado());
}

// A dial the platform refused to start ends its attempt at once: there is nothing to wait for
// during the whole TimeOut.
TEST_F(DialTest, DialOfAMissingEntryShowsThePlatformErrorAndEndsAtOnce) {
  auto c = control();
  c->timeOutAlMarcar = 30;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(c->DialInternet("NoExiste", 2));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  ASSERT_EQ(cajas_->mostradas.size(), 4u);  // each attempt: reading its parameters, the dial
  for (const auto& caja : cajas_->mostradas) {
    EXPECT_EQ(
        caja.texto,
        "El sistema no pudo encontrar la entrada de la agenda telefónica para esta conexión.");
    EXPECT_EQ(caja.botones, Botones::OK);
    EXPECT_EQ(caja.titulo, "conexiones");
  }
  EXPECT_EQ(propio("idComm"), "0");
}

// A live link, whoever dialled it, is enough for either dial; Colgar hangs it up all the same.
TEST_F(DialTest, LinkDialledElsewhereIsTakenAsItIsAndHungUpByColgar) {
  const ras::HRASCONN ajeno = marcarAjeno("Orva");
  auto c = control();
  EXPECT_TRUE(c->DialAutomatico(1, "usuario", "clave", "9"));
  EXPECT_EQ(vanta("Intentos"), "");
  EXPECT_EQ(vanta("NroT"), "");
  EXPECT_TRUE(c->DialInternet("Orva", 3));
  EXPECT_EQ(usados("*"), 1);  // only the other program's dial
  EXPECT_EQ(c->ConectadoConHandle(), static_cast<std::int32_t>(ajeno));
  EXPECT_FALSE(c->ConectoControl());
  c->Colgar();
  EXPECT_TRUE(conexiones().empty());
  c->Colgar();  // nothing connected: nothing to do
}

// ---- Dial by zone ----

constexpr const char* kZonas =
    "1,\"Centro\",\"5551\",2,\"\",1,3\r\n"
    "2,\"Otra zona\",\"5559\",1,\"\",1,1\r\n"
    "1,\"Norte\",\"5552\",1,\"\",3,3\r\n";

TEST_F(DialTest, DialAutomaticoWalksTheZoneAndDialsItsOwnEntry) {
  phonebook(kZonas);
  resultados("5551", {"falla:678:10"});
  ras::agregarDispositivo({"Modem", "Segundo módem"});
  auto c = control();
  ASSERT_TRUE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  // Centro twice (its two attempts), then Norte; the other zone's number never.
  EXPECT_EQ(errores_, (Errores{678, 678}));
  EXPECT_EQ(usados("5551"), 2);
  EXPECT_EQ(usados("*"), 1);
  EXPECT_EQ(vanta("Intentos"), "3");
  EXPECT_EQ(vanta("NroT"), "D5552");
  EXPECT_EQ(propio("varUser"), "usuario12");
  EXPECT_EQ(propio("modoInternet"), "False");
  EXPECT_EQ(c->ConectadoConEntry(), "ConexionOrva");
  EXPECT_EQ(propio("idComm"), std::to_string(c->ConectadoConHandle()));

  ras::RASENTRY e;
  ASSERT_EQ(ras::RasGetEntryProperties("", "ConexionOrva", &e), ras::ERROR_SUCCESS);
  EXPECT_EQ(e.dwfOptions, 0x18u);
  EXPECT_EQ(e.szLocalPhoneNumber, "9,5552");
  EXPECT_EQ(e.szDeviceType, "modem");
  EXPECT_FALSE(e.szDeviceName.empty());
  EXPECT_EQ(e.szDeviceName, "Módem estándar de 56000 bps");  // the first modem, not the last
  EXPECT_EQ(e.dwfNetProtocols, 4u);
  EXPECT_EQ(e.dwFramingProtocol, 1u);
  EXPECT_EQ(e.szScript, "");

  const auto& n = c->numerosZona();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].fallas, 1);
  EXPECT_EQ(n[1].exitos, 1);
  // The zone's pair of values holds the last number's counters.
  EXPECT_EQ(propio("DialZona1OFF"), "0");
  EXPECT_EQ(propio("DialZona1ON"), "1");
}

// The stored pair starts every number of the next round: a first number with a threshold of
// one failure is skipped once the last number has failed once.
TEST_F(DialTest, StoredCountersDecideWhichNumbersTheNextRoundDials) {
  phonebook(kZonas);
  resultados("5551", {"falla:678:10"});
  resultados("5552", {"falla:680:10"});
  auto c = control();
  EXPECT_FALSE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  EXPECT_EQ(errores_, (Errores{678, 678, 680}));
  EXPECT_EQ(propio("DialZona1OFF"), "1");
  EXPECT_TRUE(conexiones().empty());

  errores_.clear();
  EXPECT_FALSE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  EXPECT_EQ(errores_, Errores{680});  // straight to Norte
  EXPECT_EQ(usados("5551"), 2);
  EXPECT_EQ(propio("DialZona1OFF"), "2");

  // Norte reaches its threshold too: every number is skipped, so all start again from 0.
  EXPECT_FALSE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  EXPECT_EQ(propio("DialZona1OFF"), "0");
  EXPECT_EQ(propio("DialZona1ON"), "0");
}

TEST_F(DialTest, ScriptOfTheNumberIsUsedWhenTheFileExists) {
  phonebook("1,\"Centro\",\"5551\",1,\"guiones\\orva.scp\",1,1\r\n");
  fs::create_directories(dir_ / "guiones");
  std::ofstream(dir_ / "guiones" / "orva.scp") << "proc main\n";
  auto c = control();
  ASSERT_TRUE(c->DialAutomatico(1, "u", "p", "0"));
  ras::RASENTRY e;
  ASSERT_EQ(ras::RasGetEntryProperties("", "ConexionOrva", &e), ras::ERROR_SUCCESS);
  EXPECT_EQ(fs::path(e.szScript), dir_ / "guiones" / "orva.scp");
}

// ---- Phone book ----

TEST_F(DialTest, PhoneBookEntriesAreListedFromZero) {
  ras::RASENTRY r;
  ASSERT_EQ(ras::RasSetEntryProperties("", "Zeta", r), ras::ERROR_SUCCESS);
  auto c = control();
  ASSERT_EQ(c->PhoneBookEntries(), 2);
  std::vector<std::string> nombres{*c->PhoneBookEntry(0), *c->PhoneBookEntry(1)};
  std::sort(nombres.begin(), nombres.end());
  EXPECT_EQ(nombres, (std::vector<std::string>{"Orva", "Zeta"}));
  EXPECT_FALSE(c->PhoneBookEntry(2).has_value());
  EXPECT_FALSE(c->PhoneBookEntry(-1).has_value());
}

}  // namespace
}  // namespace orva::conexiones
