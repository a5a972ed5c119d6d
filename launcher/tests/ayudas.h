// Test doubles and a scratch installation for the launcher's tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/components.h"
#include "common/registry.h"
#include "dialbox/icaller.h"
#include "launcher/principal.h"
#include "platform/clock.h"
#include "testing/instalacion.h"

namespace orva::launcher::prueba {

namespace fs = std::filesystem;

// Records what the form asks of its host instead of running an event loop: each pause length in
// order, the number of event rounds, and whether it asked to end. The two hooks let a test make
// something happen inside a pause or an event round, as a real loop would.
class FakeAnfitrion : public Anfitrion {
 public:
  std::vector<long> pausas;  // milliseconds
  int eventos = 0;
  bool terminado = false;
  std::function<void()> duranteLaPausa;  // e.g. a timer firing meanwhile
  std::function<void()> duranteEventos;  // e.g. a click handled meanwhile
  // The pause is recorded before the hook runs, so a hook that inspects pausas already sees the
  // pause it is running inside.
  void pausar(std::chrono::milliseconds ms) override {
    pausas.push_back(static_cast<long>(ms.count()));
    if (duranteLaPausa) duranteLaPausa();
  }
  void doEvents() override {
    ++eventos;
    if (duranteEventos) duranteEventos();
  }
  void terminar() override { terminado = true; }
};

// Records the argv of every start instead of spawning anything. With falla set, every start is
// refused with an error shaped like a failed spawn, and nothing is recorded, so iniciados holds
// only starts that succeeded.
class FakeLanzador : public Lanzador {
 public:
  std::vector<std::vector<std::string>> iniciados;
  bool falla = false;
  bool iniciar(const std::vector<std::string>& argv, std::string& error) override {
    if (falla) {
      // Reads argv[0], so argv must not be empty even when the start is refused.
      error = "posix_spawn " + argv[0] + ": No such file or directory";
      return false;
    }
    iniciados.push_back(argv);
    return true;
  }
  // The argument text the engine rebuilds (arguments joined with one blank).
  std::string texto(std::size_t i) const {
    std::string t;
    for (std::size_t k = 1; k < iniciados.at(i).size(); ++k)
      t += (k > 1 ? " " : "") + iniciados[i][k];
    return t;
  }
};

// Keeps each notification-area call with its own copy of the icon data, so a test can inspect it
// later. Every call reports success.
class RecArea : public AreaNotificacion {
 public:
  struct Llamada {
    std::uint32_t operacion;
    NOTIFYICONDATA datos;
  };
  std::vector<Llamada> llamadas;
  bool Shell_NotifyIcon(std::uint32_t operacion, const NOTIFYICONDATA& datos) override {
    llamadas.push_back({operacion, datos});
    return true;
  }
  // Counts recorded calls with operation op, for example how many adds or deletes the form made.
  int cuenta(std::uint32_t op) const {
    int n = 0;
    for (const auto& l : llamadas) n += l.operacion == op;
    return n;
  }
};

// What every caller object of one test saw.
struct EstadoCaller {
  int creados = 0;
  bool conectado = false;     // what Conectado reports
  bool resultadoDial = true;  // what the dials return
  int colgadas = 0;
  std::vector<std::string> dialInternet;    // "Entry/reintentos"
  std::vector<std::string> dialAutomatico;  // "Zona/Usuario/Password/Prefix"
  std::vector<int> timeOuts;
};

// Every answer comes from the shared EstadoCaller: Conectado, ConectoControl and
// ConectadoConHandle all follow conectado, both dials return resultadoDial, and each call that is
// checked appends to or counts in that state.
class FakeCaller : public dialbox::ICaller {
 public:
  explicit FakeCaller(std::shared_ptr<EstadoCaller> e) : e_(std::move(e)) { ++e_->creados; }
  void Status(std::int32_t& estado, std::int32_t& error) override { estado = error = 0; }
  bool Conectado() override { return e_->conectado; }
  void Colgar() override { ++e_->colgadas; }
  bool ConectoControl() override { return e_->conectado; }
  std::int32_t ConectadoConHandle() override { return e_->conectado ? 1 : 0; }
  std::string ConectadoConEntry() override { return {}; }
  // Recorded as "entry/retries", for example "ORVA/3", so a test can compare one string per dial.
  bool DialInternet(const std::string& entry, std::uint8_t reintentos) override {
    e_->dialInternet.push_back(entry + "/" + std::to_string(reintentos));
    return e_->resultadoDial;
  }
  bool DialAutomatico(std::uint8_t zona, const std::string& usuario, const std::string& clave,
                      const std::string& prefijo) override {
    e_->dialAutomatico.push_back(std::to_string(zona) + "/" + usuario + "/" + clave + "/" +
                                 prefijo);
    return e_->resultadoDial;
  }
  std::string Version() override { return "0.0.0"; }
  void Version(const std::string&) override {}
  std::int16_t TimeOut() override { return 0; }
  void TimeOut(std::int16_t s) override { e_->timeOuts.push_back(s); }
  std::int32_t PhoneBookEntries() override { return 0; }
  std::string PhoneBookEntry(std::int16_t) override { return {}; }
  bool Cartel() override { return false; }
  void Cartel(bool) override {}
  std::string Mensaje() override { return {}; }
  void Mensaje(const std::string&) override {}
  std::int16_t timeOutMinFtp() override { return 5000; }
  void timeOutMinFtp(std::int16_t) override {}

