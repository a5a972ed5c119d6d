// The Qt view under the offscreen platform: it shows the model's form and forwards its
// events; the host's pause lets the timers run.
#include <QApplication>

#include "dialbox/cartel.h"
#include "engine/cola.h"
#include "launcher/estado.h"
#include "launcher/tests/ayudas.h"
#include "launcher/vistaqt.h"
#include "testing/qt.h"
#include "testing/salida.h"

namespace orva::launcher::prueba {
namespace {

class Vista : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    pruebas::aplicacionQt();
  }
};

TEST_F(Vista, ShowsTheHiddenFormWhenTheIconIsClickedAndHidesItAgain) {
  VistaPrincipal vista(form());
  form().iniciar();
  vista.refrescar();
  EXPECT_FALSE(vista.isVisible());

  QtAreaNotificacion area;
  area.conectar(&form().TrayArea1);
  area.activado(QSystemTrayIcon::Trigger);  // left click: stays hidden
  EXPECT_FALSE(vista.isVisible());
  area.activado(QSystemTrayIcon::Context);  // right button
  EXPECT_TRUE(vista.isVisible());
  EXPECT_EQ(vista.windowTitle(), "Launcher");
  EXPECT_EQ(vista.formulario->size(), QSize(285, 116));
  EXPECT_TRUE(vista.lblVersion->text().startsWith(QString::fromUtf8("Versión : ")));
  EXPECT_EQ(vista.cmdOcultar->text(), "Ocultar");
  EXPECT_EQ(vista.Cerrar->text(), "Salir");

  vista.cmdOcultar->click();
  EXPECT_FALSE(vista.isVisible());
  area.activado(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(vista.isVisible());

  vista.Cerrar->click();
  EXPECT_TRUE(anfitrion_.terminado);
  EXPECT_FALSE(form().TrayArea1.Visible());
}

TEST_F(Vista, TheSliderMovesWhileTheTickPauses) {
  VistaPrincipal vista(form());
  form().Form_Load();
  vista.arrancar();
  QtAnfitrion anfitrion;
  anfitrion.pausar(std::chrono::milliseconds(700));
  EXPECT_GE(vista.Slider1->value(), 1);
  EXPECT_EQ(vista.Slider1->value(), form().Slider1);
  EXPECT_EQ(vista.RevisionC->interval(), 20000);
}

TEST_F(Vista, ClosingTheWindowEndsTheProgram) {
  VistaPrincipal vista(form());
  form().TrayArea1_DblClick();
  vista.refrescar();
  vista.close();
  EXPECT_TRUE(anfitrion_.terminado);
}

// The window shows what --status shows, and the icon's tooltip sums it up; its picture is
// kept for people to look at.
TEST_F(Vista, TheWindowAndTooltipShowTheStatus) {
  terminal(1);
  escribir(t(1, "pedido.txt"));
  ASSERT_TRUE(engine::ColaReversas(dir_ / engine::kCarpetaCola)
                  .guardar("20260305100000-1-abcdef", t(1, "Reversa.txt"), "^B02~0001^\r\n"));
  anotarInicioActualizador(dir_, 1772704800);
  anotarFinActualizador(dir_, 1772704860, 1);

  VistaPrincipal vista(form());
  form().iniciar();
  vista.refrescarEstado();
  form().TrayArea1_DblClick();
  vista.refrescar();

  const std::string texto = vista.txtEstado->toPlainText().toStdString();
  EXPECT_EQ(texto, textoEstado(leerEstado(dir_)));
  EXPECT_THAT(texto, ::testing::HasSubstr("1: pedido pendiente " + t(1, "pedido.txt").string()));
  EXPECT_THAT(texto, ::testing::HasSubstr("Reversas guardadas: 1"));
  EXPECT_EQ(form().TrayArea1.ToolTip(), "ORVA: 1 pend., 0 en curso, 1 rev., act. falló");
  EXPECT_EQ(area_.llamadas.back().datos.tip(), form().TrayArea1.ToolTip());
  EXPECT_TRUE(pruebas::guardarFoto(vista, pruebas::carpetaSalida("launcher") / "estado.png"));
}

// While a dial runs the caller's panel has a window of its own with its message, blinking;
// it goes when the caller is dropped.
TEST_F(Vista, TheDialUpPanelShowsWhileTheCallerDials) {
  VistaPrincipal vista(form());
  dialbox::PanelCartel panel;
  panel.ctlMsg.texto = "Marcando...";
  panel.mostrar(true);
  form().alCartel(panel);
  EXPECT_TRUE(vista.cartel->isVisible());
  EXPECT_EQ(vista.lblCartel->text(), "Marcando...");
  EXPECT_TRUE(vista.timerCartel->isActive());
  const QString antes = vista.imgCartel->text();
  QtAnfitrion().pausar(std::chrono::milliseconds(50));  // the first blink comes at once
  EXPECT_NE(vista.imgCartel->text(), antes);
  EXPECT_TRUE(
      pruebas::guardarFoto(*vista.cartel, pruebas::carpetaSalida("launcher") / "cartel.png"));

  form().alCartel(dialbox::PanelCartel{});
  EXPECT_FALSE(vista.cartel->isVisible());
  EXPECT_FALSE(vista.timerCartel->isActive());
}

}  // namespace
}  // namespace orva::launcher::prueba
