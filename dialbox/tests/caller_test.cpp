/*
 * Tests how Caller reads a zone's numbers from phonebook.dat, how it merges and saves the per-user
 * fail and success counters, the threshold rule in registrarExito, the counter reset in Global,
 * and how the SLA log file is named and written. leerZona is called directly on files the fixture
 * writes. cargarZona is checked with a Recorder that collects the boxes it would show.
 * registrarExito and reiniciarContadores work on the shared numerosZona list, so those plain tests
 * fill it and clear it themselves. The fixture's fixed clock makes the timestamps and log names
 * predictable.
 */
#include "dialbox/caller.h"

#include <gtest/gtest.h>

#include "common/dialogs.h"
#include "dialbox/global.h"
#include "dialbox/tests/ayudas.h"

namespace orva::dialbox {
namespace {

using Caller::NumeroZona;

// Builds a record in zone 1, with the arguments in phonebook order after the zone: name, number,
// attempts, then the fail and success thresholds. The counters default to zero, as for a record
// freshly read with nothing stored.
NumeroZona numero(std::string nombre, std::string tel, std::int16_t intentos,
                  std::uint8_t umbralFallas, std::uint8_t umbralExitos, std::uint8_t fallas = 0,
                  std::uint8_t exitos = 0) {
  NumeroZona n;
  n.zona = 1;
  n.nombre = std::move(nombre);
  n.numero = std::move(tel);
  n.intentos = intentos;
  n.umbralFallas = umbralFallas;
  n.umbralExitos = umbralExitos;
  n.fallas = fallas;
  n.exitos = exitos;
  return n;
}

class LeerZona : public prueba::Entorno {
 protected:
  // Writes the text as phonebook.dat and reads back only the requested zone.
  Caller::LecturaZona leer(const std::string& texto, std::uint8_t zona) {
    phonebook(texto);
    return Caller::leerZona(datos() / "phonebook.dat", zona);
  }
  // This is the path as it appears inside error messages.
  std::string archivo() const { return (datos() / "phonebook.dat").string(); }
};

TEST_F(LeerZona, RecordsOfOtherZonesAreSkippedWhateverTheirOrder) {
  // The two zone-1 records come back in file order, even though zone 2 and zone 3 records come
  // before them and lie between them.
  auto r = leer(
      "2,\"Rosario\",\"4401234\",3,\"\",2,1\r\n"
      "1,\"Córdoba, centro\",\"5551234\",2,\"login.scp\",3,2\r\n"
      "3,\"Mendoza\",\"4250000\",1,\"\",1,1\r\n"
      "1,\"Villa María\",\"5552222\",1,\"\",1,1\r\n",
      1);
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(r.numeros.size(), 2u);
  // In the Córdoba record, fields 4, 6 and 7 give intentos 2, umbralFallas 3 and umbralExitos 2,
  // and the comma inside the quotes stays part of the name.
  NumeroZona primero = numero("Córdoba, centro", "5551234", 2, 3, 2);
  primero.script = "login.scp";
  EXPECT_EQ(r.numeros[0], primero);
  EXPECT_EQ(r.numeros[1], numero("Villa María", "5552222", 1, 1, 1));
}

TEST_F(LeerZona, FieldsFollowTheQuotingRulesAndNumbersAreReadByValue) {
  // Unquoted text, blanks around fields, quoted numbers, decimals rounded half to even,
  // a record over two lines, blank lines between records, no line end at the end.
  auto r = leer(
      "  1 , Centro ,  \"0351-4\" , \"2\" ,, 2.5 , 3.5\n\n"
      "1,\"Norte\",\"5550001\"\n 1,\"\",0,0",
      1);
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(r.numeros.size(), 2u);
  // Worked through: the quoted "2" reads as intentos 2, the empty fifth field gives no script, 2.5
  // rounds to 2 and 3.5 to 4.
  EXPECT_EQ(r.numeros[0], numero("Centro", "0351-4", 2, 2, 4));
  // This record is split after the number field, and its last field ends the file.
  EXPECT_EQ(r.numeros[1], numero("Norte", "5550001", 1, 0, 0));
}

TEST_F(LeerZona, Latin1NamesAreReadAsUtf8) {
  // The name is written as raw single bytes and must come back converted.
  auto r = leer("1,\"Caf\xE9 Ca\xF1uelas\",\"5550001\",1,\"\",1,1\r\n", 1);
  ASSERT_EQ(r.numeros.size(), 1u);
  EXPECT_EQ(r.numeros[0].nombre, "Café Cañuelas");
}

TEST_F(LeerZona, ProblemsStopTheReadingAndKeepWhatWasRead) {
  // Each case gives the input, how many records are kept before the stop, and the exact message.
  // The message names the file, the 1-based record and field, the field's name and the text that
  // failed.
  struct Caso {
    const char* texto;
    std::size_t leidos;
    std::string error;
  } casos[] = {
      {"1,\"A\",\"1\",1,\"\",1,1\n1,\"B\",\"2\",dos,\"\",1,1\n1,\"C\",\"3\",1,\"\",1,1\n", 1,
       "No coinciden los tipos (" + archivo() + ", registro 2, campo 4 intentos: \"dos\")"},
      {"1,\"A\",\"1\",1,\"\",300,1\n", 0,
       "Desbordamiento (" + archivo() + ", registro 1, campo 6 umbralFallas: \"300\")"},
      {"1,\"A\",\"1\",40000,\"\",1,1\n", 0,
       "Desbordamiento (" + archivo() + ", registro 1, campo 4 intentos: \"40000\")"},
      {"x,\"A\",\"1\",1,\"\",1,1\n", 0,
       "No coinciden los tipos (" + archivo() + ", registro 1, campo 1 zona: \"x\")"},
      {"1,\"A\",\"1\",1,\"\",1,1\n1,\"B\",\"2\",1\n", 1,
       "La entrada pasó del final del archivo (" + archivo() + ", registro 2, campo 5 script)"},
  };
  // 300 does not fit the 8-bit umbralFallas and 40000 does not fit the 16-bit intentos, so both
  // are overflows and not type errors. A record that ends after field 4 runs past the end at field
  // 5, while the record before it is kept.
  for (const auto& c : casos) {
    auto r = leer(c.texto, 1);
    EXPECT_EQ(r.numeros.size(), c.leidos) << c.texto;
    EXPECT_EQ(r.error, c.error);
  }
}

// With no file, nothing is read and the message carries the full path.
TEST_F(LeerZona, AMissingFileIsNamed) {
  auto r = Caller::leerZona(datos() / "phonebook.dat", 1);
  EXPECT_TRUE(r.numeros.empty());
  EXPECT_EQ(r.error, "No se encontró el archivo (" + archivo() + ")");
}

TEST_F(LeerZona, TwentyFirstNumberOfAZoneEndsTheReading) {
  // The zone-2 record at the start makes the 21st zone-1 record the file's 22nd record, which is
  // the number the message reports.
  std::string texto = "2,\"Otra\",\"9\",1,\"\",1,1\n";
  for (int i = 1; i <= 21; ++i) {
    texto += "1,\"Lugar " + std::to_string(i) + "\",\"555" + std::to_string(i) + "\",1,\"\",1,1\n";
  }
  auto r = leer(texto, 1);
  // Reading stops at the 21st number, but the first twenty are kept.
  ASSERT_EQ(r.numeros.size(), 20u);
  EXPECT_EQ(r.numeros.back().nombre, "Lugar 20");
  EXPECT_EQ(r.error, "El subíndice está fuera del intervalo (" + archivo() +
                         ", registro 22: la zona 1 tiene más de 20 números)");
}

using CargarZona = prueba::Entorno;

// Stored values fill the counters by name: the OFF section gives fallas and the ON section gives
// exitos. Here Centro gets 2 and 1, Norte's unreadable "basura" gives 0 and no box, and a number
// with nothing stored stays at 0.
TEST_F(CargarZona, CountersComeFromThePerUserStore) {
  phonebook("1,\"Centro\",\"5550001\",2,\"\",3,2\r\n1,\"Norte\",\"5550002\",1,\"\",1,1\r\n");
  ponerUsuario("DialZona1OFF", "Centro", "2");
  ponerUsuario("dialzona1on", "Centro", "1");  // section names ignore case
  ponerUsuario("DialZona1ON", "Norte", "basura");
  Recorder cajas;
  Caller::cargarZona(1, cajas);
  EXPECT_TRUE(cajas.mostradas.empty());
  ASSERT_EQ(Caller::numerosZona().size(), 2u);
  EXPECT_EQ(Caller::numerosZona()[0], numero("Centro", "5550001", 2, 3, 2, 2, 1));
  EXPECT_EQ(Caller::numerosZona()[1], numero("Norte", "5550002", 1, 1, 1, 0, 0));
}

// The reading error is shown once with an OK button, and the record read before it stays in the
// list.
TEST_F(CargarZona, ReadingProblemIsShownTitledClienteOrvaAndTheNumbersReadAreUsed) {
  phonebook("1,\"Centro\",\"5550001\",2,\"\",3,2\r\n1,\"Norte\",\"5550002\",uno,\"\",1,1\r\n");
  Recorder cajas;
  Caller::cargarZona(1, cajas);
  ASSERT_EQ(cajas.mostradas.size(), 1u);
  EXPECT_EQ(cajas.mostradas[0].titulo, "Cliente Orva");
  EXPECT_EQ(cajas.mostradas[0].botones, Botones::OK);
  EXPECT_EQ(cajas.mostradas[0].texto, "No coinciden los tipos (" +
                                          (datos() / "phonebook.dat").string() +
                                          ", registro 2, campo 4 intentos: \"uno\")");
  ASSERT_EQ(Caller::numerosZona().size(), 1u);
  EXPECT_EQ(Caller::numerosZona()[0].nombre, "Centro");
}

// Both sections are written for every number, zeros included.
TEST_F(CargarZona, GuardarEstadoZonasWritesEveryCounter) {
  Caller::numerosZona() = {numero("Centro", "1", 1, 3, 2, 2, 1),
                           numero("Norte", "2", 1, 1, 1, 0, 0)};
  Caller::guardarEstadoZonas();
  EXPECT_EQ(usuario("DialZona1OFF", "Centro"), "2");
  EXPECT_EQ(usuario("DialZona1ON", "Centro"), "1");
  EXPECT_EQ(usuario("DialZona1OFF", "Norte"), "0");
  EXPECT_EQ(usuario("DialZona1ON", "Norte"), "0");
}

// registrarExito(i): a table of lists before and after; (intentos, umbralFallas,
// umbralExitos, fallas, exitos) per number.
TEST(RegistrarExito, CountersAfterASuccess) {
  using T = std::tuple<int, int, int, int, int>;
  // In the first case, i is below its success threshold, so its fallas go to 0 and its exitos rise
  // by one. In the second, i=2 has exitos 0 and umbralExitos 1, so the success reaches the
  // threshold and its counters are 0 afterwards. The earlier skipped numbers (fallas 2 and 5 at
  // threshold 2) drop to 1, one below the threshold. The first later number with attempts (fallas
  // 4 at threshold 3) drops to 2, and the one after it is left.
  struct Caso {
    const char* escenario;
    std::vector<T> antes;
    std::size_t i;
    std::vector<T> despues;
  } casos[] = {
      {"below the success threshold only the counters of i move",
       {{1, 2, 3, 2, 0}, {1, 2, 3, 1, 1}, {1, 2, 3, 2, 0}},
       1,
       {{1, 2, 3, 2, 0}, {1, 2, 3, 0, 2}, {1, 2, 3, 2, 0}}},
      {"at the threshold earlier skipped numbers and the first later one get another chance",
       {{1, 2, 1, 2, 0}, {1, 2, 1, 5, 0}, {1, 2, 1, 0, 0}, {1, 3, 1, 4, 0}, {1, 3, 1, 3, 0}},
       2,
       {{1, 2, 1, 1, 0}, {1, 2, 1, 1, 0}, {1, 2, 1, 0, 0}, {1, 3, 1, 2, 0}, {1, 3, 1, 3, 0}}},
      {"earlier numbers without attempts stay; the scan skips later ones without attempts",
       {{0, 2, 1, 2, 0}, {1, 2, 1, 0, 0}, {0, 2, 1, 2, 0}, {2, 2, 1, 9, 0}},
       1,
       {{0, 2, 1, 2, 0}, {1, 2, 1, 0, 0}, {0, 2, 1, 2, 0}, {2, 2, 1, 1, 0}}},
      {"the first later number with attempts ends the scan even when not skipped",
       {{1, 2, 1, 0, 0}, {1, 2, 1, 1, 0}, {1, 2, 1, 2, 0}},
       0,
       {{1, 2, 1, 0, 0}, {1, 2, 1, 1, 0}, {1, 2, 1, 2, 0}}},
      {"negative attempts count for the later scan only",
       {{-1, 2, 1, 3, 0}, {1, 2, 1, 0, 0}, {-1, 2, 1, 3, 0}},
       1,
       {{-1, 2, 1, 3, 0}, {1, 2, 1, 0, 0}, {-1, 2, 1, 1, 0}}},
  };
  // Each case refills the shared list; names come from positions (n0, n1, ...).
  for (const auto& c : casos) {
    auto& lista = Caller::numerosZona();
    lista.clear();
    for (auto [in, uf, ue, f, e] : c.antes) {
      lista.push_back(numero("n" + std::to_string(lista.size()), "", static_cast<std::int16_t>(in),
                             static_cast<std::uint8_t>(uf), static_cast<std::uint8_t>(ue),
                             static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(e)));
    }
    Caller::registrarExito(c.i);
    std::vector<T> despues;
    for (const auto& n : lista)
      despues.emplace_back(n.intentos, n.umbralFallas, n.umbralExitos, n.fallas, n.exitos);
    EXPECT_EQ(despues, c.despues) << c.escenario;
  }
  // Plain TESTs get no fixture SetUp, so the list is left empty here for whatever runs next.
  Caller::numerosZona().clear();
}

// Numbers without attempts are ignored. On the first call, a (fallas 2 at threshold 2) is skipped
// but b (1 below 2) is not, so nothing changes. Once b reaches 2, every number, c included, goes
// to zero.
TEST(ReiniciarContadores, OnlyWhenEveryNumberWithAttemptsIsSkipped) {
  auto& lista = Caller::numerosZona();
  lista = {numero("a", "1", 1, 2, 1, 2, 1), numero("b", "2", 1, 2, 1, 1, 1),
           numero("c", "3", 0, 1, 1, 0, 0)};
  Global::reiniciarContadores();
  EXPECT_EQ(lista[0].fallas, 2);
  EXPECT_EQ(lista[1].fallas, 1);
  lista[1].fallas = 2;
  Global::reiniciarContadores();
  for (const auto& n : lista) {
    EXPECT_EQ(n.fallas, 0) << n.nombre;
    EXPECT_EQ(n.exitos, 0) << n.nombre;
  }
  lista.clear();
}

using RegistrarLog = prueba::Entorno;

// Each call appends the fixed time, a space and the event, ending in "\r\n". The file name is
// built from characters 8 and 9 of the user name and the fixed day.
TEST_F(RegistrarLog, OneLinePerEventNamedAfterTheUserAndTheDate) {
  Caller::usuarioActual() = "usuario12";
  Caller::registrarLog("D5550001");
  Caller::registrarLog("O");
  EXPECT_EQ(Caller::archivoLog(), datos() / "orva12260305.log");
  EXPECT_EQ(sla(), (std::vector<std::string>{"10:20:30 D5550001\r", "10:20:30 O\r"}));
  // With the five-character name, the file name has no user part.
  Caller::usuarioActual() = "corto";
  EXPECT_EQ(Caller::archivoLog(), datos() / "orva260305.log");
}

}  // namespace
}  // namespace orva::dialbox
