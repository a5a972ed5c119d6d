// The registry, as the suite's programs know it from Windows: predefined roots, key
// handles, REG_SZ / REG_DWORD values and the platform's result codes. Each of the two
// stores (machine, current user) is one SQLite file shared by every process:
//   HKEY_LOCAL_MACHINE  $ORVA_REGISTRY, else registry.db in the installation directory
//   HKEY_CURRENT_USER   $ORVA_USER_REGISTRY, else ~/.config/orva/user-registry.db
// The other predefined roots live in the machine file. Key and value names compare
// without regard to case and keep the case they were created with.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::winreg {

using HKEY = std::uintptr_t;
using LONG = long;
using DWORD = std::uint32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_CANTOPEN = 1011;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_WRITE = 0x20006;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// True for the seven predefined roots 0x80000000..0x80000006.
bool isPredefinedRoot(HKEY root);

// Opens an existing key below root (or an already open key). subKey may be empty, which
// opens root itself again. Separators are "\"; empty path components are refused.
LONG RegOpenKeyEx(HKEY root, std::string_view subKey, DWORD options, DWORD samDesired,
                  HKEY* result);

// Opens the key, creating it and every missing parent first (one transaction).
LONG RegCreateKeyEx(HKEY root, std::string_view subKey, DWORD options, DWORD samDesired,
                    HKEY* result, DWORD* disposition);

// Reads a value into a caller-sized buffer. *cbData is the buffer size on entry and the
// stored size on return (REG_SZ counts its terminating NUL). data may be null to ask for
// the size only. ERROR_MORE_DATA when the value does not fit; the buffer is then untouched.
LONG RegQueryValueEx(HKEY key, std::string_view valueName, DWORD* type, unsigned char* data,
                     DWORD* cbData);

// Stores cbData bytes as given (REG_SZ callers include the NUL). An empty name is the
// key's default value.
LONG RegSetValueEx(HKEY key, std::string_view valueName, DWORD type, const unsigned char* data,
                   DWORD cbData);

LONG RegDeleteValue(HKEY key, std::string_view valueName);

// Deletes one key; refused with ERROR_ACCESS_DENIED while it still has sub-keys.
LONG RegDeleteKey(HKEY root, std::string_view subKey);

// Deletes a key with all its sub-keys and values (subKey empty: everything below root,
// root itself stays).
LONG RegDeleteTree(HKEY root, std::string_view subKey);

// Enumeration: sub-keys in name order (case-insensitive), values in the order they
// were first created; ERROR_NO_MORE_ITEMS past the last, ERROR_KEY_DELETED when the key
// itself is gone. Each handle remembers where its last enumeration call stopped, so
// asking for index 0, 1, 2, ... costs one seek a call, however large the key. While a key
// changes under such a sequential enumeration, every item there from its start to its end
// is returned exactly once, a deleted one is not returned after it is gone, and a new one
// shows up if it sorts after the last one returned (new values always do). The same index
// asked again gives the same item (the next one if it is gone meanwhile); any other index
// counts from the first item as the key is now.
LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name);
LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::string* data);

// One value by name, with its name as stored (the case it was created with): one look-up,
// whatever the key's size. ERROR_FILE_NOT_FOUND when the key has no such value.
LONG readValue(HKEY key, std::string_view valueName, std::string* storedName, DWORD* type,
               std::string* data);

// Every value of a key, in enumeration order, read with one statement.
struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};
LONG readValues(HKEY key, std::vector<Value>* values);
// The names of every sub-key, in enumeration order, read with one statement.
LONG readSubKeys(HKEY key, std::vector<std::string>* names);

LONG RegCloseKey(HKEY key);

// Upper-cases like the registry compares: ASCII and the Latin-1 letters of UTF-8 text.
std::string upperName(std::string_view text);

// The file that holds a root's keys (for tools and messages).
std::string storePath(HKEY root);

// How long an operation waits for another process's lock on a store file before it fails
// (30 s: writers hold it for milliseconds, so only a stuck process gets there). Applies to
// the stores this process opens afterwards; tests shorten it.
void setBusyTimeout(std::chrono::milliseconds timeout);

// Runs fn inside one write transaction on the store of root; when fn returns false or
// throws, nothing it wrote through this thread's Reg* calls on that store is kept.
bool transaction(HKEY root, const std::function<bool()>& fn);

}  // namespace orva::winreg
