// confProxy: the proxy settings tool's only form, as a model. It decides whether the suite's
// HTTP senders go through a proxy and which one, with its user name and password (kept
// scrambled). The Qt view shows this state and forwards each event to one method.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/registry.h"

namespace orva::relayset {

// A stored boolean as the senders' settings have always held it: "True" or "False" in any
// letter case, or a number (0 is false, any other true). nullopt for anything else.
std::optional<bool> comoBooleano(std::string_view texto);

enum class Campo { txtConfProxy, txtUsuario, txtPassword };

class confProxy {
 public:
  // The longest password the scrambled form holds.
  static constexpr std::size_t kLargoClave = 127;

  // ---- The form's state, as the view shows it ----
  std::string Caption = "Configuracion Proxy";
  std::string chkProxyCaption = "Usar Proxy";
  bool chkProxy = false;
  std::string Label1 = "Proxy Configuracion";
  std::string Label2 = "Usuario";
  std::string Label3 = "Password";
  std::string txtConfProxy;
  std::string txtUsuario;
  std::string txtPassword;
  char PasswordChar = '*';
  std::size_t txtPasswordMaxLength = kLargoClave;
  std::string cmdSalirYGuardarCaption = "Guardar y Salir";
  std::string cmdSalirCaption = "Salir";
  // What the form has to tell about the stored values or a save that did not go through;
  // empty when there is nothing to tell.
  std::string lblAviso;
  // Set when the program is to end.
  bool terminado = false;

  // ---- Event handlers ----
  void Form_Load();
  void chkProxy_Click(bool marcado) { chkProxy = marcado; }
  void Change(Campo campo, const std::string& texto);
  void cmdSalirYGuardar_Click();
  void cmdSalir_Click() { terminado = true; }

 private:
  // Writes one value and reads it back; false when it did not stay.
  bool grabar(std::string_view valor, const std::string& texto);

  Registry reg_{bufferRegistro::relayset};
};

}  // namespace orva::relayset
