// The updater's settings: where each lives, its default, its type and range. The network key
// is "SOFTWARE\ORVA\APLICACIONES\CLIGENER"; the updater key is the one Actualizador.ini names.
//
// Reading fails closed: a value that is not there takes its default, but a store that cannot
// be read (damaged, unreadable, a value longer than the updater reads) throws ErrorAjustes,
// and the run stops instead of going on with defaults that may not be the installation's.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/registry.h"
#include "orva/despliegue.h"

namespace orva::updater::ajustes {

enum class Clave {
  Red,          // "SOFTWARE\ORVA\APLICACIONES\CLIGENER"
  Actualizador  // the updater key
};

enum class Tipo {
  Texto,
  Entero  // the leading number of the text; none, or one outside minimo..maximo: the default
};

struct Ajuste {
  Clave clave;
  std::string_view valor;
  std::string_view defecto;
  Tipo tipo = Tipo::Texto;
  long minimo = 0;
  long maximo = 0;
};

inline constexpr std::string_view kSeccionRed = "APLICACIONES\\CLIGENER";
// From the deployment profile; an updater that was never given its server fetches nothing.
inline constexpr std::string_view kDireccionPorDefecto = despliegue::actualizacionesArchivos;

// Network key: the connection.
inline constexpr Ajuste Conexion{Clave::Red, "Conexion", "R"};
// Only written to the connection trace.
inline constexpr Ajuste timeOutEnvioRed{Clave::Red,   "timeOutEnvio", "60",
                                        Tipo::Entero, -2147483647,    2147483647};
inline constexpr Ajuste timeOutTel{Clave::Red, "timeOutTel", "60", Tipo::Entero, 0, 32767};
inline constexpr Ajuste zona{Clave::Red, "zona", "1", Tipo::Entero, 0, 255};
inline constexpr Ajuste UsuarioRed{Clave::Red, "Usuario", ""};
inline constexpr Ajuste PasswordRed{Clave::Red, "Password", ""};  // scrambled
inline constexpr Ajuste prefijo{Clave::Red, "prefijo", ""};
inline constexpr Ajuste colgar{Clave::Red, "colgar", "false"};
inline constexpr Ajuste Entry{Clave::Red, "Entry", ""};

// Updater key: where and how items are downloaded.
inline constexpr Ajuste direccion{Clave::Actualizador, "direccion", kDireccionPorDefecto};
inline constexpr Ajuste direccionVerificador{Clave::Actualizador, "direccionVerificador", ""};
inline constexpr Ajuste Usuario{Clave::Actualizador, "Usuario", ""};    // sent as stored
inline constexpr Ajuste Password{Clave::Actualizador, "Password", ""};  // sent as stored
// The longest a download may go without receiving a byte, in seconds (also the connect wait).
inline constexpr Ajuste timeOutEnvio{
    Clave::Actualizador, "timeOutEnvio", "60", Tipo::Entero, 1, 32767};
inline constexpr Ajuste UsoProxy{Clave::Actualizador, "UsoProxy", "false"};
inline constexpr Ajuste uProxy{Clave::Actualizador, "uProxy", ""};
inline constexpr Ajuste pProxy{Clave::Actualizador, "pProxy", ""};  // scrambled
inline constexpr Ajuste dProxy{Clave::Actualizador, "dProxy", ""};
inline constexpr Ajuste aplicacionServer{Clave::Actualizador, "aplicacionServer", ""};
// Base64 of the network's raw 32-byte Ed25519 public key; empty: manifests are not verified.
inline constexpr Ajuste clavePublica{Clave::Actualizador, "clavePublica", ""};

inline constexpr std::array kLeidos = {&Conexion,
                                       &timeOutEnvioRed,
                                       &timeOutTel,
                                       &zona,
                                       &UsuarioRed,
                                       &PasswordRed,
                                       &prefijo,
                                       &colgar,
                                       &Entry,
                                       &direccion,
                                       &direccionVerificador,
                                       &Usuario,
                                       &Password,
                                       &timeOutEnvio,
                                       &UsoProxy,
                                       &uProxy,
                                       &pProxy,
                                       &dProxy,
                                       &aplicacionServer,
                                       &clavePublica};

// Written by the runs under the updater key (day/month/year without leading zeros, "true"
// or "false").
inline constexpr std::string_view ultimaAct = "ultimaAct";
inline constexpr std::string_view fechaNueva = "fechaNueva";
inline constexpr std::string_view fechaHoy = "fechaHoy";
inline constexpr std::string_view hayActPendiente = "hayActPendiente";
// Subkey of the updater key holding one version record per item.
inline constexpr std::string_view kVersiones = "versiones";

// The store could not be read or written: what, where and why.
class ErrorAjustes : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Ajustes {
 public:
  // claveActualizador: the full path below HKEY_LOCAL_MACHINE ("SOFTWARE\ORVA\...").
  explicit Ajustes(std::string claveActualizador);

  std::string texto(const Ajuste& a) const;
  long entero(const Ajuste& a) const;
  // A value of any key below HKEY_LOCAL_MACHINE; nullopt when it is not there.
  std::optional<std::string> leer(const std::string& clave, std::string_view valor) const;
  void grabar(const std::string& clave, std::string_view valor, std::string_view texto) const;

  const std::string& claveActualizador() const { return actualizador_; }
  std::string ruta(Clave c) const;

 private:
  std::string actualizador_;
  Registry reg_;
};

// The leading number of a setting (" 30s" -> 30); defecto when it has none.
long valorNumero(std::string_view texto, long defecto);

}  // namespace orva::updater::ajustes
