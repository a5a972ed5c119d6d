/*
 * Keeps a folder watch in step with the form's settings and hands the folders where files arrived
 * to principal::revisarCarpetas. actualizar points the watch at the folders carpetasARevisar
 * returns, logs each kind of problem once, and raises the form's interval to kIntervaloMinimo
 * while any folder is watched. A caller with its own event loop uses fd and atender. bucle is the
 * windowless loop: it waits on the watch until the next tick, lets the host take stop signals, and
 * runs the tick itself.
 */
#include "launcher/vigilancia.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

namespace orva::launcher {

namespace fs = std::filesystem;

Vigilancia::Vigilancia(principal& form, std::function<void(std::string_view)> log)
    : form_(form), log_(std::move(log)) {}

void Vigilancia::actualizar() {
  // The interval is taken from the form on the first call only, so a raised value is never read
  // back as the base. Example: a loaded 2 ms stays the base, and each call sets either 1000 or 2.
  if (intervaloLeido_ < 0) intervaloLeido_ = form_.RevisionCInterval;
  if (!watch_.ok()) {
    if (!sinVigilanciaDicha_) {
      sinVigilanciaDicha_ = true;
      log_("Sin vigilancia de carpetas (" + watch_.error() +
           "): los pedidos se buscan cada intervalo");
    }
  } else {
    try {
      const auto carpetas = form_.carpetasARevisar();
      const auto fallas = watch_.watchOnly(carpetas);
      std::set<fs::path> ahora;
      for (const auto& [carpeta, motivo] : fallas) {
        ahora.insert(carpeta);
        if (fallasDichas_.insert(carpeta).second) {
          log_("No se vigila la carpeta " + carpeta.string() + ": " + motivo +
               "; sus pedidos se buscan cada intervalo");
        }
      }
      // Said again if it fails again after having been watched.
      std::erase_if(fallasDichas_, [&](const fs::path& c) { return ahora.count(c) == 0; });
      if (!inicioDicho_ && watch_.watched() > 0) {
        inicioDicho_ = true;
        log_("Vigila " + std::to_string(watch_.watched()) +
             " carpetas de pedidos: cada pedido se toma en cuanto llega");
      }
    } catch (const std::exception& e) {
      // Settings that cannot be read: the folders stay as they were (the tick says why).
      log_(std::string("Vigilancia de carpetas: ") + e.what());
    }
  }
  int intervalo = intervaloLeido_;
  // With no folder watched, the form gets back the interval read at load, not a raised one.
  if (activa() && intervalo < kIntervaloMinimo) {
    intervalo = kIntervaloMinimo;
    if (!elevacionDicha_) {
      elevacionDicha_ = true;
      log_("Con la vigilancia de carpetas, el intervalo de " + std::to_string(intervaloLeido_) +
           " ms se eleva a " + std::to_string(kIntervaloMinimo) + " ms");
    }
  }
  form_.RevisionCInterval = intervalo;
}

bool Vigilancia::atender() {
  const auto carpetas = watch_.take();
  if (carpetas.empty()) return false;
  form_.revisarCarpetas(carpetas);
  return true;
}

void Vigilancia::bucle(Anfitrion& anfitrion, const std::function<bool()>& detener,
                       const std::function<void()>& trasRevision) {
  using reloj = std::chrono::steady_clock;
  // Readable while a stop signal waits (they stay blocked; doEvents takes them).
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGTERM);
  sigaddset(&senales, SIGINT);
  // The signals stay blocked. A pending one makes this descriptor readable, and that wakes wait.
  // If signalfd fails, -1 is passed on.
  const int fdSenales = ::signalfd(-1, &senales, SFD_CLOEXEC | SFD_NONBLOCK);

  actualizar();
  auto proxima = reloj::now() + std::chrono::milliseconds(form_.RevisionCInterval);
  while (!detener()) {
    // Rounding up means a full wait reaches the deadline instead of stopping a fraction of a
    // millisecond short and looping again.
    auto falta = std::chrono::ceil<std::chrono::milliseconds>(proxima - reloj::now());
    const auto carpetas = watch_.wait(std::max(falta, std::chrono::milliseconds(0)), fdSenales);
    anfitrion.doEvents();
    // A stop signal taken by doEvents ends the loop before any revision starts.
    if (detener()) break;
    if (!carpetas.empty()) {
      form_.revisarCarpetas(carpetas);
      trasRevision();
    }
    // Arrivals are served as they come, and the tick runs only once the deadline has passed. The
    // next deadline counts from after the tick, using the interval actualizar may just have
    // changed.
    if (reloj::now() < proxima) continue;
    form_.RevisionC_Timer();
    actualizar();
    trasRevision();
    proxima = reloj::now() + std::chrono::milliseconds(form_.RevisionCInterval);
  }
  if (fdSenales >= 0) ::close(fdSenales);
}

}  // namespace orva::launcher
