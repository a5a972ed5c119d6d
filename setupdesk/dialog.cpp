/*
 * Asks for the access code before the configurator opens. Form_Load picks the language from the
 * stored idioma setting and decides whether to ask for the code or to have a first one chosen,
 * depending on whether ClaveAcceso holds one. When a code is being chosen it needs a minimum
 * length and a matching confirmation before it is stored. When it is being asked for, a wait kept
 * in the store comes first, each failure is recorded in the store and counted here, and the fourth
 * failure in one run ends the program. A failure of the settings store at any step ends the
 * program with Salida::ErrorAjustes.
 */
#include "setupdesk/dialog.h"

#include <array>

#include "platform/base/text.h"
#include "setupdesk/mensajes.h"

namespace orva::setupdesk {

namespace {

// The prompt's texts in Spanish, English and Portuguese. Asking for the code keeps the
// two captions the program always had ("Login" in English, Spanish otherwise); choosing a
// code and waiting are new and speak each language.
struct Textos {
  std::string_view pedir, elegir, nueva, repetir, ok, cancelar, corta, distintas, espera;
};
constexpr std::array<Textos, 3> kTextos{{
    {"Ingrese contraseña", "Elija la contraseña de acceso",
     "Nueva contraseña:", "Repita la contraseña:", "Aceptar", "Cancelar",
     "La contraseña de acceso debe tener al menos 6 caracteres.",
     "Las dos contraseñas no coinciden.", "Demasiados intentos fallidos: espere %s segundos."},
    {"Login", "Choose the access code", "New access code:", "Repeat the access code:", "OK",
     "Cancel", "The access code must have at least 6 characters.",
     "The two access codes do not match.", "Too many failed attempts: wait %s seconds."},
    {"Ingrese contraseña", "Escolha a senha de acesso", "Nova senha:", "Repita a senha:", "Aceitar",
     "Cancelar", "A senha de acesso deve ter pelo menos 6 caracteres.",
     "As duas senhas não coincidem.", "Muitas tentativas falhadas: aguarde %s segundos."},
}};

std::string conNumero(std::string_view plantilla, long n) {
  std::string t(plantilla);
  // Puts the number in place of "%s": 30 in the English wait text gives "...wait 30 seconds.".
  t.replace(t.find("%s"), 2, std::to_string(n));
  return t;
}

}  // namespace

Dialog::Dialog(const Almacen& almacen, const ClaveAcceso& clave, Dialogs& cajas,
               Anfitrion& anfitrion)
    : almacen_(almacen), clave_(clave), cajas_(cajas), anfitrion_(anfitrion) {}

void Dialog::Form_Load() {
  try {
    std::string idioma = almacen_.leer({ajustes::kRed, "idioma", "idioma", "E"});
    // Only the first letter counts: "I..." gives English, "P..." Portuguese, and anything else,
    // including the default "E", Spanish.
    idioma_ = idioma.starts_with('I') ? 1 : idioma.starts_with('P') ? 2 : 0;
    // With no code stored yet, the form asks for a new one and its confirmation instead.
    Eligiendo = !clave_.hayClave();
  } catch (const std::exception& e) {
    errorAjustes(e);
    return;
  }
  const Textos& t = kTextos[idioma_];
  Caption = std::string(Eligiendo ? t.elegir : t.pedir);
  lblPassword.Caption = std::string(Eligiendo ? t.nueva : t.pedir);
  lblConfirmacion.Caption = std::string(t.repetir);
  OKButton.Caption = std::string(t.ok);
  CancelButton.Caption = std::string(t.cancelar);
  txtPassword.Text.clear();
  txtConfirmacion.Text.clear();
  lblEspera.Caption.clear();
  Visible = true;
  Foco = "txtPassword";
}

void Dialog::OKButton_Click() {
  try {
    // A store failure while checking or storing the code ends the program through errorAjustes.
    Eligiendo ? elegir() : verificar();
  } catch (const std::exception& e) {
    errorAjustes(e);
  }
}

void Dialog::CancelButton_Click() {
  Visible = false;
  anfitrion_.terminar(Salida::SinAcceso);
}

void Dialog::verificar() {
  // The wait is kept in the store, so starting the program again does not skip it.
  if (auto espera = clave_.esperaPendiente(); espera.count() > 0) {
    // The button stays disabled, and the wait stays shown, until anfitrion_.esperar returns.
    lblEspera.Caption = conNumero(kTextos[idioma_].espera, static_cast<long>(espera.count()));
    OKButton.Enabled = false;
    anfitrion_.esperar(espera);
    OKButton.Enabled = true;
    lblEspera.Caption.clear();
  }
  // The typed code is trimmed before the check; success clears it before the configurator is
  // shown.
  if (clave_.verificar(text::trimBlanks(txtPassword.Text))) {
    clave_.registrarExito();
    txtPassword.Text.clear();
    Visible = false;
    anfitrion_.mostrarConfigurador();
    return;
  }
  clave_.registrarFalla();
  // Counted per run on top of the failures the store records: the fourth wrong code in this dialog
  // ends the program with Salida::SinAcceso.
  ++fallidos_;
  avisar(mensaje("00036"), Icono::Critico);
  if (fallidos_ >= 4) {
    Visible = false;
    anfitrion_.terminar(Salida::SinAcceso);
    return;
  }
  txtPassword.Text.clear();
  Foco = "txtPassword";
}

void Dialog::elegir() {
  const Textos& t = kTextos[idioma_];
  std::string codigo = text::trimBlanks(txtPassword.Text);
  // Measured on the trimmed code, so blanks around it do not count toward kLargoMinimo.
  if (codigo.size() < ClaveAcceso::kLargoMinimo) {
    cajas_.msgBox(std::string(t.corta), Botones::OK, Icono::Exclamacion, std::string(kTitulo));
    Foco = "txtPassword";
    return;
  }
  // Only the confirmation is cleared, so the new code does not have to be typed again.
  if (codigo != text::trimBlanks(txtConfirmacion.Text)) {
    cajas_.msgBox(std::string(t.distintas), Botones::OK, Icono::Exclamacion, std::string(kTitulo));
    txtConfirmacion.Text.clear();
    Foco = "txtConfirmacion";
    return;
  }
  // Stored before the configurator opens, so the next start asks for this code.
  clave_.fijar(codigo);
  txtPassword.Text.clear();
  txtConfirmacion.Text.clear();
  Visible = false;
  anfitrion_.mostrarConfigurador();
}

void Dialog::avisar(std::string_view texto, Icono icono) {
  cajas_.msgBox(std::string(texto), Botones::OK, icono, std::string(kAviso));
}

// Shows what failed and ends the program with Salida::ErrorAjustes.
void Dialog::errorAjustes(const std::exception& e) {
  cajas_.msgBox("No se pudo leer o grabar la contraseña de acceso.\n" + std::string(e.what()),
                Botones::OK, Icono::Critico, std::string(kTitulo));
  Visible = false;
  anfitrion_.terminar(Salida::ErrorAjustes);
}

}  // namespace orva::setupdesk
