// The password prompt and the access code behind it: choosing a code on a new
// installation, the language of the prompt, wrong codes and the growing wait, and a store
// that cannot be trusted.
#include "setupdesk/acceso.h"

#include "platform/clock.h"
#include "setupdesk/dialog.h"
#include "setupdesk/mensajes.h"
#include "setupdesk/tests/instalacion.h"

namespace orva::setupdesk::prueba {
namespace {

using namespace std::chrono_literals;

// Few iterations keep the tests quick; the program uses ClaveAcceso::kIteraciones.
constexpr unsigned kPocas = 1000;

// Builds on the Instalacion fixture, which supplies the settings store (almacen_ and reg_), the
// message boxes (cajas_), the host (anfitrion_) and the folder dir_ that the dialogs and the
// access code work against.
class Acceso : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    // The clock is pinned to one instant so the waits measured from the last failure are exact;
    // TheWaitCountsFromTheLastFailure moves it away from this instant.
    clock::setFixed(clock::LocalTime{2026, 3, 5, 10, 0, 0, 4});
  }
  void TearDown() override {
    // Clearing the fixed time before the base TearDown gives the next test a normal clock again.
    clock::setFixed(std::nullopt);
    Instalacion::TearDown();
  }
  // Each call builds a fresh dialog over the same store, so a second call acts like starting the
  // program again: only what the store keeps (code, failures) carries over.
  Dialog dialogo() { return Dialog(almacen_, clave_, cajas_, anfitrion_); }
  void intentar(Dialog& d, const std::string& codigo) {
    d.txtPassword.Text = codigo;
    d.OKButton_Click();
  }

  // Built with kPocas, so every hash these tests store begins "pbkdf2-sha256$1000$", as
  // ANewInstallationChoosesItsCodeTypedTwice checks.
  ClaveAcceso clave_{almacen_, kPocas};
};

