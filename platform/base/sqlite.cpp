/*
 * Wraps the SQLite C API in RAII types that throw sqlite::Error on failure. A Database opens or
 * makes its file as Options say, then hands out Statements that hold its raw connection pointer
 * and so must not outlive it. Transactions borrow a Database and use its savepoints_ counter to
 * name nested savepoints, so Transaction objects on one connection must end in the reverse order
 * of their creation. A missing file with a builder is built under a temporary name and hard-linked
 * into place, so concurrent openers either build it or open a finished store.
 */
#include "platform/base/sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace orva::sqlite {
namespace {

// Reads errno when called, so it must run right after the failing system call, before anything
// else can change errno.
std::string systemError(const std::string& what, const std::filesystem::path& file) {
  return what + ": " + file.string() + ": " + std::strerror(errno);
}

// An empty file with the store's mode, made only when there is none.
void createEmpty(const std::filesystem::path& file, mode_t mode) {
  // O_EXCL makes the call fail with EEXIST when anything, a link included, already has the name,
  // so an existing file is never truncated or opened through.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    // A file that is already there keeps its contents and its mode; only a file made here gets
    // `mode`.
    if (errno == EEXIST) return;
    throw Error(SQLITE_CANTOPEN, systemError("cannot create", file));
  }
  // The mode given to open() is narrowed by the umask; fchmod sets it exactly, e.g. 0660 under
  // umask 077 would otherwise end up 0600.
  int r = ::fchmod(fd, mode);
  ::close(fd);
  if (r != 0) throw Error(SQLITE_CANTOPEN, systemError("cannot set the mode of", file));
}

// Only has to differ between builders of the same store at once; O_EXCL catches the rest.
std::string uniqueSuffix() {
  // Static and atomic, so it is shared by every thread of the process: with pid 4242 two builders
  // get "4242-1" and "4242-2".
  static std::atomic<unsigned> counter{0};
  return std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

// SQLITE_LOCKED counts as busy too, so callers need one test for any lock conflict.
bool Error::busy() const { return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED; }
bool Error::corrupt() const { return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB; }

// ---- Statement ----

Statement::~Statement() {
  // A default-built or moved-from statement has a null st_ and finalizes nothing.
  if (st_ != nullptr) sqlite3_finalize(st_);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), st_(other.st_) {
  // Nulling the source's pointer keeps its destructor from finalizing the statement now owned
  // here.
  other.st_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held before is finalized before taking over the other's; the self-check above
    // keeps this from finalizing the one being kept.
    if (st_ != nullptr) sqlite3_finalize(st_);
    db_ = other.db_;
    st_ = other.st_;
    other.st_ = nullptr;
  }
  return *this;
}

