/*
 * A command-line front end that reads and changes the settings store through the winreg calls,
 * with the verbs and switches of the Windows reg command. run() upper-cases the first argument and
 * dispatches to query, add, delete, export, import or a verb registered through addVerb. Each verb
 * parses its switches with parseOptions, turns the key text into a root handle and sub-path with
 * parseKey, and reports store errors by throwing Failure through check(). run() catches that
 * Failure and prints it to err with exit code 1. Export walks the tree into regfile keys and
 * writes them with regfile::format. Import parses a file with regfile::parse and applies every
 * entry inside transactions on the HKLM and HKCU stores.
 */
#include "tools/reg/regtool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "platform/base/files.h"
#include "platform/registry/winreg.h"
#include "platform/version/version.h"
#include "tools/reg/regfile.h"

namespace orva::regtool {
namespace {

using namespace winreg;
namespace fs = std::filesystem;

constexpr const char* kOk = "La operación se completó correctamente.";
constexpr const char* kNotFound =
    "El sistema no pudo encontrar la clave o el valor del Registro especificados.";
constexpr const char* kCancelled = "La operación ha sido cancelada.";

constexpr const char* kUsage =
    "Uso:\n"
    "  orva-reg query  CLAVE [/v NOMBRE | /ve] [/s]\n"
    "  orva-reg add    CLAVE [/v NOMBRE | /ve] [/t TIPO] [/s SEPARADOR] [/d DATOS] [/f]\n"
    "  orva-reg delete CLAVE [/v NOMBRE | /ve | /va] [/f]\n"
    "  orva-reg export CLAVE ARCHIVO [/y]\n"
    "  orva-reg import ARCHIVO\n";
// After the verbs (and those main() adds) in --help.
constexpr const char* kNotas =
    "CLAVE empieza con HKLM, HKCU, HKCR, HKU o HKCC (o su nombre largo).\n"
    "TIPO: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE.\n"
    "Almacenes: HKLM en $ORVA_REGISTRY (si no, registry.db en la carpeta de estado de la\n"
    "instalación: junto a los programas, o /var/lib/orva), HKCU en $ORVA_USER_REGISTRY (si\n"
    "no, ~/.config/orva/user-registry.db).\n"
    "\n"
    "Códigos de salida:\n"
    "  0  la operación se completó (o --help, --version)\n"
    "  1  la operación falló o fue cancelada; el motivo va a la salida de errores\n";

// A verb added from outside, with the usage line that --help prints for it.
struct ExtraVerb {
  std::string usage;
  Verb verb;
};
// Created on first use, so addVerb can run before main without depending on the order in which
// statics are initialised.
std::map<std::string, ExtraVerb>& extraVerbs() {
  static std::map<std::string, ExtraVerb> verbs;
  return verbs;
}

// A failure that ends the command: its message goes to stderr after "ERROR: ".
struct Failure {
  // Thrown, never returned: run() catches it and prints it after "ERROR: ".
  std::string message;
};

struct Root {
  HKEY handle;
  const char* shortName;
  const char* longName;
};
// Each root is accepted by either name; KeyName keeps the long form, so exports and displays
// always spell the root out in full.
constexpr Root kRoots[] = {{HKEY_LOCAL_MACHINE, "HKLM", "HKEY_LOCAL_MACHINE"},
                           {HKEY_CURRENT_USER, "HKCU", "HKEY_CURRENT_USER"},
                           {HKEY_CLASSES_ROOT, "HKCR", "HKEY_CLASSES_ROOT"},
                           {HKEY_USERS, "HKU", "HKEY_USERS"},
                           {HKEY_CURRENT_CONFIG, "HKCC", "HKEY_CURRENT_CONFIG"}};

struct KeyName {
  HKEY root;
  std::string rootName;  // long form
  std::string sub;       // below the root, without leading or trailing "\"
  std::string full() const { return sub.empty() ? rootName : rootName + "\\" + sub; }
};

// "HKCU\Software\" becomes root HKEY_CURRENT_USER with sub "Software". With no backslash, the
// whole text is the root and sub is empty.
KeyName parseKey(const std::string& text) {
  // A leading double backslash names a remote machine, which is refused before any root is looked
  // at.
  if (text.rfind("\\\\", 0) == 0) throw Failure{"No se admiten equipos remotos: " + text};
  std::size_t slash = text.find('\\');
  std::string root = upperName(text.substr(0, slash));
  for (const Root& r : kRoots) {
    if (root == r.shortName || root == r.longName) {
      std::string sub = slash == std::string::npos ? "" : text.substr(slash + 1);
      while (!sub.empty() && sub.back() == '\\') sub.pop_back();
      // A leading backslash or an empty segment would give an empty name in the path, so either
      // one is rejected.
      if (sub.find("\\\\") != std::string::npos || (!sub.empty() && sub.front() == '\\')) {
        throw Failure{"Clave no válida: " + text};
      }
      return {r.handle, r.longName, sub};
    }
  }
  throw Failure{"Clave no válida: \"" + text +
                "\" (debe empezar con HKLM\\, HKCU\\, HKCR\\, HKU\\ o HKCC\\)"};
}

// Turns a store error code into the message the user sees; messages about the store file name the
// file that root is kept in.
std::string storeFailure(LONG code, HKEY root) {
  switch (code) {
    // A key missing at open and a key deleted under an open handle both get the same "not found"
    // text.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_KEY_DELETED: return kNotFound;
    case ERROR_BADDB:
      return "El almacén de configuración " + storePath(root) +
             " está dañado o no es un almacén de configuración.";
    case ERROR_CANTOPEN:
      return "No se puede abrir el almacén de configuración " + storePath(root) + ".";
    case ERROR_CANTREAD:
      return "No se puede leer el almacén de configuración " + storePath(root) + ".";
    case ERROR_CANTWRITE:
      return "No se puede escribir en el almacén de configuración " + storePath(root) + ".";
    case ERROR_ACCESS_DENIED: return "Acceso denegado.";
    case ERROR_INVALID_PARAMETER: return "Clave o nombre no válido.";
    default:
      return "Error " + std::to_string(code) + " del almacén de configuración " + storePath(root) +
             ".";
  }
}

// Every store call goes through here, so any code other than ERROR_SUCCESS ends the command.
void check(LONG code, HKEY root) {
  if (code != ERROR_SUCCESS) throw Failure{storeFailure(code, root)};
}

// Closes a key handle when it goes out of scope.
struct OpenKey {
  // Zero means nothing is open; the handle is closed on scope exit only when a call filled it in.
  HKEY h = 0;
  OpenKey() = default;
  // Copying is disabled so a handle can never be closed twice.
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (h != 0) RegCloseKey(h);
  }
};

struct Options {
  std::vector<std::string> positional;
  // The value name given with /v; /ve stands for the empty default name instead.
  std::optional<std::string> v;
  bool ve = false, va = false, s = false, f = false, y = false;
  // t and d are the raw /t and /d texts, converted by encodeData. sep holds add's /s separator.
  std::optional<std::string> t, d, sep;
};

// allowed lists the switches a verb takes, upper-cased without the slash. "/s" means
// "recursive" for query but "separator, with a value" for add: add lists "S=" too.
Options parseOptions(const std::vector<std::string>& args, std::size_t from,
                     const std::set<std::string>& allowed) {
  Options o;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only arguments of two or three characters starting with "/" or "-" count as switches. Longer
    // ones, such as a key or a file name, are positional.
    if (a.size() >= 2 && (a[0] == '/' || a[0] == '-') && a.size() <= 3) {
      std::string sw = upperName(a.substr(1));
      if (!allowed.count(sw)) throw Failure{"Parámetro no válido: " + a};
      // Takes the next argument as this switch's data and skips it, so data such as "/x" is never
      // read as a switch.
      auto value = [&]() -> std::string {
        if (i + 1 >= args.size()) throw Failure{"Falta el dato del parámetro " + a};
        return args[++i];
      };
      if (sw == "V") {
        o.v = value();
      } else if (sw == "VE") {
        o.ve = true;
      } else if (sw == "VA") {
        o.va = true;
      } else if (sw == "F") {
        o.f = true;
      } else if (sw == "Y") {
        o.y = true;
      } else if (sw == "T") {
        o.t = value();
      } else if (sw == "D") {
        o.d = value();
      } else if (sw == "S") {
        // The same /s letter reads a separator only when the verb's allowed set holds "S=".
        if (allowed.count("S=") != 0) {
          o.sep = value();
        } else {
          o.s = true;
        }
      }
    } else {
      o.positional.push_back(a);
    }
  }
  // At most one of /v, /ve and /va may be given; this is checked after every argument has been
  // read.
  if ((o.v ? 1 : 0) + (o.ve ? 1 : 0) + (o.va ? 1 : 0) > 1)
    throw Failure{"Use solo uno de /v, /ve y /va."};
  return o;
}

