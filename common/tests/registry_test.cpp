#include "common/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/sqlite.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using namespace winreg;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("registry-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("ORVA_REGISTRY", (dir_ / "registry.db").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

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
  Registry interface_{bufferRegistro::Interface};
};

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
  EXPECT_EQ(interface_.leer("INTERFACE", "vacio", "N"), "N");
  EXPECT_EQ(interface_.leer("INTERFACE", "vacio"), "");
}

TEST_F(RegistryTest, GrabarCreatesTheMissingIntermediateKeys) {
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
    std::string fits(buffer - 1, 'a');
    std::string tooLong(buffer, 'b');
    r.grabar("LARGO", "fits", fits);
    r.grabar("LARGO", "tooLong", tooLong);
    EXPECT_EQ(r.leer("LARGO", "fits"), fits) << buffer;
    EXPECT_EQ(r.leer("LARGO", "tooLong", "def"), "def") << buffer;
  }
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
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((c.value >> (8 * i)) & 0xff);
    setRaw("SOFTWARE\\ORVA\\LAUNCHER", "intervalo", REG_DWORD, bytes);
    EXPECT_EQ(interface_.leer("LAUNCHER", "intervalo"), c.text);
  }
}

TEST_F(RegistryTest, TextEndsAtItsNulWithOrWithoutTerminator) {
  setRaw("SOFTWARE\\ORVA\\X", "conNul", REG_SZ, std::string("abc\0", 4));
  setRaw("SOFTWARE\\ORVA\\X", "sinNul", REG_SZ, "abc");
  setRaw("SOFTWARE\\ORVA\\X", "cero", REG_SZ, "");
  EXPECT_EQ(interface_.leer("X", "conNul"), "abc");
  EXPECT_EQ(interface_.leer("X", "sinNul"), "abc");
  EXPECT_EQ(interface_.leer("X", "cero", "d"), "d");
}

TEST_F(RegistryTest, RootOutsideThePredefinedOnesReadsEmptyWithoutTouchingTheStore) {
  EXPECT_EQ(interface_.leerCadena(0x80000007, "SOFTWARE\\ORVA\\INTERFACE", "debug"), "");
  EXPECT_EQ(interface_.leerCadena(0x7fffffff, "SOFTWARE", "x"), "");
  EXPECT_FALSE(fs::exists(dir_ / "registry.db"));
}

TEST_F(RegistryTest, BorrarSeccionLeavesASectionWithSubKeys) {
  interface_.grabar("EDITOR\\SUB", "a", "1");
  interface_.grabar("EDITOR", "b", "2");
  interface_.borrarSeccion("editor");
  EXPECT_EQ(interface_.leer("EDITOR", "b"), "2");
  interface_.borrarSeccion("Editor\\Sub");
  interface_.borrarSeccion("editor");
  EXPECT_EQ(interface_.leer("EDITOR", "b", "gone"), "gone");
}

TEST_F(RegistryTest, UnusableStoreReadsAsDefaultsAndWritesFailSilently) {
  fs::create_directories(dir_ / "blocked");
  setenv("ORVA_REGISTRY", (dir_ / "blocked").c_str(), 1);  // a directory, not a store
  interface_.grabar("INTERFACE", "debug", "Y");
  EXPECT_EQ(interface_.leer("INTERFACE", "debug", "N"), "N");
}

TEST_F(RegistryTest, GuardadoTellsAnEmptyValueFromAnAbsentOne) {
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
  interface_.enUnaVez([&] {
    interface_.grabarEstricto("SETUPDESK", "a", "1");
    interface_.grabarEstricto("SETUPDESK", "b", "1");
  });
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
  for (const auto& intento : intentos) {
    try {
      intento();
      ADD_FAILURE() << "a store that is a directory took a write";
    } catch (const ErrorAlmacen& e) {
      EXPECT_NE(std::string(e.what()).find((dir_ / "blocked").string()), std::string::npos)
          << e.what();
    }
  }
  EXPECT_FALSE(corrio) << "nothing runs in a change the store could not start";
}

TEST_F(RegistryTest, CheckedReadsTellAStoreErrorFromAnAbsentValue) {
  using Estado = Lectura::Estado;
  using namespace std::chrono_literals;
  winreg::setBusyTimeout(300ms);  // the stores below wait this long for a lock
  std::optional<sqlite::Database> cerrojo;
  struct Caso {
    const char* nombre;
    std::function<void(const fs::path&)> preparar;
    Estado estado;
    const char* texto;   // what the checked read gives
    const char* motivo;  // part of the reason, for a store error
  };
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
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
    EXPECT_EQ(static_cast<int>(l.estado), static_cast<int>(c.estado));
    EXPECT_EQ(l.texto, c.texto);
    if (c.estado == Estado::FallaAlmacen) {
      EXPECT_NE(l.motivo.find(db.string()), std::string::npos) << l.motivo;
      EXPECT_NE(l.motivo.find(c.motivo), std::string::npos) << l.motivo;
      EXPECT_THROW(interface_.leerEstricto("Interface", "debug", "N"), ErrorAlmacen);
      // Today's readers go on as they always have.
      EXPECT_EQ(interface_.leer("Interface", "debug", "N"), "N");
    } else {
      EXPECT_EQ(interface_.leerEstricto("Interface", "debug", "N"), c.texto);
    }
    cerrojo.reset();
  }
  // A damaged or emptied store is reported, never made over into a new one.
  interface_.grabar("INTERFACE", "debug", "Y");
  EXPECT_EQ(fs::file_size(dir_ / "vacío.db"), 0u);
  std::ifstream dañado(dir_ / "dañado.db", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(dañado), {}), std::string(4096, 'x'));
  winreg::setBusyTimeout(30s);
}

}  // namespace
}  // namespace orva
