/*
 * Tests Database, Statement, Transaction and Error on real files in a per-test folder. They check
 * that a missing file is an error unless create or build is set, that every kind of value binds
 * and reads back, that errors carry SQLite's text and code, and that transactions nest as
 * savepoints. Two connections on one file show the busy time-out and WAL reads, four threads race
 * to build one store, and a read-only open refuses writes.
 */
#include "platform/base/sqlite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

namespace orva::sqlite {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sqlite-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // create alone: a missing file is made empty with the default mode 0660 and 5 s busy time-out.
  static Options creating() {
    Options o;
    o.create = true;
    return o;
  }
  static mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  fs::path dir_;
};

TEST_F(SqliteTest, AMissingFileIsAnErrorUnlessAskedToCreateIt) {
  try {
    // Options{} sets neither build nor create, so the open fails naming the path and makes no
    // file.
    Database db(dir_ / "falta.db", Options{});
    FAIL() << "opened a missing file";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find((dir_ / "falta.db").string()), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(dir_ / "falta.db"));

  // Under umask 077 a file made by open() would be 0600; 0660 shows the mode is set exactly, and
  // "sub" is made on the way.
  const mode_t before = ::umask(077);
  Database db(dir_ / "sub" / "nueva.db", creating());
  ::umask(before);
  EXPECT_EQ(modeOf(dir_ / "sub" / "nueva.db"), 0660u);
  EXPECT_FALSE(db.readOnly());
}

TEST_F(SqliteTest, StatementsBindRunAndReadBackEveryKindOfValue) {
  Database db(dir_ / "a.db", creating());
  db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, texto TEXT, dato BLOB, n INTEGER)");
  Statement insert = db.prepare("INSERT INTO t(texto, dato, n) VALUES (?1, ?2, ?3)", true);
  const std::string bytes("a\0b", 3);
  // 1 << 40 does not fit 32 bits, so it checks the 64-bit path both ways.
  insert.bind(1, "Información").bindBlob(2, bytes).bind(3, std::int64_t{1} << 40).run();
  EXPECT_EQ(db.lastInsertRowid(), 1);
  insert.reset();
  insert.bind(1, "").bindNull(2).run();  // the third parameter was cleared by reset
  EXPECT_EQ(db.changes(), 1);

  Statement select = db.prepare("SELECT texto, dato, n FROM t ORDER BY id");
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.text(0), "Información");
  EXPECT_EQ(select.blob(1), bytes);
  EXPECT_EQ(select.integer(2), std::int64_t{1} << 40);
  ASSERT_TRUE(select.step());
  // integer() on a NULL column gives 0 and text() gives "", so isNull() tells them apart.
  EXPECT_FALSE(select.isNull(0));  // an empty text is not NULL
  EXPECT_EQ(select.text(0), "");
  EXPECT_TRUE(select.isNull(1));
  EXPECT_TRUE(select.isNull(2));
  EXPECT_EQ(select.integer(2), 0);
  EXPECT_FALSE(select.step());
}

TEST_F(SqliteTest, ErrorsCarrySqlitesMessageAndCode) {
  Database db(dir_ / "a.db", creating());
  try {
    db.prepare("SELECT * FROM falta");
    FAIL();
  } catch (const Error& e) {
    // Errors from prepare carry SQLite's message alone, without the path.
    EXPECT_EQ(std::string(e.what()), "no such table: falta");
  }
  db.exec("CREATE TABLE t(k TEXT UNIQUE)");
  db.exec("INSERT INTO t VALUES ('a')");
  Statement s = db.prepare("INSERT INTO t VALUES (?1)");
  s.bind(1, "a");
  try {
    s.run();
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "UNIQUE constraint failed: t.k");
    EXPECT_FALSE(e.busy());
    EXPECT_FALSE(e.corrupt());
  }
  // The same failure through tryExec gives false instead of a throw.
  EXPECT_FALSE(db.tryExec("INSERT INTO t VALUES ('a')"));

  // 4096 bytes of 'x' lack SQLite's header; opening reads nothing, so the first statement is where
  // it fails.
  std::ofstream(dir_ / "basura.db") << std::string(4096, 'x');
  try {
    Database roto(dir_ / "basura.db", Options{});
    roto.userVersion();
    FAIL();
  } catch (const Error& e) {
    EXPECT_TRUE(e.corrupt()) << e.what();
    EXPECT_EQ(std::string(e.what()), "file is not a database");
  }
}

