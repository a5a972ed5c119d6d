// The C interface of the HTTP POST component: each function forwards to one member of
// Webpost through capi::guarded. Loading the library registers the component under its
// name and tells the suite it runs inside a host program.
#include "orva/webpost.h"

#include "common/capi.h"
#include "platform/paths.h"
#include "webpost/webpost.h"

using orva::capi::bytes;
using orva::capi::devolver;
using orva::capi::guarded;
using orva::capi::resultado;
using orva::capi::texto;

namespace {

// Runs when the library is loaded, before any exported function can be called.
__attribute__((constructor)) void alCargar() {
  orva::paths::setInsideHost();
  orva::webpost::registrarComponente();
}

}  // namespace

// The failure kinds keep the order of the suite's HTTP layer.
static_assert(static_cast<int>(orva::http::Failure::None) == ORVA_WEBPOST_FAILURE_NONE);
// Pins each failure kind to its public constant, so the plain int cast in LastFailure gives
// callers the documented values.
static_assert(static_cast<int>(orva::http::Failure::Tls) == ORVA_WEBPOST_FAILURE_TLS);
static_assert(static_cast<int>(orva::http::Failure::Cut) == ORVA_WEBPOST_FAILURE_CUT);
static_assert(static_cast<int>(orva::http::Failure::Other) == ORVA_WEBPOST_FAILURE_OTHER);

// The opaque handle: Estado carries errNumber and errDescription, which the two error functions
// below read.
struct orva_webpost : orva::capi::Estado {
  orva::webpost::Webpost objeto;
};

namespace {

// Turns guarded's result into the public status type; every exported call below goes through here.
template <class Body>
orva_webpost_status llamar(orva_webpost* w, Body&& body) {
  return static_cast<orva_webpost_status>(guarded(w, std::forward<Body>(body)));
}

}  // namespace

extern "C" {

// Handles are made by crear and released only by orva_webpost_destroy.
orva_webpost* orva_webpost_create(void) { return orva::capi::crear<orva_webpost>(); }

// Deleting a null handle does nothing, as in C++.
void orva_webpost_destroy(orva_webpost* w) { delete w; }

// A null handle reads as no error.
int32_t orva_webpost_ErrNumber(const orva_webpost* w) { return w ? w->errNumber : 0; }

// The pointer stays valid until the handle's description changes or the handle is destroyed.
const char* orva_webpost_ErrDescription(const orva_webpost* w) {
  return w ? w->errDescription.c_str() : "";
}

orva_webpost_status orva_webpost_set_RemotePort(orva_webpost* w, int16_t v) {
  return llamar(w, [&](orva_webpost& h) { h.objeto.RemotePort(v); });
}

orva_webpost_status orva_webpost_set_Protocol(orva_webpost* w, int16_t v) {
  return llamar(w, [&](orva_webpost& h) { h.objeto.Protocol(v); });
}

orva_webpost_status orva_webpost_set_RequestTimeout(orva_webpost* w, int16_t seconds) {
  return llamar(w, [&](orva_webpost& h) { h.objeto.RequestTimeout(seconds); });
}

orva_webpost_status orva_webpost_set_Password(orva_webpost* w, const char* value) {
  return llamar(w, [&](orva_webpost& h) { h.objeto.Password(texto(value)); });
}

orva_webpost_status orva_webpost_set_UserName(orva_webpost* w, const char* value) {
  return llamar(w, [&](orva_webpost& h) { h.objeto.UserName(texto(value)); });
}

orva_webpost_status orva_webpost_set_ProxyName(orva_webpost* w, const char* value) {
  return llamar(w, [&](orva_webpost& h) { h.objeto.ProxyName(texto(value)); });
}

// Unlike RemotePort, the proxy port is passed as text.
orva_webpost_status orva_webpost_set_proxyPort(orva_webpost* w, const char* value) {
  return llamar(w, [&](orva_webpost& h) { h.objeto.proxyPort(texto(value)); });
}

// Any nonzero int turns verification on.
orva_webpost_status orva_webpost_set_VerifyHostName(orva_webpost* w, int value) {
  return llamar(w, [&](orva_webpost& h) { h.objeto.VerifyHostName(value != 0); });
}

orva_webpost_status orva_webpost_set_StallTimeout(orva_webpost* w, int16_t seconds) {
  return llamar(w, [&](orva_webpost& h) { h.objeto.StallTimeout(seconds); });
}

orva_webpost_status orva_webpost_set_MaxResponseSize(orva_webpost* w, int32_t bytes) {
  return llamar(w, [&](orva_webpost& h) { h.objeto.MaxResponseSize(bytes); });
}

orva_webpost_status orva_webpost_LastError(orva_webpost* w, const char** text) {
  // Only the text is returned; no length is asked for.
  return llamar(w, [&](orva_webpost& h) { devolver(h, h.objeto.LastError(), text, nullptr); });
}

orva_webpost_status orva_webpost_LastFailure(orva_webpost* w, int* failure) {
  // Which int comes out is fixed by the static_asserts above.
  return llamar(
      w, [&](orva_webpost& h) { resultado(failure) = static_cast<int>(h.objeto.LastFailure()); });
}

orva_webpost_status orva_webpost_PostRequest(orva_webpost* w, const char* ScriptName,
                                             const char* sRequestType, const char* sData,
                                             size_t sDataLength, const char** answer,
                                             size_t* answerLength) {
  return llamar(w, [&](orva_webpost& h) {
    resultado(answer);
    // The body is taken by the length given.
    std::string datos = bytes(sData, sDataLength);
    devolver(h, h.objeto.PostRequest(texto(ScriptName), texto(sRequestType), datos), answer,
             answerLength);
  });
}

orva_webpost_status orva_webpost_execute(orva_webpost* w, const char* URL, const char* Operation,
                                         const char* inputData, size_t inputDataLength,
                                         const char* imputHdrs, const char** answer,
                                         size_t* answerLength) {
  return llamar(w, [&](orva_webpost& h) {
    resultado(answer);
    devolver(h,
             h.objeto.execute(texto(URL), Operation ? Operation : "",
                              bytes(inputData, inputDataLength), imputHdrs ? imputHdrs : ""),
             answer, answerLength);
  });
}

orva_webpost_status orva_webpost_executeBinary(orva_webpost* w, const char* URL,
                                               const char* Operation, const char* inputData,
                                               size_t inputDataLength, const char* imputHdrs,
                                               const char* nomArchivo, int* saved) {
  return llamar(w, [&](orva_webpost& h) {
    // The bool result reaches C as 1 or 0.
    resultado(saved) = h.objeto.executeBinary(texto(URL), Operation ? Operation : "",
                                              bytes(inputData, inputDataLength),
                                              imputHdrs ? imputHdrs : "", texto(nomArchivo))
                           ? 1
                           : 0;
  });
}

orva_webpost_status orva_webpost_PostRequestBinary(orva_webpost* w, const char* ScriptName,
                                                   const char* sRequestType, const char* sData,
                                                   size_t sDataLength, const char* nomArchivo,
                                                   int* saved) {
  return llamar(w, [&](orva_webpost& h) {
    std::string datos = bytes(sData, sDataLength);
    // Same shape as executeBinary, except that the body is copied first and the request type is
    // passed through texto.
    resultado(saved) =
        h.objeto.PostRequestBinary(texto(ScriptName), texto(sRequestType), datos, texto(nomArchivo))
            ? 1
            : 0;
  });
}

}  // extern "C"
