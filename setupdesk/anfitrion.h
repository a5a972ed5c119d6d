// What the forms ask of the program that shows them: open another form, wait, end. The Qt
// program answers with windows; tests answer with doubles that drive the forms opened.
#pragma once

#include <chrono>

namespace orva::setupdesk {

class configurador;
class configServiciosFarmacia;
class Prestadores;

// How the program ended.
enum class Salida : int {
  Hecho = 0,          // saved, or left with "Salir"
  Uso = 1,            // unknown option: nothing done
  SinAcceso = 2,      // the access code was cancelled or failed four times
  ErrorAjustes = 3,   // the settings store could not be read or written
  ClaveNoFijada = 4,  // --set-access-code: the code was not set (message says why)
  SinPantalla = 5     // no display to show the forms on
};

class Anfitrion {
 public:
  virtual ~Anfitrion() = default;
  // The access code was accepted: the configuration form takes over.
  virtual void mostrarConfigurador() = 0;
  // Modal: returns once the form has closed.
  virtual void abrir(configServiciosFarmacia& formulario) = 0;
  virtual void abrir(Prestadores& formulario) = 0;
  // Ends the program once the handler that asks returns.
  virtual void terminar(Salida salida) = 0;
  // The pause before another try of the access code; the form stays shown and does
  // nothing meanwhile.
  virtual void esperar(std::chrono::seconds tiempo) = 0;
};

}  // namespace orva::setupdesk
