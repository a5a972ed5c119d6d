/*
 * Tests ControlICaller against the scripted remote-access layer. It covers dialling a named entry
 * and dialling a zone's numbers from phonebook.dat, with the per-user counters and the SLA log. It
 * also covers a link already up, hang-up, persisted properties, the waiting panel and creation
 * through the component factory. The ControlTest fixture adds an "Orva" entry and a fallback
 * result to the scratch world. It builds each control with short waits and records its error codes
 * and message-line texts. Boxes go to a shared Recorder whose scripted answers decide questions,
 * and settings the control writes are read back from the VANTA and DIALBOX sections.
 */
#include "dialbox/controlicaller.h"
#include "platform/ras/tests/ayudas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/components.h"
#include "dialbox/tests/ayudas.h"

namespace orva::dialbox {
namespace {

using namespace std::chrono_literals;
using Lineas = std::vector<std::string>;

class ControlTest : public prueba::Entorno {
 protected:
  void SetUp() override {
    // The base runs first so the stores exist before the entry is created.
    Entorno::SetUp();
    cajas_ = std::make_shared<Recorder>();
    entrada("Orva", "5551234");
    // The "*" script serves any key that has no script of its own.
    resultados("*", {"conecta:10"});
  }

  // A control as a host creates it, with short waits.
  std::unique_ptr<ControlICaller> control() {
    // Boxes go to the shared Recorder instead of being shown.
    auto c = std::make_unique<ControlICaller>(cajas_);
    c->InitProperties();
    // Timeouts are in seconds (see AttemptThatIsNeverAnsweredEndsAtTheTimeOut); these short values
    // and a 10 ms pause keep failing attempts quick.
    c->TimeOut(5);
    c->pausaEntreIntentos = 10ms;
    // One code arrives per failed attempt that reports an error.
    c->eventos.OnError = [this](std::int32_t codigo) { errores_.push_back(codigo); };
    // Every text the message line shows, in order.
    c->alRepintar = [this, p = c.get()] {
      const std::string& t = p->panel().ctlMsg.texto;
      // A text is recorded only when it is non-empty and differs from the last one, so repeated
      // repaints count once.
      if (!t.empty() && (mensajes_.empty() || mensajes_.back() != t)) mensajes_.push_back(t);
    };
    return c;
  }

  // A link the control under test did not dial, connected before this returns.
  static ras::HRASCONN marcarAjeno(const std::string& entrada) {
    // The returned handle lets a test query or describe that link later.
    return ras::prueba::marcarAjeno(entrada);
  }

  // These read the machine-store sections the control writes its state to.
  static std::string vanta(const char* valor) { return reg().leer("VANTA", valor); }
  static std::string dialbox(const char* valor) { return reg().leer("DIALBOX", valor); }

  // The messages without the authentication steps, which a short dial may pass too fast
  // for the wait to see.
  Lineas mensajesSinPasos() const {
    Lineas r;
    for (const auto& m : mensajes_) {
      // These two steps may or may not be seen, so they are dropped before comparing.
      if (m != "Autenticando..." && m != "Autenticado") r.push_back(m);
    }
    return r;
  }

