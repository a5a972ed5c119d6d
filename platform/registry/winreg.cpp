#include "platform/registry/winreg.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/text.h"
#include "platform/paths.h"

namespace orva::winreg {
namespace {

// Writers of other processes hold the file only for a few milliseconds; a generous
// time-out means a write never fails just because dozens of programs start at once.
constexpr int kBusyTimeoutMs = 30000;
constexpr std::size_t kMaxKeyName = 255;
constexpr int kSchemaVersion = 1;

constexpr const char* kRootNames[] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id     INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  name   TEXT NOT NULL,
  fold   TEXT NOT NULL,
  UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
  key  INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, fold));
)sql";

// One SQLite connection per store file and process; the recursive mutex lets a
// transaction() body call the Reg* functions on the same thread.
class Store {
 public:
  explicit Store(std::string path) : path_(std::move(path)) {}
  ~Store() {
    for (auto& [sql, s] : cache_) sqlite3_finalize(s);
    if (db_ != nullptr) sqlite3_close_v2(db_);
  }

  std::recursive_mutex mutex;

  const std::string& path() const { return path_; }

  // Opens the file on first use; ERROR_SUCCESS or the reason it cannot be used.
  LONG ready() {
    if (db_ != nullptr) return ERROR_SUCCESS;
    LONG r = open();
    if (r != ERROR_SUCCESS) {
      if (db_ != nullptr) sqlite3_close_v2(db_);
      db_ = nullptr;
    }
    return r;
  }

  sqlite3* db() { return db_; }

  // Prepared statements are cached by their text.
  sqlite3_stmt* prepare(const char* sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
      sqlite3_reset(it->second);
      sqlite3_clear_bindings(it->second);
      return it->second;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      return nullptr;
    }
    cache_.emplace(sql, s);
    return s;
  }

  bool exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // Write transactions. The outermost one takes the write lock at once (BEGIN IMMEDIATE),
  // so it waits for other writers instead of failing half-way; inner ones are savepoints.
  bool begin() {
    if (depth_ == 0) {
      if (!exec("BEGIN IMMEDIATE")) return false;
    } else if (!exec("SAVEPOINT inner")) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool commit() {
    --depth_;
    if (depth_ == 0) {
      if (exec("COMMIT")) return true;
      exec("ROLLBACK");
      return false;
    }
    return exec("RELEASE inner");
  }
  void rollback() {
    --depth_;
    if (depth_ == 0) {
      exec("ROLLBACK");
    } else {
      exec("ROLLBACK TO inner");
      exec("RELEASE inner");
    }
  }

  std::int64_t rootId(HKEY root) {
    auto it = roots_.find(root);
    if (it != roots_.end()) return it->second;
    sqlite3_stmt* s = prepare("SELECT id FROM keys WHERE parent = 0 AND fold = ?1");
    if (s == nullptr) return 0;
    std::string name = kRootNames[root - HKEY_CLASSES_ROOT];
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    std::int64_t id = 0;
    if (sqlite3_step(s) == SQLITE_ROW) id = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    if (id != 0) roots_[root] = id;
    return id;
  }

 private:
  LONG open() {
    // Stores are readable by their owner group only.
    paths::createPrivateFile(path_);
    int rc =
        sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      if (db_ != nullptr) sqlite3_close_v2(db_);
      db_ = nullptr;
      rc =
          sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
      if (rc != SQLITE_OK) return ERROR_CANTOPEN;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);

    int version = -1;
    rc = userVersion(&version);
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) return ERROR_BADDB;
    if (rc != SQLITE_OK) return ERROR_CANTREAD;
    if (version == kSchemaVersion) return ERROR_SUCCESS;
    if (version > kSchemaVersion) return ERROR_BADDB;
    return create();
  }

  int userVersion(int* version) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        *version = sqlite3_column_int(s, 0);
        rc = SQLITE_OK;
      }
    }
    sqlite3_finalize(s);
    return rc;
  }

  // A new store: WAL journal (readers never wait for a writer and never see half a
  // write), then the tables and the predefined roots, once, whoever comes first.
  LONG create() {
    for (int attempt = 0; attempt < 200; ++attempt) {
      int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) break;
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) return ERROR_CANTWRITE;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!exec("BEGIN IMMEDIATE")) return ERROR_CANTWRITE;
    int version = -1;
    if (userVersion(&version) != SQLITE_OK) {
      exec("ROLLBACK");
      return ERROR_CANTREAD;
    }
    if (version == 0) {
      bool ok = exec(kSchema);
      for (const char* name : kRootNames) {
        std::string sql =
            std::string("INSERT OR IGNORE INTO keys(parent, name, fold) VALUES (0, '") + name +
            "', '" + name + "')";
        ok = ok && exec(sql.c_str());
      }
      ok = ok && exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
      if (!ok) {
        exec("ROLLBACK");
        return ERROR_CANTWRITE;
      }
    }
    if (!exec("COMMIT")) {
      exec("ROLLBACK");
      return ERROR_CANTWRITE;
    }
    exec("PRAGMA synchronous=NORMAL");
    return ERROR_SUCCESS;
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  int depth_ = 0;
  std::map<std::string, sqlite3_stmt*> cache_;
  std::map<HKEY, std::int64_t> roots_;
};

