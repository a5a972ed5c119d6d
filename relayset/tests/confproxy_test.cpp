// The proxy settings form driven directly: what it loads, what it writes, and what it says
// when a stored value or a save does not hold up.
#include "relayset/confproxy.h"

#include <gtest/gtest.h>
#include "common/crypt/crypt.h"
#include "relayset/tests/almacen.h"

namespace orva::relayset {
namespace {

using prueba::kSeccion;

// Each test gets a fresh store from Almacen; cargado() returns a form already past Form_Load, as
// the program has it when the window opens.
class ConfProxy : public prueba::Almacen {
 protected:
  static confProxy cargado() {
    confProxy f;
    f.Form_Load();
    return f;
  }
};

TEST(ComoBooleano, TrueFalseInAnyCaseAndNumbers) {
  // The cases cover letter case and blanks, signed and decimal numbers, zero in several spellings,
  // and texts that are almost numbers; "1a" fails at 'a', and "." has no digit.
  const std::pair<const char*, std::optional<bool>> casos[] = {
      {"True", true},       {"FALSE", false},     {"tRuE", true},
      {" false ", false},   {"1", true},          {"0", false},
      {"-1", true},         {"2.5", true},        {"0.0", false},
      {"+0", false},        {"si", std::nullopt}, {"yes", std::nullopt},
      {"1a", std::nullopt}, {".", std::nullopt},  {"1.2.3", std::nullopt},
      {"", std::nullopt},
  };
  // The text is streamed into the failure message so the failing case is named.
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(comoBooleano(texto), esperado) << texto;
}

TEST_F(ConfProxy, CaptionsAndAnEmptyStore) {
  confProxy f = cargado();
  EXPECT_EQ(f.Caption, "Configuracion Proxy");
  EXPECT_EQ(f.chkProxyCaption, "Usar Proxy");
  EXPECT_EQ(f.Label1, "Proxy Configuracion");
  EXPECT_EQ(f.Label2, "Usuario");
  EXPECT_EQ(f.Label3, "Password");
  EXPECT_EQ(f.cmdSalirYGuardarCaption, "Guardar y Salir");
  EXPECT_EQ(f.cmdSalirCaption, "Salir");
  EXPECT_EQ(f.PasswordChar, '*');
  // An unticked box with no warning shows that the value read for a missing UsoProxy counts as a
  // boolean false.
  EXPECT_FALSE(f.chkProxy);
  EXPECT_EQ(f.txtConfProxy, "");
  EXPECT_EQ(f.txtPassword, "");
  EXPECT_EQ(f.lblAviso, "");
}

// A stored "UsoProxy" that is no boolean does not stop the form: unticked, and said.
TEST_F(ConfProxy, StoredUsoProxyTicksTheBoxOrIsSaidToBeWrong) {
  struct Caso {
    const char* guardado;
    bool marcado;
    const char* aviso;
  } casos[] = {
      {"True", true, ""},
      {"false", false, ""},
      {"1", true, ""},
      {"Si", false,
       "\"UsoProxy\" tiene un valor que no es True ni False (\"Si\"): se toma como False. Guardar "
       "y Salir lo corrige."},
  };
  // Each case overwrites UsoProxy in the same store before a fresh load.
  for (const auto& c : casos) {
    reg().grabar(kSeccion, "UsoProxy", c.guardado);
    confProxy f = cargado();
    EXPECT_EQ(f.chkProxy, c.marcado) << c.guardado;
    EXPECT_EQ(f.lblAviso, c.aviso) << c.guardado;
  }
  // Saving puts a proper value back.
  confProxy f = cargado();
  f.cmdSalirYGuardar_Click();
  EXPECT_TRUE(f.terminado);
  EXPECT_EQ(leer("UsoProxy"), "False");
}

TEST_F(ConfProxy, TickedSaveWritesAllFourWithThePasswordScrambled) {
  confProxy f = cargado();
  f.chkProxy_Click(true);
  f.Change(Campo::txtConfProxy, "proxy.local:3128");
  f.Change(Campo::txtUsuario, "operador");
  // A password with a non-ASCII letter checks that scrambling and unscrambling keep it whole.
  f.Change(Campo::txtPassword, "clave ñ");
  f.cmdSalirYGuardar_Click();
  EXPECT_TRUE(f.terminado);
  EXPECT_EQ(f.lblAviso, "");
  EXPECT_EQ(leer("UsoProxy"), "True");
  EXPECT_EQ(leer("dProxy"), "proxy.local:3128");
  EXPECT_EQ(leer("uProxy"), "operador");
  // Comparing with a fresh cifrarClave call holds only because the same password scrambles to the
  // same text each time.
  EXPECT_EQ(leer("pProxy"), crypt::cifrarClave("clave ñ"));
  EXPECT_NE(leer("pProxy"), "clave ñ");

  // The next start shows what was typed, the password unscrambled.
  confProxy g = cargado();
  EXPECT_TRUE(g.chkProxy);
  EXPECT_EQ(g.txtConfProxy, "proxy.local:3128");
  EXPECT_EQ(g.txtUsuario, "operador");
  EXPECT_EQ(g.txtPassword, "clave ñ");
}

TEST_F(ConfProxy, UntickedSaveKeepsTheProxyForNextTime) {
  reg().grabar(kSeccion, "UsoProxy", "True");
  reg().grabar(kSeccion, "dProxy", "p:1");
  reg().grabar(kSeccion, "uProxy", "u");
  reg().grabar(kSeccion, "pProxy", crypt::cifrarClave("c"));
  confProxy f = cargado();
  // When unticked, only UsoProxy is written: the edited proxy and password are dropped, and the
  // stored ones remain.
  f.chkProxy_Click(false);
  f.Change(Campo::txtConfProxy, "otro:2");
  f.Change(Campo::txtPassword, "otra");
  f.cmdSalirYGuardar_Click();
  EXPECT_TRUE(f.terminado);
  EXPECT_EQ(leer("UsoProxy"), "False");
  EXPECT_EQ(leer("dProxy"), "p:1");
  EXPECT_EQ(leer("pProxy"), crypt::cifrarClave("c"));
  confProxy g = cargado();
  EXPECT_FALSE(g.chkProxy);
  EXPECT_EQ(g.txtConfProxy, "p:1");
  EXPECT_EQ(g.txtUsuario, "u");
  EXPECT_EQ(g.txtPassword, "c");
}

TEST_F(ConfProxy, ExitWritesNothing) {
  confProxy f = cargado();
  f.chkProxy_Click(true);
  f.Change(Campo::txtConfProxy, "p:1");
  f.cmdSalir_Click();
  EXPECT_TRUE(f.terminado);
  // Nothing was ever written in this fresh store, and reading a missing value gives an empty text.
  EXPECT_EQ(leer("UsoProxy"), "");
  EXPECT_EQ(leer("dProxy"), "");
}

TEST_F(ConfProxy, APasswordTooLongToScrambleIsRefusedAndNothingWritten) {
  confProxy f = cargado();
  f.chkProxy_Click(true);
  // 127 is exactly kLargoClave, so this password is accepted and written.
  f.Change(Campo::txtPassword, std::string(127, 'x'));
  f.cmdSalirYGuardar_Click();
  EXPECT_TRUE(f.terminado);
  EXPECT_EQ(crypt::descifrarClave(leer("pProxy")), std::string(127, 'x'));

  confProxy g = cargado();
  // g loads the "True" that f saved, so its box is ticked and the length check applies; 128 is one
  // over the limit.
  g.Change(Campo::txtPassword, std::string(128, 'x'));
  g.cmdSalirYGuardar_Click();
  EXPECT_FALSE(g.terminado);
  EXPECT_EQ(g.lblAviso, "La contraseña no puede tener más de 127 caracteres.");
  // The refused save leaves the earlier 127-character password in place.
  EXPECT_EQ(crypt::descifrarClave(leer("pProxy")), std::string(127, 'x'));
}

TEST_F(ConfProxy, AStoredPasswordThatCannotBeUnscrambledIsSaid) {
  reg().grabar(kSeccion, "pProxy", std::string(600, 'A'));  // more than one layer can hold
  confProxy f = cargado();
  EXPECT_EQ(f.txtPassword, "");
  EXPECT_EQ(f.lblAviso,
            "La contraseña guardada en \"pProxy\" no se puede leer: ingrésela de nuevo.");
}

TEST_F(ConfProxy, ASaveTheStoreDidNotTakeIsSaidAndTheFormStays) {
  confProxy f = cargado();
  f.chkProxy_Click(true);
  f.Change(Campo::txtConfProxy, "p:1");
  f.Change(Campo::txtUsuario, "u");
  f.Change(Campo::txtPassword, "c");
  ::setenv("ORVA_REGISTRY", dir_.c_str(), 1);  // a folder: no store opens there
  f.cmdSalirYGuardar_Click();
  EXPECT_FALSE(f.terminado);
  // All four names appear in write order, showing that writing goes on after the first failure.
  EXPECT_EQ(f.lblAviso,
            "No se pudo grabar \"UsoProxy\", \"dProxy\", \"uProxy\", \"pProxy\" en la sección "
            "APLICACIONES\\CLIGENER: la configuración del proxy no cambió por completo.");
}

}  // namespace
}  // namespace orva::relayset