 private:
  std::shared_ptr<EstadoCaller> e_;
};

// A file the practice software finished writing a while ago (an engine takes a request
// only once it has not changed for half a second).
inline void escribir(const fs::path& ruta, const std::string& texto = "^B02~0001^") {
  // Creates the missing folders, replaces any earlier content, and then moves the modification
  // time two seconds back.
  fs::create_directories(ruta.parent_path());
  std::ofstream(ruta, std::ios::binary) << texto;
  fs::last_write_time(ruta, fs::last_write_time(ruta) - std::chrono::seconds(2));
}

// A scratch installation (testing/): its own folder, settings stores and a fixed clock
// (5 March 2026, 10:00). The launcher's form is built on the doubles above.
class Instalacion : public ::testing::Test {
 protected:
  // Builds a fresh installation and fixed clock for each test, then registers a factory so that
  // every ICaller created under dialbox::kProgId is a FakeCaller sharing caller_.
  void SetUp() override {
    inst_ = std::make_unique<pruebas::Instalacion>("launcher");
    dir_ = inst_->dir();
    clock::setFixed(clock::LocalTime{2026, 3, 5, 10, 0, 0, 4});
    caller_ = std::make_shared<EstadoCaller>();
    components::registrar<dialbox::ICaller>(
        dialbox::kProgId, [e = caller_] { return std::make_shared<FakeCaller>(e); });
    // The updater's addresses are there unless a test removes them.
    grabar("Aplicaciones\\ACTUALIZADOR\\INTERFACE", "direccion", "https://upd.example/");
    grabar("Aplicaciones\\ACTUALIZADOR\\INTERFACE", "direccionVerificador",
           "actRemota/Integracion");
  }
  void TearDown() override {
    // The form goes first, while the caller factory, the clock and the installation it uses still
    // exist. The remaining steps undo SetUp in reverse order.
    form_.reset();
    components::quitar(dialbox::kProgId);
    clock::setFixed(std::nullopt);
    inst_.reset();
  }

  void grabar(std::string_view seccion, std::string_view valor, std::string_view texto) {
    reg_.grabar(seccion, valor, texto);
  }
  std::string leer(std::string_view seccion, std::string_view valor) {
    return reg_.leer(seccion, valor);
  }
  // Terminal n's four exchange paths, below the scratch folder.
  void terminal(int n) {
    std::string s = "interface\\DIRECTORIO" + std::to_string(n);
    std::string t = (dir_ / ("t" + std::to_string(n))).string();
    grabar(s, "DirEntrada", t + "/pedido.txt");
    grabar(s, "DirSalida", t + "/respuesta.txt");
    grabar(s, "DirReversas", t + "/Reversa.txt");
    grabar(s, "DirReversasRta", t + "/reversaRta.txt");
  }
  // Builds the same paths that terminal() stores, so tests can write requests and check answers.
  fs::path t(int n, const char* archivo) { return dir_ / ("t" + std::to_string(n)) / archivo; }

  principal& form() {
    // Built on first use, so a test can change settings before the form reads them. Later calls
    // return the same form.
    if (!form_) form_ = std::make_unique<principal>(anfitrion_, lanzador_, area_, dir_);
    return *form_;
  }
  std::string logTexto() {
    // Reads the one log file of this fixed name. It gives an empty string when that file does not
    // exist.
    std::ifstream f(dir_ / "Log" / "Launcher_Log_32026.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Launches of the engine only (the daily part also starts the updater).
  std::vector<std::string> motores() {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < lanzador_.iniciados.size(); ++i)
      if (fs::path(lanzador_.iniciados[i][0]).filename() == "interface")
        v.push_back(lanzador_.texto(i));
    return v;
  }
  int actualizaciones() {
    int n = 0;
    // Counts starts whose argv[0] equals dir_/actualizador exactly. A path written another way
    // would not count.
    for (const auto& a : lanzador_.iniciados) n += a[0] == (dir_ / "actualizador").string();
    return n;
  }

  std::unique_ptr<pruebas::Instalacion> inst_;
  fs::path dir_;
  Registry reg_{bufferRegistro::Launcher};
  FakeAnfitrion anfitrion_;
  FakeLanzador lanzador_;
  RecArea area_;
  std::shared_ptr<EstadoCaller> caller_;
  std::unique_ptr<principal> form_;
};

}  // namespace orva::launcher::prueba
