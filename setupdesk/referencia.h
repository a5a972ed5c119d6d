// Reference data of the providers form: the provinces an agreement can be made in (fixed)
// and the funders a provider can agree with, from "DATs/financiadores.dat" (numeric code,
// name; one funder per line), a table the network distributes with the others.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "setupdesk/datos.h"

namespace orva::setupdesk {

struct Provincia {
  std::string_view codigo;  // ISO 3166-2:AR letter, stored with each agreement
  std::string_view nombre;
};

inline constexpr std::array<Provincia, 24> kProvincias{{
    {"C", "Ciudad Autónoma de Buenos Aires"},
    {"B", "Buenos Aires"},
    {"K", "Catamarca"},
    {"H", "Chaco"},
    {"U", "Chubut"},
    {"X", "Córdoba"},
    {"W", "Corrientes"},
    {"E", "Entre Ríos"},
    {"P", "Formosa"},
    {"Y", "Jujuy"},
    {"L", "La Pampa"},
    {"F", "La Rioja"},
    {"M", "Mendoza"},
    {"N", "Misiones"},
    {"Q", "Neuquén"},
    {"R", "Río Negro"},
    {"A", "Salta"},
    {"J", "San Juan"},
    {"D", "San Luis"},
    {"Z", "Santa Cruz"},
    {"S", "Santa Fe"},
    {"G", "Santiago del Estero"},
    {"V", "Tierra del Fuego"},
    {"T", "Tucumán"},
}};

struct Financiador {
  long codigo = 0;
  std::string nombre;
};

fs::path archivoFinanciadores(const fs::path& carpeta);

// A line whose code is not a number counts as malformed. Throws as leerPrestadores.
Lectura<Financiador> leerFinanciadores(const fs::path& archivo);

// The six-digit funder code of a link: 7 -> "000007".
std::string codigoFinanciador(long codigo);

}  // namespace orva::setupdesk
