// Where tests leave what people should look at afterwards (screenshots, PDFs, reports):
// $ORVA_TEST_OUTPUT, which CTest sets to test-output/ in the build folder. Nothing there is
// checked by a test; it is kept until the next build cleans it by hand.
#pragma once

#include <filesystem>
#include <string_view>

namespace orva::pruebas {

// $ORVA_TEST_OUTPUT/<nombre>, created; below the temporary directory when the variable is
// not set (a test binary run by hand).
std::filesystem::path carpetaSalida(std::string_view nombre);

}  // namespace orva::pruebas
