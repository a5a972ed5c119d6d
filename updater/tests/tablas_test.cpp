// The local reference database: tables refreshed from fixed-width text, with a real
// SQLite file and the sandbox update server.
#include <gmock/gmock.h>
#include <sqlite3.h>
#include <pugixml.hpp>

#include "updater/actualizador.h"
#include "updater/tests/instalacion.h"

namespace orva::updater::prueba {
namespace {

// One table item whose lines are 4+2+6 = 12 characters wide; for example "A1  xx    12" gives
// codigo "A1", relleno "xx" and cantidad 12. estructura 2 and datos 5 are the numbers later
// recorded under "<archivo>.estructura" and "<archivo>.datos".
constexpr const char* kTablas = R"(<tablas v="1" base="7">
  <t archivo="/tablas/prestadores.txt" estructura="2" datos="5">
    <campos><c ancho="4" tipo="c">codigo TEXT</c><c ancho="2" tipo="x">relleno TEXT</c><c ancho="6" tipo="I">cantidad INTEGER</c></campos>
    <indices><i>ix_codigo ON prestadores (codigo)</i></indices>
  </t>
</tablas>)";

// Each test gets a parsed manifest, an Actualizador over the scratch folder and kClave, and the
// downloads folder the imports read their text files from.
class Tablas : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    // doc_ must outlive tablas_ and item_, which are only handles into it.
    ASSERT_TRUE(doc_.load_string(kTablas));
    tablas_ = doc_.child("tablas");
    item_ = tablas_.child("t");
    act_ = std::make_unique<Actualizador>(dir_, kClave);
    fs::create_directories(dir_ / "downloads");
  }
  // sqlite3_open creates baseCli.db when it is missing, so an empty sql leaves an empty database.
  void crearBase(const std::string& sql = "") {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "baseCli.db").c_str(), &db), SQLITE_OK);
    if (!sql.empty()) {
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
  }
  // Rows of a query, each as its columns joined by "|".
  std::vector<std::string> filas(const std::string& sql) {
    sqlite3* db = nullptr;
    // A read-only open never creates the file, so reading cannot make a database appear.
    sqlite3_open_v2((dir_ / "baseCli.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> v;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* p, int n, char** vals, char**) {
          // Called once per row; returning 0 lets sqlite3_exec go on to the next row.
          std::string fila;
          for (int i = 0; i < n; ++i)
            fila += (i ? "|" : "") + std::string(vals[i] ? vals[i] : "NULL");
          static_cast<std::vector<std::string>*>(p)->push_back(fila);
          return 0;
        },
        &v, nullptr);
    sqlite3_close(db);
    return v;
  }
  pugi::xml_document doc_;
  pugi::xml_node tablas_, item_;
  std::unique_ptr<Actualizador> act_;
};

// Trace of the second line: "B'2 yy-00007" splits into "B'2 ", "yy" and "-00007", stored as B'2,
// yy and -7, while the old row OLD is gone.
TEST_F(Tablas, FastImportReplacesTheTableInOneTransaction) {
  crearBase(
      "CREATE TABLE prestadores (codigo TEXT, cantidad INTEGER); INSERT INTO prestadores VALUES "
      "('OLD', 1);");
  escribir(dir_ / "downloads/prestadores.txt", "A1  xx    12\r\nB'2 yy-00007\r\n");
  ASSERT_TRUE(act_->importarTablaRapida("/tablas/prestadores.txt", item_.child("campos"),
                                        item_.child("indices")))
      << act_->ultimoErrorBase();
  // The letter x repeats the preceding column's type word.
  EXPECT_THAT(filas("SELECT codigo, relleno, cantidad FROM prestadores ORDER BY codigo"),
              ::testing::ElementsAre("A1|xx|12", "B'2|yy|-7"));
  EXPECT_THAT(filas("SELECT name FROM sqlite_master WHERE type='index'"),
              ::testing::ElementsAre("ix_codigo"));
  EXPECT_FALSE(fs::exists(dir_ / "downloads/schema.ini"));

  // A value that is no number: the old table stays as it was, the reason is logged.
  escribir(dir_ / "downloads/prestadores.txt", "C3  zz    12\r\nD4  zz   abc\r\n");
  // "   abc" in cantidad fails the whole file: C3, read before it, is not kept either.
  EXPECT_FALSE(act_->importarTablaRapida("/tablas/prestadores.txt", item_.child("campos"),
                                         item_.child("indices")));
  EXPECT_THAT(filas("SELECT codigo FROM prestadores ORDER BY codigo"),
              ::testing::ElementsAre("A1", "B'2"));
  EXPECT_EQ(
      contenido(dir_ / "downloads/schema.ini"),
      "[prestadores.txt]\r\nFormat = FixedLength\r\nColNameHeader = False\r\nMaxScanRows = 0\r\n"
      "CharacterSet=ANSI\r\nCol1=codigo Text Width 4\r\nCol2=relleno Text Width 2\r\n"
      "Col3=cantidad Integer Width 6\r\n");
  EXPECT_THAT(log(),
              ::testing::HasSubstr(
                  "--No se pudieron actulizar los datos fila 2: 'abc' no es un entero20\r\n"));
  // The reason stored for the caller is the same text the log carries.
  EXPECT_EQ(act_->ultimoErrorBase(), "fila 2: 'abc' no es un entero");
}

