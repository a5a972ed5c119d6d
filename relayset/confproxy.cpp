/*
 * Reads the four proxy values from the settings store into the form model, takes the user's edits,
 * and on save writes them back one at a time, checking each by reading it back. Form_Load must run
 * first so the fields hold the stored values; after that the view calls Change and the click
 * handlers. A stored value it cannot read, or a write that did not stay, becomes a sentence in
 * lblAviso rather than an error. terminado is set only when a save fully held.
 */
#include "relayset/confproxy.h"

#include <cctype>
#include <stdexcept>
#include <vector>

#include "common/crypt/crypt.h"
#include "platform/base/text.h"
#include "relayset/ajustes.h"

namespace orva::relayset {

// Blanks are trimmed and case is lowered first; anything else is read as a number. For example,
// "-1" skips the sign and meets a nonzero digit (true), "0.0" has only zeros (false), and "." has
// no digit while "1.2.3" hits a second point (both nullopt).
std::optional<bool> comoBooleano(std::string_view texto) {
  std::string t = text::lowerAscii(text::trimBlanks(texto));
  if (t == "true") return true;
  if (t == "false") return false;
  // A number: sign, digits and at most one decimal point.
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  bool digitos = false, punto = false, distintoDeCero = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.' && !punto) {
      punto = true;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      digitos = true;
      distintoDeCero = distintoDeCero || c != '0';
    } else {
      return std::nullopt;
    }
  }
  if (!digitos) return std::nullopt;
  return distintoDeCero;
}

void confProxy::Form_Load() {
  using namespace ajustes;
  lblAviso.clear();
  std::string uso = reg_.leer(UsoProxy.seccion, UsoProxy.valor, UsoProxy.defecto);
  std::optional<bool> b = comoBooleano(uso);
  // Not a boolean: shown unticked, and said, instead of stopping the program.
  if (!b)
    lblAviso = "\"UsoProxy\" tiene un valor que no es True ni False (\"" + uso +
               "\"): se toma como False. Guardar y Salir lo corrige.";
  chkProxy = b.value_or(false);
  txtConfProxy = reg_.leer(dProxy.seccion, dProxy.valor, dProxy.defecto);
  txtUsuario = reg_.leer(uProxy.seccion, uProxy.valor, uProxy.defecto);
  try {
    // descifrarClave throws std::length_error for a stored text too long to unscramble. The field
    // is then emptied, and the warning is added as a second line after any UsoProxy warning.
    txtPassword = crypt::descifrarClave(reg_.leer(pProxy.seccion, pProxy.valor, pProxy.defecto));
  } catch (const std::length_error&) {
    txtPassword.clear();
    if (!lblAviso.empty()) lblAviso += "\n";
    lblAviso += "La contraseña guardada en \"pProxy\" no se puede leer: ingrésela de nuevo.";
  }
}

void confProxy::Change(Campo campo, const std::string& texto) {
  switch (campo) {
    case Campo::txtConfProxy: txtConfProxy = texto; break;
    case Campo::txtUsuario: txtUsuario = texto; break;
    case Campo::txtPassword: txtPassword = texto; break;
  }
}

bool confProxy::grabar(std::string_view valor, const std::string& texto) {
  reg_.grabar(ajustes::kSeccion, valor, texto);
  // The store says nothing when a write fails: what did not stay is read back.
  return reg_.leer(ajustes::kSeccion, valor) == texto;
}

void confProxy::cmdSalirYGuardar_Click() {
  using namespace ajustes;
  // The limit is checked only when the box is ticked, since an unticked save does not write the
  // password.
  if (chkProxy && txtPassword.size() > kLargoClave) {
    lblAviso =
        "La contraseña no puede tener más de " + std::to_string(kLargoClave) + " caracteres.";
    return;
  }
  std::vector<std::string> fallas;
  // Every value is written even after one fails, so the warning names all that did not stay; two
  // failures give "\"UsoProxy\", \"dProxy\"".
  auto uno = [&](const Ajuste& a, const std::string& texto) {
    if (!grabar(a.valor, texto)) fallas.emplace_back(a.valor);
  };
  if (chkProxy) {
    uno(UsoProxy, std::string(kVerdadero));
    uno(dProxy, txtConfProxy);
    uno(uProxy, txtUsuario);
    uno(pProxy, crypt::cifrarClave(txtPassword));
  } else {
    // The proxy's name, user and password stay for the next time it is used.
    uno(UsoProxy, std::string(kFalso));
  }
  // terminado stays false, so the window remains open showing the warning.
  if (!fallas.empty()) {
    std::string lista;
    for (const auto& f : fallas) lista += (lista.empty() ? "\"" : ", \"") + f + "\"";
    lblAviso = "No se pudo grabar " + lista + " en la sección " + std::string(kSeccion) +
               ": la configuración del proxy no cambió por completo.";
    return;
  }
  terminado = true;
}

}  // namespace orva::relayset
