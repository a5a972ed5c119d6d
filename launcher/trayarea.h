// TrayArea: the launcher's icon in the notification area. The control keeps the
// notification record the platform expects, decides when the icon is added, changed or
// removed, and turns the platform's mouse messages into events. The platform itself sits
// behind AreaNotificacion: Qt's QSystemTrayIcon in the program, a recorder in tests,
// nothing at all when the program runs without a display.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace orva::launcher {

// Operations and flags of the notification call.
inline constexpr std::uint32_t NIM_ADD = 0;
inline constexpr std::uint32_t NIM_MODIFY = 1;
inline constexpr std::uint32_t NIM_DELETE = 2;
inline constexpr std::uint32_t NIF_MESSAGE = 1;
inline constexpr std::uint32_t NIF_ICON = 2;
inline constexpr std::uint32_t NIF_TIP = 4;
inline constexpr std::uint32_t WM_MOUSEMOVE = 512;

// Mouse buttons as the events report them.
inline constexpr std::int16_t vbLeftButton = 1;
inline constexpr std::int16_t vbRightButton = 2;

// The notification record, ANSI layout: six 32-bit fields and the tip.
struct NOTIFYICONDATA {
  std::uint32_t cbSize = 0;
  std::uint32_t hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  std::uint32_t hIcon = 0;
  std::array<char, 64> szTip{};

  std::string tip() const;  // up to the first NUL
};
static_assert(sizeof(NOTIFYICONDATA) == 88, "the platform reads an 88-byte record");

// A picture the icon shows. The handle is what the platform gets; the file (may be empty:
// the program's own icon) is what the Qt layer draws.
struct Imagen {
  std::uint32_t handle = 0;
  std::string archivo;
};

// The platform's notification area.
class AreaNotificacion {
 public:
  virtual ~AreaNotificacion() = default;
  // Shell_NotifyIcon: add, modify or delete the icon the record names; false on failure.
  virtual bool Shell_NotifyIcon(std::uint32_t operacion, const NOTIFYICONDATA& datos) = 0;
  // The picture behind a handle, for layers that draw it.
  virtual void registrarImagen(const std::shared_ptr<const Imagen>&) {}
};

// No display: there is no notification area, every call does nothing.
class SinAreaNotificacion : public AreaNotificacion {
 public:
  bool Shell_NotifyIcon(std::uint32_t, const NOTIFYICONDATA&) override { return false; }
};

class TrayArea {
 public:
  // hWnd: the control's own window; enEjecucion: false while a form is being designed
  // (the icon is never added then).
  explicit TrayArea(AreaNotificacion& area, std::uint32_t hWnd = 1, bool enEjecucion = true);
  ~TrayArea();  // Terminate: the icon goes away with the control
  TrayArea(const TrayArea&) = delete;
  TrayArea& operator=(const TrayArea&) = delete;

  // Longest tip that reaches the platform.
  static constexpr std::size_t kLargoTip = 63;
  // Screen twips per pixel, to turn the callback's coordinate back into a message number.
  static constexpr int kTwipsPorPixel = 15;

  std::shared_ptr<const Imagen> Icon() const { return icon_; }
  void Icon(std::shared_ptr<const Imagen> imagen);
  const std::string& ToolTip() const { return toolTip_; }
  void ToolTip(const std::string& texto);
  bool Visible() const { return visible_; }
  void Visible(bool valor);

  // The platform's callback: a mouse move on the control's window whose horizontal
  // coordinate (twips) carries the message number.
  void MouseMoveVentana(int xTwips);
  // The same with the message number itself.
  void mensaje(std::uint32_t numero);

  // Events, in the control's order.
  std::function<void()> MouseMove;
  std::function<void(std::int16_t Button)> MouseDown;
  std::function<void(std::int16_t Button)> MouseUp;
  std::function<void()> DblClick;

  // The control sizes itself to its picture Image1.
  void Resize();
  int ancho() const { return ancho_; }
  int alto() const { return alto_; }
  void tamanoImagen(int anchoImagen, int altoImagen);

  // Persisted properties ("Icon", "ToolTip", "Visible") changed since the control was
  // created: what the host must write back.
  const std::set<std::string>& propiedadesCambiadas() const { return cambiadas_; }
  const NOTIFYICONDATA& registro() const { return nid_; }

 private:
  void mostrar();

  AreaNotificacion& area_;
  std::uint32_t hWnd_;
  bool enEjecucion_;
  std::shared_ptr<const Imagen> icon_;
  std::string toolTip_;
  bool visible_ = false;
  NOTIFYICONDATA nid_{};
  std::set<std::string> cambiadas_;
  std::mt19937 azar_{std::random_device{}()};
  int ancho_ = 0, alto_ = 0, anchoImagen_ = 480, altoImagen_ = 480;
  bool enResize_ = false;
};

}  // namespace orva::launcher