TEST_F(SqliteTest, TransactionsRollBackUnlessCommittedAndNestAsSavepoints) {
  Database db(dir_ / "a.db", creating());
  db.exec("CREATE TABLE t(v TEXT)");
  auto count = [&] {
    Statement s = db.prepare("SELECT count(*) FROM t");
    s.step();
    return s.integer(0);
  };
  {
    Transaction t(db);
    db.exec("INSERT INTO t VALUES ('perdido')");
  }
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(db.inTransaction());
  {
    Transaction outer(db);
    db.exec("INSERT INTO t VALUES ('queda')");
    {
      Transaction inner(db);
      db.exec("INSERT INTO t VALUES ('interno perdido')");
    }
    {
      Transaction inner(db);
      db.exec("INSERT INTO t VALUES ('interno queda')");
      inner.commit();
    }
    EXPECT_TRUE(db.inTransaction());
    outer.commit();
  }
  EXPECT_EQ(count(), 2);
  try {
    Transaction t(db);
    db.exec("INSERT INTO t VALUES ('con excepción')");
    throw std::runtime_error("falla");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(count(), 2);
}

TEST_F(SqliteTest, ALockHeldPastTheBusyTimeOutFailsAsBusyWithinTheBound) {
  Options o = creating();
  o.busyTimeout = 200ms;
  Database a(dir_ / "a.db", o);
  a.exec("CREATE TABLE t(v)");
  // The immediate transaction holds the write lock, so b's insert waits out its 200 ms busy
  // time-out and fails.
  Transaction escritura(a);
  a.exec("INSERT INTO t VALUES (1)");
  Database b(dir_ / "a.db", o);
  const auto start = std::chrono::steady_clock::now();
  try {
    b.exec("INSERT INTO t VALUES (2)");
    FAIL() << "wrote through another's lock";
  } catch (const Error& e) {
    EXPECT_TRUE(e.busy()) << e.what();
    EXPECT_EQ(std::string(e.what()), "database is locked");
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  // The bounds allow for scheduling while showing the wait was about the time-out and not the
  // default 5 s.
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 5s);
}

TEST_F(SqliteTest, WalLetsAReaderInWhileAWriterHoldsItsTransaction) {
  Options o = creating();
  o.busyTimeout = 200ms;
  Database a(dir_ / "a.db", o);
  // The WAL journal mode is kept in the file, so b later reports "wal" without asking for it.
  a.useWal();
  a.exec("CREATE TABLE t(v); INSERT INTO t VALUES ('antes')");
  Transaction escritura(a);
  a.exec("UPDATE t SET v = 'a medias'");
  Database b(dir_ / "a.db", o);
  Statement s = b.prepare("SELECT v FROM t");
  ASSERT_TRUE(s.step());
  // b reads the last committed value while a's update is still uncommitted.
  EXPECT_EQ(s.text(0), "antes");
  Statement modo = b.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(modo.step());
  EXPECT_EQ(modo.text(0), "wal");
}

TEST_F(SqliteTest, ABuiltStoreAppearsWholeAndAnEmptyOneIsDamage) {
  const fs::path file = dir_ / "almacen.db";
  Options o;
  std::atomic<int> builds{0};
  // Four threads open the missing store at once; several may build, but only one link wins and the
  // others open its file.
  o.build = [&](Database& db) {
    // Nobody can open the store while it is being made.
    EXPECT_FALSE(fs::exists(file));
    db.useWal();
    db.exec("CREATE TABLE t(v); INSERT INTO t VALUES ('completo')");
    db.setUserVersion(7);
    ++builds;
  };
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      try {
        Database db(file, o);
        Statement s = db.prepare("SELECT v FROM t");
        // The value and user_version 7 show each thread opened a complete store.
        if (!s.step() || s.text(0) != "completo" || db.userVersion() != 7) ++failures;
      } catch (const Error&) {
        ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_GE(builds, 1);
  EXPECT_EQ(modeOf(file), 0660u);
  // No ".new-" temporary survives any builder.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << e.path();

  // An existing store is opened, not built again.
  builds = 0;
  { Database again(file, o); }
  EXPECT_EQ(builds, 0);

  // An empty file with build set is reported as damage naming the file, and is left as it was.
  std::ofstream(dir_ / "vacio.db").close();
  try {
    Database vacio(dir_ / "vacio.db", o);
    FAIL() << "an empty store was taken for a new one";
  } catch (const Error& e) {
    EXPECT_TRUE(e.corrupt());
    EXPECT_NE(std::string(e.what()).find("vacio.db"), std::string::npos) << e.what();
  }
  EXPECT_EQ(fs::file_size(dir_ / "vacio.db"), 0u);
}

TEST_F(SqliteTest, AFileThatCannotBeWrittenOpensReadOnlyWhenThatIsAllowed) {
  { Database db(dir_ / "a.db", creating()); }
  Options o;
  o.access = Options::Access::ReadOnly;
  Database ro(dir_ / "a.db", o);
  EXPECT_TRUE(ro.readOnly());
  EXPECT_THROW(ro.exec("CREATE TABLE t(v)"), Error);
}

}  // namespace
}  // namespace orva::sqlite
