// The proxy settings of the suite's HTTP senders: section "APLICACIONES\CLIGENER", read by
// the connection control at every transaction (and by the updater). The password is kept
// scrambled.
#pragma once

#include <string_view>

namespace orva::relayset::ajustes {

struct Ajuste {
  std::string_view seccion;
  std::string_view valor;
  std::string_view defecto;
};

inline constexpr std::string_view kSeccion = "APLICACIONES\\CLIGENER";
inline constexpr Ajuste UsoProxy{kSeccion, "UsoProxy", "False"};
inline constexpr Ajuste dProxy{kSeccion, "dProxy", ""};
inline constexpr Ajuste uProxy{kSeccion, "uProxy", ""};
inline constexpr Ajuste pProxy{kSeccion, "pProxy", ""};  // scrambled (cifrarClave)

inline constexpr std::string_view kVerdadero = "True";
inline constexpr std::string_view kFalso = "False";

}  // namespace orva::relayset::ajustes
