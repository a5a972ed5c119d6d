// Component factory: the suite's stand-in for creating a COM class by its ProgID and
// calling it late-bound. A component registers a factory under its ProgID for the typed
// interface it offers; a client asks for that interface by ProgID. Tests register a
// double under the same ProgID. ProgIDs compare without regard to case.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace orva::components {

namespace detail {
using AnyFactory = std::function<std::shared_ptr<void>()>;
void put(std::string_view progId, std::type_index type, AnyFactory factory);
// nullptr when nothing is registered under progId or it offers another interface.
std::shared_ptr<void> make(std::string_view progId, std::type_index type);
}  // namespace detail

template <class Interface>
void registrar(std::string_view progId, std::function<std::shared_ptr<Interface>()> factory) {
  detail::put(progId, std::type_index(typeid(Interface)),
              [f = std::move(factory)]() -> std::shared_ptr<void> { return f(); });
}

// The object, or nullptr ("ActiveX component can't create object").
template <class Interface>
std::shared_ptr<Interface> crear(std::string_view progId) {
  return std::static_pointer_cast<Interface>(
      detail::make(progId, std::type_index(typeid(Interface))));
}

void quitar(std::string_view progId);

}  // namespace orva::components
