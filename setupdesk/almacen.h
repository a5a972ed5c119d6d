// The configuration manager's access to the machine settings store. Unlike the suite's
// plain Registry (which reads every failure as "" and writes silently), this layer tells a
// value that is not there from a store that cannot be read, and a write that failed from
// one that was kept: the configuration manager writes what every other program then
// trusts, and the access code must never read as "none set" because the store is broken.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "setupdesk/ajustes.h"

namespace orva::setupdesk {

// The store could not be read or written: names the store file, the key, the value and
// the platform's result code.
class ErrorAjustes : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Almacen {
 public:
  // readBuffer: the longest value readable is one byte less; a longer one reads as absent,
  // as in every program of the suite.
  explicit Almacen(std::size_t readBuffer);

  // The value, or nullopt when the key or the value does not exist (or does not fit the
  // read buffer). Throws ErrorAjustes when the store cannot be read.
  std::optional<std::string> valor(std::string_view seccion, std::string_view nombre) const;

  // The value as read under a's read name; a's default when it is absent or empty.
  std::string leer(const ajustes::Ajuste& a) const;

  // Writes one text value under the section, creating the key. Throws ErrorAjustes.
  void grabar(std::string_view seccion, std::string_view nombre, std::string_view texto) const;
  void grabar(const ajustes::Ajuste& a, std::string_view texto) const {
    grabar(a.seccion, a.escrito, texto);
  }

  // Runs fn as one change of the store: every grabar inside is kept, or none is (fn
  // throwing, or the store refusing the commit). Throws ErrorAjustes on a refused commit.
  void enUnaVez(const std::function<void()>& fn) const;

  // The file behind the machine store, for messages.
  static std::string archivo();

 private:
  std::size_t buffer_;
};

}  // namespace orva::setupdesk
