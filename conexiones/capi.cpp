// The C interface of the connection control: each function forwards to one member of
// Conectar through capi::guarded. Loading the library registers the components the control
// creates by name (the HTTP POST component of the proxy path) and tells the suite it runs
// inside a host program.
#include "orva/conexiones.h"

#include <memory>

#include "common/capi.h"
#include "conexiones/conectar.h"
#include "platform/paths.h"

using orva::capi::bytes;
using orva::capi::devolver;
using orva::capi::guarded;
using orva::capi::resultado;
using orva::capi::texto;
using orva::conexiones::Conectar;

namespace {

// The message boxes of the dial-up half, to the host's callback (none: the first button).
class DialogosC final : public orva::Dialogs {
 public:
  // With no host callback, the box answers as if its first button were pressed. Otherwise the
  // buttons and icon go to the host as ints, and the int it returns is cast straight back to
  // Respuesta, so the host must answer with one of those values.
  orva::Respuesta msgBox(const std::string& t, orva::Botones botones, orva::Icono icono,
                         const std::string& titulo) override {
    if (fn == nullptr) return orva::primerBoton(botones);
    return static_cast<orva::Respuesta>(
        fn(usuario, t.c_str(), static_cast<int>(botones), static_cast<int>(icono), titulo.c_str()));
  }
  // No input box is ever shown: the default text is returned unchanged, whatever the prompt or
  // title.
  std::string inputBox(const std::string&, const std::string&,
                       const std::string& defecto) override {
    return defecto;
  }
  // Set by orva_conectar_OnMsgBox. usuario is handed back untouched as the callback's first
  // argument.
  orva_conectar_msgbox_fn fn = nullptr;
  void* usuario = nullptr;
};

// Runs when the shared library is loaded, before any handle exists, so every control created later
// already sees the host flag and the registered component.
__attribute__((constructor)) void alCargar() {
  orva::paths::setInsideHost();
  orva::conexiones::registrarComponente();
}

}  // namespace

// Through capi::Estado the handle carries errNumber and errDescription, which the two error
// getters below read directly.
struct orva_conectar : orva::capi::Estado {
  // dialogos is declared before control, so it is built first and control receives a live shared
  // pointer. The handle keeps its own pointer so OnMsgBox can rewire the callback afterwards.
  std::shared_ptr<DialogosC> dialogos = std::make_shared<DialogosC>();
  Conectar control{dialogos};
};

namespace {

// Each entry point runs its body through guarded with the handle and casts the int that guarded
// returns to the C status type.
template <class Body>
orva_conectar_status llamar(orva_conectar* c, Body&& body) {
  return static_cast<orva_conectar_status>(guarded(c, std::forward<Body>(body)));
}

}  // namespace

