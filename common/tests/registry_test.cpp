/*
 * Runs Registry against a scratch store made fresh for each test, pointed to through
 * ORVA_REGISTRY. The tests cover how section and value names are matched, defaults for absent or
 * empty values, each program's read-buffer limit and REG_DWORD formatting. They also check that
 * whole-section reads agree with single reads, and that kept keys see changes made by other
 * processes and threads. Finally, store failures must show only in checked and strict reads, and
 * enUnaVez must keep every write or none.
 */
#include "common/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/sqlite.h"
#include "testing/procesos.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using namespace winreg;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name in the folder keep concurrent runs and separate tests from sharing a
    // store; remove_all first clears what a crashed earlier run left.
    dir_ = fs::temp_directory_path() /
           ("registry-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // interface_ is built before SetUp runs, so Registry must look this variable up when it
    // reaches the store, not when constructed; the tests that reset it mid-test rely on that too.
    setenv("ORVA_REGISTRY", (dir_ / "registry.db").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes type and bytes straight through winreg, bypassing Registry, to plant values grabar
  // cannot make: REG_DWORD, REG_SZ without a terminating NUL, or zero-length text.
  static void setRaw(const std::string& path, const std::string& name, DWORD type,
                     const std::string& bytes) {
    HKEY key = 0;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_WRITE, &key, &disposition),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, name, type, reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  fs::path dir_;
  // The 2048-byte buffer is the largest in bufferRegistro, so most tests here are not bounded by
  // length.
  Registry interface_{bufferRegistro::Interface};
};

// The section is upper-cased into the path, and value names match whatever their case ("HOSTS");
// the full-path leerCadena read confirms where the value landed.
TEST_F(RegistryTest, WrittenValueReadsBackThroughAnySpellingOfTheSection) {
  interface_.grabar("Interface", "hosts", "http://127.0.0.1:8080");
  EXPECT_EQ(interface_.leer("INTERFACE", "hosts"), "http://127.0.0.1:8080");
  EXPECT_EQ(interface_.leer("interface", "HOSTS", "x"), "http://127.0.0.1:8080");
  EXPECT_EQ(interface_.leerCadena(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\INTERFACE", "hosts"),
            "http://127.0.0.1:8080");
}

TEST_F(RegistryTest, MissingKeyValueOrEmptyTextGiveTheDefault) {
  EXPECT_EQ(interface_.leer("NOEXISTE", "debug", "N"), "N");
  interface_.grabar("INTERFACE", "vacio", "");
  EXPECT_EQ(interface_.leer("INTERFACE", "otro", "N"), "N");
  // An empty text counts as absent, so the default "N" wins; with no default it comes back "".
  EXPECT_EQ(interface_.leer("INTERFACE", "vacio", "N"), "N");
  EXPECT_EQ(interface_.leer("INTERFACE", "vacio"), "");
}

TEST_F(RegistryTest, GrabarCreatesTheMissingIntermediateKeys) {
  // Neither APLICACIONES nor CLIGENER exists beforehand, so grabar has to create both levels;
  // index 0 is then the only sub-key.
  interface_.grabar("aplicaciones\\CLIGENER", "Conexion", "I");
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\APLICACIONES", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  std::string name;
  ASSERT_EQ(RegEnumKeyEx(key, 0, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, "CLIGENER");  // upper-cased on the way in
  RegCloseKey(key);
  EXPECT_EQ(interface_.leer("Aplicaciones\\CliGener", "Conexion"), "I");
}

// Each program reads values up to its buffer less one byte; a longer one reads as "".
TEST_F(RegistryTest, ReadBufferOfEachProgramBoundsTheLongestValue) {
  for (std::size_t buffer :
       {bufferRegistro::Launcher, bufferRegistro::svcrunner, bufferRegistro::Interface}) {
    Registry r(buffer);
    // A value of buffer-1 characters plus its NUL fills the buffer exactly; one more character no
    // longer fits and reads as "", hence "def". With Launcher's 255, 254 characters read back and
    // 255 do not.
    std::string fits(buffer - 1, 'a');
    std::string tooLong(buffer, 'b');
    r.grabar("LARGO", "fits", fits);
    r.grabar("LARGO", "tooLong", tooLong);
    EXPECT_EQ(r.leer("LARGO", "fits"), fits) << buffer;
    EXPECT_EQ(r.leer("LARGO", "tooLong", "def"), "def") << buffer;
  }
  // Pins the buffer sizes so that a change to any of them shows up here.
  EXPECT_EQ(bufferRegistro::Launcher, 255u);
  EXPECT_EQ(bufferRegistro::svcrunner, 1260u);
  EXPECT_EQ(bufferRegistro::Interface, 2048u);
}

TEST_F(RegistryTest, DwordValuesReadAsAtLeastThreeDigits) {
  struct Case {
    std::uint32_t value;
    const char* text;
  };
  for (Case c : {Case{7, "007"}, Case{0, "000"}, Case{20000, "20000"}, Case{123456, "123456"},
                 Case{123456789, "123456789"}, Case{4294967295u, "4294967295"}}) {
    std::string bytes(4, '\0');
    // Bytes go low byte first, as REG_DWORD is stored: 7 becomes 07 00 00 00. Short numbers pad to
    // three digits (0 gives "000"), while long ones are never cut, up to 4294967295.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((c.value >> (8 * i)) & 0xff);
    setRaw("SOFTWARE\\ORVA\\LAUNCHER", "intervalo", REG_DWORD, bytes);
    EXPECT_EQ(interface_.leer("LAUNCHER", "intervalo"), c.text);
  }
}

// The same three letters read as "abc" whether or not the stored bytes end in a NUL; a zero-length
// REG_SZ reads as absent, so "d" is returned.
TEST_F(RegistryTest, TextEndsAtItsNulWithOrWithoutTerminator) {
  setRaw("SOFTWARE\\ORVA\\X", "conNul", REG_SZ, std::string("abc\0", 4));
  setRaw("SOFTWARE\\ORVA\\X", "sinNul", REG_SZ, "abc");
  setRaw("SOFTWARE\\ORVA\\X", "cero", REG_SZ, "");
  EXPECT_EQ(interface_.leer("X", "conNul"), "abc");
  EXPECT_EQ(interface_.leer("X", "sinNul"), "abc");
  EXPECT_EQ(interface_.leer("X", "cero", "d"), "d");
}

// A section read whole reads each value as leer reads it alone.
TEST_F(RegistryTest, SectionReadWholeReadsEachValueAsLeer) {
  // Launcher's 255-byte buffer makes "largo" (255 characters) too long and "cabe" (254) fit, so
  // leerSeccion must apply the same limit as single reads.
  Registry launcher(bufferRegistro::Launcher);
  launcher.grabar("INTERFACE\\DIRECTORIO1", "DirEntrada", "/in/1.txt");
  launcher.grabar("INTERFACE\\DIRECTORIO1", "vacio", "");
  launcher.grabar("INTERFACE\\DIRECTORIO1", "largo", std::string(255, 'x'));
  launcher.grabar("INTERFACE\\DIRECTORIO1", "cabe", std::string(254, 'y'));
  setRaw("SOFTWARE\\ORVA\\INTERFACE\\DIRECTORIO1", "numero", REG_DWORD,
         std::string("\x07\0\0\0", 4));
  setRaw("SOFTWARE\\ORVA\\INTERFACE\\DIRECTORIO1", "sinNul", REG_SZ, "abc");
  const Valores v = launcher.leerSeccion("interface\\directorio1");
  ASSERT_TRUE(v.ok());
  for (const char* nombre :
       {"DirEntrada", "DIRENTRADA", "vacio", "largo", "cabe", "numero", "sinNul", "falta"}) {
    SCOPED_TRACE(nombre);
    const Lectura sola = launcher.leerVerificado("Interface\\Directorio1", nombre, "def");
    const Lectura junta = v.leer(nombre, "def");
    EXPECT_EQ(static_cast<int>(junta.estado), static_cast<int>(sola.estado));
    EXPECT_EQ(junta.texto, sola.texto);
    EXPECT_EQ(v.texto(nombre, "def"), launcher.leer("INTERFACE\\DIRECTORIO1", nombre, "def"));
  }
  EXPECT_EQ(v.texto("numero"), "007");
  EXPECT_EQ(v.texto("largo", "def"), "def");
  // A section never created reads as ok with no values, not as a store failure.
  const Valores nada = launcher.leerSeccion("INTERFACE\\DIRECTORIO2");
  EXPECT_TRUE(nada.ok());
  EXPECT_EQ(nada.texto("DirEntrada", "def"), "def");
}

// Keys stay open between reads, and still every other program's change is seen at once: a
// value rewritten, the key deleted, made anew, or deleted with a newer key taking its place.
TEST_F(RegistryTest, KeptKeysSeeWhatOtherProcessesDo) {
  const std::vector<std::string> entorno = {"ORVA_REGISTRY=" + (dir_ / "registry.db").string()};
  // Runs OTRO_PROCESO as a separate process on the same store file; exit code 0 also means its own
  // read-back matched what it wrote.
  auto otro = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), OTRO_PROCESO);
    const pruebas::Corrida c = pruebas::ejecutar({argv, entorno});
    ASSERT_TRUE(c.inicio) << c.error;
    ASSERT_EQ(c.codigo, 0) << c.errores;
  };
  interface_.grabar("TERM", "a", "1");
  // Each check reads through both leer and leerSeccion, so the kept keys of both paths are
  // exercised.
  auto leido = [&] {
    std::string solo = interface_.leer("TERM", "a", "def");
    EXPECT_EQ(interface_.leerSeccion("TERM").texto("a", "def"), solo);
    return solo;
  };
  EXPECT_EQ(leido(), "1");
  otro({"grabar", "TERM", "a", "2"});
  EXPECT_EQ(leido(), "2");
  // After another process deletes the tree, the kept key must not return the stale "2", and the
  // checked read must say Ausente, not FallaAlmacen.
  otro({"borrar", "TERM"});
  EXPECT_EQ(leido(), "def");
  EXPECT_EQ(static_cast<int>(interface_.leerVerificado("TERM", "a").estado),
            static_cast<int>(Lectura::Estado::Ausente));
  otro({"grabar", "TERM", "a", "3"});
  EXPECT_EQ(leido(), "3");
  // TERM is the newest key: the next one made would take its number if numbers came again.
  otro({"borrar", "TERM"});
  // OTRA is created just after TERM is deleted; reading TERM must give the default, not OTRA's
  // "9".
  otro({"grabar", "OTRA", "a", "9"});
  EXPECT_EQ(leido(), "def");
  EXPECT_EQ(interface_.leer("OTRA", "a"), "9");
}

