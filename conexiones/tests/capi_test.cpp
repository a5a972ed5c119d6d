// The connection control through its C interface (liborva-conexiones.so), for what the
// install test does not show: the dial-up half's events and message boxes reach the host's
// callbacks, the host's window events run during a wait, and member errors are result codes
// with the numbers callers know.
#include "orva/conexiones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ras/ras.h"
#include "platform/ras/tests/ayudas.h"
#include "testing/instalacion.h"

namespace {

using namespace orva;

// Records what the control's three callbacks hand the host, so tests compare what reached it: each
// box as its title and text joined by ": ", each dial error code in order, and the count of wait
// turns.
struct Host {
  std::vector<std::string> cajas;
  std::vector<int32_t> errores;
  int turnos = 0;
};

class CapiTest : public ::testing::Test {
 protected:
  // Each test gets a phone book with one entry named "Orva" that has a local number, and a control
  // whose box, error and wait callbacks all write into host_; every step is asserted, so a failed
  // step stops the test before any dial.
  void SetUp() override {
    ASSERT_EQ(ras::reiniciar(), ras::ERROR_SUCCESS);
    ras::RASENTRY r;
    r.szLocalPhoneNumber = "5551234";
    ASSERT_EQ(ras::RasSetEntryProperties("", "Orva", r), ras::ERROR_SUCCESS);
    c_ = orva_conectar_create();
    ASSERT_NE(c_, nullptr);
    ASSERT_EQ(orva_conectar_OnMsgBox(
                  c_,
                  [](void* u, const char* texto, int botones, int, const char* titulo) -> int {
                    static_cast<Host*>(u)->cajas.push_back(std::string(titulo) + ": " + texto);
                    // Every box in these tests must offer only an OK button, which the callback
                    // then answers.
                    EXPECT_EQ(botones, ORVA_MB_OK);
                    return ORVA_ID_OK;
                  },
                  &host_),
              ORVA_CONECTAR_OK);
    ASSERT_EQ(
        orva_conectar_OnError(
            c_, [](void* u, int32_t* codigo) { static_cast<Host*>(u)->errores.push_back(*codigo); },
            &host_),
        ORVA_CONECTAR_OK);
    ASSERT_EQ(orva_conectar_OnEventos(
                  c_, [](void* u) { ++static_cast<Host*>(u)->turnos; }, &host_),
              ORVA_CONECTAR_OK);
  }
  // The control is destroyed first, then every link still listed is hung up, so a test that stops
  // before Colgar leaves no open link for the next one.
  void TearDown() override {
    orva_conectar_destroy(c_);
    std::vector<ras::RASCONN> activas;
    ras::RasEnumConnections(&activas);
    for (const auto& a : activas) ras::RasHangUp(a.hrasconn);
  }