struct Handle {
  Store* store;
  std::int64_t id;
};

std::mutex gTableMutex;
std::map<std::string, std::unique_ptr<Store>> gStores;
std::map<HKEY, Handle> gHandles;
HKEY gNextHandle = 0x1000;

Store* storeFor(HKEY root) {
  std::string path = storePath(root);
  std::lock_guard lock(gTableMutex);
  auto& slot = gStores[path];
  if (!slot) slot = std::make_unique<Store>(path);
  return slot.get();
}

// Resolves a predefined root or an open handle. A predefined root's key id is looked up
// later, once the store is open.
std::optional<Handle> resolve(HKEY key) {
  if (isPredefinedRoot(key))
    return Handle{storeFor(key), -static_cast<std::int64_t>(key - HKEY_CLASSES_ROOT) - 1};
  std::lock_guard lock(gTableMutex);
  auto it = gHandles.find(key);
  if (it == gHandles.end()) return std::nullopt;
  return it->second;
}

// Turns the placeholder id of a predefined root into its row id.
std::int64_t realId(Store& store, std::int64_t id) {
  if (id >= 0) return id;
  return store.rootId(HKEY_CLASSES_ROOT + static_cast<HKEY>(-id - 1));
}

HKEY newHandle(Store* store, std::int64_t id) {
  std::lock_guard lock(gTableMutex);
  HKEY h = gNextHandle;
  gNextHandle += 4;
  gHandles[h] = Handle{store, id};
  return h;
}

// "A\B\C" -> {"A","B","C"}; one trailing "\" is tolerated. nullopt for a malformed path.
std::optional<std::vector<std::string>> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  if (path.back() == '\\') path.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('\\', start);
    std::string_view part =
        path.substr(start, end == std::string_view::npos ? path.size() - start : end - start);
    if (part.empty() || part.size() > kMaxKeyName) return std::nullopt;
    parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// Runs body(store, base) with the store of key open and locked; base is the key's row
// (or a predefined root's placeholder, see realId).
template <class Body>
LONG onKey(HKEY key, Body&& body) {
  auto h = resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  Store& store = *h->store;
  std::lock_guard lock(store.mutex);
  if (LONG r = store.ready(); r != ERROR_SUCCESS) return r;
  return body(store, h->id);
}

bool keyExists(Store& store, std::int64_t id) {
  sqlite3_stmt* s = store.prepare("SELECT 1 FROM keys WHERE id = ?1");
  if (s == nullptr) return false;
  sqlite3_bind_int64(s, 1, id);
  bool found = sqlite3_step(s) == SQLITE_ROW;
  sqlite3_reset(s);
  return found;
}