// Threads share the kept keys while the section is deleted and made again under them: every
// read is the value or the default, never a failure or another key's value.
TEST_F(RegistryTest, ThreadsShareKeptKeysWhileTheSectionIsDeletedAndMadeAgain) {
  interface_.grabar("HILOS", "a", "1");
  std::atomic<bool> fin{false};
  std::atomic<int> lecturas{0}, malas{0};
  std::vector<std::thread> hilos;
  for (int h = 0; h < 4; ++h) {
    // Four readers loop both read paths. A read counts as bad if the store failed or the text is
    // neither "1" nor "def", for instance "otro" taken from an OTROn key.
    hilos.emplace_back([&] {
      while (!fin) {
        const Lectura l = interface_.leerVerificado("HILOS", "a", "def");
        const std::string s = interface_.leerSeccion("Hilos").texto("a", "def");
        if (!l.ok() || (l.texto != "1" && l.texto != "def") || (s != "1" && s != "def")) ++malas;
        ++lecturas;
      }
    });
  }
  for (int i = 0; i < 30; ++i) {
    // The main thread deletes the section directly and rebuilds it 30 times while the readers run.
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\HILOS"), ERROR_SUCCESS);
    // A key made right after, which would take the deleted one's number if numbers came again.
    interface_.grabar("OTRO" + std::to_string(i), "a", "otro");
    interface_.grabar("HILOS", "a", "1");
  }
  fin = true;
  for (auto& h : hilos) h.join();
  EXPECT_EQ(malas, 0);
  // A non-zero count proves the readers actually ran, so malas == 0 is not met by default.
  EXPECT_GT(lecturas, 0);
  // Each round ends with grabar, so the section is left at "1".
  EXPECT_EQ(interface_.leer("HILOS", "a"), "1");
}

