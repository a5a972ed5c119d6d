// What the configuration manager says to the operator: the coded messages of its forms
// (looked up by code) and the few texts that have no code.
#pragma once

#include <string>
#include <string_view>

namespace orva::setupdesk {

// The program's title: the title of its windows and of the boxes that carry no other.
inline constexpr std::string_view kTitulo = "setupdesk";
// Title of the coded messages.
inline constexpr std::string_view kAviso = "Aviso...";

// The text of a coded message ("00036"); "Error" for a code the table does not hold.
std::string mensaje(std::string_view codigo);

namespace textos {
// configServiciosFarmacia with an empty box.
inline constexpr std::string_view kDatosIncorrectos =
    "Datos incorrectos. Por favor, complete la informacion solicitada";
// Save refused: a time-out box that is not a number the other programs can read.
inline constexpr std::string_view kTiempoInvalido =
    "Los tiempos de espera deben ser números entre 0 y 32767.";
inline constexpr std::string_view kClaveLarga =
    "La contraseña de la terminal admite hasta 127 caracteres.";
// Provider and funder texts are written between commas, one record per line.
inline constexpr std::string_view kSinComas =
    "La descripción y el código de la prepaga no pueden contener comas, comillas ni saltos "
    "de línea.";
inline constexpr std::string_view kMaxPrestadores = "No se pueden cargar más de 151 prestadores.";
inline constexpr std::string_view kMaxConvenios =
    "No se pueden cargar más de 301 convenios con prepagas.";
inline constexpr std::string_view kNumeroExistente = "Ya hay otro prestador con ese número Orva.";
inline constexpr std::string_view kCodigoNumerico = "El código de la prepaga debe ser numérico.";
}  // namespace textos

}  // namespace orva::setupdesk
