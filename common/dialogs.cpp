/*
 * Answers the Dialogs port without a window: primerBoton picks the first button of a set,
 * SinDialogos answers with it, and Recorder logs each box in mostradas before answering from its
 * queues.
 */
#include "common/dialogs.h"

namespace orva {

Respuesta primerBoton(Botones botones) {
  switch (botones) {
    case Botones::OK:
    case Botones::OKCancel: return Respuesta::OK;
    case Botones::AbortRetryIgnore: return Respuesta::Abort;
    case Botones::YesNoCancel:
    case Botones::YesNo: return Respuesta::Yes;
    case Botones::RetryCancel: return Respuesta::Retry;
  }
  // Reached only by a Botones value outside the six named ones.
  return Respuesta::OK;
}

Respuesta SinDialogos::msgBox(const std::string&, Botones botones, Icono, const std::string&) {
  return primerBoton(botones);
}

Respuesta Recorder::msgBox(const std::string& texto, Botones botones, Icono icono,
                           const std::string& titulo) {
  mostradas.push_back({texto, botones, icono, titulo});
  if (respuestas.empty()) return primerBoton(botones);
  Respuesta r = respuestas.front();
  respuestas.pop_front();
  return r;
}

std::string Recorder::inputBox(const std::string& pregunta, const std::string& titulo,
                               const std::string& defecto) {
  // An input box is logged as an OKCancel box with no icon, its question standing as the text.
  mostradas.push_back({pregunta, Botones::OKCancel, Icono::Ninguno, titulo});
  if (textos.empty()) return defecto;
  std::string t = textos.front();
  textos.pop_front();
  return t;
}

}  // namespace orva