TEST_F(RegistryTest, RootOutsideThePredefinedOnesReadsEmptyWithoutTouchingTheStore) {
  // Both roots lie outside the predefined set; the read gives "" before opening anything, which is
  // why no store file appears in the empty folder.
  EXPECT_EQ(interface_.leerCadena(0x80000007, "SOFTWARE\\ORVA\\INTERFACE", "debug"), "");
  EXPECT_EQ(interface_.leerCadena(0x7fffffff, "SOFTWARE", "x"), "");
  EXPECT_FALSE(fs::exists(dir_ / "registry.db"));
}

TEST_F(RegistryTest, BorrarSeccionLeavesASectionWithSubKeys) {
  interface_.grabar("EDITOR\\SUB", "a", "1");
  interface_.grabar("EDITOR", "b", "2");
  // EDITOR still has SUB, so this delete is refused; once SUB, which has no sub-keys, is gone,
  // EDITOR can be deleted. Section names match in any case.
  interface_.borrarSeccion("editor");
  EXPECT_EQ(interface_.leer("EDITOR", "b"), "2");
  interface_.borrarSeccion("Editor\\Sub");
  interface_.borrarSeccion("editor");
  EXPECT_EQ(interface_.leer("EDITOR", "b", "gone"), "gone");
}

TEST_F(RegistryTest, UnusableStoreReadsAsDefaultsAndWritesFailSilently) {
  fs::create_directories(dir_ / "blocked");
  // A directory where the store should be: grabar must not throw, and leer falls back to "N".
  setenv("ORVA_REGISTRY", (dir_ / "blocked").c_str(), 1);  // a directory, not a store
  interface_.grabar("INTERFACE", "debug", "Y");
  EXPECT_EQ(interface_.leer("INTERFACE", "debug", "N"), "N");
}

