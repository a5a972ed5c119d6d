// A scratch installation for a test: a fresh private folder that stands in for the
// installation directory, with its own machine and per-user settings stores, remote-access
// state file and runtime directory. While the object lives the environment points every
// program of the suite at them (ORVA_INSTALL_DIR, ORVA_REGISTRY, ORVA_USER_REGISTRY,
// ORVA_RAS, ORVA_RUNTIME_DIR); its end puts the earlier values back and removes the folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orva::pruebas {

// Sets (or, with nullopt, unsets) one environment variable and puts the earlier value
// back when it ends.
class VariableTemporal {
 public:
  VariableTemporal(std::string nombre, const std::optional<std::string>& valor);
  ~VariableTemporal();
  VariableTemporal(const VariableTemporal&) = delete;
  VariableTemporal& operator=(const VariableTemporal&) = delete;

 private:
  std::string nombre_;
  std::optional<std::string> antes_;
};

class Instalacion {
 public:
  // The folder is <temp>/orva-<nombre>-XXXXXX, readable by its owner only.
  explicit Instalacion(std::string_view nombre = "prueba");
  ~Instalacion();
  Instalacion(const Instalacion&) = delete;
  Instalacion& operator=(const Instalacion&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path operator/(std::string_view relativo) const { return dir_ / relativo; }
  std::filesystem::path registro() const { return dir_ / "registry.db"; }
  std::filesystem::path registroUsuario() const { return dir_ / "user-registry.db"; }
  std::filesystem::path ras() const { return dir_ / "ras.db"; }
  std::filesystem::path runtime() const { return dir_ / "run"; }

  // The same variables as "NAME=value", for a program a test starts.
  std::vector<std::string> entorno() const;

  // One more variable for the life of the installation (SSL_CERT_FILE, ...).
  void variable(const std::string& nombre, const std::optional<std::string>& valor);

 private:
  std::filesystem::path dir_;
  std::vector<std::unique_ptr<VariableTemporal>> variables_;
};

// A fresh private folder below the temporary directory, removed (read-only parts too) when
// the object ends: scratch space that needs no installation around it.
class Carpeta {
 public:
  explicit Carpeta(std::string_view nombre = "prueba");
  ~Carpeta();
  Carpeta(const Carpeta&) = delete;
  Carpeta& operator=(const Carpeta&) = delete;
  const std::filesystem::path& raiz() const { return raiz_; }
  std::filesystem::path operator/(std::string_view relativo) const { return raiz_ / relativo; }

 private:
  std::filesystem::path raiz_;
};

// Whole-file helpers for test data, byte for byte.
std::string leerArchivo(const std::filesystem::path& archivo);
// Creates the missing folders and replaces the file.
void escribirArchivo(const std::filesystem::path& archivo, std::string_view texto);

}  // namespace orva::pruebas
