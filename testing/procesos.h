// Processes for tests: the suite's programs found where the build put them ($ORVA_BIN, set
// by CTest), a program run to its end within a bound, a program left running and stopped
// within a bound, and a bounded wait for a file. Nothing here waits without a limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::pruebas {

// Folder of the built programs: $ORVA_BIN, else bin/ beside the test binaries' folder.
std::filesystem::path binarios();
// binarios() / nombre.
std::filesystem::path programa(std::string_view nombre);

struct Orden {
  std::vector<std::string> argv{};     // argv[0]: the program's path
  std::vector<std::string> entorno{};  // "NAME=value" added to the test's own environment
  std::filesystem::path carpeta{};     // working directory; empty: the test's
  std::chrono::milliseconds limite{30000};
};

struct Corrida {
  bool inicio = false;          // it started
  std::string error;            // why it did not
  bool vencido = false;         // it was still running at the bound and was killed
  int codigo = -1;              // exit code, or 128 + signal
  std::string salida, errores;  // what it wrote to standard output and error
};

// Runs a program to its end; past the bound it is killed (its whole process group).
Corrida ejecutar(const Orden& orden);

// A program left running while the test goes on; its end (or parar()) stops it.
class ProcesoEnMarcha {
 public:
  // Standard output and error go to the files given (empty: the test's own).
  explicit ProcesoEnMarcha(const Orden& orden, const std::filesystem::path& salida = {},
                           const std::filesystem::path& errores = {});
  ~ProcesoEnMarcha();
  ProcesoEnMarcha(const ProcesoEnMarcha&) = delete;
  ProcesoEnMarcha& operator=(const ProcesoEnMarcha&) = delete;

  bool inicio() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }
  // Sends the signal, waits up to the bound, then kills the group; the exit code
  // (128 + signal when a signal ended it), -1 when it was not running.
  int parar(int senal, std::chrono::milliseconds limite = std::chrono::seconds(10));
  // Waits up to the bound for it to end by itself; its exit code, -1 if it did not end.
  int esperar(std::chrono::milliseconds limite);

 private:
  pid_t pid_ = -1;
  std::string error_;
  int codigo_ = -1;
};

// What the launcher needs beside it to run the engine: the engine (a link to the built
// interface) and its SOAP template in carpeta, and a stand-in updater for the daily part
// that runs guion (by default, does nothing).
void instalarMotor(const std::filesystem::path& carpeta,
                   std::string_view guion = "#!/bin/sh\nexit 0\n");

// One revision tick of the real launcher (--once, its daily part included) over the
// installation the environment names; it ends once the engines it started have ended.
Corrida launcherUnaVez(const std::vector<std::string>& entorno,
                       const std::filesystem::path& carpeta = {});

// Waits up to the bound for the file to exist (and, with listo, for its content to satisfy
// it); true when it did.
bool esperarArchivo(const std::filesystem::path& archivo, std::chrono::milliseconds limite,
                    const std::function<bool(const std::string& contenido)>& listo = {});

// Waits up to the bound for condicion to hold, looking every few milliseconds; for states
// nothing signals (a file another process writes, a port opening).
bool esperarQue(const std::function<bool()>& condicion, std::chrono::milliseconds limite);

}  // namespace orva::pruebas
