// The notification-area control: when the icon is added, changed and removed, what the
// record holds, and which events the platform's messages raise.
#include <string>
#include <vector>

#include "launcher/tests/ayudas.h"

namespace orva::launcher::prueba {
namespace {

using ::testing::ElementsAre;

// Showing twice adds a single icon. The record carries the handle, an id within 1 to 65535, the
// three flags for icon, tip and message, and the trimmed tip. Hiding deletes the icon by the same
// id, and so does destroying the control.
TEST(TrayArea, ShowingAddsOneIconWithTheWholeRecord) {
  RecArea area;
  {
    TrayArea t(area, 77);
    t.Icon(std::make_shared<Imagen>(Imagen{9, ""}));
    t.ToolTip("  ORVA  ");
    area.llamadas.clear();
    t.Visible(true);
    t.Visible(true);  // same value: no second icon
    ASSERT_EQ(area.llamadas.size(), 1u);
    const auto r = area.llamadas[0];
    EXPECT_EQ(r.operacion, NIM_ADD);
    EXPECT_EQ(r.datos.cbSize, 88u);
    EXPECT_EQ(r.datos.hWnd, 77u);
    EXPECT_GE(r.datos.uID, 1u);
    EXPECT_LE(r.datos.uID, 65535u);
    EXPECT_EQ(r.datos.uFlags, NIF_MESSAGE + NIF_ICON + NIF_TIP);
    EXPECT_EQ(r.datos.uCallbackMessage, 512u);
    EXPECT_EQ(r.datos.hIcon, 9u);
    EXPECT_EQ(r.datos.tip(), "ORVA");
    // Property-change notices arrive in the order the properties were set.
    EXPECT_THAT(t.propiedadesCambiadas(), ElementsAre("Icon", "ToolTip", "Visible"));

    t.Visible(false);
    EXPECT_EQ(area.llamadas.back().operacion, NIM_DELETE);
    EXPECT_EQ(area.llamadas.back().datos.uID, r.datos.uID);
  }
  EXPECT_EQ(area.llamadas.back().operacion, NIM_DELETE) << "the control's end removes the icon";
}

// With no icon and no tip, only NIF_MESSAGE is set. A control that is not running keeps its
// Visible value but never calls the area.
TEST(TrayArea, WithoutIconOrTipOnlyTheMessageFlagIsSetAndADesignerAddsNothing) {
  RecArea area;
  TrayArea t(area);
  t.Visible(true);
  ASSERT_EQ(area.llamadas.size(), 1u);
  EXPECT_EQ(area.llamadas[0].datos.uFlags, NIF_MESSAGE);
  EXPECT_EQ(area.llamadas[0].datos.tip(), "");

  RecArea diseno;
  TrayArea d(diseno, 1, /*enEjecucion=*/false);
  d.Visible(true);
  EXPECT_TRUE(d.Visible());
  EXPECT_EQ(diseno.cuenta(NIM_ADD), 0);
}

// Changing the icon while it is hidden calls nothing. While it is shown, the change is an
// NIM_MODIFY with only NIF_ICON, and a null icon hides and deletes it.
TEST(TrayArea, IconChangesModifyAShownIconAndNothingHidesIt) {
  RecArea area;
  TrayArea t(area);
  t.Icon(std::make_shared<Imagen>(Imagen{3, ""}));
  EXPECT_TRUE(area.llamadas.empty()) << "a hidden icon is not touched";
  t.Visible(true);
  t.Icon(std::make_shared<Imagen>(Imagen{4, ""}));
  EXPECT_EQ(area.llamadas.back().operacion, NIM_MODIFY);
  EXPECT_EQ(area.llamadas.back().datos.uFlags, NIF_ICON);
  EXPECT_EQ(area.llamadas.back().datos.hIcon, 4u);
  t.Icon(nullptr);
  EXPECT_FALSE(t.Visible());
  EXPECT_EQ(area.llamadas.back().operacion, NIM_DELETE);
}

// The tip is trimmed, cut to 63 characters with a terminator at index 63, and sent as NIM_MODIFY
// even while the icon is hidden.
TEST(TrayArea, TheTipIsTrimmedCutTo63AndSentEvenWhileHidden) {
  RecArea area;
  TrayArea t(area);
  std::string largo(70, 'x');
  t.ToolTip(" " + largo + " ");
  EXPECT_EQ(t.ToolTip(), largo);
  ASSERT_EQ(area.llamadas.size(), 1u);
  EXPECT_EQ(area.llamadas[0].operacion, NIM_MODIFY);
  EXPECT_EQ(area.llamadas[0].datos.uFlags, NIF_TIP);
  EXPECT_EQ(area.llamadas[0].datos.tip(), std::string(63, 'x'));
  EXPECT_EQ(area.llamadas[0].datos.szTip[63], '\0');
}

// 512 to 518 raise Move, Down1, Up1, Dbl, Down2, Up2 and Dbl in that order. 511, 519 and 0 raise
// nothing.
TEST(TrayArea, MessageNumbersBecomeEvents) {
  RecArea area;
  TrayArea t(area);
  std::vector<std::string> eventos;
  t.MouseMove = [&] { eventos.push_back("Move"); };
  t.MouseDown = [&](std::int16_t b) { eventos.push_back("Down" + std::to_string(b)); };
  t.MouseUp = [&](std::int16_t b) { eventos.push_back("Up" + std::to_string(b)); };
  t.DblClick = [&] { eventos.push_back("Dbl"); };
  for (std::uint32_t n : {511u, 512u, 513u, 514u, 515u, 516u, 517u, 518u, 519u, 0u}) t.mensaje(n);
  EXPECT_THAT(eventos, ElementsAre("Move", "Down1", "Up1", "Dbl", "Down2", "Up2", "Dbl"));

  // The platform's callback carries the number in twips on the horizontal axis.
  eventos.clear();
  t.MouseMoveVentana(517 * TrayArea::kTwipsPorPixel);
  // The extra 14 twips are dropped by the division, so the value still maps to 515 and raises Dbl.
  t.MouseMoveVentana(515 * TrayArea::kTwipsPorPixel + 14);
  EXPECT_THAT(eventos, ElementsAre("Up2", "Dbl"));
}

}  // namespace
}  // namespace orva::launcher::prueba
