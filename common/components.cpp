/*
 * Keeps a process-wide, mutex-guarded table that maps an upper-cased ProgID to an interface type
 * and a type-erased factory. put replaces any earlier entry under the same ProgID, and quitar
 * removes one.
 */
#include "common/components.h"

#include <map>
#include <mutex>

#include "platform/registry/winreg.h"

namespace orva::components {
namespace {

struct Entry {
  std::type_index type;
  detail::AnyFactory factory;
};

std::mutex& mutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, Entry>& table() {
  static std::map<std::string, Entry> t;
  return t;
}

}  // namespace

namespace detail {

void put(std::string_view progId, std::type_index type, AnyFactory factory) {
  std::lock_guard lock(mutex());
  table().insert_or_assign(winreg::upperName(progId), Entry{type, std::move(factory)});
}

std::shared_ptr<void> make(std::string_view progId, std::type_index type) {
  AnyFactory factory;
  {
    std::lock_guard lock(mutex());
    auto it = table().find(winreg::upperName(progId));
    // A ProgID registered for a different interface gives nullptr rather than an object cast to
    // the wrong type.
    if (it == table().end() || it->second.type != type) return nullptr;
    factory = it->second.factory;
  }
  // The factory is called outside the lock, so it may itself use this table without deadlocking.
  return factory();
}

}  // namespace detail

void quitar(std::string_view progId) {
  std::lock_guard lock(mutex());
  table().erase(winreg::upperName(progId));
}

}  // namespace orva::components
