#include "setupdesk/mensajes.h"

#include <array>
#include <utility>

namespace orva::setupdesk {

namespace {

// One text per code. 00036 answers both a wrong access code and a save without terminal
// or password, so it names both.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kMensajes{{
    {"00033", "Seleccione la zona de discado."},
    {"00034", "Seleccione la conexión de la agenda telefónica."},
    {"00035", "Ingrese la dirección web alternativa."},
    {"00036", "Contraseña o datos de la terminal incorrectos."},
    {"00037", "Seleccione una prepaga de la lista."},
    {"00038", "Complete el número Orva y la descripción del prestador."},
    {"00040", "Seleccione la provincia del convenio."},
    {"00041", "El prestador fue agregado."},
    {"00042",
     "El número Orva debe tener 11 dígitos con su dígito verificador, y la "
     "descripción no puede estar vacía."},
    {"00043", "El prestador fue eliminado."},
    {"00044", "El prestador fue modificado."},
    {"00045", "Ingrese el código del prestador para esta prepaga:"},
    {"00046", "¿Desea guardar los cambios?"},
    // The practice filter is kept nowhere.
    {"00052", "El filtro de prácticas no se guarda. ¿Desea guardar los demás cambios?"},
}};

}  // namespace

std::string mensaje(std::string_view codigo) {
  for (const auto& [c, t] : kMensajes)
    if (c == codigo) return std::string(t);
  return "Error";
}

}  // namespace orva::setupdesk
