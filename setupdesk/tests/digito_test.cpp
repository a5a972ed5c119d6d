// The provider number's check digit: numbers worked out by hand from the two rules, and
// every single wrong digit of a number valid by one rule only.
#include <gtest/gtest.h>

#include "setupdesk/digito.h"

namespace orva::setupdesk::digito {
namespace {

struct Caso {
  const char* numero;
  bool principal, alternativa, valido;
};

// 88853933633, first rule: weights 1,2,1,2... over the first ten digits give
// 8+7+8+1+3+9+3+6+6+6 = 57; 10 - 7 = 3. 57117777412, second rule: 1+7+2+1+5+7+5+7+8+1+4
// = 48 -> 8; 10 - 8 = 2. 30700000001: the zeros from position 5 count -16 each (the zero at
// position 2 does not), until the 1 at position 11.
constexpr Caso kCasos[] = {
    {"88853933633", true, false, true},    // first rule only
    {"57117777412", false, true, true},    // second rule only
    {"91390996030", true, true, true},     // both
    {"52601815908", false, false, false},  // neither
    {"92450000411", false, true, true},    // second rule, four marked zeros
    {"30700000001", false, true, true},    // second rule, six marked zeros
    {"50000000001", false, true, true},
    {"30700000000", true, false, true},
    {"12340000000", false, false, false},
    // Not eleven digits: never valid, whatever the rules say of the leading digits.
    {"8885393363", false, true, false},
    {"888539336333", false, false, false},
    {"8885393363a", false, true, false},
    {"", false, false, false},
};

TEST(Digito, RulesOnNumbersWorkedOutByHand) {
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.numero);
    EXPECT_EQ(reglaPrincipal(c.numero), c.principal);
    EXPECT_EQ(reglaAlternativa(c.numero), c.alternativa);
    EXPECT_EQ(numeroValido(c.numero), c.valido);
  }
}

TEST(Digito, EveryWrongDigitOfANumberValidByOneRuleIsRefused) {
  for (std::string valido : {"88853933633", "57117777412"}) {
    ASSERT_TRUE(numeroValido(valido));
    for (std::size_t i = 0; i < valido.size(); ++i) {
      std::string malo = valido;
      malo[i] = static_cast<char>('0' + (malo[i] - '0' + 1) % 10);
      SCOPED_TRACE(malo);
      EXPECT_FALSE(reglaPrincipal(malo));
      EXPECT_FALSE(reglaAlternativa(malo));
      EXPECT_FALSE(numeroValido(malo));
    }
  }
}

TEST(Digito, AShorterRunOfDigitsIsCheckedAtItsLastDigitWithTheOtherWeights) {
  // Four leading digits: weights 2,1,2 on 4,0,3 give 8+0+6 = 14 -> 4; 10 - 4 = 6.
  EXPECT_TRUE(reglaPrincipal("4036-xxxxxx"));
  EXPECT_FALSE(reglaPrincipal("4035-xxxxxx"));
  EXPECT_FALSE(numeroValido("4036-xxxxxx"));  // eleven characters, but not eleven digits
  EXPECT_FALSE(reglaPrincipal("x8885393363"));
  EXPECT_FALSE(reglaAlternativa("x8885393363"));
}

}  // namespace
}  // namespace orva::setupdesk::digito