TEST_F(RegistryTest, GuardadoTellsAnEmptyValueFromAnAbsentOne) {
  // An 8-byte buffer fits 7 characters: "x" and "007" (3 characters + NUL) fit, while "mas de
  // siete" (12) reads as nullopt. Unlike leer, an empty text comes back as "", not absent.
  Registry corto(8);
  interface_.grabar("SETUPDESK", "lleno", "x");
  interface_.grabar("SETUPDESK", "vacio", "");
  interface_.grabar("SETUPDESK", "largo", "mas de siete");
  setRaw("SOFTWARE\\ORVA\\SETUPDESK", "numero", REG_DWORD, std::string("\x07\0\0\0", 4));
  EXPECT_EQ(corto.leerGuardado("setupdesk", "lleno"), "x");
  EXPECT_EQ(corto.leerGuardado("setupdesk", "vacio"), "");
  EXPECT_EQ(corto.leerGuardado("setupdesk", "numero"), "007");
  EXPECT_EQ(corto.leerGuardado("setupdesk", "largo"), std::nullopt) << "past the read buffer";
  EXPECT_EQ(corto.leerGuardado("setupdesk", "falta"), std::nullopt);
  EXPECT_EQ(corto.leerGuardado("otra", "lleno"), std::nullopt);

  // 4096 bytes of 'x' are not a store. The ErrorAlmacen must name the file and what was being
  // read, with value and section spelled as the caller gave them.
  std::ofstream(dir_ / "dañado.db", std::ios::binary) << std::string(4096, 'x');
  setenv("ORVA_REGISTRY", (dir_ / "dañado.db").c_str(), 1);
  try {
    corto.leerGuardado("setupdesk", "lleno");
    ADD_FAILURE() << "a damaged store read as a value or as none";
  } catch (const ErrorAlmacen& e) {
    EXPECT_NE(std::string(e.what()).find((dir_ / "dañado.db").string()), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("al leer \"lleno\" de \"setupdesk\""), std::string::npos)
        << e.what();
  }
}