// The answer counts as Yes only when its first character is s, S, y or Y, so "Sí" and "yes" agree
// and an empty line refuses.
bool ask(const std::string& question, std::ostream& out, std::istream& in) {
  out << question << " (Sí/No)? " << std::flush;
  std::string answer;
  // At end of input the answer is No. A newline is written so the prompt line is still ended.
  if (!std::getline(in, answer)) {
    out << "\n";
    return false;
  }
  return !answer.empty() &&
         (answer[0] == 's' || answer[0] == 'S' || answer[0] == 'y' || answer[0] == 'Y');
}

// The only types that add accepts by name. typeName uses the first entry that matches.
constexpr std::pair<const char*, DWORD> kTypes[] = {
    {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ}, {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_DWORD", REG_DWORD}, {"REG_QWORD", REG_QWORD},         {"REG_BINARY", REG_BINARY},
    {"REG_NONE", REG_NONE}};

std::string typeName(DWORD type) {
  for (auto [name, t] : kTypes) {
    if (t == type) return name;
  }
  // A type missing from the table is shown in hex: type 0x20 prints as "REG_0x20".
  return "REG_0x" + [&] {
    char b[16];
    std::snprintf(b, sizeof b, "%x", type);
    return std::string(b);
  }();
}

// The first byte is the lowest: bytes 20 4E 00 00 give 0x4E20. The loop runs from the last byte
// down, shifting each earlier byte in below.
std::uint64_t littleEndian(const std::string& data) {
  std::uint64_t n = 0;
  for (std::size_t i = data.size(); i-- > 0;) n = (n << 8) | static_cast<unsigned char>(data[i]);
  return n;
}

std::string hexUpper(const std::string& data) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (char c : data) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// How "reg query" shows a value's data.
std::string showData(DWORD type, const std::string& data) {
  char buf[32];
  switch (type) {
    case REG_SZ:
    // Only text up to the first NUL is shown, so the stored terminator never prints.
    case REG_EXPAND_SZ: return regfile::asUtf8(data.substr(0, data.find('\0')));
    case REG_DWORD:
    case REG_QWORD:
      // A DWORD of exactly 4 bytes, or a QWORD of exactly 8, prints as hex with 0x; any other
      // length prints as raw hex bytes.
      if (data.size() == (type == REG_DWORD ? 4u : 8u)) {
        std::snprintf(buf, sizeof buf, "0x%llx",
                      static_cast<unsigned long long>(littleEndian(data)));
        return buf;
      }
      return hexUpper(data);
    case REG_MULTI_SZ: {
      std::string out;
      std::string rest = data;
      while (!rest.empty() && rest.back() == '\0') rest.pop_back();
      for (char c : rest) out += c == '\0' ? std::string("\\0") : std::string(1, c);
      return regfile::asUtf8(out);
    }
    default: return hexUpper(data);
  }
}

std::string valueLine(const std::string& name, DWORD type, const std::string& data) {
  return "    " + (name.empty() ? std::string("(Predeterminado)") : name) + "    " +
         typeName(type) + "    " + showData(type, data);
}

// Builds the bytes as the store holds them and sets *type. It throws Failure, before anything is
// written, for an unknown type or data that does not fit the type.
std::string encodeData(const std::string& typeText, const std::string& data, const std::string& sep,
                       DWORD* type) {
  std::string t = upperName(typeText);
  bool known = false;
  for (auto [name, code] : kTypes) {
    if (t == name) {
      *type = code;
      known = true;
    }
  }
  if (!known) throw Failure{"Tipo no válido: " + typeText};
  // stoull with base 0 takes decimal, a 0x hex prefix or a leading-0 octal, so "0x10" gives 16,
  // stored as 10 00 00 00. Empty data counts as 0.
  auto number = [&](std::uint64_t max) {
    std::string digits = data.empty() ? "0" : data;
    std::size_t used = 0;
    unsigned long long n = 0;
    try {
      n = std::stoull(digits, &used, 0);
    } catch (...) {
      used = 0;
    }
    // stoull accepts a leading minus and wraps it round, so negative data is refused here, as are
    // trailing characters and values beyond max.
    if (used != digits.size() || digits[0] == '-' || n > max) {
      throw Failure{"Dato no válido para " + t + ": " + data};
    }
    std::string out;
    // The max passed in picks the width: 4 bytes for a DWORD and 8 for a QWORD, lowest byte first.
    int bytes = max == 0xFFFFFFFFull ? 4 : 8;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    return out;
  };
  switch (*type) {
    case REG_SZ:
    // Text is stored with its terminating NUL, matching what regfile reads from .reg files.
    case REG_EXPAND_SZ: return data + '\0';
    case REG_DWORD: return number(0xFFFFFFFFull);
    case REG_QWORD: return number(~0ull);
    case REG_MULTI_SZ: {
      std::string out;
      // With no /s, the separator is the two characters \0. "a\0b" then gives a,NUL,b,NUL and a
      // final NUL. Empty data gives a single NUL.
      std::string s = sep.empty() ? "\\0" : sep;
      std::size_t start = 0;
      while (!data.empty()) {
        std::size_t at = data.find(s, start);
        out += data.substr(start, at == std::string::npos ? std::string::npos : at - start) + '\0';
        if (at == std::string::npos) break;
        start = at + s.size();
      }
      return out + '\0';
    }
    // REG_BINARY and REG_NONE both take pairs of hex digits: "01ff" gives bytes 01 FF. An odd
    // count is refused.
    default: {
      if (data.size() % 2 != 0 ||
          data.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw Failure{"Dato no válido para " + t + ": " + data};
      }
      std::string out;
      for (std::size_t i = 0; i < data.size(); i += 2)
        out += static_cast<char>(std::stoi(data.substr(i, 2), nullptr, 16));
      return out;
    }
  }
}

struct Values {
  struct Item {
    std::string name;
    DWORD type;
    std::string data;
  };
  std::vector<Item> items;
};

// A key's values and sub-keys are each read in one pass, whatever their number.
Values readValues(HKEY key, HKEY root) {
  std::vector<Value> read;
  check(winreg::readValues(key, &read), root);
  Values v;
  v.items.reserve(read.size());
  for (auto& r : read) v.items.push_back({std::move(r.name), r.type, std::move(r.data)});
  return v;
}

std::vector<std::string> readSubKeys(HKEY key, HKEY root) {
  std::vector<std::string> names;
  check(winreg::readSubKeys(key, &names), root);
  return names;
}

// Opens for reading only; a missing key fails here with the "not found" message.
void openKey(const KeyName& k, OpenKey& key) {
  check(RegOpenKeyEx(k.root, k.sub, 0, KEY_READ, &key.h), k.root);
}

// ---- query ----

int matchesBelow(const KeyName& k, const std::string& display,
                 const std::optional<std::string>& name, std::ostream& out) {
  // Walks depth-first, parent before children, and returns how many values matched the name.
  // Without a name, every key is printed and the count is ignored.
  OpenKey key;
  openKey(k, key);
  int matches = 0;
  Values values = readValues(key.h, k.root);
  std::vector<std::string> lines;
  for (const auto& item : values.items) {
    // Names compare after upperName on both sides. A name of "" (from /ve) matches only the
    // default value.
    if (!name || upperName(item.name) == upperName(*name))
      lines.push_back(valueLine(item.name, item.type, item.data));
  }
  // With a name filter, keys without a match are left out of the output entirely.
  if (!name || !lines.empty()) {
    out << display << "\n";
    for (const auto& l : lines) out << l << "\n";
    out << "\n";
    matches += static_cast<int>(lines.size());
  }
  for (const auto& sub : readSubKeys(key.h, k.root)) {
    // An empty sub means the walk started at the root, where adding a separator would leave a
    // leading backslash.
    KeyName child{k.root, k.rootName, k.sub.empty() ? sub : k.sub + "\\" + sub};
    matches += matchesBelow(child, display + "\\" + sub, name, out);
  }
  return matches;
}

int query(const std::vector<std::string>& args, std::ostream& out, std::ostream&, std::istream&) {
  Options o = parseOptions(args, 1, {"V", "VE", "S"});
  if (o.positional.size() != 1) throw Failure{"Indique una sola clave para query."};
  KeyName k = parseKey(o.positional[0]);
  // The key is opened before anything is printed, so a missing key gives only the error.
  OpenKey key;
  openKey(k, key);
  std::string display = k.full();

  if (o.v || o.ve) {
    std::string name = o.ve ? "" : *o.v;
    if (o.s) {
      int matches = matchesBelow(k, display, name, out);
      // Under /s, a search that finds nothing fails like a missing value, with exit code 1.
      if (matches == 0) throw Failure{kNotFound};
      out << "Fin de la búsqueda: " << matches << " coincidencia(s) encontrada(s).\n";
      return 0;
    }
    // Shown with the name as stored, whatever case it was asked with.
    Values::Item item;
    LONG r = readValue(key.h, name, &item.name, &item.type, &item.data);
    if (r == ERROR_FILE_NOT_FOUND) throw Failure{kNotFound};
    check(r, k.root);
    out << "\n" << display << "\n" << valueLine(item.name, item.type, item.data) << "\n\n";
    return 0;
  }
  out << "\n";
  if (o.s) {
    matchesBelow(k, display, std::nullopt, out);
    return 0;
  }
  out << display << "\n";
  Values values = readValues(key.h, k.root);
  for (const auto& item : values.items) out << valueLine(item.name, item.type, item.data) << "\n";
  out << "\n";
  // Without /s, sub-keys are listed by full path but not opened.
  for (const auto& sub : readSubKeys(key.h, k.root)) out << display << "\\" << sub << "\n";
  return 0;
}

// ---- add ----

int add(const std::vector<std::string>& args, std::ostream& out, std::ostream&, std::istream& in) {
  // "S=" makes /s read the separator for REG_MULTI_SZ here, not mean "recursive".
  Options o = parseOptions(args, 1, {"V", "VE", "T", "S", "S=", "D", "F"});
  if (o.positional.size() != 1) throw Failure{"Indique una sola clave para add."};
  if (o.va) throw Failure{"Parámetro no válido para add: /va"};
  KeyName k = parseKey(o.positional[0]);
  if (k.sub.empty()) throw Failure{"Clave no válida: falta la ruta debajo de " + k.rootName};
  // Any of /v, /ve, /d or /t means a value is set. Without them, add only creates the key; /ve
  // alone sets an empty REG_SZ default.
  bool hasValue = o.v || o.ve || o.d || o.t;
  DWORD type = REG_SZ;
  std::string data;
  // Encoded before the key is created, so bad /t or /d data leaves the store untouched.
  if (hasValue)
    data = encodeData(o.t.value_or("REG_SZ"), o.d.value_or(""), o.sep.value_or(""), &type);

  OpenKey key;
  DWORD disposition = 0;
  check(RegCreateKeyEx(k.root, k.sub, 0, KEY_WRITE, &key.h, &disposition), k.root);
  if (hasValue) {
    std::string name = o.v.value_or("");
    DWORD size = 0;
    // Called with no type or data buffer, so it only reports whether the value exists.
    bool exists = RegQueryValueEx(key.h, name, nullptr, nullptr, &size) == ERROR_SUCCESS;
    if (exists && !o.f &&
        !ask("El valor " + (name.empty() ? std::string("(Predeterminado)") : name) +
                 " ya existe, ¿desea sobrescribirlo",
             out, in)) {
      // A refusal goes to out, not err, but still gives exit code 1.
      out << kCancelled << "\n";
      return 1;
    }
    check(RegSetValueEx(key.h, name, type, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<DWORD>(data.size())),
          k.root);
  }
  out << kOk << "\n";
  return 0;
}

// ---- delete ----

int remove(const std::vector<std::string>& args, std::ostream& out, std::ostream&,
           std::istream& in) {
  Options o = parseOptions(args, 1, {"V", "VE", "VA", "F"});
  if (o.positional.size() != 1) throw Failure{"Indique una sola clave para delete."};
  KeyName k = parseKey(o.positional[0]);
  OpenKey key;
  openKey(k, key);
  if (o.v || o.ve) {
    std::string name = o.v.value_or("");
    DWORD size = 0;
    // A missing value fails here with "not found" before the user is asked anything.
    check(RegQueryValueEx(key.h, name, nullptr, nullptr, &size), k.root);
    if (!o.f && !ask("¿Eliminar el valor del Registro " +
                         (name.empty() ? std::string("(Predeterminado)") : name),
                     out, in)) {
      out << kCancelled << "\n";
      return 1;
    }
    check(RegDeleteValue(key.h, name), k.root);
  } else if (o.va) {
    if (!o.f && !ask("¿Eliminar todos los valores de la clave " + k.full(), out, in)) {
      out << kCancelled << "\n";
      return 1;
    }
    // The names are read before the transaction so the loop does not delete from a list that is
    // still being read.
    Values values = readValues(key.h, k.root);
    bool ok = transaction(k.root, [&] {
      for (const auto& item : values.items) check(RegDeleteValue(key.h, item.name), k.root);
      return true;
    });
    // A transaction reporting failure without a Failure thrown is shown as a write failure on the
    // store.
    if (!ok) throw Failure{storeFailure(ERROR_CANTWRITE, k.root)};
  } else {
    if (k.sub.empty()) throw Failure{"No se puede eliminar la clave raíz " + k.rootName + "."};
    if (!o.f && !ask("¿Eliminar definitivamente la clave del Registro " + k.full(), out, in)) {
      out << kCancelled << "\n";
      return 1;
    }
    // Deletes the key with all its sub-keys and values.
    check(RegDeleteTree(k.root, k.sub), k.root);
  }
  out << kOk << "\n";
  return 0;
}

// ---- export / import ----

void collect(const KeyName& k, const std::string& display, std::vector<regfile::Key>& keys) {
  // Collects keys in pre-order, so in the exported file each parent comes before its sub-keys.
  // Paths use the long root name that regfile expects.
  OpenKey key;
  openKey(k, key);
  regfile::Key entry;
  entry.path = display;
  for (auto& item : readValues(key.h, k.root).items) {
    entry.values.push_back(regfile::Value{item.name, false, item.type, item.data});
  }
  keys.push_back(std::move(entry));
  for (const auto& sub : readSubKeys(key.h, k.root)) {
    collect(KeyName{k.root, k.rootName, k.sub.empty() ? sub : k.sub + "\\" + sub},
            display + "\\" + sub, keys);
  }
}

// Through the safe writer: an export replaces the file whole or not at all. It is a copy of
// the store, so it gets the store's rights: owner and group only.
void writeAtomically(const fs::path& file, const std::string& content) {
  // kPrivate gives the file the store's rights, as the comment above says.
  if (files::Status s = files::writeFile(file, content, files::kPrivate); !s) {
    throw Failure{"No se puede escribir el archivo " + file.string() + ": " +
                  std::strerror(s.errnum()) + "."};
  }
}

int exportKey(const std::vector<std::string>& args, std::ostream& out, std::ostream&,
              std::istream& in) {
  Options o = parseOptions(args, 1, {"Y"});
  if (o.positional.size() != 2) throw Failure{"Indique la clave y el archivo para export."};
  KeyName k = parseKey(o.positional[0]);
  fs::path file = o.positional[1];
  std::vector<regfile::Key> keys;
  // The tree is read before asking about the file, so a missing key fails without a prompt.
  collect(k, k.full(), keys);
  std::error_code ec;
  // With an error_code, exists does not throw; when the check fails, the file counts as absent and
  // no question is asked.
  if (fs::exists(file, ec) && !o.y &&
      !ask("El archivo ya existe. ¿Desea sobrescribirlo", out, in)) {
    out << kCancelled << "\n";
    return 1;
  }
  writeAtomically(file, regfile::format(keys));
  out << kOk << "\n";
  return 0;
}

// Applies one parsed .reg entry. A key or value marked for removal that is already gone is not an
// error, so a file can be imported again.
void apply(const regfile::Key& entry) {
  KeyName k = parseKey(entry.path);
  if (entry.remove) {
    if (k.sub.empty()) throw Failure{"No se puede eliminar la clave raíz " + k.rootName + "."};
    LONG r = RegDeleteTree(k.root, k.sub);
    if (r != ERROR_FILE_NOT_FOUND) check(r, k.root);
    return;
  }
  // Writing values needs a sub-key; the bare root is refused, as in add.
  if (k.sub.empty())
    throw Failure{"No se pueden escribir valores en la clave raíz " + k.rootName + "."};
  OpenKey key;
  DWORD disposition = 0;
  check(RegCreateKeyEx(k.root, k.sub, 0, KEY_WRITE, &key.h, &disposition), k.root);
  for (const auto& v : entry.values) {
    if (v.remove) {
      LONG r = RegDeleteValue(key.h, v.name);
      if (r != ERROR_FILE_NOT_FOUND) check(r, k.root);
    } else {
      check(RegSetValueEx(key.h, v.name, v.type,
                          reinterpret_cast<const unsigned char*>(v.data.data()),
                          static_cast<DWORD>(v.data.size())),
            k.root);
    }
  }
}

int importFile(const std::vector<std::string>& args, std::ostream& out, std::ostream&,
               std::istream&) {
  Options o = parseOptions(args, 1, {});
  if (o.positional.size() != 1) throw Failure{"Indique un solo archivo para import."};
  const std::string& file = o.positional[0];
  std::ifstream inFile(file, std::ios::binary);
  if (!inFile) throw Failure{"No se puede leer el archivo " + file + "."};
  // The file is read as raw bytes, since regfile::parse needs the BOM and the UTF-16 content as
  // they are.
  std::string bytes((std::istreambuf_iterator<char>(inFile)), {});
  if (inFile.bad()) throw Failure{"No se puede leer el archivo " + file + "."};

  std::vector<regfile::Key> keys;
  try {
    keys = regfile::parse(bytes);
  } catch (const regfile::Error& e) {
    throw Failure{file + (e.line > 0 ? ", línea " + std::to_string(e.line) : std::string()) + ": " +
                  e.what()};
  }
  for (const auto& entry : keys)
    parseKey(entry.path);  // every key is valid before anything is written

  // All or nothing: one transaction on each store the file touches.
  std::optional<Failure> failure;
  // A Failure is caught and kept instead of being thrown through transaction, so the transaction
  // sees false and the original message is rethrown afterwards.
  auto applyAll = [&] {
    try {
      for (const auto& entry : keys) apply(entry);
      return true;
    } catch (const Failure& f) {
      failure = f;
      return false;
    }
  };
  // HKCU's transaction is nested inside HKLM's, so a file touching both stores commits both or
  // neither.
  bool ok =
      transaction(HKEY_LOCAL_MACHINE, [&] { return transaction(HKEY_CURRENT_USER, applyAll); });
  if (failure) throw *failure;
  // When only the transaction reports failure, the message names the HKLM store.
  if (!ok) throw Failure{storeFailure(ERROR_CANTWRITE, HKEY_LOCAL_MACHINE)};
  out << kOk << "\n";
  return 0;
}

}  // namespace