// The row import gets only the file and the fields, not the indices.
TEST_F(Tablas, RowImportBindsTextsAndSkipsUnknownTypesAndRollsBackOnFailure) {
  crearBase(
      "CREATE TABLE prestadores (codigo TEXT, cantidad INTEGER); INSERT INTO prestadores VALUES "
      "('OLD', 1);");
  // A "'" is stored as it is: values never become part of the statement.
  escribir(dir_ / "downloads/prestadores.txt", "O'K xx000042\r\n");
  // "O'K xx000042" becomes O'K and 42.
  ASSERT_TRUE(act_->importarTablaPorFilas("/tablas/prestadores.txt", item_.child("campos")))
      << act_->ultimoErrorBase();
  EXPECT_THAT(filas("SELECT codigo, cantidad FROM prestadores"), ::testing::ElementsAre("O'K|42"));

  escribir(dir_ / "downloads/prestadores.txt", "NEW xx     1\r\nBAD xx   1.5\r\n");
  // NEW is read before the 1.5 that fails, yet only O'K remains: the whole file is rolled back.
  EXPECT_FALSE(act_->importarTablaPorFilas("/tablas/prestadores.txt", item_.child("campos")));
  EXPECT_THAT(filas("SELECT codigo FROM prestadores"), ::testing::ElementsAre("O'K"));
}

// The expected answers in order: false with no database, true when the table is missing, false
// once the recorded version equals the number asked, and true for a higher number.
TEST_F(Tablas, StructureTestAndRecreate) {
  // No database: not a missing table but a failure, with its reason kept.
  EXPECT_FALSE(act_->estructuraDesactualizada("/tablas/prestadores.txt", "k.e", 2));
  EXPECT_THAT(act_->ultimoErrorBase(), ::testing::HasSubstr("baseCli.db"));
  EXPECT_FALSE(fs::exists(dir_ / "baseCli.db")) << "opening never creates the database";

  crearBase();
  EXPECT_TRUE(act_->estructuraDesactualizada("/tablas/prestadores.txt", "k.e", 2));
  ASSERT_TRUE(
      act_->recrearTabla("/tablas/prestadores.txt", item_.child("campos"), item_.child("indices")));
  // The recreated table has all three fields, relleno included, with the type words from the
  // manifest.
  EXPECT_THAT(filas("SELECT sql FROM sqlite_master WHERE name='prestadores'"),
              ::testing::ElementsAre(
                  "CREATE TABLE prestadores ( codigo TEXT , relleno TEXT , cantidad INTEGER )"));
  version("k.e", "2");
  EXPECT_FALSE(act_->estructuraDesactualizada("/tablas/prestadores.txt", "k.e", 2));
  EXPECT_TRUE(act_->estructuraDesactualizada("/tablas/prestadores.txt", "k.e", 3));
}