// Child id, 0 when missing, -1 on a database error.
std::int64_t child(Store& store, std::int64_t parent, const std::string& name) {
  sqlite3_stmt* s = store.prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  if (s == nullptr) return -1;
  sqlite3_bind_int64(s, 1, parent);
  std::string fold = upperName(name);
  sqlite3_bind_text(s, 2, fold.c_str(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(s);
  std::int64_t id = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : (rc == SQLITE_DONE ? 0 : -1);
  sqlite3_reset(s);
  return id;
}

// Finds an existing key below base; the caller holds the store's mutex.
LONG locate(Store& store, std::int64_t base, std::string_view subKey, std::int64_t* out) {
  auto parts = splitPath(subKey);
  if (!parts) return ERROR_INVALID_PARAMETER;
  std::int64_t id = realId(store, base);
  if (id == 0) return ERROR_BADDB;
  if (!keyExists(store, id)) return ERROR_KEY_DELETED;
  for (const auto& part : *parts) {
    id = child(store, id, part);
    if (id < 0) return ERROR_CANTREAD;
    if (id == 0) return ERROR_FILE_NOT_FOUND;
  }
  *out = id;
  return ERROR_SUCCESS;
}

void bindText(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool isPredefinedRoot(HKEY root) { return root >= HKEY_CLASSES_ROOT && root <= HKEY_DYN_DATA; }

std::string upperName(std::string_view name) { return text::upperLatin(name); }

std::string storePath(HKEY root) {
  if (root == HKEY_CURRENT_USER) {
    if (const char* env = std::getenv("ORVA_USER_REGISTRY"); env != nullptr && *env != '\0')
      return env;
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr && *home != '\0' ? home : "/tmp";
    return base + "/.config/orva/user-registry.db";
  }
  if (const char* env = std::getenv("ORVA_REGISTRY"); env != nullptr && *env != '\0') return env;
  return (paths::installDir() / "registry.db").string();
}

LONG RegOpenKeyEx(HKEY root, std::string_view subKey, DWORD, DWORD, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = 0;
  return onKey(root, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = 0;
    LONG r = locate(store, base, subKey, &id);
    if (r != ERROR_SUCCESS) return r;
    *result = newHandle(&store, id);
    return ERROR_SUCCESS;
  });
}

LONG RegCreateKeyEx(HKEY root, std::string_view subKey, DWORD, DWORD, HKEY* result,
                    DWORD* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = 0;
  return onKey(root, [&](Store& store, std::int64_t base) -> LONG {
    auto parts = splitPath(subKey);
    if (!parts) return ERROR_INVALID_PARAMETER;
    std::int64_t id = realId(store, base);
    if (id == 0) return ERROR_BADDB;
    if (!store.begin()) return ERROR_CANTWRITE;
    bool created = false;
    LONG r = keyExists(store, id) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    for (std::size_t i = 0; r == ERROR_SUCCESS && i < parts->size(); ++i) {
      const std::string& part = (*parts)[i];
      std::int64_t next = child(store, id, part);
      if (next > 0) {
        id = next;
        continue;
      }
      if (next < 0) {
        r = ERROR_CANTREAD;
        break;
      }
      sqlite3_stmt* s = store.prepare("INSERT INTO keys(parent, name, fold) VALUES (?1, ?2, ?3)");
      if (s == nullptr) {
        r = ERROR_CANTWRITE;
        break;
      }
      sqlite3_bind_int64(s, 1, id);
      bindText(s, 2, part);
      bindText(s, 3, upperName(part));
      if (sqlite3_step(s) != SQLITE_DONE) r = ERROR_CANTWRITE;
      sqlite3_reset(s);
      id = sqlite3_last_insert_rowid(store.db());
      created = true;
    }
    if (r != ERROR_SUCCESS) {
      store.rollback();
      return r;
    }
    if (!store.commit()) return ERROR_CANTWRITE;
    if (disposition != nullptr)
      *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(&store, id);
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueEx(HKEY key, std::string_view valueName, DWORD* type, unsigned char* data,
                     DWORD* cbData) {
  if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
  return onKey(key, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    sqlite3_stmt* s = store.prepare("SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    if (s == nullptr) return ERROR_CANTREAD;
    sqlite3_bind_int64(s, 1, id);
    bindText(s, 2, upperName(valueName));
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) {
      sqlite3_reset(s);
      if (rc != SQLITE_DONE) return ERROR_CANTREAD;
      return keyExists(store, id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    auto storedType = static_cast<DWORD>(sqlite3_column_int64(s, 0));
    const void* blob = sqlite3_column_blob(s, 1);
    auto size = static_cast<DWORD>(sqlite3_column_bytes(s, 1));
    LONG r = ERROR_SUCCESS;
    if (type != nullptr) *type = storedType;
    if (data != nullptr) {
      if (size > *cbData) {
        r = ERROR_MORE_DATA;
      } else if (size > 0) {
        std::memcpy(data, blob, size);
      }
    }
    if (cbData != nullptr) *cbData = size;
    sqlite3_reset(s);
    return r;
  });
}

LONG RegSetValueEx(HKEY key, std::string_view valueName, DWORD type, const unsigned char* data,
                   DWORD cbData) {
  if (data == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  return onKey(key, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    // One statement: the value lands whole or not at all, and a value that exists keeps
    // the case of its name.
    sqlite3_stmt* s = store.prepare(
        "INSERT INTO vals(key, name, fold, type, data) "
        "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS (SELECT 1 FROM keys WHERE id = ?1) "
        "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (s == nullptr) return ERROR_CANTWRITE;
    std::string name(valueName);
    sqlite3_bind_int64(s, 1, id);
    bindText(s, 2, name);
    bindText(s, 3, upperName(name));
    sqlite3_bind_int64(s, 4, type);
    sqlite3_bind_blob(s, 5, cbData == 0 ? "" : static_cast<const void*>(data),
                      static_cast<int>(cbData), SQLITE_TRANSIENT);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return ERROR_CANTWRITE;
    if (sqlite3_changes(store.db()) == 0) return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValue(HKEY key, std::string_view valueName) {
  return onKey(key, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    sqlite3_stmt* s = store.prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    if (s == nullptr) return ERROR_CANTWRITE;
    sqlite3_bind_int64(s, 1, id);
    bindText(s, 2, upperName(valueName));
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return ERROR_CANTWRITE;
    if (sqlite3_changes(store.db()) == 0) {
      return keyExists(store, id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    return ERROR_SUCCESS;
  });
}

namespace {

LONG deleteKey(HKEY root, std::string_view subKey, bool tree) {
  return onKey(root, [&](Store& store, std::int64_t base) -> LONG {
    if (!store.begin()) return ERROR_CANTWRITE;
    std::int64_t id = 0;
    LONG r = locate(store, base, subKey, &id);
    bool isRoot = false;
    if (r == ERROR_SUCCESS) {
      sqlite3_stmt* s = store.prepare("SELECT parent FROM keys WHERE id = ?1");
      sqlite3_bind_int64(s, 1, id);
      isRoot = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int64(s, 0) == 0;
      sqlite3_reset(s);
    }
    if (r == ERROR_SUCCESS && !tree) {
      if (isRoot) {
        r = ERROR_ACCESS_DENIED;
      } else {
        sqlite3_stmt* s = store.prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        sqlite3_bind_int64(s, 1, id);
        bool hasChildren = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_reset(s);
        if (hasChildren) r = ERROR_ACCESS_DENIED;
      }
    }
    if (r == ERROR_SUCCESS) {
      // With a tree the key itself goes too, unless it is the handle's own key (empty path)
      // or a predefined root: then only what is below it.
      bool keepTop = tree && (subKey.empty() || isRoot);
      sqlite3_stmt* v = store.prepare(
          "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON "
          "k.parent = sub.id) "
          "DELETE FROM vals WHERE key IN sub");
      sqlite3_stmt* k = store.prepare(
          "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON "
          "k.parent = sub.id) "
          "DELETE FROM keys WHERE id IN sub AND (?2 = 0 OR id <> ?1)");
      if (v == nullptr || k == nullptr) {
        r = ERROR_CANTWRITE;
      } else {
        sqlite3_bind_int64(v, 1, id);
        if (sqlite3_step(v) != SQLITE_DONE) r = ERROR_CANTWRITE;
        sqlite3_reset(v);
        sqlite3_bind_int64(k, 1, id);
        sqlite3_bind_int(k, 2, keepTop ? 1 : 0);
        if (r == ERROR_SUCCESS && sqlite3_step(k) != SQLITE_DONE) r = ERROR_CANTWRITE;
        sqlite3_reset(k);
      }
    }
    if (r != ERROR_SUCCESS) {
      store.rollback();
      return r;
    }
    return store.commit() ? ERROR_SUCCESS : ERROR_CANTWRITE;
  });
}

}  // namespace

LONG RegDeleteKey(HKEY root, std::string_view subKey) { return deleteKey(root, subKey, false); }
LONG RegDeleteTree(HKEY root, std::string_view subKey) { return deleteKey(root, subKey, true); }

LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name) {
  return onKey(key, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    sqlite3_stmt* s =
        store.prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
    if (s == nullptr) return ERROR_CANTREAD;
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_int64(s, 2, index);
    int rc = sqlite3_step(s);
    LONG r = ERROR_NO_MORE_ITEMS;
    if (rc == SQLITE_ROW) {
      if (name != nullptr) name->assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
      r = ERROR_SUCCESS;
    } else if (rc != SQLITE_DONE) {
      r = ERROR_CANTREAD;
    }
    sqlite3_reset(s);
    return r;
  });
}

LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::string* data) {
  return onKey(key, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    sqlite3_stmt* s = store.prepare(
        "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    if (s == nullptr) return ERROR_CANTREAD;
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_int64(s, 2, index);
    int rc = sqlite3_step(s);
    LONG r = ERROR_NO_MORE_ITEMS;
    if (rc == SQLITE_ROW) {
      if (name != nullptr) name->assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
      if (type != nullptr) *type = static_cast<DWORD>(sqlite3_column_int64(s, 1));
      if (data != nullptr) {
        const char* blob = static_cast<const char*>(sqlite3_column_blob(s, 2));
        data->assign(blob == nullptr ? "" : blob,
                     static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
      }
      r = ERROR_SUCCESS;
    } else if (rc != SQLITE_DONE) {
      r = ERROR_CANTREAD;
    }
    sqlite3_reset(s);
    return r;
  });
}

LONG RegCloseKey(HKEY key) {
  if (isPredefinedRoot(key)) return ERROR_SUCCESS;
  std::lock_guard lock(gTableMutex);
  return gHandles.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

bool transaction(HKEY root, const std::function<bool()>& fn) {
  if (!isPredefinedRoot(root)) return false;
  Store& store = *storeFor(root);
  std::lock_guard lock(store.mutex);
  if (store.ready() != ERROR_SUCCESS) return false;
  if (!store.begin()) return false;
  bool ok = false;
  try {
    ok = fn();
  } catch (...) {
    store.rollback();
    throw;
  }
  if (!ok) {
    store.rollback();
    return false;
  }
  return store.commit();
}

}  // namespace orva::winreg
