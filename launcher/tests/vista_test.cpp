// The Qt view under the offscreen platform: it shows the model's form and forwards its
// events; the host's pause lets the timers run.
#include <QApplication>

#include "launcher/tests/ayudas.h"
#include "launcher/vistaqt.h"
#include "testing/qt.h"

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
  EXPECT_EQ(vista.size(), QSize(285, 116));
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

}  // namespace
}  // namespace orva::launcher::prueba
