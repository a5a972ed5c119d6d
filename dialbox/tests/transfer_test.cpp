/*
 * Checks the Transfer rules with tables of cases run in loops, each failure tagged with its input
 * or case name: version numbers, local table names, download addresses, 16-bit leading numbers,
 * the next check date and the date text form. The next-check test feeds the random source from a
 * per-case list through a counter, which also proves that exactly three draws are taken.
 */
#include "dialbox/transfer.h"

#include <gtest/gtest.h>

#include <vector>

namespace orva::dialbox::Transfer {
namespace {

// A missing part reads 0, so ".5.1" is 0*100000 + 5*1000 + 1 = 5001. With a single dot the part
// after it is dropped, so "1.2" gives 100000. 30000*100000 passes the 32-bit limit and gives 0.
TEST(versionANumero, ReadsThreeNumbersAndFallsToZeroOnAnythingElse) {
  struct Caso {
    const char* version;
    std::int32_t numero;
  } casos[] = {
      {"1.2.3", 102003},
      {"10.0.15", 1000015},
      {".5.1", 5001},
      {"1..3", 100003},
      {"1.2.", 102000},
      {"1.2", 100000},
      {"7", 7},
      {" 2 . 4 . 6 ", 204006},
      {"1.x.3", 0},
      {"a", 0},
      {"", 0},
      {"30000.0.0", 0},
      {"99999999999", 0},
  };
  for (const auto& c : casos)
    EXPECT_EQ(versionANumero(c.version), c.numero) << '"' << c.version << '"';
}

// "NOZIP" ends in zip though it has no dot, so all of it takes ".dat". "zi" is too short to test,
// and "PRESTA.ZIPX" ends in "IPX", so both stay.
TEST(Transfer, ZipNamesAreStoredAsTheirDatFile) {
  struct Caso {
    const char* listado;
    const char* local;
  } casos[] = {
      {"PRESTA.ZIP", "PRESTA.dat"}, {"a.b.zip", "a.dat"}, {"Phonebook.dat", "Phonebook.dat"},
      {"NOZIP", "NOZIP.dat"},       {"zi", "zi"},         {"PRESTA.ZIPX", "PRESTA.ZIPX"},
  };
  for (const auto& c : casos) EXPECT_EQ(nombreLocal(c.listado), c.local) << c.listado;
}

TEST(Transfer, TheDownloadAddressKeepsValuesAsTheyAreButWhatCannotTravel) {
  EXPECT_EQ(armarUrl("http://127.0.0.1:81", "tablas.txt", "usuario12", "clave"),
            "http://127.0.0.1:81/tablas.asp?usuario=usuario12&password=clave");
  // No scheme: the control's protocol, HTTPS. Blanks around the whole address go.
  EXPECT_EQ(armarUrl(" orva.example", "PRESTA.ZIP", "u", "p  "),
            "https://orva.example/PRESTA.asp?usuario=u&password=p");
  // The blank, "#" and the two UTF-8 bytes of "ñ" become %XX, while "&" and "=" in the value pass
  // unchanged.
  EXPECT_EQ(armarUrl("https://h", "x.dat", "u", "a b#&=ñ"),
            "https://h/x.asp?usuario=u&password=a%20b%23&=%C3%B1");
}

TEST(Transfer, LeadingNumbersOfTheIndexStayWithin16Bits) {
  EXPECT_EQ(numeroInicial("  12abc", "v"), 12);
  EXPECT_EQ(numeroInicial("", "v"), 0);
  EXPECT_EQ(numeroInicial("x1", "v"), 0);
  EXPECT_EQ(numeroInicial("-3", "v"), -3);
  EXPECT_EQ(numeroInicial("32767", "v"), 32767);
  try {
    numeroInicial("40000", "versión de PRESTA.ZIP");
    FAIL() << "40000 was read as a 16-bit number";
  } catch (const ErrorSincronizacion& e) {
    EXPECT_EQ(e.numero, kDesbordamiento);
    EXPECT_STREQ(e.what(), "Desbordamiento (versión de PRESTA.ZIP: \"40000\")");
  }
}

// Thursday 5 March with draws of 0.9999 gives minute 59, hour 10+10 = 20 and day 4+1 = 5, so 7-4+5
// = 8 days ahead is Friday 13 at 20:59.
TEST(Transfer, NextCheckFallsOnAWeekdayOfTheFollowingWeek) {
  struct Caso {
    const char* nombre;
    FechaHora hoy;
    std::vector<double> sorteo;  // minute, hour, day
    FechaHora proxima;
  } casos[] = {
      {"thursday_lowest", {2026, 3, 5, 10, 20, 30}, {0, 0, 0}, {2026, 3, 9, 10, 0, 0}},
      {"thursday_highest",
       {2026, 3, 5, 23, 59, 59},
       {0.9999, 0.9999, 0.9999},
       {2026, 3, 13, 20, 59, 0}},
      {"sunday_starts_a_week", {2026, 3, 8, 9, 0, 0}, {0.5, 0.5, 0}, {2026, 3, 16, 15, 30, 0}},
      {"saturday", {2026, 3, 7, 9, 0, 0}, {0, 0, 0.2}, {2026, 3, 10, 10, 0, 0}},
      {"across_the_year", {2026, 12, 31, 8, 0, 0}, {0.25, 0.1, 0}, {2027, 1, 4, 11, 15, 0}},
  };
  for (const auto& c : casos) {
    std::size_t i = 0;
    auto r = calcularProximaActualizacion(c.hoy, [&] { return c.sorteo.at(i++); });
    EXPECT_EQ(texto(r), texto(c.proxima)) << c.nombre;
    EXPECT_EQ(i, 3u) << c.nombre;
  }
}

TEST(Transfer, DatesAreWrittenAndReadInTheSuitesForm) {
  FechaHora f{2026, 3, 9, 14, 5, 0};
  EXPECT_EQ(texto(f), "9/3/2026 14:05:00");
  EXPECT_EQ(leerFechaHora("9/3/2026 14:05:00"), f);
  EXPECT_EQ(leerFechaHora("9/3/2026 14:05"), f);
  EXPECT_EQ(leerFechaHora("09/03/2026"), (FechaHora{2026, 3, 9, 0, 0, 0}));
  // These are rejected: 31 February, hour 25, an hour with no minutes, and text after the seconds.
  for (const char* malo : {"", "mañana", "31/2/2026 10:00:00", "9/3/2026 25:00:00", "9/3/2026 14",
                           "9/3/2026 14:05:00 x"}) {
    EXPECT_FALSE(leerFechaHora(malo).has_value()) << malo;
  }
  // 2026 is not a leap year, so one hour past 23:30 on 28 February lands on 1 March.
  EXPECT_EQ(texto(sumarSegundos({2026, 2, 28, 23, 30, 0}, 3600)), "1/3/2026 00:30:00");
}

}  // namespace
}  // namespace orva::dialbox::Transfer