// The stored form is scheme, iteration count, salt in hex and derived key in hex, separated by
// '$'.
TEST(ClaveAccesoDerivar, IsStandardPbkdf2HmacSha256) {
  // RFC 7914's PBKDF2-HMAC-SHA256 vectors ("password", "salt", 1 and 4096 iterations).
  EXPECT_EQ(ClaveAcceso::derivar("password", "salt", 1),
            "pbkdf2-sha256$1$73616c74$"
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  EXPECT_EQ(ClaveAcceso::derivar("password", "salt", 4096),
            "pbkdf2-sha256$4096$73616c74$"
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
}

// The first two failures cost nothing; from the third the wait doubles (3 -> 1 s, 4 -> 2 s, 5 -> 4
// s, 8 -> 32 s) and is capped at 60 s from 9 on, where doubling would give 64. The 100000 case
// checks that a huge count still gives the cap.
TEST(ClaveAccesoDemora, GrowsAfterTheSecondFailureUpToAMinute) {
  const std::pair<long, long> casos[] = {{0, 0}, {1, 0},  {2, 0},  {3, 1},   {4, 2},
                                         {5, 4}, {8, 32}, {9, 60}, {40, 60}, {100000, 60}};
  for (auto [fallas, segundos] : casos)
    EXPECT_EQ(ClaveAcceso::demora(fallas).count(), segundos) << fallas;
}

TEST_F(Acceso, ANewInstallationChoosesItsCodeTypedTwice) {
  Dialog d = dialogo();
  d.Form_Load();
  // With no code in the store, Form_Load switches the dialog to choosing a code and asks for it
  // twice.
  ASSERT_TRUE(d.Eligiendo);
  EXPECT_EQ(d.Caption, "Elija la contraseña de acceso");
  EXPECT_EQ(d.lblConfirmacion.Caption, "Repita la contraseña:");

  // A code of 5 characters is refused for length; the next pair is refused because the two boxes
  // differ. Each refusal shows one message and stores nothing.
  d.txtPassword.Text = "corta";
  d.txtConfirmacion.Text = "corta";
  d.OKButton_Click();
  d.txtPassword.Text = "secreto1";
  d.txtConfirmacion.Text = "secreto2";
  d.OKButton_Click();
  EXPECT_EQ(d.Foco, "txtConfirmacion");
  EXPECT_EQ(d.txtConfirmacion.Text, "");
  EXPECT_THAT(textos(),
              ::testing::ElementsAre("La contraseña de acceso debe tener al menos 6 caracteres.",
                                     "Las dos contraseñas no coinciden."));
  EXPECT_FALSE(clave_.hayClave());
  EXPECT_EQ(anfitrion_.configuradores, 0);

  // Blanks around the first box are trimmed before it is compared with the confirmation, so this
  // pair matches.
  d.txtPassword.Text = " secreto1 ";
  d.txtConfirmacion.Text = "secreto1";
  d.OKButton_Click();
  EXPECT_EQ(anfitrion_.configuradores, 1);
  EXPECT_FALSE(d.Visible);
  // Only a salted hash is kept, and it is the code without the blanks around it.
  std::string guardado = reg_.leer("SETUPDESK", "claveAcceso");
  EXPECT_THAT(guardado, ::testing::StartsWith("pbkdf2-sha256$1000$"));
  EXPECT_EQ(guardado.find("secreto1"), std::string::npos);
  EXPECT_TRUE(clave_.verificar("secreto1"));
  EXPECT_FALSE(clave_.verificar("secreto2"));

  Dialog despues = dialogo();
  despues.Form_Load();
  EXPECT_FALSE(despues.Eligiendo);
}

// Only "Ih" (English) and "Pm" (Portuguese, which changes just the button) alter the captions; an
// empty value, "Ef" and the unknown "i" all give the Spanish ones.
TEST_F(Acceso, ThePromptSpeaksTheInstallationsLanguage) {
  clave_.fijar("secreto1");
  struct Caso {
    const char* idioma;
    const char* titulo;
    const char* ok;
  } casos[] = {{"", "Ingrese contraseña", "Aceptar"},
               {"Ef", "Ingrese contraseña", "Aceptar"},
               {"Ih", "Login", "OK"},
               {"Pm", "Ingrese contraseña", "Aceitar"},
               {"i", "Ingrese contraseña", "Aceptar"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.idioma);
    red("idioma", c.idioma);
    Dialog d = dialogo();
    d.Form_Load();
    EXPECT_EQ(d.Caption, c.titulo);
    EXPECT_EQ(d.lblPassword.Caption, c.titulo);
    EXPECT_EQ(d.OKButton.Caption, c.ok);
    EXPECT_FALSE(d.Eligiendo);
  }
}

TEST_F(Acceso, TheRightCodeOpensTheConfigurationForm) {
  clave_.fijar("secreto1");
  Dialog d = dialogo();
  d.Form_Load();
  // Surrounding blanks are ignored when checking an existing code too.
  intentar(d, "  secreto1  ");
  EXPECT_EQ(anfitrion_.configuradores, 1);
  EXPECT_FALSE(d.Visible);
  EXPECT_TRUE(cajas_.mostradas.empty());
  EXPECT_FALSE(anfitrion_.salida.has_value());
}

// Each of the three wrong tries clears the box and keeps the program running; the fourth ends it
// with SinAcceso. Every wrong try shows message 00036 with a critical icon.
TEST_F(Acceso, TheFourthWrongCodeEndsTheProgramAndEveryFurtherTryWaitsLonger) {
  clave_.fijar("secreto1");
  Dialog d = dialogo();
  d.Form_Load();
  for (int i = 1; i <= 3; ++i) {
    intentar(d, "otra" + std::to_string(i));
    EXPECT_EQ(d.txtPassword.Text, "") << i;
    EXPECT_FALSE(anfitrion_.salida.has_value()) << i;
  }
  intentar(d, "otra4");
  EXPECT_EQ(anfitrion_.salida, Salida::SinAcceso);
  EXPECT_EQ(anfitrion_.configuradores, 0);
  ASSERT_EQ(cajas_.mostradas.size(), 4u);
  for (const auto& c : cajas_.mostradas) {
    EXPECT_EQ(c.texto, mensaje("00036"));
    EXPECT_EQ(c.titulo, "Aviso...");
    EXPECT_EQ(c.icono, Icono::Critico);
  }
  // Two failures are free; the fourth try waited a second.
  EXPECT_THAT(anfitrion_.esperas, ::testing::ElementsAre(1s));

  // Starting again does not skip the wait: the failures are in the store.
  anfitrion_ = {};
  // Four failures are stored, so this start waits demora(4) = 2 s before checking, and the right
  // code is still accepted afterwards.
  Dialog otra = dialogo();
  otra.Form_Load();
  intentar(otra, "secreto1");
  EXPECT_THAT(anfitrion_.esperas, ::testing::ElementsAre(2s));
  EXPECT_EQ(anfitrion_.configuradores, 1);

  // The right code clears the count.
  anfitrion_ = {};
  Dialog tercera = dialogo();
  tercera.Form_Load();
  intentar(tercera, "secreto1");
  EXPECT_TRUE(anfitrion_.esperas.empty());
}

TEST_F(Acceso, TheWaitCountsFromTheLastFailure) {
  clave_.fijar("secreto1");
  // Six failures give demora(6) = 8 s, counted from the pinned 10:00:00.
  for (int i = 0; i < 6; ++i) clave_.registrarFalla();  // 6 failures: 8 seconds
  EXPECT_EQ(clave_.esperaPendiente(), 8s);
  // 5 s later 3 s remain; at 10:01:00, 60 s have passed and nothing remains.
  clock::setFixed(clock::LocalTime{2026, 3, 5, 10, 0, 5, 4});
  EXPECT_EQ(clave_.esperaPendiente(), 3s);
  clock::setFixed(clock::LocalTime{2026, 3, 5, 10, 1, 0, 4});
  EXPECT_EQ(clave_.esperaPendiente(), 0s);
  // A clock set back never makes the wait longer than the whole of it.
  clock::setFixed(clock::LocalTime{2026, 3, 4, 10, 0, 0, 4});
  EXPECT_EQ(clave_.esperaPendiente(), 8s);
}

TEST_F(Acceso, CancelEndsTheProgram) {
  clave_.fijar("secreto1");
  Dialog d = dialogo();
  d.Form_Load();
  d.CancelButton_Click();
  EXPECT_EQ(anfitrion_.salida, Salida::SinAcceso);
  EXPECT_EQ(anfitrion_.configuradores, 0);
}

// Each of these is a record that cannot be trusted: a bare code without the scheme, zero
// iterations, a salt that is not hex, an iteration count beyond the accepted range and a derived
// key that is too short. Each is reported with a message naming claveAcceso and ends the program
// with ErrorAjustes, instead of being taken as "no code yet".
TEST_F(Acceso, ADamagedRecordOrAnUnreadableStoreNeverLetsANewCodeBeChosen) {
  const std::string danados[] = {
      "secreto1", "pbkdf2-sha256$0$00$00", "pbkdf2-sha256$1000$zz$" + std::string(64, '0'),
      "pbkdf2-sha256$99999999$00$" + std::string(64, '0'), "pbkdf2-sha256$1000$00$0000"};
  for (const auto& guardado : danados) {
    SCOPED_TRACE(guardado);
    reg_.grabar("SETUPDESK", "claveAcceso", guardado);
    cajas_.mostradas.clear();
    anfitrion_ = {};
    Dialog d = dialogo();
    d.Form_Load();
    EXPECT_FALSE(d.Eligiendo);
    EXPECT_EQ(anfitrion_.salida, Salida::ErrorAjustes);
    ASSERT_EQ(cajas_.mostradas.size(), 1u);
    EXPECT_THAT(cajas_.mostradas[0].texto, ::testing::HasSubstr("claveAcceso"));
  }

  escribir(dir_ / "otro.db", "esto no es un almacén de ajustes");
  // Pointing ORVA_REGISTRY at a file that is not a settings store is handled the same way: no code
  // can be chosen and the program ends with ErrorAjustes.
  setenv("ORVA_REGISTRY", (dir_ / "otro.db").c_str(), 1);
  anfitrion_ = {};
  Dialog d = dialogo();
  d.Form_Load();
  EXPECT_FALSE(d.Eligiendo);
  EXPECT_EQ(anfitrion_.salida, Salida::ErrorAjustes);
}

}  // namespace
}  // namespace orva::setupdesk::prueba