// verificarTablas answers true while the data is outdated and false after the refresh.
TEST_F(Tablas, TablesComeFromTheServerAndTheirVersionsAreRecorded) {
  servidor();
  enServidor("tablas/prestadores.txt", "A1  xx    12\r\n");
  crearBase();
  EXPECT_TRUE(act_->verificarTablas(tablas_));
  act_->actualizarTablas(tablas_, 7);
  EXPECT_THAT(filas("SELECT codigo, cantidad FROM prestadores"), ::testing::ElementsAre("A1|12"));
  EXPECT_EQ(version("/tablas/prestadores.txt.estructura"), "2");
  EXPECT_EQ(version("/tablas/prestadores.txt.datos"), "5");
  EXPECT_EQ(version("/aplicaciones/baseCli.mdb"), "7");
  EXPECT_EQ(log(), "5-3-2026::10:00:00-- Se actualizo Correctamente /tablas/prestadores.txt\r\n");
  EXPECT_FALSE(act_->verificarTablas(tablas_));

  // Current data: no download on the next run.
  auto antes = servidor_->recibidos().size();
  // The datos version is already 5, so no request reaches the server, yet the database version is
  // still recorded.
  act_->actualizarTablas(tablas_, 8);
  EXPECT_EQ(servidor_->recibidos().size(), antes);
  EXPECT_EQ(version("/aplicaciones/baseCli.mdb"), "8");

  // Compacting keeps the rows and leaves no orvaCompact.db behind.
  act_->compactarBase();
  EXPECT_THAT(filas("SELECT codigo FROM prestadores"), ::testing::ElementsAre("A1"));
  EXPECT_FALSE(fs::exists(dir_ / "orvaCompact.db"));
}

TEST_F(Tablas, ARefreshThatFailsLeavesTheOldTableWithItsRows) {
  servidor();
  crearBase("CREATE TABLE prestadores (viejo TEXT); INSERT INTO prestadores VALUES ('ANTES');");
  // Because 1 is below 2, the structure counts as outdated and the table is recreated before the
  // import.
  version("/tablas/prestadores.txt.estructura", "1");  // older than the manifest's 2
  // The fast import cannot take the second row, and the row import has no value for the
  // column of type "x": recreating the table must not stay either.
  enServidor("tablas/prestadores.txt", "A1  xx    12\r\nB2  yy   abc\r\n");
  act_->actualizarTablas(tablas_, 7);
  EXPECT_THAT(filas("SELECT * FROM prestadores"), ::testing::ElementsAre("ANTES"));
  EXPECT_THAT(filas("SELECT sql FROM sqlite_master WHERE name='prestadores'"),
              ::testing::ElementsAre("CREATE TABLE prestadores (viejo TEXT)"));
  EXPECT_EQ(version("/tablas/prestadores.txt.datos"), "");
  EXPECT_EQ(version("/tablas/prestadores.txt.estructura"), "1");
  // One table item, one failure counted.
  EXPECT_EQ(act_->fallidos(), 1);
  EXPECT_THAT(log(), ::testing::EndsWith(
                         "--table prestadores has 3 columns but 2 values were supplied\r\n"));
}

// Neither the refresh nor compacting creates the missing database.
TEST_F(Tablas, WithoutADatabaseEveryTableFailsAndNothingIsRecorded) {
  servidor();
  enServidor("tablas/prestadores.txt", "A1  xx    12\r\n");
  act_->actualizarTablas(tablas_, 7);
  EXPECT_EQ(version("/tablas/prestadores.txt.datos"), "");
  EXPECT_EQ(version("/aplicaciones/baseCli.mdb"), "");
  EXPECT_FALSE(fs::exists(dir_ / "baseCli.db"));
  // The SQLite open error is logged after the fixed Spanish prefix.
  EXPECT_THAT(log(), ::testing::HasSubstr(
                         "No se pudieron actulizar los datos unable to open database file"));
  act_->compactarBase();
  EXPECT_FALSE(fs::exists(dir_ / "baseCli.db"));
}

}  // namespace
}  // namespace orva::updater::prueba
