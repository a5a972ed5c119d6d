// The suite's SQLite handle: one way to open a store, prepare and run statements, and keep
// a transaction, for every store (settings, remote-access state, local tables).
//
// Failures throw sqlite::Error carrying SQLite's result code and its own message
// ("database is locked", "file is not a database", "no such table: x"); what() begins with
// that message. Callers that report by result codes catch it at their boundary.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orva::sqlite {

class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // SQLite's primary result code (SQLITE_BUSY, SQLITE_CORRUPT, ...).
  int code() const { return code_; }
  // Another connection held the store past the busy time-out.
  bool busy() const;
  // The file is damaged or is not a database at all.
  bool corrupt() const;

 private:
  int code_;
};

class Database;

// Runs on a new file before anyone else can open it (see Options::build).
using Builder = std::function<void(Database&)>;

struct Options {
  enum class Access {
    ReadWrite,
    ReadOnly,
    ReadWriteOrReadOnly,  // read-only when the file cannot be opened for writing
  };
  Access access = Access::ReadWrite;
  // A missing file: with build set, it is made whole under a temporary name in its folder
  // and linked into place, so nobody ever opens a half-made store and an empty file is
  // always damage; with create alone, an empty file is made and SQLite fills it. Either way
  // missing folders are made and the file gets `mode` (as given, not narrowed by the umask).
  // Neither: a missing file is an error, never a new empty database.
  Builder build;
  bool create = false;
  mode_t mode = 0660;
  // How long a statement waits for another connection's lock before failing as busy.
  std::chrono::milliseconds busyTimeout{5000};
};

class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1. Texts and blobs are copied.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t number);
  Statement& bindBlob(int index, std::string_view bytes);
  Statement& bindNull(int index);

  // One step: true when a row is ready to read, false when the statement is done.
  bool step();
  // Steps to the end, for statements that return no rows.
  void run();
  // Ready to run again: rewound and every parameter cleared.
  void reset();

  // Columns of the current row count from 0. NULL reads as "" or 0.
  std::string text(int column) const;
  std::int64_t integer(int column) const;
  std::string blob(int column) const;
  bool isNull(int column) const;

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), st_(statement) {}
  void check(int rc) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

class Database {
 public:
  // Opens (or makes, see Options) the file; throws Error with the file's path in the
  // message when it cannot.
  Database(const std::filesystem::path& file, const Options& options);
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // One or more statements, no rows wanted.
  void exec(std::string_view sql);
  // The same for clean-up paths that must not throw: false on failure.
  bool tryExec(std::string_view sql) noexcept;
  // persistent: the statement is kept for many runs (SQLite places it accordingly).
  Statement prepare(std::string_view sql, bool persistent = false);

  // Switches the journal to write-ahead logging (readers never wait for a writer and never
  // see half a write), waiting out other connections up to the busy time-out.
  void useWal();
  int userVersion();
  void setUserVersion(int version);

  std::int64_t lastInsertRowid() const;
  int changes() const;  // rows changed by the last statement
  bool readOnly() const;
  bool inTransaction() const;
  const std::filesystem::path& path() const { return path_; }
  // For what this type does not cover.
  sqlite3* native() { return db_; }

 private:
  friend class Transaction;
  [[noreturn]] void fail(int rc) const;
  void open(const std::filesystem::path& file, const Options& options, bool create);

  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
  std::chrono::milliseconds busyTimeout_{0};
  int savepoints_ = 0;
};

// A write transaction, rolled back unless committed. Inside another transaction on the same
// connection it becomes a savepoint, so store functions can call one another.
class Transaction {
 public:
  enum class Kind {
    Deferred,   // takes the write lock at the first write
    Immediate,  // takes it at once: waits for other writers instead of failing half-way
  };
  explicit Transaction(Database& db, Kind kind = Kind::Immediate);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Throws Error when the commit fails; everything is rolled back then.
  void commit();

 private:
  void rollback() noexcept;

  Database& db_;
  std::string savepoint_;  // empty for the outermost transaction
  bool open_ = true;
};

}  // namespace orva::sqlite
