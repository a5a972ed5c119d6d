// orva-reg as installers run it: the real program, a fresh store per test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/crypt/crypt.h"
#include "common/registry.h"

// Passed to posix_spawn so the child inherits this process's environment, including the two store
// variables that SetUp sets.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// code is -1 when the child did not exit normally, for example when a signal killed it; out and
// err hold everything it wrote.
struct Result {
  int code;
  std::string out, err;
};

// A missing or unreadable file gives "", because the failed stream yields no characters.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Each test gets its own directory, named by pid and test name, with the system and user stores
// inside. Parallel processes and consecutive tests never share state.
class OrvaReg : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orva-reg-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run that crashed with the same pid and test name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Overwrite flag 1: the spawned tool sees these values, and the in-process orva::Registry
    // checks expect to read the very files the tool wrote.
    setenv("ORVA_REGISTRY", (dir_ / "registry.db").c_str(), 1);
    setenv("ORVA_USER_REGISTRY", (dir_ / "user.db").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the binary to completion. Standard input is a file holding input, which is empty by
  // default, so any confirmation prompt reads end of file and the command is declined. Every call
  // rewrites the same in/out/err files, so results must be taken from the returned Result.
  Result reg(std::vector<std::string> args, const std::string& input = "") {
    fs::path out = dir_ / "out", err = dir_ / "err", in = dir_ / "in";
    // The temporary stream is flushed and closed at the end of this statement, before the child
    // opens the file.
    std::ofstream(in) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    args.insert(args.begin(), ORVA_REG_BIN);
    std::vector<char*> argv;
    // posix_spawn needs non-const char*; args outlives the call, so the pointers stay valid.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // EXPECT rather than ASSERT, so a failed spawn is recorded and the function still returns a
    // Result.
    EXPECT_EQ(posix_spawn(&pid, ORVA_REG_BIN, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }

  fs::path dir_;
};

// Key path and value name match ignoring case. The query prints the key as typed ("interface")
// with HKLM expanded, and the value name as it was stored ("debug").
TEST_F(OrvaReg, AddThenQueryIgnoresCaseOfKeyAndName) {
  Result add = reg({"add", "HKLM\\SOFTWARE\\ORVA\\INTERFACE", "/v", "debug", "/d", "Y", "/f"});
  EXPECT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(add.out, "La operación se completó correctamente.\n");
  Result q = reg({"query", "HKLM\\SOFTWARE\\ORVA\\interface", "/v", "DEBUG"});
  EXPECT_EQ(q.code, 0) << q.err;
  EXPECT_EQ(q.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA\\interface\n    debug    REG_SZ    Y\n\n");
  // And the settings store reads it.
  EXPECT_EQ(orva::Registry(orva::bufferRegistro::Interface).leer("Interface", "debug"), "Y");
}

// Without /s: values first, then a blank line, then the immediate subkey paths. With /s: each
// subkey gets its own block of values. The DWORD 20000 prints as 0x4e20 (4·4096 + 14·256 + 2·16 =
// 20000), and the default value prints as (Predeterminado).
TEST_F(OrvaReg, QueryListsValuesThenSubKeysAndRecursesWithS) {
  reg({"add", "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA\\LAUNCHER", "/v", "intervalo", "/t", "REG_DWORD",
       "/d", "20000", "/f"});
  reg({"add", "HKLM\\SOFTWARE\\ORVA\\LAUNCHER", "/ve", "/d", "principal", "/f"});
  // The command-line text a\0b is a literal backslash and zero, and the query prints it back
  // unchanged.
  reg({"add", "HKLM\\SOFTWARE\\ORVA\\LAUNCHER\\Terminal1", "/v", "lista", "/t", "REG_MULTI_SZ",
       "/d", "a\\0b", "/f"});
  // A key with no values, created by /f alone, still shows up as a subkey and gets an empty block
  // under /s.
  reg({"add", "HKLM\\SOFTWARE\\ORVA\\LAUNCHER\\Terminal2", "/f"});

  Result q = reg({"query", "HKLM\\SOFTWARE\\ORVA\\LAUNCHER"});
  EXPECT_EQ(q.out,
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA\\LAUNCHER\n"
            "    intervalo    REG_DWORD    0x4e20\n"
            "    (Predeterminado)    REG_SZ    principal\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA\\LAUNCHER\\Terminal1\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA\\LAUNCHER\\Terminal2\n");
  Result s = reg({"query", "HKLM\\SOFTWARE\\ORVA\\LAUNCHER", "/s"});
  EXPECT_EQ(s.out,
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA\\LAUNCHER\n"
            "    intervalo    REG_DWORD    0x4e20\n"
            "    (Predeterminado)    REG_SZ    principal\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA\\LAUNCHER\\Terminal1\n"
            "    lista    REG_MULTI_SZ    a\\0b\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA\\LAUNCHER\\Terminal2\n"
            "\n");
  // The DWORD reads through the settings store as decimal text.
  EXPECT_EQ(orva::Registry(orva::bufferRegistro::Launcher).leer("launcher", "intervalo"), "20000");
}

// Every case must exit 1 with standard error starting "ERROR: " and containing its fragment.
TEST_F(OrvaReg, BadInputGetsOneErrorLineAndExitOne) {
  fs::path corrupt = dir_ / "corrupt.db";
  std::ofstream(corrupt) << std::string(2048, 'x');
  fs::path badReg = dir_ / "bad.reg";
  std::ofstream(badReg) << "REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=dword:zz\r\n";
  // A value type of 20 hex digits after a good value: an error naming the line, and the good
  // value is not imported either.
  fs::path wideType = dir_ / "wide.reg";
  std::ofstream(wideType) << "REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"ok\"=\"1\"\r\n"
                             "\"a\"=hex(12345678901234567890):01,02\r\n";

  // corruptStore points the system store at corrupt.db and leaves it there, so only the last case
  // in the list may set it.
  struct Case {
    std::vector<std::string> args;
    std::string fragment;
    bool corruptStore = false;
  };
  const std::vector<Case> cases = {
      {{"frobnicate", "HKLM\\X"}, "Operación no válida: frobnicate"},
      {{"query", "HKXX\\SOFTWARE"}, "Clave no válida: \"HKXX\\SOFTWARE\""},
      {{"query", "SOFTWARE\\ORVA"}, "Clave no válida"},
      {{"query", "\\\\servidor\\HKLM\\SOFTWARE"}, "equipos remotos"},
      {{"query", "HKLM\\SOFTWARE\\NOEXISTE"}, "no pudo encontrar"},
      {{"add", "HKLM\\SOFTWARE\\ORVA\\X", "/v", "n", "/t", "REG_DWORD", "/d", "doce", "/f"},
       "Dato no válido para REG_DWORD: doce"},
      {{"add", "HKLM\\SOFTWARE\\ORVA\\X", "/t", "REG_FOO", "/d", "1"}, "Tipo no válido: REG_FOO"},
      {{"add", "HKLM\\SOFTWARE\\ORVA\\X", "/v"}, "Falta el dato del parámetro /v"},
      {{"add", "HKLM\\SOFTWARE\\ORVA\\X", "/z"}, "Parámetro no válido: /z"},
      {{"import", (dir_ / "missing.reg").string()}, "No se puede leer el archivo"},
      {{"import", badReg.string()}, "bad.reg, línea 3: valor dword no válido: zz"},
      {{"import", wideType.string()},
       "wide.reg, línea 4: tipo hexadecimal fuera de rango (más de 32 bits): "
       "hex(12345678901234567890)"},
      {{"query", "HKLM\\SOFTWARE"}, "corrupt.db está dañado", true},
  };
  for (const Case& c : cases) {
    if (c.corruptStore) setenv("ORVA_REGISTRY", corrupt.c_str(), 1);
    Result r = reg(c.args);
    // Each case has at least two arguments, so c.args[1] is always there.
    EXPECT_EQ(r.code, 1) << c.args[0] << " " << c.args[1];
    // rfind with position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
  }
  // A failing query must leave the damaged store's bytes exactly as they were.
  EXPECT_EQ(slurp(corrupt), std::string(2048, 'x'));
  setenv("ORVA_REGISTRY", (dir_ / "registry.db").c_str(), 1);
  // Exit 1 means HKCU\X does not exist: neither wide.reg's good "ok" value nor anything from
  // bad.reg was stored.
  EXPECT_EQ(reg({"query", "HKCU\\X"}).code, 1) << "nothing of wide.reg was imported";
}

// Without /f and with empty input the overwrite is cancelled: exit 1, with the message on standard
// output. Answering "S" confirms it. The test expects r, built before the confirmed add, to see
// the new value.
TEST_F(OrvaReg, ExistingValueIsKeptUnlessForcedOrConfirmed) {
  reg({"add", "HKLM\\SOFTWARE\\ORVA\\INTERFACE", "/v", "debug", "/d", "N", "/f"});
  Result refused = reg({"add", "HKLM\\SOFTWARE\\ORVA\\INTERFACE", "/v", "debug", "/d", "Y"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.out.find("La operación ha sido cancelada."), std::string::npos);
  orva::Registry r(orva::bufferRegistro::Interface);
  EXPECT_EQ(r.leer("INTERFACE", "debug"), "N");
  Result confirmed =
      reg({"add", "HKLM\\SOFTWARE\\ORVA\\INTERFACE", "/v", "debug", "/d", "Y"}, "S\n");
  EXPECT_EQ(confirmed.code, 0);
  EXPECT_EQ(r.leer("INTERFACE", "debug"), "Y");
}

// /v matches the value name ignoring case ("A" removes "a"). /va removes every value but keeps
// subkeys. A tree delete without /f and with no answer removes nothing. A hive root like HKCU
// cannot be deleted.
TEST_F(OrvaReg, DeleteValueAllValuesOrWholeTree) {
  reg({"add", "HKCU\\Software\\ORVA\\Z", "/v", "a", "/d", "1", "/f"});
  reg({"add", "HKCU\\Software\\ORVA\\Z", "/v", "b", "/d", "2", "/f"});
  reg({"add", "HKCU\\Software\\ORVA\\Z\\Sub", "/v", "c", "/d", "3", "/f"});

  EXPECT_EQ(reg({"delete", "HKCU\\Software\\ORVA\\Z", "/v", "A", "/f"}).code, 0);
  EXPECT_EQ(reg({"query", "HKCU\\Software\\ORVA\\Z", "/v", "a"}).code, 1);
  EXPECT_EQ(reg({"delete", "HKCU\\Software\\ORVA\\Z", "/va", "/f"}).code, 0);
  EXPECT_EQ(reg({"query", "HKCU\\Software\\ORVA\\Z", "/v", "b"}).code, 1);
  EXPECT_EQ(reg({"query", "HKCU\\Software\\ORVA\\Z\\Sub", "/v", "c"}).code, 0);
  EXPECT_EQ(reg({"delete", "HKCU\\Software\\ORVA\\Z"}).code, 1);  // no answer: nothing deleted
  EXPECT_EQ(reg({"query", "HKCU\\Software\\ORVA\\Z\\Sub"}).code, 0);
  EXPECT_EQ(reg({"delete", "HKCU\\Software\\ORVA\\Z", "/f"}).code, 0);
  EXPECT_EQ(reg({"query", "HKCU\\Software\\ORVA\\Z"}).code, 1);
  EXPECT_EQ(reg({"delete", "HKCU", "/f"}).code, 1);
}

// Importing the fixture and exporting HKLM\SOFTWARE\ORVA must give back identical bytes. The reads
// check a top key, a nested key and a non-ASCII value through the settings store.
TEST_F(OrvaReg, WindowsExportImportsAndExportsBackUnchanged) {
  std::string original = slurp(FIXTURES_DIR "/windows-export.reg");
  Result imp = reg({"import", FIXTURES_DIR "/windows-export.reg"});
  ASSERT_EQ(imp.code, 0) << imp.err;
  orva::Registry r(orva::bufferRegistro::Interface);
  EXPECT_EQ(r.leer("INTERFACE", "intervalo"), "20000");
  EXPECT_EQ(r.leer("aplicaciones\\cligener", "Entrada"), "Conexión ORVA");

  fs::path back = dir_ / "back.reg";
  Result exp = reg({"export", "HKLM\\SOFTWARE\\ORVA", back.string(), "/y"});
  ASSERT_EQ(exp.code, 0) << exp.err;
  EXPECT_EQ(slurp(back), original);

  // Without /y an existing file is only replaced when confirmed.
  std::ofstream(back) << "keep";
  // No /y and empty input decline the overwrite, so the run exits 1 and the file keeps "keep".
  EXPECT_EQ(reg({"export", "HKLM\\SOFTWARE\\ORVA", back.string()}).code, 1);
  EXPECT_EQ(slurp(back), "keep");
}

TEST_F(OrvaReg, FailedImportChangesNothing) {
  reg({"add", "HKLM\\SOFTWARE\\ORVA\\INTERFACE", "/v", "hosts", "/d", "antes", "/f"});
  fs::path file = dir_ / "half.reg";
  // Parses, but the third key is too long for the store: the first two must not land.
  std::ofstream(file) << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA\\INTERFACE]"
                         "\r\n\"hosts\"=\"despues\"\r\n"
                         "[HKEY_CURRENT_USER\\Software\\ORVA\\NUEVA]\r\n\"x\"=\"1\"\r\n"
                      << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\" << std::string(300, 'k')
                      << "]\r\n\"y\"=\"2\"\r\n";
  Result r = reg({"import", file.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
  // The store still holds "antes" rather than the file's "despues", and the HKCU key from the same
  // file was not created.
  EXPECT_EQ(orva::Registry(orva::bufferRegistro::Interface).leer("INTERFACE", "hosts"), "antes");
  EXPECT_EQ(reg({"query", "HKCU\\Software\\ORVA\\NUEVA"}).code, 1);
}

TEST_F(OrvaReg, Regedit4FileInLatin1Imports) {
  ASSERT_EQ(reg({"import", FIXTURES_DIR "/regedit4-latin1.reg"}).code, 0);
  // The test expects the name read from the Latin-1 file to print as this source's "Peña", and the
  // DWORD 7 to print as 0x7 with no padding.
  Result q = reg({"query", "HKCU\\Software\\ORVA\\Zona"});
  EXPECT_EQ(q.out,
            "\nHKEY_CURRENT_USER\\Software\\ORVA\\Zona\n    nombre    REG_SZ    Peña\n    cuenta   "
            " REG_DWORD    0x7\n\n");
}

TEST_F(OrvaReg, ScramblePrintsTheStoredFormOfAPassword) {
  Result r = reg({"scramble", "secreto"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_FALSE(r.out.empty());
  // ASSERT_FALSE above ensures out is not empty, so size() - 1 cannot wrap; the next line checks
  // that the dropped character is the newline.
  std::string stored = r.out.substr(0, r.out.size() - 1);
  EXPECT_EQ(r.out.back(), '\n');
  // The stored form is four characters per plaintext character: "secreto" has 7, so 28.
  // descifrarClave must restore the original.
  EXPECT_EQ(stored.size(), 4 * std::string("secreto").size());
  EXPECT_EQ(orva::crypt::descifrarClave(stored), "secreto");
  // 128 characters is one over the stated maximum of 127.
  Result tooLong = reg({"scramble", std::string(128, 'a')});
  EXPECT_EQ(tooLong.code, 1);
  EXPECT_NE(tooLong.err.find("el máximo es 127"), std::string::npos) << tooLong.err;
}

}  // namespace
