/*
 * Tests the registry calls of winreg.h against SQLite store files in a temporary directory made
 * for each test. The WinregTest fixture points ORVA_REGISTRY and ORVA_USER_REGISTRY at files in
 * that directory before each test, so HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER each start from a
 * new store, and removes the directory afterwards. The cases cover case-insensitive names, query
 * buffer lengths, key deletion rules, handles on deleted keys, enumeration while values and
 * sub-keys change, schema repair, refused input, a corrupt file, a rolled-back transaction, and
 * eight writer processes running at once.
 */
#include "platform/registry/winreg.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/sqlite.h"

// posix_spawn is given environ, so each writer child inherits the store variables set in SetUp and
// writes into this test's store.
extern char** environ;

namespace orva::winreg {
namespace {

namespace fs = std::filesystem;

class WinregTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name carries the process id and the test name. Stores are cached one per path
    // for the whole process, so a distinct path makes each test open its own connection instead of
    // reusing one whose file was removed.
    dir_ = fs::temp_directory_path() /
           ("winreg-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run with the same process id and test name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    machine_ = (dir_ / "registry.db").string();
    // storePath reads these variables on every call, so setting them here redirects both roots for
    // this test only.
    setenv("ORVA_REGISTRY", machine_.c_str(), 1);
    setenv("ORVA_USER_REGISTRY", (dir_ / "user.db").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // On failure the EXPECT is recorded and 0 is returned, so later calls on that key fail visibly
  // instead of the test stopping here.
  HKEY create(HKEY root, const std::string& path) {
    HKEY key = 0;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyEx(root, path, 0, KEY_WRITE, &key, &disposition), ERROR_SUCCESS);
    return key;
  }
  // Stores the text with its terminating NUL, so the stored length is the size plus one. An ASSERT
  // failure here returns from this helper only, not from the calling test.
  static void setText(HKEY key, const std::string& name, const std::string& text) {
    ASSERT_EQ(RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const unsigned char*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
  }

  fs::path dir_;
  std::string machine_;
};

TEST_F(WinregTest, CreateMakesEveryMissingParentAndReportsDisposition) {
  HKEY key = 0;
  DWORD disposition = 0;
  // None of SOFTWARE, ORVA, APLICACIONES or CLIGENER exists yet, so all four are made and the
  // disposition reports a new key.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\APLICACIONES\\CLIGENER", 0,
                           KEY_WRITE, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  // Same path in lower case and one level shorter: everything exists, so the key is only opened.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\orva\\aplicaciones", 0, KEY_WRITE, &key,
                           &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  std::string name;
  ASSERT_EQ(RegEnumKeyEx(key, 0, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, "CLIGENER");
  // CLIGENER is the only child, so index 1 has nothing.
  EXPECT_EQ(RegEnumKeyEx(key, 1, &name), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

TEST_F(WinregTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orva\\Interface");
  setText(key, "TimeOutConection", "60");
  setText(key, "TIMEOUTCONECTION", "30");  // same value, replaced
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\ORVA\\INTERFACE", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  std::string name, data;
  DWORD type = 0;
  // One value remains, with the name spelled as first written and the data of the second write.
  ASSERT_EQ(RegEnumValue(key, 0, &name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(name, "TimeOutConection");
  // "30" plus the NUL kept by setText: 3 bytes.
  EXPECT_EQ(data, std::string("30\0", 3));
  EXPECT_EQ(RegEnumValue(key, 1, &name, &type, &data), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);

  HKEY parent = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &parent), ERROR_SUCCESS);
  ASSERT_EQ(RegEnumKeyEx(parent, 0, &name), ERROR_SUCCESS);
  // The parent lists the sub-key with the spelling it was created with, "Orva".
  EXPECT_EQ(name, "Orva");
  RegCloseKey(parent);
}

TEST_F(WinregTest, QueryReportsStoredLengthAndMoreDataWhenTheBufferIsShort) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\X");
  setText(key, "v", "abcd");  // 5 bytes with the NUL
  unsigned char buffer[8] = {'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z'};

  struct Case {
    DWORD size;
    LONG result;
  };
  // The stored value is 5 bytes. A 4-byte buffer gives ERROR_MORE_DATA; 5 and 8 fit exactly or
  // with room to spare. Each case resets length, and each call sets it back to 5.
  for (Case c : {Case{4, ERROR_MORE_DATA}, Case{5, ERROR_SUCCESS}, Case{8, ERROR_SUCCESS}}) {
    DWORD length = c.size;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueEx(key, "V", &type, buffer, &length), c.result) << c.size;
    EXPECT_EQ(length, 5u) << c.size;
    EXPECT_EQ(type, REG_SZ);
  }
  // The 4-byte call copies nothing. The 5 and 8 calls copy "abcd" and its NUL, so the 'z' bytes
  // after it remain, but STREQ stops at the NUL.
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "abcd");

  DWORD length = 0;
  // Without a buffer only the length is reported, whatever length held before.
  EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, &length), ERROR_SUCCESS);
  EXPECT_EQ(length, 5u);
  // The key exists and the value does not, so this is ERROR_FILE_NOT_FOUND, not ERROR_KEY_DELETED.
  EXPECT_EQ(RegQueryValueEx(key, "missing", nullptr, nullptr, &length), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(WinregTest, DwordAndBinaryDataPassThroughUnchanged) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Zona");
  // Four raw bytes stored as REG_DWORD come back byte for byte, with no conversion.
  const unsigned char dword[4] = {0x20, 0x4e, 0, 0};
  ASSERT_EQ(RegSetValueEx(key, "intervalo", REG_DWORD, dword, 4), ERROR_SUCCESS);
  // NUL, 0xff, LF and CR bytes show that binary data is not handled as text.
  const unsigned char bytes[5] = {0, 255, 10, 13, 0};
  ASSERT_EQ(RegSetValueEx(key, "bin", REG_BINARY, bytes, 5), ERROR_SUCCESS);
  std::string name, data;
  DWORD type = 0;
  // Values enumerate in the order they were made, so the DWORD value comes first.
  ASSERT_EQ(RegEnumValue(key, 0, &name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(data, std::string("\x20\x4e\0\0", 4));
  ASSERT_EQ(RegEnumValue(key, 1, &name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, std::string("\0\xff\n\r\0", 5));
  RegCloseKey(key);
  // The user store is its own file.
  EXPECT_TRUE(fs::exists(dir_ / "user.db"));
  HKEY other = 0;
  // The same path under the machine root is absent: the two roots are separate stores.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Zona", 0, KEY_READ, &other),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(WinregTest, DeleteKeyIsRefusedWhileItHasSubKeys) {
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\A\\B"));
  // A has the child B, so deleting A without a tree is refused.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\A"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\A\\B"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\A"), ERROR_SUCCESS);
  // A is gone now, so a third delete finds nothing.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\A"), ERROR_FILE_NOT_FOUND);
  // An empty path names the predefined root itself, and a root key is never deleted this way.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
}

// A handle kept on a key that goes (the newest key, whose number the next key would take)
// finds it gone, for every operation, and never reads the key made after it.
TEST_F(WinregTest, HandleOfADeletedKeyReportsKeyDeleted) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\TEMP");
  setText(key, "a", "1");
  // Removes TEMP and its value while the handle key stays open.
  ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\TEMP"), ERROR_SUCCESS);
  // OTRA, its value "a" and its sub-key SUB are what the stale handle would reach if OTRA had
  // taken TEMP's number.
  HKEY after = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\OTRA");
  setText(after, "a", "2");
  RegCloseKey(create(after, "SUB"));
  RegCloseKey(after);

  DWORD length = 0;
  // No row is found and the key id no longer exists, so the result is ERROR_KEY_DELETED rather
  // than ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(RegQueryValueEx(key, "a", nullptr, nullptr, &length), ERROR_KEY_DELETED);
  std::string name, data;
  DWORD type = 0;
  EXPECT_EQ(RegEnumValue(key, 0, &name, &type, &data), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyEx(key, 0, &name), ERROR_KEY_DELETED);
  EXPECT_EQ(readValue(key, "a", &name, &type, &data), ERROR_KEY_DELETED);
  std::vector<Value> values;
  EXPECT_EQ(readValues(key, &values), ERROR_KEY_DELETED);
  const unsigned char x[2] = {'x', 0};
  // The insert applies only when the key row exists, so nothing changes and the write reports the
  // key deleted.
  EXPECT_EQ(RegSetValueEx(key, "a", REG_SZ, x, 2), ERROR_KEY_DELETED);
  HKEY below = 0;
  DWORD disposition = 0;
  EXPECT_EQ(RegCreateKeyEx(key, "B", 0, KEY_WRITE, &below, &disposition), ERROR_KEY_DELETED);
  // Closing still succeeds: closing only drops the handle from the table.
  RegCloseKey(key);
}

// Takes only the names from a list of values, to compare lists.
std::vector<std::string> names(const std::vector<Value>& values) {
  std::vector<std::string> n;
  for (const auto& v : values) n.push_back(v.name);
  return n;
}

// Values deleted and added while a key is listed one index after another: every value there
// throughout comes once, a deleted one no more, a new one at the end.
TEST_F(WinregTest, ValuesChangingUnderASequentialEnumeration) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\LISTA");
  for (int i = 0; i < 8; ++i) setText(key, "v" + std::to_string(i), std::to_string(i));
  std::vector<std::string> seen;
  std::string name, data;
  DWORD type = 0;
  for (DWORD i = 0; RegEnumValue(key, i, &name, &type, &data) == ERROR_SUCCESS; ++i) {
    seen.push_back(name);
    // At index 2 (v2 just seen): v1 is behind the cursor, v5 is ahead of it, and nuevo gets the
    // highest rowid.
    if (i == 2) {
      ASSERT_EQ(RegDeleteValue(key, "v1"), ERROR_SUCCESS);  // already seen
      ASSERT_EQ(RegDeleteValue(key, "v5"), ERROR_SUCCESS);  // not yet
      setText(key, "nuevo", "n");
      // The same index again is the same value.
      ASSERT_EQ(RegEnumValue(key, i, &name, &type, &data), ERROR_SUCCESS);
      EXPECT_EQ(name, "v2");
    }
  }
  // After the change each step asks for the next rowid above the last one seen, so v5 is skipped
  // and nuevo comes last.
  EXPECT_EQ(seen, (std::vector<std::string>{"v0", "v1", "v2", "v3", "v4", "v6", "v7", "nuevo"}));
  // The index after the last one found continues from nuevo and finds nothing.
  EXPECT_EQ(RegEnumValue(key, static_cast<DWORD>(seen.size()), &name, &type, &data),
            ERROR_NO_MORE_ITEMS);
  // Any other index counts from the first value as the key is now.
  ASSERT_EQ(RegEnumValue(key, 1, &name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(name, "v2");
  // The cursor is now at 1, so 5 also counts by offset: v7.
  ASSERT_EQ(RegEnumValue(key, 5, &name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(name, "v7");

  // One statement gives the same list, names as stored; one name finds one value.
  std::vector<Value> values;
  ASSERT_EQ(readValues(key, &values), ERROR_SUCCESS);
  EXPECT_EQ(names(values), (std::vector<std::string>{"v0", "v2", "v3", "v4", "v6", "v7", "nuevo"}));
  EXPECT_EQ(values.back().data, std::string("n\0", 2));
  // Looked up by its upper-case fold; the stored spelling comes back.
  ASSERT_EQ(readValue(key, "NUEVO", &name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(name, "nuevo");
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(data, std::string("n\0", 2));
  EXPECT_EQ(readValue(key, "v5", &name, &type, &data), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

// Sub-keys come in name order: one made behind the last one listed is not seen, one ahead
// of it is, a deleted one is not.
TEST_F(WinregTest, SubKeysChangingUnderASequentialEnumeration) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\TERMINALES");
  // The names differ in case on purpose: t4 is later deleted as "T4", and sorting is by the folded
  // name.
  for (const char* k : {"T2", "t4", "T6"}) RegCloseKey(create(key, k));
  std::vector<std::string> seen;
  std::string name;
  for (DWORD i = 0; RegEnumKeyEx(key, i, &name) == ERROR_SUCCESS; ++i) {
    seen.push_back(name);
    if (i == 0) {
      // After T2 is seen, T1 sorts before it and is missed; T3 sorts after it and is listed.
      RegCloseKey(create(key, "T1"));
      RegCloseKey(create(key, "T3"));
      ASSERT_EQ(RegDeleteKey(key, "T4"), ERROR_SUCCESS);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"T2", "T3", "T6"}));
  // Index 0 is not next to the cursor, so it counts from the first sub-key again and finds T1.
  ASSERT_EQ(RegEnumKeyEx(key, 0, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, "T1");
  RegCloseKey(key);
}

// A store made before the enumeration index gets it on its first enumeration.
TEST_F(WinregTest, AStoreWithoutTheEnumerationIndexGetsIt) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\VIEJA");
  setText(key, "a", "1");
  setText(key, "b", "2");
  // Opens its own connection each time and counts the index in the schema: 0 when dropped, 1 when
  // present.
  auto index = [&] {
    sqlite::Database db(machine_, sqlite::Options{});
    auto s = db.prepare("SELECT count(*) FROM sqlite_master WHERE name = 'vals_order'");
    return s.step() ? s.integer(0) : -1;
  };
  {
    sqlite::Database db(machine_, sqlite::Options{});
    // Drops the index through a separate connection, so the store has to find it missing and
    // rebuild it.
    db.exec("DROP INDEX vals_order");
  }
  ASSERT_EQ(index(), 0);
  std::string name, data;
  DWORD type = 0;
  // The first value enumeration of this store makes the index again; index 1 is "b" in creation
  // order.
  ASSERT_EQ(RegEnumValue(key, 1, &name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(name, "b");
  EXPECT_EQ(index(), 1);
  RegCloseKey(key);
}

TEST_F(WinregTest, BadHandlesAndPathsAreRefused) {
  HKEY key = 0;
  // A value that is not a predefined root and was never returned as a handle.
  EXPECT_EQ(RegOpenKeyEx(0x80000007, "SOFTWARE", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyEx(0x1234, "SOFTWARE", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  DWORD disposition = 0;
  for (const std::string& path :
       std::vector<std::string>{"\\SOFTWARE", "SOFTWARE\\\\ORVA", std::string(256, 'k')}) {
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_WRITE, &key, &disposition),
              ERROR_INVALID_PARAMETER)
        << path;
  }
  // Closing an unknown handle is refused the same way.
  EXPECT_EQ(RegCloseKey(0x1234), ERROR_INVALID_HANDLE);
}

TEST_F(WinregTest, ACorruptStoreIsReportedNotRewritten) {
  {
    std::ofstream out(machine_, std::ios::binary);
    // 4096 bytes that are not an SQLite database.
    out << std::string(4096, 'x');
  }
  HKEY key = 0;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_BADDB);
  std::ifstream in(machine_, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  // The corrupt file is reported as ERROR_BADDB and left byte for byte as it was, not replaced by
  // a new store.
  EXPECT_EQ(content, std::string(4096, 'x'));
}

TEST_F(WinregTest, FailedTransactionLeavesNothing) {
  // The body runs on this thread while transaction() holds the store's recursive mutex, so create
  // and setText can lock it again. Returning false skips the commit, and the open transaction is
  // rolled back.
  bool ok = transaction(HKEY_LOCAL_MACHINE, [&] {
    HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\IMPORT");
    setText(key, "a", "1");
    RegCloseKey(key);
    return false;
  });
  EXPECT_FALSE(ok);
  HKEY key = 0;
  // Neither the key nor its value remains after the rollback.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\IMPORT", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

// Many programs start side by side and write while others read: every write lands and
// none fails because another process holds the file.
TEST_F(WinregTest, EightProcessesWriteFiveHundredValuesEach) {
  std::vector<pid_t> children;
  for (int p = 0; p < 8; ++p) {
    std::string tag = "p" + std::to_string(p);
    // Eight children, p0 to p7, each writing 500 values through the writer program named by
    // STRESS_WRITER.
    std::vector<char*> argv = {const_cast<char*>(STRESS_WRITER), tag.data(),
                               const_cast<char*>("500"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, STRESS_WRITER, nullptr, nullptr, argv.data(), environ), 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child exits 1 on its first failed write or read back and 2 on wrong arguments, so any
    // non-zero exit means a lost or refused write.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "writer " << pid << " status " << status;
  }
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\STRESS", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  int found = 0;
  for (int p = 0; p < 8; ++p) {
    for (int i = 0; i < 500; ++i) {
      std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
      unsigned char buffer[64];
      DWORD length = sizeof buffer;
      // Each value must read back as "valor " followed by its name. A null type pointer is
      // accepted.
      if (RegQueryValueEx(key, name, nullptr, buffer, &length) == ERROR_SUCCESS &&
          std::string(reinterpret_cast<char*>(buffer)) == "valor " + name) {
        ++found;
      }
    }
  }
  RegCloseKey(key);
  // 8 processes times 500 values.
  EXPECT_EQ(found, 4000);
}

TEST(UpperName, FoldsAsciiAndLatinLetters) {
  EXPECT_EQ(upperName("aplicaciones\\CliGener"), "APLICACIONES\\CLIGENER");
  EXPECT_EQ(upperName("configuración"), "CONFIGURACIÓN");
  // ÷ is not a letter and is left as it is, while ñ becomes Ñ.
  EXPECT_EQ(upperName("año÷"), "AÑO÷");
}

}  // namespace
}  // namespace orva::winreg
