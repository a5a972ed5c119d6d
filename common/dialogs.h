// Message boxes and input boxes go through this port, so the logic never shows a window
// itself: the Qt programs plug in a view that shows real boxes, tests plug in Recorder.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace orva {

// Buttons and answers with the values the programs have always used.
enum class Botones {
  OK = 0,
  OKCancel = 1,
  AbortRetryIgnore = 2,
  YesNoCancel = 3,
  YesNo = 4,
  RetryCancel = 5
};
enum class Respuesta { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
enum class Icono { Ninguno = 0, Critico = 16, Pregunta = 32, Exclamacion = 48, Informacion = 64 };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual Respuesta msgBox(const std::string& texto, Botones botones, Icono icono,
                           const std::string& titulo) = 0;
  // Returns the text typed, or "" when cancelled.
  virtual std::string inputBox(const std::string& pregunta, const std::string& titulo,
                               const std::string& defecto) = 0;
};

// Headless programs: every box is logged nowhere and answered with its first button.
class SinDialogos : public Dialogs {
 public:
  Respuesta msgBox(const std::string&, Botones botones, Icono, const std::string&) override;
  std::string inputBox(const std::string&, const std::string&,
                       const std::string& defecto) override {
    return defecto;
  }
};

// Test double: records every box and answers from a queue (first button when empty).
class Recorder : public Dialogs {
 public:
  struct Caja {
    std::string texto;
    Botones botones;
    Icono icono;
    std::string titulo;
  };
  std::vector<Caja> mostradas;
  std::deque<Respuesta> respuestas;
  std::deque<std::string> textos;

  Respuesta msgBox(const std::string& texto, Botones botones, Icono icono,
                   const std::string& titulo) override;
  std::string inputBox(const std::string& pregunta, const std::string& titulo,
                       const std::string& defecto) override;
};

Respuesta primerBoton(Botones botones);

}  // namespace orva
