#include "platform/registry/winreg.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/sqlite.h"
#include "platform/base/text.h"
#include "platform/paths.h"

namespace orva::winreg {
namespace {

// Writers of other processes hold the file only for a few milliseconds; a generous
// time-out means a write never fails just because dozens of programs start at once.
std::atomic<std::chrono::milliseconds::rep> gBusyTimeoutMs{30000};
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
CREATE INDEX IF NOT EXISTS vals_order ON vals(key);
)sql";

// Values are enumerated in the order they were made (rowid) one key at a time: this index
// (key, rowid) makes each step one seek. Stores made before it get it on first enumeration.
constexpr const char* kValsOrder = "CREATE INDEX IF NOT EXISTS vals_order ON vals(key)";

// Tables and predefined roots of a store, once, whoever comes first.
void initialize(sqlite::Database& db) {
  sqlite::Transaction t(db);
  if (db.userVersion() == 0) {
    db.exec(kSchema);
    sqlite::Statement root =
        db.prepare("INSERT OR IGNORE INTO keys(parent, name, fold) VALUES (0, ?1, ?1)");
    for (const char* name : kRootNames) {
      root.bind(1, name).run();
      root.reset();
    }
    db.setUserVersion(kSchemaVersion);
  }
  t.commit();
}

// A cached statement in use; rewound when done, so no read stays open on the store.
class InUse {
 public:
  explicit InUse(sqlite::Statement& s) : s_(s) {}
  ~InUse() { s_.reset(); }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;
  sqlite::Statement* operator->() { return &s_; }

 private:
  sqlite::Statement& s_;
};

// One SQLite connection per store file and process; the recursive mutex lets a
// transaction() body call the Reg* functions on the same thread. Database errors come as
// sqlite::Error; each Reg* function turns them into its own result code (onKey).
class Store {
 public:
  explicit Store(std::string path) : path_(std::move(path)) {}

  std::recursive_mutex mutex;

  const std::string& path() const { return path_; }

  // Opens the file on first use; ERROR_SUCCESS or the reason it cannot be used.
  LONG ready() {
    if (db_) return ERROR_SUCCESS;
    LONG r = open();
    if (r != ERROR_SUCCESS) {
      cache_.clear();
      db_.reset();
      orderChecked_ = false;
    }
    return r;
  }

  sqlite::Database& db() { return *db_; }

  // Prepared statements are cached by their text.
  InUse prepare(std::string_view sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) it = cache_.emplace(sql, db_->prepare(sql, true)).first;
    return InUse(it->second);
  }

  // Where the last sequential enumeration of a handle stopped (see RegEnumValue).
  struct Cursor {
    DWORD index = 0;
    std::int64_t rowid = 0;  // values
    std::string fold;        // sub-keys
  };
  std::unordered_map<HKEY, Cursor> valueCursors, keyCursors;

  // The enumeration index of stores made before it, once per process; a store that cannot
  // be written (read-only file, another writer stuck) is enumerated without it.
  void ensureValueOrder() {
    if (orderChecked_) return;
    orderChecked_ = true;
    try {
      auto s = prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'vals_order'");
      if (!s->step()) db_->exec(kValsOrder);
    } catch (const sqlite::Error&) {
    }
  }

  std::int64_t rootId(HKEY root) {
    auto it = roots_.find(root);
    if (it != roots_.end()) return it->second;
    auto s = prepare("SELECT id FROM keys WHERE parent = 0 AND fold = ?1");
    s->bind(1, kRootNames[root - HKEY_CLASSES_ROOT]);
    std::int64_t id = s->step() ? s->integer(0) : 0;
    if (id != 0) roots_[root] = id;
    return id;
  }

