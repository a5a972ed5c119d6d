/*
 * Pins the scrambler from outside: fixed stored forms for known passwords, empty input, output
 * shape and length, round trips over every length and byte value the limits allow, the length
 * limits and their error text, and how descifrar reads lower-case digits, odd lengths and non-hex
 * pairs.
 */
#include "common/crypt/crypt.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/base/text.h"

namespace orva::crypt {
namespace {

// Stored forms written by this build: they pin the key, so a change to it (which would make
// every stored password unreadable) cannot pass unnoticed.
struct Fijo {
  // capaInterna is one cifrar layer of clave; guardada is the full cifrarClave form.
  const char* clave;
  const char* capaInterna;
  const char* guardada;
};
// The third password is split into two literals so the escape \xF1 ends there; written as one
// literal, the following 'a' would be read as part of the hex escape.
const Fijo kFijos[] = {
    {"a", "C6", "91CA"},
    {"secreto", "C8A236BA3A2434", "93DE71DC72926965D9AC2C14B1A2"},
    {"Contrase\xF1"
     "a 2026!",
     "86E312701E5C63E9943FA7DA76142041",
     "9638D969BCB0D8E9CBE1A29A9D90153806BE10931C3B9E842B4FD877DE094D17"},
};

TEST(Crypt, StoredFormsOfThisBuildStayTheSame) {
  for (const auto& f : kFijos) {
    SCOPED_TRACE(f.clave);
    EXPECT_EQ(cifrar(f.clave), f.capaInterna);
    EXPECT_EQ(cifrarClave(f.clave), f.guardada);
    EXPECT_EQ(descifrarClave(f.guardada), f.clave);
  }
}

TEST(Crypt, EmptyPasswordScramblesToEmptyTextAndBack) {
  EXPECT_EQ(cifrar(""), "");
  EXPECT_EQ(descifrar(""), "");
  EXPECT_EQ(cifrarClave(""), "");
  EXPECT_EQ(descifrarClave(""), "");
}

TEST(Crypt, OneCharacterGivesFourDigitsAndTheOuterLayerScramblesTheInnerDigits) {
  const std::string interna = cifrar("x");
  ASSERT_EQ(interna.size(), 2u);
  EXPECT_EQ(cifrarClave("x").size(), 4u);
  // The stored form must equal cifrar applied to the inner digits as plain text, which is how
  // cifrarClave chains its two layers.
  EXPECT_EQ(cifrarClave("x"), cifrar(interna));
}

TEST(Crypt, SamePasswordTwiceGivesTheSameText) {
  EXPECT_EQ(cifrarClave("proxy-pass"), cifrarClave("proxy-pass"));
}

TEST(Crypt, OutputIsUpperCaseHexOfFourDigitsPerCharacter) {
  const std::string p = "Mi clave: 1234 \xFF\x01";
  const std::string g = cifrarClave(p);
  EXPECT_EQ(g.size(), 4 * p.size());
  for (char c : g) {
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << c;
  }
}

// Every byte value 1..255 in every position, for every length 1..127.
TEST(Crypt, PasswordsOfOneTo127CharactersOfEveryByteValueRoundTrip) {
  int probadas = 0;
  for (std::size_t n = 1; n <= maxClave; ++n) {
    for (int inicio = 0; inicio < 255; ++inicio) {
      std::string p(n, '\0');
      for (std::size_t i = 0; i < n; ++i) {
        // (inicio + 7*i) % 255 + 1 never gives 0: inicio 254 with i 0 gives 255, and inicio 0 with
        // i 1 gives 8. For a fixed i, the 255 starts cover every remainder, so every value appears
        // in every position.
        p[i] = static_cast<char>((inicio + 7 * static_cast<int>(i)) % 255 + 1);
      }
      const std::string g = cifrarClave(p);
      ASSERT_EQ(g.size(), 4 * n);
      ASSERT_EQ(descifrarClave(g), p) << "n=" << n << " inicio=" << inicio;
      ++probadas;
    }
  }
  EXPECT_EQ(probadas, 127 * 255);
}

TEST(Crypt, OneLayerRoundTripsTextsOfOneTo255Characters) {
  for (std::size_t n = 1; n <= maxBytes; ++n) {
    std::string p(n, '\0');
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>((i * 31 + n) % 255 + 1);
    ASSERT_EQ(descifrar(cifrar(p)), p) << n;
  }
}

TEST(Crypt, PasswordOf128CharactersIsRefused) {
  const std::string p(128, 'k');
  try {
    // cifrarClave checks maxClave before either layer runs, so the message names the password
    // rather than a layer.
    cifrarClave(p);
    FAIL() << "no error";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "clave de 128 caracteres; el máximo es 127");
  }
  // The outer layer is what cannot take it: the inner one gives 256 digits.
  const std::string interna = cifrar(p);
  EXPECT_EQ(interna.size(), 256u);
  EXPECT_THROW(cifrar(interna), std::length_error);
}

TEST(Crypt, TextsLongerThanTheBufferAreRefused) {
  EXPECT_NO_THROW(cifrar(std::string(255, 'z')));
  EXPECT_THROW(cifrar(std::string(256, 'z')), std::length_error);
  // 510 digits are 255 pairs, exactly maxBytes; 512 digits are 256 pairs.
  EXPECT_NO_THROW(descifrar(std::string(510, 'A')));
  EXPECT_THROW(descifrar(std::string(512, 'A')), std::length_error);
}

TEST(Crypt, LowerCaseDigitsUnscrambleLikeUpperCase) {
  for (const auto& f : kFijos) {
    EXPECT_EQ(descifrarClave(text::lowerAscii(f.guardada)), f.clave);
  }
}

TEST(Crypt, OddLengthStoredTextLeavesOutItsLastLoneDigit) {
  // Three digits make 3 / 2 = 1 pair, so the F is dropped; a single digit makes 0 pairs.
  EXPECT_EQ(descifrar("C6F"), descifrar("C6"));
  EXPECT_EQ(descifrar("7"), "");
  for (const auto& f : kFijos) {
    // The outer layer drops the extra digit, so the password still comes back intact.
    EXPECT_EQ(descifrarClave(std::string(f.guardada) + "0"), f.clave);
  }
}

struct ParRaro {
  const char* par;
  const char* igualA;
};
// "f " reads 'f' as 15 and stops at the space, so it equals "0F"; a bad first digit gives 0,
// whatever follows it.
const ParRaro kParesRaros[] = {
    {"4G", "04"}, {"G4", "00"}, {"ZZ", "00"}, {"f ", "0F"}, {"- ", "00"},
};

TEST(Crypt, NonHexPairCountsAsItsValidLeadingPart) {
  for (const auto& c : kParesRaros) {
    SCOPED_TRACE(c.par);
    EXPECT_EQ(descifrar(c.par), descifrar(c.igualA));
    // Behind a first pair the key has already moved, so this checks that the odd pair also decodes
    // alike in the middle of a text.
    EXPECT_EQ(descifrar(std::string("91") + c.par), descifrar(std::string("91") + c.igualA));
  }
}

}  // namespace
}  // namespace orva::crypt