void addVerb(const std::string& name, const std::string& usage, Verb verb) {
  // Names are stored upper-cased, so run finds them whatever case they are typed in; registering a
  // name again replaces the earlier handler.
  extraVerbs()[upperName(name)] = ExtraVerb{usage, std::move(verb)};
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        std::istream& in) {
  if (args.empty()) {
    err << "ERROR: Falta la operación.\n" << kUsage;
    return 1;
  }
  std::string verb = upperName(args[0]);
  // Help lists extra verbs in the map's order, sorted by their upper-cased names.
  if (verb == "/?" || verb == "-H" || verb == "--HELP" || verb == "HELP") {
    out << kUsage;
    for (const auto& [name, extra] : extraVerbs()) out << "  " << extra.usage << "\n";
    out << "  orva-reg --help | --version\n" << kNotas;
    return 0;
  }
  if (verb == "--VERSION") {
    out << version::texto("orva-reg");
    return 0;
  }
  try {
    // Built-in verbs are tested first, so an added verb with a built-in name is never reached.
    if (verb == "QUERY") return query(args, out, err, in);
    if (verb == "ADD") return add(args, out, err, in);
    if (verb == "DELETE") return remove(args, out, err, in);
    if (verb == "EXPORT") return exportKey(args, out, err, in);
    if (verb == "IMPORT") return importFile(args, out, err, in);
    auto it = extraVerbs().find(verb);
    if (it != extraVerbs().end()) {
      // An added verb gets the arguments after its own name and no input stream, so it cannot ask
      // questions.
      return it->second.verb(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
    }
    err << "ERROR: Operación no válida: " << args[0] << "\n" << kUsage;
    return 1;
  } catch (const Failure& f) {
    err << "ERROR: " << f.message << "\n";
    return 1;
  }
}

}  // namespace orva::regtool
