/*
 * Checks that entero parses a settings row's text only within that row's range, and that every
 * numeric row's own default passes that same check.
 */
#include "common/ajustes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orva::ajustes {
namespace {

TEST(Ajustes, EnteroTakesBlanksAndAPlusAndNothingElseWithinTheRowsRange) {
  // The range 1 to kInt32Max puts "0" and "2147483648" just outside each end; " 15 " is taken but
  // "\t5" is not, so only spaces count as blanks.
  constexpr Ajuste fila{"interface", "intervalo", "20000", Tipo::Entero, 1, kInt32Max};
  struct Caso {
    const char* texto;
    // Zero can mark a refusal because no accepted text here can parse to 0 when the row's minimum
    // is 1.
    std::int64_t valor;  // 0: refused
  } casos[] = {
      {"20000", 20000}, {"  15 ", 15},     {"+7", 7},  {"1", 1},     {"2147483647", kInt32Max},
      {"0", 0},         {"2147483648", 0}, {"-3", 0},  {"12abc", 0}, {"", 0},
      {"   ", 0},       {"\t5", 0},        {"1e3", 0},
  };
  for (const auto& c : casos) {
    if (c.valor != 0) {
      EXPECT_EQ(entero(fila, c.texto), c.valor) << '"' << c.texto << '"';
      continue;
    }
    // A refused text must throw runtime_error whose message quotes the row's value name and the
    // text exactly as given.
    try {
      entero(fila, c.texto);
      ADD_FAILURE() << '"' << c.texto << "\" was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("\"intervalo\" no es un número válido: \"") + c.texto + "\"");
    }
  }
}

// A default outside its own minimum–maximum would make entero throw, so a bad table row fails
// here.
TEST(Ajustes, EveryNumberRowsDefaultIsANumberInItsOwnRange) {
  for (const Ajuste* a : {&TimeOutConection, &timeOutEnvio, &zona, &Intentos}) {
    EXPECT_EQ(a->tipo, Tipo::Entero) << a->valor;
    EXPECT_LT(a->minimo, a->maximo) << a->valor;
    EXPECT_NO_THROW(entero(*a, a->defecto)) << a->valor;
  }
}

}  // namespace
}  // namespace orva::ajustes
