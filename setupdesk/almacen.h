// The configuration manager's access to the machine settings store: the suite's Registry,
// used fail-closed. A value that is not there is told from a store that cannot be read, and
// a write that failed from one that was kept: the configuration manager writes what every
// other program then trusts, and the access code must never read as "none set" because the
// store is broken.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/registry.h"
#include "setupdesk/ajustes.h"

namespace orva::setupdesk {

// The store could not be read or written: names the store file, the value and the reason.
using ErrorAjustes = ErrorAlmacen;

class Almacen {
 public:
  // readBuffer: the longest value readable is one byte less; a longer one reads as absent,
  // as in every program of the suite.
  explicit Almacen(std::size_t readBuffer) : registro_(readBuffer) {}

  // The value, or nullopt when the key or the value does not exist (or does not fit the
  // read buffer). Throws ErrorAjustes when the store cannot be read.
  std::optional<std::string> valor(std::string_view seccion, std::string_view nombre) const {
    return registro_.leerGuardado(seccion, nombre);
  }

  // The value as read under a's read name; a's default when it is absent or empty.
  std::string leer(const ajustes::Ajuste& a) const {
    return registro_.leerEstricto(a.seccion, a.leido, a.defecto);
  }

  // Writes one text value under the section, creating the key. Throws ErrorAjustes.
  void grabar(std::string_view seccion, std::string_view nombre, std::string_view texto) const {
    registro_.grabarEstricto(seccion, nombre, texto);
  }
  void grabar(const ajustes::Ajuste& a, std::string_view texto) const {
    grabar(a.seccion, a.escrito, texto);
  }

  // Runs fn as one change of the store: every grabar inside is kept, or none is (fn
  // throwing, or the store refusing the commit). Throws ErrorAjustes on a refused commit.
  void enUnaVez(const std::function<void()>& fn) const { registro_.enUnaVez(fn); }

  // The file behind the machine store, for messages.
  static std::string archivo() { return winreg::storePath(winreg::HKEY_LOCAL_MACHINE); }

 private:
  Registry registro_;
};

}  // namespace orva::setupdesk