extern "C" {

// Release the handle with orva_conectar_destroy. Deleting a null handle does nothing.
orva_conectar* orva_conectar_create(void) { return orva::capi::crear<orva_conectar>(); }

void orva_conectar_destroy(orva_conectar* c) { delete c; }

// The error getters bypass guarded, so a null handle just reads as error 0.
int32_t orva_conectar_ErrNumber(const orva_conectar* c) { return c ? c->errNumber : 0; }

// A null handle gives an empty literal. Otherwise the pointer is into the handle's own
// errDescription and stays valid only while that string is unchanged.
const char* orva_conectar_ErrDescription(const orva_conectar* c) {
  return c ? c->errDescription.c_str() : "";
}

orva_conectar_status orva_conectar_OnError(orva_conectar* c, orva_conectar_error_fn fn,
                                           void* user_data) {
  return llamar(c, [&](orva_conectar& h) {
    // The handler is cleared first, so passing a null fn removes an earlier handler. codigo goes
    // to the host by address, so the host can change the error code the control sees.
    h.control.OnError = nullptr;
    if (fn != nullptr)
      h.control.OnError = [fn, user_data](int32_t& codigo) { fn(user_data, &codigo); };
  });
}

orva_conectar_status orva_conectar_OnEventos(orva_conectar* c, orva_conectar_eventos_fn fn,
                                             void* user_data) {
  return llamar(c, [&](orva_conectar& h) {
    // Same as OnError: the old handler is cleared first, so a null fn unhooks it.
    h.control.eventosPendientes = nullptr;
    if (fn != nullptr) h.control.eventosPendientes = [fn, user_data] { fn(user_data); };
  });
}

// No clearing step is needed here, because a stored null fn makes msgBox fall back to the first
// button.
orva_conectar_status orva_conectar_OnMsgBox(orva_conectar* c, orva_conectar_msgbox_fn fn,
                                            void* user_data) {
  return llamar(c, [&](orva_conectar& h) {
    h.dialogos->fn = fn;
    h.dialogos->usuario = user_data;
  });
}

// ---- Transaction sending ----

orva_conectar_status orva_conectar_get_salida(orva_conectar* c, const char** data, size_t* length) {
  // The output goes out as a pointer plus length rather than as zero-ended text.
  return llamar(c, [&](orva_conectar& h) { devolver(h, h.control.salida(), data, length); });
}

// The output is taken as a pointer plus length, not as a zero-ended string.
orva_conectar_status orva_conectar_set_salida(orva_conectar* c, const char* data, size_t length) {
  return llamar(c, [&](orva_conectar& h) { h.control.salida(bytes(data, length)); });
}

// A null length pointer means only the text pointer is handed back, for zero-ended text.
orva_conectar_status orva_conectar_get_DireccionHost(orva_conectar* c, const char** url) {
  return llamar(c, [&](orva_conectar& h) { devolver(h, h.control.DireccionHost(), url, nullptr); });
}

orva_conectar_status orva_conectar_set_DireccionHost(orva_conectar* c, const char* url) {
  return llamar(c, [&](orva_conectar& h) { h.control.DireccionHost(texto(url)); });
}

orva_conectar_status orva_conectar_get_portHost(orva_conectar* c, int16_t* value) {
  return llamar(c, [&](orva_conectar& h) { resultado(value) = h.control.portHost(); });
}

orva_conectar_status orva_conectar_set_portHost(orva_conectar* c, int16_t value) {
  return llamar(c, [&](orva_conectar& h) { h.control.portHost(value); });
}

orva_conectar_status orva_conectar_get_tiempoConec(orva_conectar* c, int16_t* value) {
  return llamar(c, [&](orva_conectar& h) { resultado(value) = h.control.tiempoConec(); });
}

orva_conectar_status orva_conectar_set_tiempoConec(orva_conectar* c, int16_t value) {
  return llamar(c, [&](orva_conectar& h) { h.control.tiempoConec(value); });
}

orva_conectar_status orva_conectar_get_Usuario(orva_conectar* c, const char** value) {
  return llamar(c, [&](orva_conectar& h) { devolver(h, h.control.Usuario(), value, nullptr); });
}

orva_conectar_status orva_conectar_set_Usuario(orva_conectar* c, const char* value) {
  return llamar(c, [&](orva_conectar& h) { h.control.Usuario(texto(value)); });
}

orva_conectar_status orva_conectar_get_Password(orva_conectar* c, const char** value) {
  return llamar(c, [&](orva_conectar& h) { devolver(h, h.control.Password(), value, nullptr); });
}

orva_conectar_status orva_conectar_set_Password(orva_conectar* c, const char* value) {
  return llamar(c, [&](orva_conectar& h) { h.control.Password(texto(value)); });
}

orva_conectar_status orva_conectar_set_aplicacion(orva_conectar* c, const char* value) {
  return llamar(c, [&](orva_conectar& h) { h.control.aplicacion(texto(value)); });
}

orva_conectar_status orva_conectar_set_tipoAplicacion(orva_conectar* c, const char* value) {
  return llamar(c, [&](orva_conectar& h) { h.control.tipoAplicacion(texto(value)); });
}

// resultado(answer) is called before the message is built or sent, so the answer out-pointer is
// dealt with before the transaction runs. The answer comes back with its length.
orva_conectar_status orva_conectar_generarTrx(orva_conectar* c, const char* mensaje,
                                              size_t mensajeLength, const char** answer,
                                              size_t* answerLength) {
  return llamar(c, [&](orva_conectar& h) {
    resultado(answer);
    // The message is rebuilt from pointer and length and passed as a named string, as guardarLog's
    // line is below.
    std::string m = bytes(mensaje, mensajeLength);
    devolver(h, h.control.generarTrx(m), answer, answerLength);
  });
}

orva_conectar_status orva_conectar_guardarLog(orva_conectar* c, const char* data, size_t length) {
  return llamar(c, [&](orva_conectar& h) {
    std::string linea = bytes(data, length);
    h.control.guardarLog(linea);
  });
}

// Maps the control's three outcomes onto the C constants. Any other value matches no case and
// leaves *value unwritten.
orva_conectar_status orva_conectar_Desenlace(orva_conectar* c, int* value) {
  return llamar(c, [&](orva_conectar& h) {
    switch (h.control.desenlace()) {
      case Conectar::Desenlace::Respuesta: resultado(value) = ORVA_CONECTAR_RESPUESTA; break;
      case Conectar::Desenlace::SinRespuesta: resultado(value) = ORVA_CONECTAR_SIN_RESPUESTA; break;
      case Conectar::Desenlace::Fallo: resultado(value) = ORVA_CONECTAR_FALLO; break;
    }
  });
}

// The cause is handed out as a pointer plus length.
orva_conectar_status orva_conectar_Causa(orva_conectar* c, const char** data, size_t* length) {
  return llamar(c, [&](orva_conectar& h) { devolver(h, h.control.causa(), data, length); });
}

// ---- Dial-up links ----

orva_conectar_status orva_conectar_get_TimeOut(orva_conectar* c, int16_t* value) {
  // The dial-up timeout is kept apart from tiempoConec, which the transaction sender uses.
  return llamar(c, [&](orva_conectar& h) { resultado(value) = h.control.TimeOut(); });
}

orva_conectar_status orva_conectar_set_TimeOut(orva_conectar* c, int16_t value) {
  return llamar(c, [&](orva_conectar& h) { h.control.TimeOut(value); });
}

// The out-pointer is taken first, then DialInternet's bool is stored as 1 or 0. reintentos is
// passed through as given.
orva_conectar_status orva_conectar_DialInternet(orva_conectar* c, const char* Entry,
                                                uint8_t reintentos, int* result) {
  return llamar(c, [&](orva_conectar& h) {
    resultado(result);
    *result = h.control.DialInternet(texto(Entry), reintentos) ? 1 : 0;
  });
}

// Each C string is converted with texto before DialAutomatico runs. Its bool result is stored as 1
// or 0.
orva_conectar_status orva_conectar_DialAutomatico(orva_conectar* c, uint8_t Zona,
                                                  const char* Usuario, const char* Password,
                                                  const char* Prefix, int* result) {
  return llamar(c, [&](orva_conectar& h) {
    resultado(result);
    *result =
        h.control.DialAutomatico(Zona, texto(Usuario), texto(Password), texto(Prefix)) ? 1 : 0;
  });
}

// Both out-pointers are taken before Status fills them through references.
orva_conectar_status orva_conectar_Status(orva_conectar* c, int32_t* estado, int32_t* Error) {
  return llamar(c, [&](orva_conectar& h) {
    resultado(estado);
    resultado(Error);
    h.control.Status(*estado, *Error);
  });
}

orva_conectar_status orva_conectar_Conectado(orva_conectar* c, int* result) {
  return llamar(c, [&](orva_conectar& h) {
    resultado(result);
    *result = h.control.Conectado() ? 1 : 0;
  });
}

// The handle number is stored as Conectado reports it, not folded to 0/1 like Conectado.
orva_conectar_status orva_conectar_ConectadoConHandle(orva_conectar* c, int32_t* result) {
  return llamar(c, [&](orva_conectar& h) {
    resultado(result);
    *result = h.control.ConectadoConHandle();
  });
}

// The entry name comes back as zero-ended text, with no length.
orva_conectar_status orva_conectar_ConectadoConEntry(orva_conectar* c, const char** entry) {
  return llamar(c, [&](orva_conectar& h) {
    resultado(entry);
    devolver(h, h.control.ConectadoConEntry(), entry, nullptr);
  });
}

orva_conectar_status orva_conectar_ConectoControl(orva_conectar* c, int* result) {
  return llamar(c, [&](orva_conectar& h) {
    resultado(result);
    *result = h.control.ConectoControl() ? 1 : 0;
  });
}

orva_conectar_status orva_conectar_Colgar(orva_conectar* c) {
  return llamar(c, [&](orva_conectar& h) { h.control.Colgar(); });
}

// The same count appears in the error text of PhoneBookEntry.
orva_conectar_status orva_conectar_PhoneBookEntries(orva_conectar* c, int32_t* count) {
  return llamar(c, [&](orva_conectar& h) {
    resultado(count);
    *count = h.control.PhoneBookEntries();
  });
}

// An index with no entry throws out_of_range inside the guarded body. For example, i = 5 in a book
// of 3 gives "Subscript out of range: entry 5 of 3".
orva_conectar_status orva_conectar_PhoneBookEntry(orva_conectar* c, int16_t i, const char** entry) {
  return llamar(c, [&](orva_conectar& h) {
    resultado(entry);
    std::optional<std::string> nombre = h.control.PhoneBookEntry(i);
    if (!nombre) {
      throw std::out_of_range("Subscript out of range: entry " + std::to_string(i) + " of " +
                              std::to_string(h.control.PhoneBookEntries()));
    }
    devolver(h, *nombre, entry, nullptr);
  });
}

}  // extern "C"