  // Shared, so the factory-made control records into the same box list.
  std::shared_ptr<Recorder> cajas_;
  std::vector<std::int32_t> errores_;
  Lineas mensajes_;
};

// ---- Dial by entry ----

TEST_F(ControlTest, DialInternetConnectsOnTheSecondOfTwoAttempts) {
  // The first attempt fails with 678 and the second connects: one error code and two uses of the
  // script.
  resultados("Orva", {"falla:678:20", "conecta:20"});
  auto c = control();
  ASSERT_TRUE(c->DialInternet("Orva", 2));
  EXPECT_EQ(errores_, std::vector<std::int32_t>{678});
  EXPECT_EQ(usados("Orva"), 2);
  EXPECT_EQ(mensajesSinPasos(),
            (Lineas{"Conectando con Orva", "Error: 678", "Conectando con Orva", "Conectado"}));
  EXPECT_TRUE(c->Cartel());
  EXPECT_TRUE(c->Conectado());
  EXPECT_TRUE(c->ConectoControl());
  EXPECT_EQ(c->ConectadoConEntry(), "Orva");
  // idComm holds the live handle as decimal text. modoInternet "True" marks an entry dial, and
  // VANTA gets Intentos "0" and NroT "L" for it.
  EXPECT_EQ(dialbox("idComm"), std::to_string(c->ConectadoConHandle()));
  EXPECT_EQ(dialbox("modoInternet"), "True");
  EXPECT_EQ(vanta("Intentos"), "0");
  EXPECT_EQ(vanta("NroT"), "L");
  ASSERT_EQ(conexiones().size(), 1u);  // the failed attempt was hung up
  std::int32_t estado = 0, error = -1;
  c->Status(estado, error);
  EXPECT_EQ(estado, 8192);
  EXPECT_EQ(error, 0);

  // After hanging up its own link, the handle reads 0 again.
  c->Colgar();
  EXPECT_TRUE(conexiones().empty());
  EXPECT_FALSE(c->Conectado());
  EXPECT_EQ(c->ConectadoConHandle(), 0);
}

TEST_F(ControlTest, DialInternetGivesUpAfterItsAttemptsAndHidesThePanel) {
  // One scripted result serves both attempts, so 676 is reported twice.
  resultados("Orva", {"falla:676:10"});
  auto c = control();
  EXPECT_FALSE(c->DialInternet("Orva", 2));
  EXPECT_EQ(errores_, (std::vector<std::int32_t>{676, 676}));
  // The panel is hidden once every attempt has failed.
  EXPECT_FALSE(c->Cartel());
  EXPECT_TRUE(conexiones().empty());
}

TEST_F(ControlTest, DialInternetWithNoAttemptsDialsNothing) {
  auto c = control();
  c->Cartel(true);
  // Zero attempts dials nothing and still hides the panel and resets VANTA.
  EXPECT_FALSE(c->DialInternet("Orva", 0));
  EXPECT_FALSE(c->Cartel());
  EXPECT_EQ(usados("*"), 0);
  EXPECT_EQ(vanta("Intentos"), "0");
  EXPECT_EQ(vanta("NroT"), "L");
}

TEST_F(ControlTest, DialOfAMissingEntryShowsThePlatformErrorAndGoesOn) {
  auto c = control();
  // TimeOut 0 lets the failed dial end at once.
  c->TimeOut(0);
  EXPECT_FALSE(c->DialInternet("NoExiste", 1));
  const std::string texto =
      "El sistema no pudo encontrar la entrada de la agenda telefónica para esta conexión.";
  // The platform's own text is shown twice with the component's name as title, idComm stays "0"
  // and the last message is the timeout.
  ASSERT_EQ(cajas_->mostradas.size(), 2u);  // reading its parameters, then the dial
  for (const auto& caja : cajas_->mostradas) {
    EXPECT_EQ(caja.texto, texto);
    EXPECT_EQ(caja.botones, Botones::OK);
    EXPECT_EQ(caja.titulo, "dialbox");
  }
  EXPECT_EQ(dialbox("idComm"), "0");
  EXPECT_EQ(mensajes_.back(), "Time Out");
}

TEST_F(ControlTest, AttemptThatIsNeverAnsweredEndsAtTheTimeOut) {
  resultados("Orva", {"nocontesta"});
  auto c = control();
  // The dial must end between one and three seconds. No answer is not an error code, and no
  // connection is left behind.
  c->TimeOut(1);
  auto inicio = std::chrono::steady_clock::now();
  EXPECT_FALSE(c->DialInternet("Orva", 1));
  auto duracion = std::chrono::steady_clock::now() - inicio;
  EXPECT_GE(duracion, 1s);
  EXPECT_LT(duracion, 3s);
  EXPECT_TRUE(errores_.empty());
  EXPECT_EQ(mensajes_.back(), "Time Out");
  EXPECT_TRUE(conexiones().empty());
}

TEST_F(ControlTest, WaitShowsAuthenticationSteps) {
  // This longer result lets the repaint hook see the authentication steps.
  resultados("Orva", {"conecta:600"});
  auto c = control();
  ASSERT_TRUE(c->DialInternet("Orva", 1));
  EXPECT_EQ(mensajes_,
            (Lineas{"Conectando con Orva", "Autenticando...", "Autenticado", "Conectado"}));
}

// ---- Dial by zone ----

constexpr const char* kZonaDeTres =
    "1,\"Centro\",\"5550001\",1,\"\",3,2\r\n"
    "2,\"Otra zona\",\"4440000\",1,\"\",3,2\r\n"
    "1,\"Norte\",\"5550002\",1,\"\",3,2\r\n"
    "1,\"Sur\",\"5550003\",1,\"\",3,2\r\n";

// Each number is dialled as prefix, comma, number, so "9" gives "9,5550002". The SLA log gets D
// and the number per dial, E and the code per failure, and O on connecting. Intentos counts the
// numbers dialled, and NroT is D plus the one that connected. Centro gets one failure and Norte
// one success. The ConexionOrva entry ends up holding the last number dialled.
TEST_F(ControlTest, DialAutomaticoFirstNumberFailsSecondConnects) {
  phonebook(kZonaDeTres);
  resultados("5550001", {"falla:680:20"});
  resultados("5550002", {"conecta:20"});
  auto c = control();
  ASSERT_TRUE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  EXPECT_EQ(sla(), (Lineas{"10:20:30 D5550001\r", "10:20:30 E680\r", "10:20:30 D5550002\r",
                           "10:20:30 O\r"}));
  EXPECT_EQ(vanta("Intentos"), "2");
  EXPECT_EQ(vanta("NroT"), "D5550002");
  EXPECT_EQ(errores_, std::vector<std::int32_t>{680});
  EXPECT_EQ(mensajesSinPasos(), (Lineas{"Conectando a Centro al 5550001", "Error: 680",
                                        "Conectando a Norte al 5550002", "Conectado"}));
  EXPECT_EQ(usados("*"), 0);  // Sur was not dialled
  EXPECT_EQ(usuario("DialZona1OFF", "Centro"), "1");
  EXPECT_EQ(usuario("DialZona1ON", "Centro"), "0");
  EXPECT_EQ(usuario("DialZona1OFF", "Norte"), "0");
  EXPECT_EQ(usuario("DialZona1ON", "Norte"), "1");
  EXPECT_EQ(usuario("DialZona1OFF", "Sur"), "0");
  EXPECT_EQ(dialbox("varUser"), "usuario12");
  EXPECT_EQ(dialbox("modoInternet"), "False");
  EXPECT_EQ(dialbox("idComm"), std::to_string(c->ConectadoConHandle()));
  EXPECT_EQ(c->ConectadoConEntry(), "ConexionOrva");

  ras::RASENTRY e;
  ASSERT_EQ(ras::RasGetEntryProperties("", "ConexionOrva", &e), ras::ERROR_SUCCESS);
  EXPECT_EQ(e.dwfOptions, 0x18u);
  EXPECT_EQ(e.szLocalPhoneNumber, "9,5550002");
  EXPECT_EQ(e.dwfNetProtocols, 4u);
  EXPECT_EQ(e.dwFramingProtocol, 1u);
  EXPECT_EQ(e.szDeviceType, "modem");
  EXPECT_EQ(e.szDeviceName, "Módem estándar de 56000 bps");
  EXPECT_EQ(e.szScript, "");
}

TEST_F(ControlTest, DialAutomaticoTriesEachNumberItsAttemptsAndLogsTimeOuts) {
  // There is one number with two attempts and a script file in the data folder.
  phonebook("1,\"Centro\",\"5550001\",2,\"login.scp\",3,2\r\n");
  std::ofstream(datos() / "login.scp") << "; script\n";
  resultados("5550001", {"nocontesta"});
  auto c = control();
  // With TimeOut 0, each unanswered attempt logs T at once.
  c->TimeOut(0);
  EXPECT_FALSE(c->DialAutomatico(1, "usuario12", "clave", ""));
  EXPECT_EQ(sla(),
            (Lineas{"10:20:30 D5550001\r", "10:20:30 T\r", "10:20:30 D5550001\r", "10:20:30 T\r"}));
  EXPECT_EQ(usuario("DialZona1OFF", "Centro"), "1");  // one failure per dial, not per attempt
  EXPECT_TRUE(errores_.empty());
  EXPECT_FALSE(c->Cartel());
  ras::RASENTRY e;
  ASSERT_EQ(ras::RasGetEntryProperties("", "ConexionOrva", &e), ras::ERROR_SUCCESS);
  // The script is stored as its full path in the data folder, and an empty prefix still leaves the
  // comma before the number.
  EXPECT_EQ(e.szScript, (datos() / "login.scp").string());
  EXPECT_EQ(e.szLocalPhoneNumber, ",5550001");
}

// Every number has fallas 3 at threshold 3, so all are skipped. Nothing is dialled or logged, and
// both counters of each are saved as 0.
TEST_F(ControlTest, EveryNumberSkippedDialsNothingAndResetsTheCounters) {
  phonebook(kZonaDeTres);
  for (const char* n : {"Centro", "Norte", "Sur"}) {
    ponerUsuario("DialZona1OFF", n, "3");
    ponerUsuario("DialZona1ON", n, "1");
  }
  auto c = control();
  EXPECT_FALSE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  EXPECT_TRUE(sla().empty());
  EXPECT_EQ(usados("*"), 0);
  for (const char* n : {"Centro", "Norte", "Sur"}) {
    EXPECT_EQ(usuario("DialZona1OFF", n), "0") << n;
    EXPECT_EQ(usuario("DialZona1ON", n), "0") << n;
  }
}

// Centro and Sur are at their threshold of 2 and are skipped, so Norte is dialled and connects.
// Its exitos reach umbralExitos 1, so its counters return to 0. Centro, earlier, drops to 1, and
// Sur, the first later number with attempts, drops to 1 as well.
TEST_F(ControlTest, SuccessAtTheThresholdGivesSkippedNumbersAnotherChance) {
  phonebook(
      "1,\"Centro\",\"5550001\",1,\"\",2,1\r\n"
      "1,\"Norte\",\"5550002\",1,\"\",2,1\r\n"
      "1,\"Sur\",\"5550003\",1,\"\",2,1\r\n");
  ponerUsuario("DialZona1OFF", "Centro", "2");
  ponerUsuario("DialZona1OFF", "Sur", "2");
  resultados("5550002", {"conecta:10"});
  auto c = control();
  ASSERT_TRUE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  EXPECT_EQ(sla(), (Lineas{"10:20:30 D5550002\r", "10:20:30 O\r"}));
  EXPECT_EQ(vanta("Intentos"), "1");
  EXPECT_EQ(usuario("DialZona1OFF", "Centro"), "1");
  EXPECT_EQ(usuario("DialZona1OFF", "Sur"), "1");
  EXPECT_EQ(usuario("DialZona1ON", "Norte"), "0");
}

// Nothing was dialled, so nothing is waited for: each attempt ends at once as timed out.
TEST_F(ControlTest, NoModemShowsItsBoxOnEveryAttemptAndEachEndsAtOnce) {
  // With only an isdn device, neither attempt dials. Each shows the critical box and logs T
  // without waiting the 30 s timeout, and the number gets one failure.
  ASSERT_EQ(ras::quitarDispositivos(), ras::ERROR_SUCCESS);
  ras::agregarDispositivo({"isdn", "RDSI"});
  phonebook("1,\"Centro\",\"5550001\",2,\"\",3,2\r\n");
  auto c = control();
  c->TimeOut(30);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  ASSERT_EQ(cajas_->mostradas.size(), 2u);
  for (const auto& caja : cajas_->mostradas) {
    EXPECT_EQ(caja.texto, "No hay configurado ningún modem");
    EXPECT_EQ(caja.icono, Icono::Critico);
    EXPECT_EQ(caja.titulo, "Modem");
  }
  EXPECT_EQ(sla(),
            (Lineas{"10:20:30 D5550001\r", "10:20:30 T\r", "10:20:30 D5550001\r", "10:20:30 T\r"}));
  EXPECT_TRUE(conexiones().empty());
  EXPECT_EQ(usados("*"), 0);
  EXPECT_EQ(Caller::numerosZona().at(0).fallas, 1);
}

TEST_F(ControlTest, LastModemOfTheMachineIsUsed) {
  // The second modem is chosen over any earlier one, and the isdn device added after it is passed
  // over.
  ras::agregarDispositivo({"Modem", "Segundo módem"});
  ras::agregarDispositivo({"isdn", "RDSI"});
  phonebook("1,\"Centro\",\"5550001\",1,\"\",3,2\r\n");
  resultados("5550001", {"conecta:0"});
  auto c = control();
  ASSERT_TRUE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  ASSERT_EQ(conexiones().size(), 1u);
  EXPECT_EQ(conexiones()[0].szDeviceName, "Segundo módem");
}

TEST_F(ControlTest, MalformedPhonebookIsShownAndTheNumbersReadAreDialled) {
  // The second record is malformed, so a box is shown and Centro, read before the error, is still
  // dialled.
  phonebook("1,\"Centro\",\"5550001\",1,\"\",3,2\r\n1,\"Norte\",\"5550002\",x,\"\",3,2\r\n");
  resultados("5550001", {"conecta:10"});
  auto c = control();
  ASSERT_TRUE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  ASSERT_EQ(cajas_->mostradas.size(), 1u);
  EXPECT_EQ(cajas_->mostradas[0].titulo, "Cliente Orva");
  EXPECT_EQ(vanta("NroT"), "D5550001");
}

TEST_F(ControlTest, MissingPhonebookIsShownAndNothingIsDialled) {
  // Without phonebook.dat, the missing-file box is shown and nothing is dialled.
  auto c = control();
  EXPECT_FALSE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  ASSERT_EQ(cajas_->mostradas.size(), 1u);
  EXPECT_EQ(cajas_->mostradas[0].titulo, "Cliente Orva");
  EXPECT_EQ(cajas_->mostradas[0].texto,
            "No se encontró el archivo (" + (datos() / "phonebook.dat").string() + ")");
  EXPECT_EQ(usados("*"), 0);
}

TEST_F(ControlTest, TwentyOneNumbersInAZoneAreShownAndTwentyAreUsed) {
  // Numbers 1..19 have no attempts; the 20th fails; the 21st would connect if it were used.
  std::string texto;
  for (int i = 1; i <= 21; ++i) {
    // Numbers are "55500" followed by 10+i, so the 20th is 5550030 and the 21st is 5550031. Only
    // the first twenty are kept, the nineteen without attempts are skipped, the 20th fails, and
    // the dial fails with the 21st unused.
    texto += "1,\"Lugar " + std::to_string(i) + "\",\"55500" + std::to_string(10 + i) + "\"," +
             (i < 20 ? "0" : "1") + ",\"\",3,2\r\n";
  }
  phonebook(texto);
  resultados("5550030", {"falla:678:0"});
  resultados("5550031", {"conecta:0"});
  auto c = control();
  EXPECT_FALSE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  ASSERT_EQ(cajas_->mostradas.size(), 1u);
  EXPECT_EQ(cajas_->mostradas[0].titulo, "Cliente Orva");
  EXPECT_EQ(sla(), (Lineas{"10:20:30 D5550030\r", "10:20:30 E678\r"}));
  EXPECT_EQ(usados("5550031"), 0);
}

// ---- With a link already up ----

TEST_F(ControlTest, DialWhileAnyLinkIsUpReturnsAtOnce) {
  // With any link up, both dial methods return true at once. They reset VANTA to Intentos "0" and
  // NroT "L", dial nothing and leave the one link.
  marcarAjeno("Orva");
  const int antes = usados("*");
  auto c = control();
  reg().grabar("VANTA", "Intentos", "7");
  reg().grabar("VANTA", "NroT", "D5550001");
  EXPECT_TRUE(c->DialInternet("Otra", 2));
  EXPECT_EQ(vanta("Intentos"), "0");
  EXPECT_EQ(vanta("NroT"), "L");
  reg().grabar("VANTA", "Intentos", "7");
  reg().grabar("VANTA", "NroT", "D5550001");
  phonebook(kZonaDeTres);
  EXPECT_TRUE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  EXPECT_EQ(vanta("Intentos"), "0");
  EXPECT_EQ(vanta("NroT"), "L");
  EXPECT_EQ(usados("*"), antes);
  EXPECT_EQ(conexiones().size(), 1u);
}

TEST_F(ControlTest, ColgarOfALinkNotDialledHereAsksAndNoLeavesItUp) {
  // The link is up but not the control's own, so Colgar asks a Yes/No question. No leaves the link
  // and hides the panel. Yes hangs it up, after which the handle is invalid. No SLA line is
  // written.
  ras::HRASCONN ajeno = marcarAjeno("Orva");
  auto c = control();
  EXPECT_TRUE(c->Conectado());
  EXPECT_FALSE(c->ConectoControl());
  cajas_->respuestas = {Respuesta::No};
  c->Colgar();
  ASSERT_EQ(cajas_->mostradas.size(), 1u);
  EXPECT_EQ(cajas_->mostradas[0].texto,
            "La conexión telefónica no fue establecida por la aplicación.\n"
            "¿ Desea cerrar la conexión actual ?");
  EXPECT_EQ(cajas_->mostradas[0].botones, Botones::YesNo);
  EXPECT_EQ(cajas_->mostradas[0].titulo, "Acceso Telefónico a Redes");
  EXPECT_TRUE(c->Conectado());
  EXPECT_FALSE(c->Cartel());

  cajas_->respuestas = {Respuesta::Yes};
  c->Colgar();
  EXPECT_EQ(cajas_->mostradas.size(), 2u);
  EXPECT_FALSE(c->Conectado());
  ras::RASCONNSTATUS st;
  EXPECT_EQ(ras::RasGetConnectStatus(ajeno, &st), ras::ERROR_INVALID_HANDLE);
  EXPECT_TRUE(sla().empty());
}

TEST_F(ControlTest, ColgarOfItsOwnAutomaticLinkLogsH) {
  // Hanging up its own zone link asks nothing, hides the panel and logs H.
  phonebook("1,\"Centro\",\"5550001\",1,\"\",3,2\r\n");
  resultados("5550001", {"conecta:0"});
  auto c = control();
  ASSERT_TRUE(c->DialAutomatico(1, "usuario12", "clave", "9"));
  c->Colgar();
  EXPECT_TRUE(cajas_->mostradas.empty());
  EXPECT_TRUE(conexiones().empty());
  EXPECT_FALSE(c->Cartel());
  EXPECT_EQ(sla().back(), "10:20:30 H\r");
}

TEST_F(ControlTest, ColgarOfItsOwnEntryLinkWritesNoSlaLine) {
  // An entry link leaves no SLA line when hung up.
  resultados("Orva", {"conecta:0"});
  auto c = control();
  ASSERT_TRUE(c->DialInternet("Orva", 1));
  c->Colgar();
  EXPECT_TRUE(conexiones().empty());
  EXPECT_TRUE(sla().empty());
}

TEST_F(ControlTest, ColgarWithoutALinkDoesNothing) {
  // With no link, Colgar shows nothing and leaves the panel as it was set.
  auto c = control();
  c->Cartel(true);
  c->Colgar();
  EXPECT_TRUE(cajas_->mostradas.empty());
  EXPECT_TRUE(c->Cartel());
}

TEST_F(ControlTest, NewControlWithALinkUpShowsConectado) {
  // A control created while a link is up shows the panel with "Conectado" and takes that link's
  // entry name and handle.
  marcarAjeno("Orva");
  auto c = control();
  EXPECT_TRUE(c->Cartel());
  EXPECT_EQ(c->panel().ctlMsg.texto, "Conectado");
  EXPECT_EQ(c->ConectadoConEntry(), "Orva");
  EXPECT_NE(c->ConectadoConHandle(), 0);
}

// ---- Properties, panel and factory ----

TEST_F(ControlTest, SettingsReadAtCreation) {
  // Settings are read when the control is created: varUser becomes Caller::usuarioActual, and a
  // stored idComm with no live link gives status 0 and error 0.
  reg().grabar("DIALBOX", "idComm", "42");
  reg().grabar("DIALBOX", "varUser", "usuario99");
  reg().grabar("DIALBOX", "modoInternet", "True");
  auto c = control();
  EXPECT_EQ(Caller::usuarioActual(), "usuario99");
  std::int32_t estado = -1, error = -1;
  c->Status(estado, error);  // handle 42 does not exist
  EXPECT_EQ(estado, 0);
  EXPECT_EQ(error, 0);
}

// A later instance hangs up the link an earlier one dialled, as the settings describe it:
// "idComm" makes it its own, "modoInternet" says whether an "H" goes to the SLA log of "varUser".
TEST_F(ControlTest, LinkDescribedByTheSettingsIsHungUpAsOwn) {
  struct Caso {
    const char* modoInternet;
    Lineas sla;
  } casos[] = {{"False", {"10:20:30 H\r"}}, {"True", {}}};
  // Each case starts with no log and a fresh link dialled elsewhere. The case's hang-up leaves no
  // connection for the next one.
  for (const auto& caso : casos) {
    std::filesystem::remove(datos() / "orva12260305.log");
    ras::HRASCONN h = marcarAjeno("Orva");
    reg().grabar("DIALBOX", "idComm", std::to_string(h));
    reg().grabar("DIALBOX", "varUser", "usuario12");
    reg().grabar("DIALBOX", "modoInternet", caso.modoInternet);
    auto c = control();
    EXPECT_TRUE(c->ConectoControl()) << caso.modoInternet;
    std::int32_t estado = 0, error = -1;
    c->Status(estado, error);
    EXPECT_EQ(estado, 8192);
    c->Colgar();
    EXPECT_TRUE(cajas_->mostradas.empty());
    EXPECT_TRUE(conexiones().empty());
    EXPECT_EQ(sla(), caso.sla) << caso.modoInternet;
  }
}

TEST_F(ControlTest, PersistedPropertiesReadAndWritten) {
  // With no stored properties, the defaults are TimeOut 50, timeOutMinFtp 5000, panel hidden and
  // an empty message.
  ControlICaller c(cajas_);
  c.InitProperties();
  EXPECT_EQ(c.TimeOut(), 50);
  EXPECT_EQ(c.timeOutMinFtp(), 5000);  // the read default 20 is out of range
  EXPECT_FALSE(c.Cartel());
  EXPECT_EQ(c.Mensaje(), "");

  // The round trip checks that WriteProperties writes exactly the four values read, as text.
  PropertyBag bag;
  bag.WriteProperty("Cartel", "True");
  bag.WriteProperty("Mensaje", "Listo");
  bag.WriteProperty("TimeOut", "75");
  bag.WriteProperty("timeOutFtp", "1500");
  ControlICaller d(cajas_);
  d.ReadProperties(bag);
  EXPECT_TRUE(d.Cartel());
  EXPECT_EQ(d.Mensaje(), "Listo");
  EXPECT_EQ(d.TimeOut(), 75);
  EXPECT_EQ(d.timeOutMinFtp(), 1500);

  PropertyBag escrito;
  d.WriteProperties(escrito);
  EXPECT_EQ(escrito.valores, bag.valores);
}

TEST(TimeOutMinFtp, AcceptsOneThousandToNineThousandNineHundredNinetyNine) {
  struct Caso {
    std::int16_t dado, guardado;
  } casos[] = {{999, 5000}, {1000, 1000}, {9999, 9999}, {10000, 5000}, {-1, 5000}, {0, 5000}};
  ControlICaller c;
  for (auto [dado, guardado] : casos) {
    c.timeOutMinFtp(dado);
    EXPECT_EQ(c.timeOutMinFtp(), guardado) << dado;
  }
}

TEST_F(ControlTest, EveryReadOfMensajeRaisesEvntMensaje) {
  auto c = control();
  Lineas leidos;
  // Setting the text raises nothing; each of the two reads raises one event.
  c->eventos.evntMensaje = [&](const std::string& t) { leidos.push_back(t); };
  c->Mensaje("Hola");
  EXPECT_EQ(c->Mensaje(), "Hola");
  EXPECT_EQ(c->Mensaje(), "Hola");
  EXPECT_EQ(leidos, (Lineas{"Hola", "Hola"}));
}

TEST_F(ControlTest, PhoneBookEntriesCountFromZero) {
  // Entries are listed in creation order from index 0, and an index past the end gives "".
  entrada("Segunda", "5552222");
  auto c = control();
  EXPECT_EQ(c->PhoneBookEntries(), 2);
  EXPECT_EQ(c->PhoneBookEntry(0), "Orva");
  EXPECT_EQ(c->PhoneBookEntry(1), "Segunda");
  EXPECT_EQ(c->PhoneBookEntry(2), "");
}

TEST(Version, MajorMinorRevision) {
  ControlICaller c;
  // The version has three dot-separated parts, and the setter leaves it unchanged.
  std::string v = c.Version();
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
  c.Version("9.9.9");
  EXPECT_EQ(c.Version(), v);
}

TEST(Panel, PicturesBlinkInTurnWhileShown) {
  ControlICaller c;
  // Showing the panel starts the timer at 1 ms with the second picture visible. Each tick swaps
  // the pictures and sets 500 ms. Hiding stops the timer and hides both pictures.
  c.Cartel(true);
  const auto& p = c.panel();
  EXPECT_TRUE(p.timer.habilitado);
  EXPECT_EQ(p.timer.intervaloMs, 1);
  EXPECT_FALSE(p.CuadroEspera[0].visible);
  EXPECT_TRUE(p.CuadroEspera[1].visible);
  EXPECT_TRUE(p.ctlMsg.visible);
  c.tickTimer();
  EXPECT_TRUE(p.CuadroEspera[0].visible);
  EXPECT_FALSE(p.CuadroEspera[1].visible);
  EXPECT_EQ(p.timer.intervaloMs, 500);
  c.tickTimer();
  EXPECT_FALSE(p.CuadroEspera[0].visible);
  EXPECT_TRUE(p.CuadroEspera[1].visible);
  c.Cartel(false);
  EXPECT_FALSE(p.timer.habilitado);
  EXPECT_FALSE(p.CuadroEspera[0].visible);
  EXPECT_FALSE(p.CuadroEspera[1].visible);
  EXPECT_FALSE(c.Cartel());
}

TEST(Panel, SizeIsHeldWithinItsBounds) {
  struct Caso {
    int ancho, alto, anchoFinal, altoFinal;
  } casos[] = {{1000, 500, 2600, 800}, {4000, 900, 4000, 900}, {9000, 2000, 6000, 1100}};
  ControlICaller c;
  for (auto [ancho, alto, anchoFinal, altoFinal] : casos) {
    c.redimensionar(ancho, alto);
    const auto& p = c.panel();
    EXPECT_EQ(p.ancho(), anchoFinal);
    EXPECT_EQ(p.alto(), altoFinal);
    const int lado = altoFinal - 2;
    EXPECT_EQ(p.CuadroEspera[0].width, lado);
    EXPECT_EQ(p.CuadroEspera[1].height, lado);
    EXPECT_EQ(p.CuadroEspera[1].left, 1);
    EXPECT_EQ(p.ctlMsg.left, 1 + lado + 30);
    EXPECT_EQ(p.ctlMsg.width, anchoFinal - lado - 60);
    EXPECT_EQ(p.ctlMsg.top, (altoFinal - p.ctlMsg.height) / 2);
  }
}

TEST_F(ControlTest, FactoryCreatesTheControlByItsClassIdentifier) {
  // Registering with the fixture's Recorder lets the factory build the control by its class
  // identifier. quitar unregisters it, so later tests start without it.
  registrarICaller(cajas_);
  auto c = components::crear<ICaller>("DIALBOX.ICALLER");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->TimeOut(), 50);
  EXPECT_EQ(c->timeOutMinFtp(), 5000);
  EXPECT_FALSE(c->Conectado());
  components::quitar(kProgId);
}

}  // namespace
}  // namespace orva::dialbox
