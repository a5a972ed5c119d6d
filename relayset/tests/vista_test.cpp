// The proxy settings window under the offscreen platform: it shows the form model, forwards
// typing and clicks, keeps its keyboard order, default and cancel buttons. Pictures of it
// are kept in test-output/relayset for a person to look at.
#include "relayset/vistaqt.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "common/crypt/crypt.h"
#include "relayset/tests/almacen.h"
#include "testing/qt.h"

namespace orva::relayset {
namespace {

namespace fs = std::filesystem;

// Saves a picture of the widget under the test output folder given at build time, and fails the
// test if it cannot be written.
void foto(QWidget& w, const char* nombre) {
  ASSERT_TRUE(pruebas::guardarFoto(w, fs::path(ORVA_SALIDA_PRUEBAS) / nombre));
}

class RelaysetVista : public prueba::Almacen {
 protected:
  // pruebas::aplicacionQt() runs before the store is set up, because the widgets made in each test
  // need a Qt application to exist.
  void SetUp() override {
    pruebas::aplicacionQt();
    prueba::Almacen::SetUp();
  }
};

TEST_F(RelaysetVista, ShowsTheStoredProxyWithTheMaskedPassword) {
  reg().grabar("APLICACIONES\\CLIGENER", "UsoProxy", "True");
  reg().grabar("APLICACIONES\\CLIGENER", "dProxy", "proxy.farmacia.local:3128");
  reg().grabar("APLICACIONES\\CLIGENER", "uProxy", "operador");
  reg().grabar("APLICACIONES\\CLIGENER", "pProxy", crypt::cifrarClave("secreta"));
  confProxy f;
  f.Form_Load();
  VistaConfProxy vista(f);
  foto(vista, "confproxy.png");
  EXPECT_EQ(vista.windowTitle(), "Configuracion Proxy");
  EXPECT_EQ(vista.chkProxy->text(), "Usar Proxy");
  EXPECT_TRUE(vista.chkProxy->isChecked());
  EXPECT_EQ(vista.Label1->text(), "Proxy Configuracion");
  EXPECT_EQ(vista.txtConfProxy->text(), "proxy.farmacia.local:3128");
  EXPECT_EQ(vista.txtPassword->text(), "secreta");
  EXPECT_EQ(vista.txtPassword->echoMode(), QLineEdit::Password);
  // The seven characters of "secreta" are shown as seven of the model's PasswordChar.
  EXPECT_EQ(vista.txtPassword->displayText(), "*******");
  EXPECT_EQ(vista.txtPassword->maxLength(), 127);
  EXPECT_FALSE(vista.lblAviso->isVisible());
  // Equal minimum and maximum sizes come from the layout's fixed-size constraint, so the window
  // cannot be resized.
  EXPECT_EQ(vista.minimumSize(), vista.maximumSize());
}

TEST_F(RelaysetVista, AStoredValueThatIsNoBooleanIsSaidOnTheForm) {
  reg().grabar("APLICACIONES\\CLIGENER", "UsoProxy", "quizas");
  confProxy f;
  f.Form_Load();
  VistaConfProxy vista(f);
  foto(vista, "confproxy-aviso.png");
  EXPECT_FALSE(vista.chkProxy->isChecked());
  EXPECT_TRUE(vista.lblAviso->isVisible());
  // The warning quotes the stored text exactly as it was read.
  EXPECT_TRUE(vista.lblAviso->text().contains("(\"quizas\")"));
}

TEST_F(RelaysetVista, TypingAndSavingGoThroughTheModel) {
  confProxy f;
  f.Form_Load();
  VistaConfProxy vista(f);
  vista.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&vista));
  // On its box: the widget is wider than the box and its caption.
  QTest::mouseClick(vista.chkProxy, Qt::LeftButton, {}, QPoint(6, vista.chkProxy->height() / 2));
  EXPECT_TRUE(f.chkProxy);
  QTest::keyClicks(vista.txtConfProxy, "p:8080");
  QTest::keyClicks(vista.txtUsuario, "u");
  QTest::keyClicks(vista.txtPassword, "c1");
  EXPECT_EQ(f.txtConfProxy, "p:8080");
  EXPECT_EQ(f.txtPassword, "c1");
  EXPECT_TRUE(vista.chkProxy->isChecked());
  // Enter anywhere is "Guardar y Salir", the default button.
  EXPECT_TRUE(vista.cmdSalirYGuardar->isDefault());
  // Return in a dialog's line edit triggers its default button, so this saves through the model,
  // and refrescar then closes the window.
  QTest::keyClick(vista.txtUsuario, Qt::Key_Return);
  EXPECT_TRUE(f.terminado) << f.lblAviso;
  EXPECT_FALSE(vista.isVisible());
  EXPECT_EQ(reg().leer("APLICACIONES\\CLIGENER", "dProxy"), "p:8080");
  EXPECT_EQ(crypt::descifrarClave(reg().leer("APLICACIONES\\CLIGENER", "pProxy")), "c1");
}

TEST_F(RelaysetVista, EscapeIsSalirAndTabGoesDownTheForm) {
  confProxy f;
  f.Form_Load();
  VistaConfProxy vista(f);
  std::vector<QWidget*> esperado{vista.chkProxy,    vista.txtConfProxy,     vista.txtUsuario,
                                 vista.txtPassword, vista.cmdSalirYGuardar, vista.cmdSalir};
  std::vector<QWidget*> cadena;
  QWidget* w = vista.chkProxy;
  // Walks Qt's focus chain from the checkbox, keeping only the six form widgets in the order met;
  // the loop also stops once 20 have been kept.
  do {
    if (std::find(esperado.begin(), esperado.end(), w) != esperado.end()) cadena.push_back(w);
    w = w->nextInFocusChain();
  } while (w != vista.chkProxy && cadena.size() < 20);
  EXPECT_EQ(cadena, esperado);

  vista.show();
  QTest::keyClicks(vista.txtConfProxy, "p:1");
  // Escape goes to the dialog's reject(), which is the model's exit, so the typed "p:1" lives only
  // in the model and the store gets no dProxy.
  QTest::keyClick(&vista, Qt::Key_Escape);
  EXPECT_TRUE(f.terminado);
  EXPECT_FALSE(vista.isVisible());
  EXPECT_EQ(reg().leer("APLICACIONES\\CLIGENER", "dProxy"), "");
}

}  // namespace
}  // namespace orva::relayset