TEST_F(RegistryTest, EnUnaVezKeepsEveryValueOrNoneAndStrictWritesSayWhenTheStoreRefuses) {
  // Both strict writes are kept together.
  interface_.enUnaVez([&] {
    interface_.grabarEstricto("SETUPDESK", "a", "1");
    interface_.grabarEstricto("SETUPDESK", "b", "1");
  });
  // The exception leaves enUnaVez as the caller's own runtime_error. Neither write is kept: "a"
  // stays "1", and leerGuardado shows that "nuevo" is absent rather than empty.
  EXPECT_THROW(interface_.enUnaVez([&] {
    interface_.grabarEstricto("SETUPDESK", "a", "2");
    interface_.grabarEstricto("SETUPDESK", "nuevo", "2");
    throw std::runtime_error("a mitad de camino");
  }),
               std::runtime_error);
  EXPECT_EQ(interface_.leer("SETUPDESK", "a"), "1");
  EXPECT_EQ(interface_.leer("SETUPDESK", "b"), "1");
  EXPECT_EQ(interface_.leerGuardado("SETUPDESK", "nuevo"), std::nullopt);

  fs::create_directories(dir_ / "blocked");
  setenv("ORVA_REGISTRY", (dir_ / "blocked").c_str(), 1);  // a directory, not a store
  bool corrio = false;
  const std::function<void()> intentos[] = {
      [&] { interface_.grabarEstricto("SETUPDESK", "a", "3"); },
      [&] { interface_.enUnaVez([&] { corrio = true; }); }};
  // Both the lone strict write and starting a change must throw ErrorAlmacen naming the directory.
  for (const auto& intento : intentos) {
    try {
      intento();
      ADD_FAILURE() << "a store that is a directory took a write";
    } catch (const ErrorAlmacen& e) {
      EXPECT_NE(std::string(e.what()).find((dir_ / "blocked").string()), std::string::npos)
          << e.what();
    }
  }
  // corrio stays false because enUnaVez throws before calling fn when the change cannot start.
  EXPECT_FALSE(corrio) << "nothing runs in a change the store could not start";
}

