// The launcher's watch on the folders it takes requests from: a file that arrives in one
// is revised at once (principal::revisarCarpetas), so a request waits for no tick. The
// revision timer stays: it sends the queued reversals, completes the journal, runs the
// daily part, and finds whatever the watch missed (a folder made after the last tick, the
// kernel's watch limit, events dropped). With the watch on, the timer needs no interval
// under a second: a shorter one is raised to 1,000 ms, said once in the log.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "launcher/principal.h"
#include "platform/watch/watch.h"

namespace orva::launcher {

class Vigilancia {
 public:
  static constexpr int kIntervaloMinimo = 1000;  // milliseconds, with the watch on

  // log: one line of the launcher's log.
  Vigilancia(principal& form, std::function<void(std::string_view)> log);

  // After the form load and after every tick: watches the folders the settings name now,
  // and sets the form's interval from the one it read.
  void actualizar();
  // Some folder is watched.
  bool activa() const { return watch_.ok() && watch_.watched() > 0; }
  // Readable when files arrived (for an event loop); -1 without a watch.
  int fd() const { return watch_.fd(); }
  // The revision of the folders where files arrived; false when none.
  bool atender();

  // The loop without a window: ticks every interval, revises folders as files arrive
  // between them, and ends when detener() says so. A stop signal (SIGTERM, SIGINT, blocked
  // by the host) wakes the wait and is taken by anfitrion.doEvents(). trasRevision runs
  // after every revision (the program collects the engines that ended).
  void bucle(Anfitrion& anfitrion, const std::function<bool()>& detener,
             const std::function<void()>& trasRevision);

 private:
  principal& form_;
  std::function<void(std::string_view)> log_;
  watch::FolderWatch watch_;
  int intervaloLeido_ = -1;  // the interval of the form load, before any raise
  bool elevacionDicha_ = false;
  bool sinVigilanciaDicha_ = false;
  bool inicioDicho_ = false;
  std::set<std::filesystem::path> fallasDichas_;  // folders that could not be watched
};

}  // namespace orva::launcher
