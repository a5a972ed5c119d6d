// principal: the launcher's only form, as a model. It stays hidden; its revision timer is
// the suite's main loop: it finds request files, makes sure the link is up, starts one
// engine per request and, once a day, the updater. A Qt view shows it when the icon in
// the notification area is clicked; tests drive it directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/registry.h"
#include "launcher/ajustes.h"
#include "launcher/puertos.h"
#include "launcher/trayarea.h"

namespace orva::dialbox {
class ICaller;
class PanelCartel;
}  // namespace orva::dialbox

namespace orva::launcher {

enum class EstadoVentana { Normal, Minimizado };

// The program's title: its settings section and its log's name.
inline constexpr std::string_view kTitulo = "Launcher";

// The program started from the launcher's directory for a command line written as text
// (the "aplicacion" value and its arguments). Program files have no ".exe". The text after
// the program is split at every blank, so the engine, which joins its arguments with one
// blank, gets back exactly that text; nothing passes through a shell.
std::vector<std::string> armarArgumentos(const std::filesystem::path& directorio,
                                         std::string_view texto);

// Today's date as the suite writes dates: day/month/year without leading zeros.
std::string fechaHoy();

class principal {
 public:
  principal(Anfitrion& anfitrion, Lanzador& lanzador, AreaNotificacion& area,
            std::filesystem::path directorio);
  ~principal();

  // ---- The form's state, as the view shows it ----
  static constexpr int kAltoTwips = 1740;
  static constexpr int kAnchoTwips = 4275;
  static constexpr int kIntervaloBarra = 250;
  static constexpr int kSliderMax = 10;
  std::string Caption{kTitulo};
  std::string lblVersion;
  std::string cmdOcultarCaption = "Ocultar";
  std::string CerrarCaption = "Salir";
  int Slider1 = 0;
  bool Visible = false;
  EstadoVentana WindowState = EstadoVentana::Normal;
  int Height = kAltoTwips;
  int Width = kAnchoTwips;
  int RevisionCInterval = 20000;  // milliseconds
  TrayArea TrayArea1;

  // ---- Start-up (module Inicio): the form is loaded, shown, minimized and hidden ----
  void iniciar();

  // ---- Event handlers ----
  void Form_Load();
  void Form_Resize();
  void Form_Unload();
  void cmdOcultar_Click();
  void Cerrar_Click();
  void TrayArea1_MouseUp(std::int16_t Button);
  void TrayArea1_DblClick();
  void timerbarra_Timer();
  // The revision tick. A tick that comes while one is still running (its pauses let
  // timers fire) is skipped.
  void RevisionC_Timer();

  // ---- Public methods ----
  bool conectar();
  void hangUp();

  // ---- The tick's procedures ----
  // Completes the journal entries of engines that died (engine/recuperacion.h).
  void recuperarDiario();
  // Hands the queued reversals over: each into the place the pass looks at, once the one
  // before it has been taken; or, when there is no such place, to an engine right there.
  void repartirReversas();
  void procesarDirectorio(const std::string& entrada, const std::string& salida,
                          const std::string& modo);
  void limpiarDirectorio(const std::string& directorio);
  bool copiarArchivo(const std::filesystem::path& origen, const std::filesystem::path& destino);
  void verificarDireccionActualizador();

  // The folders the revision looks in for request and reversal files, from the settings:
  // the per-file mode's two input folders, or the folders of every terminal's request and
  // reversal files. Throws ErrorAlmacen.
  std::vector<std::filesystem::path> carpetasARevisar() const;
  // The revision of the folders where a file just arrived, in the tick's order (a
  // terminal's reversal before its request, the per-file reversals before the requests,
  // the same pauses); the reversal queue, recovery and the daily part stay with the tick.
  // Folders that come while a tick runs are revised when it ends.
  void revisarCarpetas(const std::vector<std::filesystem::path>& carpetas);

  // The updater the daily part started has ended: the icon it hid comes back.
  void finActualizador();
  // While conectar dials: the dial-up caller's message panel after every change (and once
  // hidden when the caller is dropped), for the view's window and tray message.
  std::function<void(const dialbox::PanelCartel& panel)> alCartel;

  bool enRevision() const { return enRevision_; }
  const std::filesystem::path& directorio() const { return directorio_; }

 private:
  std::string leer(const ajustes::Ajuste& a) const;
  // The four exchange files of terminal n (empty when not set). Throws ErrorAlmacen.
  struct Terminal {
    std::string entrada, salida, reversa, reversaRta;
  };
  Terminal terminal(long n) const;
  std::string directorioPorDefecto(const ajustes::Ajuste& a) const;
  void log(std::string_view mensaje) const;
  // Runs one step of a procedure; a failure is logged and the next step runs.
  template <class F>
  void paso(std::string_view nombre, F&& f);
  bool conectarOSinEnlace();  // conectar, with a failure read as "no link"
  void mostrarCartel();
  // Whether the pass of this tick looks for a reversal file at destino.
  bool lugarRevisado(const std::filesystem::path& destino, bool porArchivo);
  // A file the pass must not take as a request (a link, a name with "\" or ","): said once.
  bool rechazado(const std::filesystem::path& ruta);
  void lanzar(std::string_view texto);  // logs and throws when it cannot start
  void pausar(const ajustes::Ajuste& sleep);
  // Every terminal, or only those whose request or reversal file is in carpetas.
  void pasadaTerminales(const std::set<std::filesystem::path>* carpetas = nullptr);
  void pasadaPorArchivo();
  void atenderPendientes();
  void parteDiaria();

  Anfitrion& anfitrion_;
  Lanzador& lanzador_;
  std::filesystem::path directorio_;
  Registry reg_{bufferRegistro::Launcher};
  std::shared_ptr<dialbox::ICaller> caller_;
  std::set<std::filesystem::path> pendientes_;  // folders where files arrived
  std::set<std::string> avisados_;              // files refused, already said in the log
  bool bajando_ = false;
  bool enRevision_ = false;
  bool cerrando_ = false;
};

}  // namespace orva::launcher
