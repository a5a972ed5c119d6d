// What the launcher's form needs from the world around it: a host that lets window events
// run and ends the program, and a process starter. The program plugs in Qt or a plain
// loop and the real starter; tests plug in recorders.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace orva::launcher {

class Anfitrion {
 public:
  virtual ~Anfitrion() = default;
  // Waits, letting window events run meanwhile (timers keep firing).
  virtual void pausar(std::chrono::milliseconds ms) = 0;
  // Lets pending window events run.
  virtual void doEvents() = 0;
  // Ends the program once the current event is done.
  virtual void terminar() = 0;
};

class Lanzador {
 public:
  virtual ~Lanzador() = default;
  // Starts argv[0] with the rest as its arguments and does not wait for it. On failure
  // returns false and says why in error.
  virtual bool iniciar(const std::vector<std::string>& argv, std::string& error) = 0;
};

}  // namespace orva::launcher