 private:
  LONG open() {
    sqlite::Options o;
    o.access = sqlite::Options::Access::ReadWriteOrReadOnly;
    o.busyTimeout = std::chrono::milliseconds(gBusyTimeoutMs.load());
    // A new store is made whole before anyone sees it (an empty file is then damage, not a
    // new store); stores are readable by their owner group only. WAL: readers never wait
    // for a writer and never see half a write.
    o.build = [](sqlite::Database& db) {
      db.useWal();
      initialize(db);
    };
    try {
      db_.emplace(path_, o);
    } catch (const sqlite::Error& e) {
      return e.corrupt() ? ERROR_BADDB : ERROR_CANTOPEN;
    }
    int version = -1;
    try {
      version = db_->userVersion();
    } catch (const sqlite::Error& e) {
      return e.corrupt() ? ERROR_BADDB : ERROR_CANTREAD;
    }
    if (version == kSchemaVersion) return ERROR_SUCCESS;
    if (version > kSchemaVersion) return ERROR_BADDB;
    // A database without our tables yet (made before stores were built whole).
    try {
      db_->useWal();
      initialize(*db_);
    } catch (const sqlite::Error&) {
      return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
  }

  std::string path_;
  std::optional<sqlite::Database> db_;
  // After db_: finalized before it closes.
  std::map<std::string, sqlite::Statement, std::less<>> cache_;
  std::map<HKEY, std::int64_t> roots_;
  bool orderChecked_ = false;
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
// (or a predefined root's placeholder, see realId). A database error inside is the
// operation's failure code.
template <class Body>
LONG onKey(HKEY key, LONG failure, Body&& body) {
  auto h = resolve(key);
  if (!h) return ERROR_INVALID_HANDLE;
  Store& store = *h->store;
  std::lock_guard lock(store.mutex);
  if (LONG r = store.ready(); r != ERROR_SUCCESS) return r;
  try {
    return body(store, h->id);
  } catch (const sqlite::Error& e) {
    return e.corrupt() ? ERROR_BADDB : failure;
  }
}

bool keyExists(Store& store, std::int64_t id) {
  auto s = store.prepare("SELECT 1 FROM keys WHERE id = ?1");
  s->bind(1, id);
  return s->step();
}

// Child id, 0 when missing.
std::int64_t child(Store& store, std::int64_t parent, const std::string& name) {
  auto s = store.prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  s->bind(1, parent).bind(2, upperName(name));
  return s->step() ? s->integer(0) : 0;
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
    if (id == 0) return ERROR_FILE_NOT_FOUND;
  }
  *out = id;
  return ERROR_SUCCESS;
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
  if (const char* env = std::getenv("ORVA_INSTALL_DIR"); env != nullptr && *env != '\0')
    return (paths::stateDir() / "registry.db").string();
  // The program's own folders do not move while it runs: found once, not on every call.
  static const std::string propio = (paths::stateDir() / "registry.db").string();
  return propio;
}

LONG RegOpenKeyEx(HKEY root, std::string_view subKey, DWORD, DWORD, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = 0;
  return onKey(root, ERROR_CANTREAD, [&](Store& store, std::int64_t base) -> LONG {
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
  return onKey(root, ERROR_CANTWRITE, [&](Store& store, std::int64_t base) -> LONG {
    auto parts = splitPath(subKey);
    if (!parts) return ERROR_INVALID_PARAMETER;
    std::int64_t id = realId(store, base);
    if (id == 0) return ERROR_BADDB;
    sqlite::Transaction t(store.db());
    if (!keyExists(store, id)) return ERROR_KEY_DELETED;
    bool created = false;
    for (const auto& part : *parts) {
      std::int64_t next = child(store, id, part);
      if (next > 0) {
        id = next;
        continue;
      }
      auto s = store.prepare("INSERT INTO keys(parent, name, fold) VALUES (?1, ?2, ?3)");
      s->bind(1, id).bind(2, part).bind(3, upperName(part)).run();
      id = store.db().lastInsertRowid();
      created = true;
    }
    t.commit();
    if (disposition != nullptr)
      *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(&store, id);
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueEx(HKEY key, std::string_view valueName, DWORD* type, unsigned char* data,
                     DWORD* cbData) {
  if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
  return onKey(key, ERROR_CANTREAD, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    auto s = store.prepare("SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    s->bind(1, id).bind(2, upperName(valueName));
    if (!s->step()) return keyExists(store, id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    auto storedType = static_cast<DWORD>(s->integer(0));
    const std::string blob = s->blob(1);
    auto size = static_cast<DWORD>(blob.size());
    LONG r = ERROR_SUCCESS;
    if (type != nullptr) *type = storedType;
    if (data != nullptr) {
      if (size > *cbData) {
        r = ERROR_MORE_DATA;
      } else if (size > 0) {
        // A value's stored bytes, whatever their type: never a C string to terminate here.
        std::memcpy(data, blob.data(), size);  // NOLINT(bugprone-not-null-terminated-result)
      }
    }
    if (cbData != nullptr) *cbData = size;
    return r;
  });
}

LONG RegSetValueEx(HKEY key, std::string_view valueName, DWORD type, const unsigned char* data,
                   DWORD cbData) {
  if (data == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  return onKey(key, ERROR_CANTWRITE, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    // One statement: the value lands whole or not at all, and a value that exists keeps
    // the case of its name.
    auto s = store.prepare(
        "INSERT INTO vals(key, name, fold, type, data) "
        "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS (SELECT 1 FROM keys WHERE id = ?1) "
        "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    s->bind(1, id)
        .bind(2, valueName)
        .bind(3, upperName(valueName))
        .bind(4, std::int64_t{type})
        .bindBlob(5, std::string_view(reinterpret_cast<const char*>(data), cbData))
        .run();
    if (store.db().changes() == 0) return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValue(HKEY key, std::string_view valueName) {
  return onKey(key, ERROR_CANTWRITE, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    auto s = store.prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    s->bind(1, id).bind(2, upperName(valueName)).run();
    if (store.db().changes() == 0) {
      return keyExists(store, id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    return ERROR_SUCCESS;
  });
}

namespace {

LONG deleteKey(HKEY root, std::string_view subKey, bool tree) {
  return onKey(root, ERROR_CANTWRITE, [&](Store& store, std::int64_t base) -> LONG {
    sqlite::Transaction t(store.db());
    std::int64_t id = 0;
    if (LONG r = locate(store, base, subKey, &id); r != ERROR_SUCCESS) return r;
    bool isRoot = false;
    {
      auto s = store.prepare("SELECT parent FROM keys WHERE id = ?1");
      s->bind(1, id);
      isRoot = s->step() && s->integer(0) == 0;
    }
    if (!tree) {
      if (isRoot) return ERROR_ACCESS_DENIED;
      auto s = store.prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
      s->bind(1, id);
      if (s->step()) return ERROR_ACCESS_DENIED;
    }
    // With a tree the key itself goes too, unless it is the handle's own key (empty path)
    // or a predefined root: then only what is below it.
    const bool keepTop = tree && (subKey.empty() || isRoot);
    std::int64_t highest = 0;
    {
      auto s = store.prepare("SELECT max(id) FROM keys");
      if (s->step()) highest = s->integer(0);
    }
    store
        .prepare(
            "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON "
            "k.parent = sub.id) "
            "DELETE FROM vals WHERE key IN sub")
        ->bind(1, id)
        .run();
    store
        .prepare(
            "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON "
            "k.parent = sub.id) "
            "DELETE FROM keys WHERE id IN sub AND (?2 = 0 OR id <> ?1)")
        ->bind(1, id)
        .bind(2, std::int64_t{keepTop ? 1 : 0})
        .run();
    // A key id is never given twice: a handle another process keeps on a deleted key must
    // find it gone (ERROR_KEY_DELETED), never a newer key that took its number. New keys get
    // the highest id + 1, so when the highest went, one placeholder row outside every tree
    // (parent -1) holds the number above it, which no key ever had.
    store
        .prepare(
            "INSERT OR REPLACE INTO keys(id, parent, name, fold) SELECT ?1 + 1, -1, '', '' "
            "WHERE (SELECT max(id) FROM keys) < ?1")
        ->bind(1, highest)
        .run();
    t.commit();
    return ERROR_SUCCESS;
  });
}

}  // namespace

LONG RegDeleteKey(HKEY root, std::string_view subKey) { return deleteKey(root, subKey, false); }
LONG RegDeleteTree(HKEY root, std::string_view subKey) { return deleteKey(root, subKey, true); }

// Sequential enumeration (index = the last one + 1 on the same handle) goes on from where
// the last call stopped, with one seek; any other index counts from the first.
LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name) {
  return onKey(key, ERROR_CANTREAD, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    auto cursor = store.keyCursors.find(key);
    const bool next = cursor != store.keyCursors.end() && cursor->second.index + 1 == index;
    const bool again = cursor != store.keyCursors.end() && cursor->second.index == index;
    auto s = store.prepare(
        next ? "SELECT fold, name FROM keys WHERE parent = ?1 AND fold > ?2 ORDER BY fold LIMIT 1"
        : again ? "SELECT fold, name FROM keys WHERE parent = ?1 AND fold >= ?2 ORDER BY fold "
                  "LIMIT 1"
                : "SELECT fold, name FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
    s->bind(1, id);
    if (next || again) {
      s->bind(2, cursor->second.fold);
    } else {
      s->bind(2, std::int64_t{index});
    }
    if (!s->step()) return keyExists(store, id) ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
    Store::Cursor& c = store.keyCursors[key];
    c.index = index;
    c.fold = s->text(0);
    if (name != nullptr) *name = s->text(1);
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::string* data) {
  return onKey(key, ERROR_CANTREAD, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    store.ensureValueOrder();
    auto cursor = store.valueCursors.find(key);
    const bool next = cursor != store.valueCursors.end() && cursor->second.index + 1 == index;
    const bool again = cursor != store.valueCursors.end() && cursor->second.index == index;
    auto s = store.prepare(
        next    ? "SELECT rowid, name, type, data FROM vals WHERE key = ?1 AND rowid > ?2 "
                  "ORDER BY rowid LIMIT 1"
        : again ? "SELECT rowid, name, type, data FROM vals WHERE key = ?1 AND rowid >= ?2 "
                  "ORDER BY rowid LIMIT 1"
                : "SELECT rowid, name, type, data FROM vals WHERE key = ?1 "
                  "ORDER BY rowid LIMIT 1 OFFSET ?2");
    s->bind(1, id).bind(2, next || again ? cursor->second.rowid : std::int64_t{index});
    if (!s->step()) return keyExists(store, id) ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
    Store::Cursor& c = store.valueCursors[key];
    c.index = index;
    c.rowid = s->integer(0);
    if (name != nullptr) *name = s->text(1);
    if (type != nullptr) *type = static_cast<DWORD>(s->integer(2));
    if (data != nullptr) *data = s->blob(3);
    return ERROR_SUCCESS;
  });
}

LONG readValue(HKEY key, std::string_view valueName, std::string* storedName, DWORD* type,
               std::string* data) {
  return onKey(key, ERROR_CANTREAD, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    auto s = store.prepare("SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
    s->bind(1, id).bind(2, upperName(valueName));
    if (!s->step()) return keyExists(store, id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    if (storedName != nullptr) *storedName = s->text(0);
    if (type != nullptr) *type = static_cast<DWORD>(s->integer(1));
    if (data != nullptr) *data = s->blob(2);
    return ERROR_SUCCESS;
  });
}

LONG readValues(HKEY key, std::vector<Value>* values) {
  if (values == nullptr) return ERROR_INVALID_PARAMETER;
  values->clear();
  return onKey(key, ERROR_CANTREAD, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    store.ensureValueOrder();
    auto s = store.prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid");
    s->bind(1, id);
    // Values go with their key in one transaction: a key that has values is there; one that
    // shows none may have been deleted by another process, which is not an empty key.
    while (s->step())
      values->push_back(Value{s->text(0), static_cast<DWORD>(s->integer(1)), s->blob(2)});
    if (values->empty() && !keyExists(store, id)) return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
  });
}

LONG readSubKeys(HKEY key, std::vector<std::string>* names) {
  if (names == nullptr) return ERROR_INVALID_PARAMETER;
  names->clear();
  return onKey(key, ERROR_CANTREAD, [&](Store& store, std::int64_t base) -> LONG {
    std::int64_t id = realId(store, base);
    auto s = store.prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY fold");
    s->bind(1, id);
    while (s->step()) names->push_back(s->text(0));
    if (names->empty() && !keyExists(store, id)) return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
  });
}

LONG RegCloseKey(HKEY key) {
  if (isPredefinedRoot(key)) return ERROR_SUCCESS;
  Store* store = nullptr;
  {
    std::lock_guard lock(gTableMutex);
    auto it = gHandles.find(key);
    if (it == gHandles.end()) return ERROR_INVALID_HANDLE;
    store = it->second.store;
    gHandles.erase(it);
  }
  std::lock_guard lock(store->mutex);
  store->valueCursors.erase(key);
  store->keyCursors.erase(key);
  return ERROR_SUCCESS;
}

void setBusyTimeout(std::chrono::milliseconds timeout) { gBusyTimeoutMs = timeout.count(); }

bool transaction(HKEY root, const std::function<bool()>& fn) {
  if (!isPredefinedRoot(root)) return false;
  Store& store = *storeFor(root);
  std::lock_guard lock(store.mutex);
  if (store.ready() != ERROR_SUCCESS) return false;
  std::optional<sqlite::Transaction> t;
  try {
    t.emplace(store.db());
  } catch (const sqlite::Error&) {
    return false;
  }
  // Whatever fn throws leaves with everything rolled back (t's destructor).
  if (!fn()) return false;
  try {
    t->commit();
  } catch (const sqlite::Error&) {
    return false;
  }
  return true;
}

}  // namespace orva::winreg