  pruebas::Instalacion inst_{"conexiones-capi"};
  orva_conectar* c_ = nullptr;
  Host host_;
};

TEST_F(CapiTest, DialEventsAndBoxesReachTheHost) {
  // Two scripted attempts for "Orva", a failure with code 678 and then a connection. With two
  // retries allowed, DialInternet ends connected, and OnError reports only that one code.
  ras::prueba::resultados("Orva", {"falla:678:300", "conecta:300"});
  int conectado = 0;
  ASSERT_EQ(orva_conectar_DialInternet(c_, "Orva", 2, &conectado), ORVA_CONECTAR_OK);
  EXPECT_EQ(conectado, 1);
  EXPECT_EQ(host_.errores, std::vector<int32_t>{678});
  EXPECT_GT(host_.turnos, 0);  // the host's events ran while each attempt was followed
  int32_t estado = 0, error = -1;
  ASSERT_EQ(orva_conectar_Status(c_, &estado, &error), ORVA_CONECTAR_OK);
  EXPECT_EQ(estado, 8192);
  const char* entrada = nullptr;
  ASSERT_EQ(orva_conectar_ConectadoConEntry(c_, &entrada), ORVA_CONECTAR_OK);
  EXPECT_STREQ(entrada, "Orva");
  ASSERT_EQ(orva_conectar_Colgar(c_), ORVA_CONECTAR_OK);
  // After Colgar, Conectado writes 0 into the same variable the dial had set to 1.
  ASSERT_EQ(orva_conectar_Conectado(c_, &conectado), ORVA_CONECTAR_OK);
  EXPECT_EQ(conectado, 0);

  // A dial the platform refuses: its boxes, under the control's title.
  ASSERT_EQ(orva_conectar_DialInternet(c_, "NoExiste", 1, &conectado), ORVA_CONECTAR_OK);
  EXPECT_EQ(conectado, 0);
  const std::string caja =
      "conexiones: El sistema no pudo encontrar la entrada de la agenda telefónica para esta "
      "conexión.";
  // The one refused attempt reaches the host as two boxes with the same text, both titled
  // "conexiones".
  EXPECT_EQ(host_.cajas, (std::vector<std::string>{caja, caja}));
}

// A successful call leaves number 0 and an empty description. An index past the single entry gives
// OUT_OF_RANGE with 9 and a description naming the index and the count. A NULL where data is
// needed gives INVALID_ARGUMENT with 5.
TEST_F(CapiTest, MemberErrorsAreResultCodesWithTheirNumbers) {
  int32_t entradas = -1;
  ASSERT_EQ(orva_conectar_PhoneBookEntries(c_, &entradas), ORVA_CONECTAR_OK);
  EXPECT_EQ(entradas, 1);
  const char* nombre = nullptr;
  ASSERT_EQ(orva_conectar_PhoneBookEntry(c_, 0, &nombre), ORVA_CONECTAR_OK);
  EXPECT_STREQ(nombre, "Orva");
  EXPECT_EQ(orva_conectar_ErrNumber(c_), 0);
  EXPECT_STREQ(orva_conectar_ErrDescription(c_), "");

  EXPECT_EQ(orva_conectar_PhoneBookEntry(c_, 1, &nombre), ORVA_CONECTAR_E_OUT_OF_RANGE);
  EXPECT_EQ(orva_conectar_ErrNumber(c_), 9);
  EXPECT_STREQ(orva_conectar_ErrDescription(c_), "Subscript out of range: entry 1 of 1");
  EXPECT_EQ(orva_conectar_set_DireccionHost(c_, nullptr), ORVA_CONECTAR_E_INVALID_ARGUMENT);
  EXPECT_EQ(orva_conectar_ErrNumber(c_), 5);
  // A NULL message with a nonzero length is refused; only NULL with length 0 stands for the empty
  // string.
  EXPECT_EQ(orva_conectar_generarTrx(c_, nullptr, 3, &nombre, nullptr),
            ORVA_CONECTAR_E_INVALID_ARGUMENT);
  // A NULL control still gets a status back, though there is no object to hold an error number.
  EXPECT_EQ(orva_conectar_Colgar(nullptr), ORVA_CONECTAR_E_INVALID_ARGUMENT);

  // Properties keep what the host set, bytes included.
  const char datos[] = {'a', '\0', 'b'};
  // The embedded NUL shows that salida is kept by length: a copy that stopped at the first zero
  // byte would give back only "a".
  ASSERT_EQ(orva_conectar_set_salida(c_, datos, sizeof datos), ORVA_CONECTAR_OK);
  const char* salida = nullptr;
  size_t largo = 0;
  ASSERT_EQ(orva_conectar_get_salida(c_, &salida, &largo), ORVA_CONECTAR_OK);
  EXPECT_EQ(std::string(salida, largo), std::string(datos, sizeof datos));
  ASSERT_EQ(orva_conectar_set_tiempoConec(c_, 7), ORVA_CONECTAR_OK);
  int16_t segundos = 0;
  ASSERT_EQ(orva_conectar_get_tiempoConec(c_, &segundos), ORVA_CONECTAR_OK);
  EXPECT_EQ(segundos, 7);
}

}  // namespace
