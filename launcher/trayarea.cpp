/*
 * Drives the launcher's notification-area icon through AreaNotificacion. The Visible, Icon and
 * ToolTip setters keep the record nid_ up to date, send NIM_ADD, NIM_MODIFY or NIM_DELETE, and
 * note each changed property's name for the host. The icon is added only in mostrar, which
 * Visible(true) calls while enEjecucion_ is set. The platform's callbacks arrive as a horizontal
 * mouse coordinate in twips: MouseMoveVentana turns it back into a message number, and mensaje
 * raises the matching event.
 */
#include "launcher/trayarea.h"

#include <algorithm>
#include <cstring>

#include "platform/base/text.h"

namespace orva::launcher {

namespace {

// The tip field holds the text and its NUL; a longer text is cut to what fits.
void ponerTip(NOTIFYICONDATA& nid, const std::string& texto) {
  // Clearing the whole field first leaves a NUL after the text, since at most kLargoTip (63) of
  // the 64 bytes are written. For example, an 80-character text keeps only its first 63
  // characters.
  nid.szTip.fill('\0');
  std::size_t n = std::min(texto.size(), TrayArea::kLargoTip);
  std::memcpy(nid.szTip.data(), texto.data(), n);
}

}  // namespace

std::string NOTIFYICONDATA::tip() const {
  // strnlen stops at the end of the field, so a field with no NUL still gives at most 64
  // characters.
  return std::string(szTip.data(), strnlen(szTip.data(), szTip.size()));
}

TrayArea::TrayArea(AreaNotificacion& area, std::uint32_t hWnd, bool enEjecucion)
    : area_(area), hWnd_(hWnd), enEjecucion_(enEjecucion) {}

TrayArea::~TrayArea() { area_.Shell_NotifyIcon(NIM_DELETE, nid_); }

void TrayArea::Visible(bool valor) {
  // Setting the same value again sends nothing and is not noted as changed.
  if (valor == visible_) return;
  visible_ = valor;
  if (valor) {
    // With enEjecucion_ false the value is kept, but no icon is added.
    if (enEjecucion_) mostrar();
  } else {
    area_.Shell_NotifyIcon(NIM_DELETE, nid_);
  }
  cambiadas_.insert("Visible");
}

void TrayArea::mostrar() {
  // The record is rebuilt from nothing, so flags left by earlier Icon or ToolTip calls do not
  // carry over. Each add also draws a new uID between 1 and 65535.
  nid_ = NOTIFYICONDATA{};
  nid_.cbSize = sizeof(NOTIFYICONDATA);
  nid_.hWnd = hWnd_;
  nid_.uID = std::uniform_int_distribution<std::uint32_t>(1, 65535)(azar_);
  nid_.uFlags = NIF_MESSAGE;
  if (icon_) {
    nid_.uFlags += NIF_ICON;
    nid_.hIcon = icon_->handle;
  }
  if (!toolTip_.empty()) {
    nid_.uFlags += NIF_TIP;
    ponerTip(nid_, toolTip_);
  }
  // Callbacks come back as mouse moves, which is why MouseMoveVentana decodes the coordinate.
  nid_.uCallbackMessage = WM_MOUSEMOVE;
  area_.Shell_NotifyIcon(NIM_ADD, nid_);
}

void TrayArea::Icon(std::shared_ptr<const Imagen> imagen) {
  icon_ = std::move(imagen);
  if (!icon_) {
    Visible(false);
  } else {
    area_.registrarImagen(icon_);
    if (visible_) {
      // Only NIF_ICON is flagged, so this modify changes the picture and leaves the tip as it was.
      nid_.uFlags = NIF_ICON;
      nid_.hIcon = icon_->handle;
      area_.Shell_NotifyIcon(NIM_MODIFY, nid_);
    }
  }
  cambiadas_.insert("Icon");
}

void TrayArea::ToolTip(const std::string& texto) {
  // The text is stored trimmed, so ToolTip() returns the trimmed form.
  toolTip_ = text::trimSpaces(texto);
  nid_.uFlags = NIF_TIP;
  ponerTip(nid_, toolTip_);
  // Sent even while the icon is not shown; the platform then refuses it.
  area_.Shell_NotifyIcon(NIM_MODIFY, nid_);
  cambiadas_.insert("ToolTip");
}

void TrayArea::MouseMoveVentana(int xTwips) {
  if (xTwips < 0) return;
  // Example: 7695 twips / 15 = 513, which raises MouseDown with the left button. Negative
  // coordinates raise nothing.
  mensaje(static_cast<std::uint32_t>(xTwips / kTwipsPorPixel));
}

void TrayArea::mensaje(std::uint32_t numero) {
  // An event with no handler is skipped, so a host assigns only the events it needs.
  auto lanzar = [](auto& evento, auto... args) {
    if (evento) evento(args...);
  };
  switch (numero) {
    case 512: lanzar(MouseMove); break;
    case 513: lanzar(MouseDown, vbLeftButton); break;
    case 514: lanzar(MouseUp, vbLeftButton); break;
    case 515: lanzar(DblClick); break;
    case 516: lanzar(MouseDown, vbRightButton); break;
    case 517: lanzar(MouseUp, vbRightButton); break;
    case 518: lanzar(DblClick); break;
    default: break;
  }
}

void TrayArea::tamanoImagen(int anchoImagen, int altoImagen) {
  anchoImagen_ = anchoImagen;
  altoImagen_ = altoImagen;
  Resize();
}

void TrayArea::Resize() {
  // Setting the size raises Resize again in a form host; the flag stops that loop.
  if (enResize_) return;
  enResize_ = true;
  alto_ = altoImagen_;
  ancho_ = anchoImagen_;
  enResize_ = false;
}

}  // namespace orva::launcher