// The message comes from the connection, so it describes the latest failure on db_.
void Statement::check(int rc) const {
  if (rc != SQLITE_OK) throw Error(rc, sqlite3_errmsg(db_));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end right after the call; the size
// goes through int.
Statement& Statement::bind(int index, std::string_view text) {
  // A non-null pointer even for "": an empty text is not NULL.
  check(sqlite3_bind_text(st_, index, text.empty() ? "" : text.data(),
                          static_cast<int>(text.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
  check(sqlite3_bind_int64(st_, index, number));
  return *this;
}

// As with text, a zero-length blob gets a non-null pointer, so it is stored as an empty blob and
// not as NULL.
Statement& Statement::bindBlob(int index, std::string_view bytes) {
  check(sqlite3_bind_blob(st_, index, bytes.empty() ? "" : bytes.data(),
                          static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bindNull(int index) {
  check(sqlite3_bind_null(st_, index));
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The statement's own error, with the connection's message for it.
  std::string message = sqlite3_errmsg(db_);
  // The message is copied before the reset, which may change the connection's error text; the
  // reset leaves the statement ready to step again.
  sqlite3_reset(st_);
  throw Error(rc, message);
}

// Any rows produced are skipped; an error thrown by step() passes on with the statement already
// reset.
void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  // A reset alone keeps the bound values; clearing them makes every parameter NULL until bound
  // again, as the tests rely on when a reused insert leaves one out.
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
}

std::string Statement::text(int column) const {
  const unsigned char* t = sqlite3_column_text(st_, column);
  // A NULL column gives a null pointer and reads as ""; the byte count keeps zero bytes inside the
  // text.
  if (t == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(t),
                     static_cast<std::size_t>(sqlite3_column_bytes(st_, column)));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(st_, column); }

std::string Statement::blob(int column) const {
  const void* b = sqlite3_column_blob(st_, column);
  // A zero-length blob may also give a null pointer, so NULL and an empty blob both read as "";
  // isNull() tells them apart.
  if (b == nullptr) return {};
  return std::string(static_cast<const char*>(b),
                     static_cast<std::size_t>(sqlite3_column_bytes(st_, column)));
}

bool Statement::isNull(int column) const { return sqlite3_column_type(st_, column) == SQLITE_NULL; }

// ---- Database ----

Database::Database(const std::filesystem::path& file, const Options& options) : path_(file) {
  std::error_code ec;
  // symlink_status looks at the name itself, so a dangling link counts as present and nothing is
  // made through it; a status error also makes the file count as missing.
  const bool missing = !std::filesystem::exists(std::filesystem::symlink_status(file, ec));
  if (missing && (options.build || options.create) && file.has_parent_path()) {
    // Errors here are ignored; they show up when the file itself cannot be made.
    std::filesystem::create_directories(file.parent_path(), ec);
  }
  if (missing && options.build) {
    // Built whole beside it, then linked into place: whoever links first wins, the others
    // open what the winner built.
    std::filesystem::path temporary = file;
    // "store.db" becomes e.g. "store.db.new-4242-1", in the same folder because a hard link cannot
    // cross filesystems.
    temporary += ".new-" + uniqueSuffix();
    createEmpty(temporary, options.mode);
    try {
      {
        // The inner open must not build again, must make nothing on its own and must be writable
        // for the builder; mode and busy time-out are kept.
        Options inner = options;
        inner.build = nullptr;
        inner.create = false;
        inner.access = Options::Access::ReadWrite;
        Database fresh(temporary, inner);
        options.build(fresh);
      }
      // The inner scope has closed the fresh connection first. Unlike rename, link never replaces
      // a file: EEXIST means another builder linked first, and this process then opens that store.
      if (::link(temporary.c_str(), file.c_str()) != 0 && errno != EEXIST) {
        throw Error(SQLITE_CANTOPEN, systemError("cannot create", file));
      }
    } catch (...) {
      // Any failure, in the builder or the link, removes the temporary and passes the exception
      // on.
      std::filesystem::remove(temporary, ec);
      throw;
    }
    // After the link the file has two names; removing the temporary leaves only the real one.
    std::filesystem::remove(temporary, ec);
  } else if (missing && options.create) {
    createEmpty(file, options.mode);
  }
  if (options.build) {
    // Our stores are never empty (see above): an empty file is one that lost its contents.
    struct stat st {};
    // Checked also when the file already existed; reporting NOTADB makes Error::corrupt() true,
    // instead of SQLite taking the empty file for a new database.
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
      throw Error(SQLITE_NOTADB, "empty file, not a database: " + file.string());
    }
  }

  busyTimeout_ = options.busyTimeout;
  switch (options.access) {
    case Options::Access::ReadWrite: open(file, options, false); break;
    case Options::Access::ReadOnly: open(file, options, true); break;
    // Tried writable first; on any Error it is opened read-only, and if that fails too its error
    // is the one thrown.
    case Options::Access::ReadWriteOrReadOnly: try { open(file, options, false);
      } catch (const Error&) {
        open(file, options, true);
      }
      break;
  }
}

void Database::open(const std::filesystem::path& file, const Options& options, bool readOnly) {
  // SQLITE_OPEN_CREATE is never passed, so only the constructor makes files; NOMUTEX leaves
  // serializing the connection to the caller.
  int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A handle usually comes back even on failure and carries the message; it is still closed, and
    // closing null does nothing.
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw Error(rc, message + ": " + file.string());
  }
  sqlite3_busy_timeout(db_, static_cast<int>(options.busyTimeout.count()));
}

Database::~Database() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

Database::Database(Database&& other) noexcept
    : db_(other.db_),
      path_(std::move(other.path_)),
      busyTimeout_(other.busyTimeout_),
      savepoints_(other.savepoints_) {
  other.db_ = nullptr;
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = other.db_;
    path_ = std::move(other.path_);
    busyTimeout_ = other.busyTimeout_;
    savepoints_ = other.savepoints_;
    other.db_ = nullptr;
  }
  return *this;
}

void Database::fail(int rc) const { throw Error(rc, sqlite3_errmsg(db_)); }

void Database::exec(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  // sqlite3_exec runs each statement in turn and stops at the first failure, leaving earlier ones
  // done; its message is allocated by SQLite and freed with sqlite3_free.
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string m = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw Error(rc, m);
  }
}

bool Database::tryExec(std::string_view sql) noexcept {
  // Catching everything lets the noexcept rollback() use it from destructors.
  try {
    exec(sql);
    return true;
  } catch (...) {
    return false;
  }
}

Statement Database::prepare(std::string_view sql, bool persistent) {
  sqlite3_stmt* st = nullptr;
  // Passing the size lets the view lack a terminating zero; only the first statement in the text
  // is prepared.
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                              persistent ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr);
  if (rc != SQLITE_OK) fail(rc);
  return Statement(db_, st);
}

void Database::useWal() {
  // Changing the journal needs the file to itself for a moment; SQLite does not always
  // wait for that through the busy handler, so the wait is made here.
  const auto until = std::chrono::steady_clock::now() + busyTimeout_;
  while (true) {
    int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    // Errors other than lock conflicts fail at once; conflicts are retried every 10 ms until
    // busyTimeout_ has passed, about 20 tries for 200 ms.
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= until)
      fail(rc);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int Database::userVersion() {
  Statement s = prepare("PRAGMA user_version");
  return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

void Database::setUserVersion(int version) {
  exec("PRAGMA user_version = " + std::to_string(version));
}

std::int64_t Database::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }
// -1, returned when "main" is no database name, also reads as false.
bool Database::readOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }
// Autocommit is off while a BEGIN or SAVEPOINT is open.
bool Database::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

// ---- Transaction ----

Transaction::Transaction(Database& db, Kind kind) : db_(db) {
  if (db_.inTransaction()) {
    // Names follow nesting depth, e.g. "orva_1" inside the outer transaction and "orva_2" inside
    // that; the counter is undone when SAVEPOINT fails so the names stay in step.
    savepoint_ = "orva_" + std::to_string(++db_.savepoints_);
    try {
      db_.exec("SAVEPOINT " + savepoint_);
    } catch (...) {
      --db_.savepoints_;
      throw;
    }
  } else {
    // Immediate takes the write lock now, waiting through the busy time-out.
    db_.exec(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  }
}

Transaction::~Transaction() {
  // Runs only when commit() did not succeed.
  if (open_) rollback();
}

void Transaction::commit() {
  if (!open_) return;
  try {
    // A savepoint's RELEASE merges its changes into the enclosing transaction, which can still
    // roll them back.
    db_.exec(savepoint_.empty() ? "COMMIT" : "RELEASE " + savepoint_);
  } catch (...) {
    // open_ is still true, so rollback() runs; it clears open_, so the destructor does not roll
    // back again.
    rollback();
    throw;
  }
  open_ = false;
  if (!savepoint_.empty()) --db_.savepoints_;
}

void Transaction::rollback() noexcept {
  open_ = false;
  if (savepoint_.empty()) {
    db_.tryExec("ROLLBACK");
  } else {
    // ROLLBACK TO undoes the changes but keeps the savepoint open; RELEASE then drops it. Failures
    // are ignored since this runs from a destructor.
    db_.tryExec("ROLLBACK TO " + savepoint_);
    db_.tryExec("RELEASE " + savepoint_);
    --db_.savepoints_;
  }
}

}  // namespace orva::sqlite
