// The access code that guards the configuration manager. It is not a secret inside the
// program (anyone with a copy could read it back): the installer chooses it, and the
// machine settings store keeps only a salted PBKDF2-HMAC-SHA256 hash of it:
//   "pbkdf2-sha256$" iterations "$" salt (hex) "$" hash (hex)
// Failed attempts are counted in the store, with the moment of the last one, so that every
// further attempt waits a little longer, whether or not the program was started again.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "setupdesk/almacen.h"

namespace orva::setupdesk {

class ClaveAcceso {
 public:
  // PBKDF2 iterations for a code set now (codes set before keep their own count).
  static constexpr unsigned kIteraciones = 600000;
  // The shortest code an operator may choose.
  static constexpr std::size_t kLargoMinimo = 6;

  explicit ClaveAcceso(const Almacen& almacen, unsigned iteraciones = kIteraciones);

  // Whether a code has been set. Throws ErrorAjustes when the store cannot be read, or
  // when what it holds is not a hash this program wrote: a damaged record never reads as
  // "none set", which would let anyone choose a new code.
  bool hayClave() const;

  // Whether codigo is the code set. Throws as hayClave; false when none is set.
  bool verificar(std::string_view codigo) const;

  // Sets the code (a new salt each time) and clears the failure count. Throws ErrorAjustes.
  void fijar(std::string_view codigo) const;

  // How long the next attempt must still wait, given the failures since the last good code
  // and the time passed since the last of them.
  std::chrono::seconds esperaPendiente() const;
  void registrarFalla() const;
  void registrarExito() const;

  // The wait after n failures in a row: none for the first two, then 1, 2, 4 ... seconds,
  // at most a minute.
  static std::chrono::seconds demora(long fallas);

  // The stored form of codigo with the given salt (tests compare it with known values).
  static std::string derivar(std::string_view codigo, std::string_view sal, unsigned iteraciones);

 private:
  long fallas() const;
  const Almacen& almacen_;
  unsigned iteraciones_;
};

}  // namespace orva::setupdesk