TEST_F(RegistryTest, CheckedReadsTellAStoreErrorFromAnAbsentValue) {
  using Estado = Lectura::Estado;
  using namespace std::chrono_literals;
  // The short busy time-out lets the "bloqueado" case give up fast; it is set back at the end.
  winreg::setBusyTimeout(300ms);  // the stores below wait this long for a lock
  // Holds the lock for one case only; reset after each case releases it before the next case.
  std::optional<sqlite::Database> cerrojo;
  struct Caso {
    const char* nombre;
    std::function<void(const fs::path&)> preparar;
    Estado estado;
    const char* texto;   // what the checked read gives
    const char* motivo;  // part of the reason, for a store error
  };
  // Each case uses its own store file named after the case. A store file that does not yet exist
  // ("almacén nuevo") reads as Ausente, not as a failure.
  const Caso casos[] = {
      {"valor", [&](const fs::path&) { interface_.grabar("INTERFACE", "debug", "Y"); },
       Estado::Valor, "Y", ""},
      {"sin valor", [&](const fs::path&) { interface_.grabar("INTERFACE", "otro", "Y"); },
       Estado::Ausente, "N", ""},
      {"almacén nuevo", [](const fs::path&) {}, Estado::Ausente, "N", ""},
      {"dañado",
       [](const fs::path& db) { std::ofstream(db, std::ios::binary) << std::string(4096, 'x'); },
       Estado::FallaAlmacen, "", "está dañado o no es un almacén de configuración (1009)"},
      {"vacío", [](const fs::path& db) { std::ofstream(db, std::ios::binary).close(); },
       Estado::FallaAlmacen, "", "está dañado o no es un almacén de configuración (1009)"},
      {"carpeta", [](const fs::path& db) { fs::create_directories(db); }, Estado::FallaAlmacen, "",
       "No se puede abrir el almacén de configuración"},
      {"bloqueado",
       [&](const fs::path& db) {
         // Another program holds the file and does not let go.
         sqlite::Options o;
         o.create = true;
         cerrojo.emplace(db, o);
         cerrojo->exec("CREATE TABLE t(x)");
         // Exclusive locking mode with an open exclusive transaction that has written keeps the
         // file locked until cerrojo is reset.
         cerrojo->exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; INSERT INTO t VALUES (1)");
       },
       Estado::FallaAlmacen, "", "No se puede leer el almacén de configuración"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const fs::path db = dir_ / (std::string(c.nombre) + ".db");
    setenv("ORVA_REGISTRY", db.c_str(), 1);
    c.preparar(db);

    const auto inicio = std::chrono::steady_clock::now();
    Lectura l = interface_.leerVerificado("Interface", "debug", "N");
    // The 10s bound checks that the read gives up near the busy time-out instead of waiting
    // indefinitely.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
    EXPECT_EQ(static_cast<int>(l.estado), static_cast<int>(c.estado));
    EXPECT_EQ(l.texto, c.texto);
    // The whole-section read must agree with the single read on state, text and reason.
    const Lectura seccion = interface_.leerSeccion("INTERFACE").leer("debug", "N");
    EXPECT_EQ(static_cast<int>(seccion.estado), static_cast<int>(c.estado));
    EXPECT_EQ(seccion.texto, c.texto);
    EXPECT_EQ(seccion.motivo, l.motivo);
    if (c.estado == Estado::FallaAlmacen) {
      EXPECT_NE(l.motivo.find(db.string()), std::string::npos) << l.motivo;
      EXPECT_NE(l.motivo.find(c.motivo), std::string::npos) << l.motivo;
      // Only the strict read throws; plain leer keeps returning the default.
      EXPECT_THROW(interface_.leerEstricto("Interface", "debug", "N"), ErrorAlmacen);
      // Today's readers go on as they always have.
      EXPECT_EQ(interface_.leer("Interface", "debug", "N"), "N");
    } else {
      // Where the store works, the strict read returns exactly what the checked read gives.
      EXPECT_EQ(interface_.leerEstricto("Interface", "debug", "N"), c.texto);
    }
    cerrojo.reset();
  }
  // A damaged or emptied store is reported, never made over into a new one.
  interface_.grabar("INTERFACE", "debug", "Y");
  // The write just above goes to the last case's store; the earlier files must still be
  // byte-for-byte as their cases left them after every read made on them.
  EXPECT_EQ(fs::file_size(dir_ / "vacío.db"), 0u);
  std::ifstream dañado(dir_ / "dañado.db", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(dañado), {}), std::string(4096, 'x'));
  // Sets the busy time-out back to 30s so later tests in this process do not give up on locks
  // after 300ms.
  winreg::setBusyTimeout(30s);
}

}  // namespace
}  // namespace orva
