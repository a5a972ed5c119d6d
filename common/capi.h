// The boundary of the suite's C interfaces, the shared libraries integrators load (the
// connection control, webpost, cUnzip): each C function forwards to one member of a C++
// object and turns whatever the member throws into a result code with an error number and
// description kept on the handle. No exception crosses this boundary.
//
// Every C interface uses the same result codes, each library under its own prefix
// (ORVA_CONECTAR_OK, ORVA_WEBPOST_OK, ...), and the classic run-time numbers its callers have
// always seen for these failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace orva::capi {

enum Resultado : int {
  Ok = 0,
  FueraDeIntervalo = 2,   // an index outside a list: number 9
  ArgumentoInvalido = 3,  // a NULL pointer where data is needed: number 5
  SinMemoria = 4,         // number 7
  Fallo = 5,              // the member itself failed: its own number and description
};

inline constexpr std::int32_t kFueraDeIntervalo = 9;   // Subscript out of range
inline constexpr std::int32_t kArgumentoInvalido = 5;  // Invalid procedure call or argument
inline constexpr std::int32_t kSinMemoria = 7;         // Out of memory

// A member's own failure, with the number its callers know it by.
class ErrorMiembro : public std::runtime_error {
 public:
  ErrorMiembro(std::int32_t numero, const std::string& descripcion)
      : std::runtime_error(descripcion), numero_(numero) {}
  std::int32_t numero() const { return numero_; }

 private:
  std::int32_t numero_;
};

// What every handle keeps beside its object: the last error, and the text last handed back
// (valid until the next call on the handle that hands one back).
struct Estado {
  std::int32_t errNumber = 0;
  std::string errDescription;
  std::string salida;
};

// A text argument: NULL where a text is needed is a caller's error.
inline std::string texto(const char* t) {
  if (t == nullptr) throw std::invalid_argument("NULL where a text is needed.");
  return t;
}

// A byte string argument (pointer and length); NULL with length 0 is the empty string.
inline std::string bytes(const char* data, std::size_t length) {
  if (data == nullptr && length != 0) {
    throw std::invalid_argument("Data pointer is NULL with length " + std::to_string(length) + ".");
  }
  return data == nullptr ? std::string() : std::string(data, length);
}

template <class T>
T& resultado(T* puntero) {
  if (puntero == nullptr) throw std::invalid_argument("Result pointer is NULL.");
  return *puntero;
}

// Hands a text back: kept on the handle, followed by a NUL; length may be NULL.
inline void devolver(Estado& e, std::string valor, const char** data, std::size_t* length) {
  resultado(data);
  e.salida = std::move(valor);
  *data = e.salida.c_str();
  if (length != nullptr) *length = e.salida.size();
}

inline int fallar(Estado& e, Resultado r, std::int32_t numero, const char* descripcion) noexcept {
  e.errNumber = numero;
  try {
    e.errDescription = descripcion;
  } catch (...) {
    e.errDescription.clear();
  }
  return r;
}

// Runs one member call on a handle (an Estado) and turns its failure into a result code.
template <class Handle, class Body>
int guarded(Handle* h, Body&& body) noexcept {
  if (h == nullptr) return ArgumentoInvalido;
  Estado& e = *h;
  try {
    body(*h);
    e.errNumber = 0;
    e.errDescription.clear();
    return Ok;
  } catch (const ErrorMiembro& x) {
    return fallar(e, Fallo, x.numero(), x.what());
  } catch (const std::out_of_range& x) {
    return fallar(e, FueraDeIntervalo, kFueraDeIntervalo, x.what());
  } catch (const std::invalid_argument& x) {
    return fallar(e, ArgumentoInvalido, kArgumentoInvalido, x.what());
  } catch (const std::bad_alloc&) {
    return fallar(e, SinMemoria, kSinMemoria, "Out of memory.");
  } catch (const std::length_error&) {
    return fallar(e, SinMemoria, kSinMemoria, "Out of memory.");
  } catch (const std::exception& x) {
    return fallar(e, Fallo, kArgumentoInvalido, x.what());
  } catch (...) {
    return fallar(e, Fallo, kArgumentoInvalido, "Unknown failure.");
  }
}

// A handle's constructor, for create(): NULL when memory runs out or the object cannot be
// made.
template <class Handle>
Handle* crear() noexcept {
  try {
    return new Handle();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace orva::capi
