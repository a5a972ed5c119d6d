// The Qt views under the offscreen platform: every form in every language, kept as
// pictures in the tests' output; the keyboard (tab order, Enter, Escape) and the clicks
// reach the models.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "setupdesk/mensajes.h"
#include "setupdesk/tests/instalacion.h"
#include "setupdesk/vistaqt.h"
#include "testing/qt.h"

#ifndef SETUPDESK_CAPTURAS
#error "SETUPDESK_CAPTURAS names the folder of the forms' pictures"
#endif

namespace orva::setupdesk::prueba {
namespace {

using ::testing::ElementsAre;

// The provider number written into both prestadores.dat and prestFinanc.dat, so a lookup finds a
// name and one linked financer. The providers test expects the link's zero-padded code 000007 to
// show as the financer with code 7.
constexpr const char* kNorte = "88853933633";

// The fixture adds to Instalacion: it starts the Qt application, creates the picture folder and
// writes the three DAT files the forms read.
class Vista : public Instalacion {
 protected:
  void SetUp() override {
    // The base setup runs first, and the files below are written under its dir_.
    Instalacion::SetUp();
    pruebas::aplicacionQt();
    fs::create_directories(SETUPDESK_CAPTURAS);
    // The lines are code and name pairs with CRLF endings.
    escribir(dir_ / "DATs" / "financiadores.dat", "7,OSDE\r\n12,Swiss Medical\r\n300,IOMA\r\n");
    escribir(dir_ / "DATs" / "prestadores.dat", std::string(kNorte) + ",Clínica Norte\r\n");
    escribir(dir_ / "DATs" / "prestFinanc.dat", std::string("000007,") + kNorte + ",451,B\r\n");
  }

  // Shows the window, keeps its picture as <nombre>.png and checks it was written.
  static void capturar(QWidget& ventana, const std::string& nombre) {
    ventana.show();
    // Pending events are processed so the layout and the refresh are applied before the window is
    // grabbed.
    QApplication::processEvents();
    const fs::path archivo = fs::path(SETUPDESK_CAPTURAS) / (nombre + ".png");
    QPixmap imagen = ventana.grab();
    ASSERT_FALSE(imagen.isNull()) << nombre;
    ASSERT_TRUE(imagen.save(QString::fromStdString(archivo.string()))) << archivo;
    // A drawn form gives a PNG larger than 1000 bytes; a smaller file fails the test.
    EXPECT_GT(fs::file_size(archivo), 1000u) << archivo;
  }

  // Shows the window active, so that keys reach its focus.
  static void activar(QWidget& ventana) {
    ventana.show();
    ventana.activateWindow();
    // Fails the test if the window never becomes active, because otherwise the key clicks would
    // not reach its focus widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
  }

  // The widgets Tab visits from `desde`, by object name.
  static std::vector<std::string> tabulando(QWidget* desde, int veces) {
    // The result holds veces + 1 names, starting with desde. Each Tab goes to whatever has focus
    // at that moment, so the list follows the real chain, disabled widgets skipped.
    desde->setFocus();
    std::vector<std::string> r{desde->objectName().toStdString()};
    for (int i = 0; i < veces; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      r.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    return r;
  }

  // Until fijar is called no code is set, and the Dialog shows its confirmation box for choosing
  // one, as the first block of the pictures test checks.
  ClaveAcceso clave_{almacen_, 1000};
};

TEST_F(Vista, EveryFormInEveryLanguageIsKeptAsAPicture) {
  struct Idioma {
    const char* letras;
    const char* nombre;
    const char* titulo;
    const char* frmIdioma;
  } idiomas[] = {{"Ef", "es", "Ingrese contraseña", "Idioma"},
                 {"If", "en", "Login", "Languaje"},
                 {"Pf", "pt", "Ingrese contraseña", "Idioma"}};
  {
    Dialog d(almacen_, clave_, cajas_, anfitrion_);
    d.Form_Load();
    VistaDialog v(d);
    v.refrescar();
    EXPECT_TRUE(v.txtConfirmacion->isVisibleTo(&v)) << "choosing a code asks for it twice";
    capturar(v, "Dialog-elegir-es");
  }
  clave_.fijar("secreto1");
  for (const auto& i : idiomas) {
    SCOPED_TRACE(i.letras);
    // The language letters are written before the forms are built, since each form reads them in
    // Form_Load.
    red("idioma", i.letras);
    Dialog d(almacen_, clave_, cajas_, anfitrion_);
    d.Form_Load();
    VistaDialog vd(d);
    vd.refrescar();
    EXPECT_EQ(vd.windowTitle().toStdString(), i.titulo);
    EXPECT_FALSE(vd.txtConfirmacion->isVisibleTo(&vd));
    capturar(vd, std::string("Dialog-") + i.nombre);

    configurador c(almacen_, cajas_, anfitrion_, dir_);
    c.Form_Load();
    VistaConfigurador vc(c);
    vc.refrescar();
    EXPECT_EQ(vc.frmIdioma->title().toStdString(), i.frmIdioma);
    capturar(vc, std::string("configurador-") + i.nombre);

    // Ticking the first service box on the model comes before the services form is built from it.
    // That form's title is expected in Spanish in every language.
    c.cbSerfFarma[0].Value = true;
    c.cbSerfFarma_Click(0);
    configServiciosFarmacia s(c, "ES");
    s.Form_Load();
    VistaServicios vs(s);
    vs.refrescar();
    EXPECT_EQ(vs.windowTitle().toStdString(), "Configurador Beneficio Social");
    EXPECT_EQ(vs.txtHost->text().toStdString(), std::string(despliegue::autorizador));
    capturar(vs, std::string("configServiciosFarmacia-") + i.nombre);

    Prestadores p(almacen_, cajas_, dir_);
    p.Form_Load();
    // The number and kEnter go straight to the model, as the key filter would send them, so that
    // the provider is looked up.
    p.txtNumeroOrva.Text = kNorte;
    p.txtNumeroOrva_KeyPress(kEnter);
    // A hand-built tree with one node marked "mal", so the picture shows both icons.
    p.treTransac = {{"Consultas", "ok", {{"Clínica", "mal", {}}}}, {"Farmacia", "ok", {}}};
    VistaPrestadores vp(p);
    vp.refrescar();
    EXPECT_EQ(vp.cmdDescripcion->currentText().toStdString(), "Clínica Norte");
    EXPECT_EQ(vp.lstAgregados->count(), 1);
    capturar(vp, std::string("Prestadores-") + i.nombre);
  }
  // None of the forms showed a message box while loading or looking up.
  EXPECT_TRUE(cajas_.mostradas.empty());
}

TEST_F(Vista, ThePromptTakesEnterAsOkAndEscapeAsCancel) {
  clave_.fijar("secreto1");
  Dialog d(almacen_, clave_, cajas_, anfitrion_);
  d.Form_Load();
  VistaDialog v(d);
  v.refrescar();
  activar(v);
  EXPECT_EQ(QApplication::focusWidget(), v.txtPassword);
  EXPECT_EQ(v.txtPassword->echoMode(), QLineEdit::Password);
  // A wrong code followed by Enter presses the default OK button, which shows exactly one message
  // and empties the box.
  QTest::keyClicks(v.txtPassword, "otra");
  QTest::keyClick(v.txtPassword, Qt::Key_Return);
  ASSERT_EQ(cajas_.mostradas.size(), 1u) << "Enter pressed OK";
  EXPECT_EQ(v.txtPassword->text(), "") << "the box is cleared for another try";
  // Escape reaches the model's cancel handler through reject, which ends the program without
  // access and hides the prompt.
  QTest::keyClick(v.txtPassword, Qt::Key_Escape);
  EXPECT_EQ(anfitrion_.salida, Salida::SinAcceso);
  EXPECT_FALSE(v.isVisible());
}

TEST_F(Vista, TheConfigurationFormTabsInReadingOrderAndItsBoxesDriveTheModel) {
  configurador c(almacen_, cajas_, anfitrion_, dir_);
  c.Form_Load();
  VistaConfigurador v(c);
  v.refrescar();
  activar(v);
  // Guardar is the default, which is what lets Enter in the terminal box save further down.
  EXPECT_TRUE(v.Guardar->isDefault());
  // Disabled boxes are skipped: with ADSL the dial-up details cannot be reached.
  EXPECT_THAT(tabulando(v.txtTerminal, 4),
              ElementsAre("txtTerminal", "txtPassword", "txtTimeOut", "TimeOut", "cbSerfFarma0"));

  // Choosing the first connection type enables its line and zone fields, disables the internet
  // list and ticks chkColgar, which disables TimeOut until it is unticked.
  v.tipoConexion[0]->click();
  EXPECT_TRUE(v.txtExterna->isEnabled());
  EXPECT_TRUE(v.cboZona->isEnabled());
  EXPECT_FALSE(v.cboInternet->isEnabled());
  EXPECT_TRUE(v.chkColgar->isChecked());
  EXPECT_FALSE(v.TimeOut->isEnabled());
  EXPECT_THAT(tabulando(v.tipoConexion[0], 3),
              ElementsAre("tipoConexion0", "txtExterna", "cboZona", "chkColgar"));
  v.chkColgar->click();
  EXPECT_TRUE(v.TimeOut->isEnabled());

  v.txtTimeOut->clear();
  // The keys pass through the model's filter, which drops the letter and the dot.
  QTest::keyClicks(v.txtTimeOut, "4a.5");
  EXPECT_EQ(v.txtTimeOut->text(), "45") << "only digits reach the box";
  // Choosing the second language repaints every caption in English.
  v.optIdioma[1]->click();
  EXPECT_EQ(v.Guardar->text(), "&Save");
  EXPECT_EQ(v.frmDireccion->title(), "Web Address");

  // Saving what was typed: the zone is missing, the form says so and stays.
  QTest::keyClicks(v.txtTerminal, "T100");
  QTest::keyClicks(v.txtPassword, "clave");
  v.Guardar->click();
  ASSERT_EQ(cajas_.mostradas.size(), 1u);
  EXPECT_EQ(QApplication::focusWidget(), v.cboZona);
  // Set from code, so no activated signal fires; tomar copies the index into the model before the
  // save handler runs.
  v.cboZona->setCurrentIndex(1);
  // Enter in an unfiltered box presses the default Guardar.
  QTest::keyClick(v.txtTerminal, Qt::Key_Return);  // Enter saves
  EXPECT_EQ(anfitrion_.salida, Salida::Hecho);
  EXPECT_EQ(red("Usuario"), "T100");
  // Zone index 1 is stored as "2".
  EXPECT_EQ(red("Zona"), "2");
  EXPECT_EQ(red("timeOutEnvio"), "45");
  EXPECT_EQ(red("idioma"), "If");
}

TEST_F(Vista, EscapeLeavesTheConfigurationFormWithoutSaving) {
  configurador c(almacen_, cajas_, anfitrion_, dir_);
  c.Form_Load();
  VistaConfigurador v(c);
  v.refrescar();
  activar(v);
  QTest::keyClicks(v.txtTerminal, "T100");
  // Escape goes through reject to the Salir handler: the program ends as done, and Usuario stays
  // empty because nothing was saved.
  QTest::keyClick(v.txtTerminal, Qt::Key_Escape);
  EXPECT_EQ(anfitrion_.salida, Salida::Hecho);
  EXPECT_FALSE(v.isVisible());
  EXPECT_EQ(red("Usuario"), "");
}

TEST_F(Vista, TheAddressDialogTakesEnterAsAcceptAndEscapeAsCancel) {
  configurador c(almacen_, cajas_, anfitrion_, dir_);
  c.Form_Load();
  // A fresh dialog each turn: Escape first, which must leave the address empty, then Return, which
  // must store the host.
  for (int tecla : {Qt::Key_Escape, Qt::Key_Return}) {
    configServiciosFarmacia s(c, "EL");
    s.Form_Load();
    VistaServicios v(s);
    v.refrescar();
    activar(v);
    EXPECT_TRUE(v.cmdAceptar->isDefault());
    EXPECT_THAT(tabulando(v.txtHost, 3),
                ElementsAre("txtHost", "txtPagina", "cmdAceptar", "cmdCancelar"));
    v.txtHost->setText("https://lab.example");
    v.txtPagina->setText("/lab.asmx");
    // The keys are sent to the host box, so Return is left over for the default Accept button.
    v.txtHost->setFocus();
    QTest::keyClick(v.txtHost, static_cast<Qt::Key>(tecla));
    EXPECT_FALSE(s.Visible);
    EXPECT_EQ(c.direccionEL, tecla == Qt::Key_Return ? "https://lab.example" : "");
  }
}

TEST_F(Vista, TheProvidersFormLooksUpOnEnterAndAsksBeforeLeaving) {
  Prestadores p(almacen_, cajas_, dir_);
  p.Form_Load();
  VistaPrestadores v(p);
  v.refrescar();
  activar(v);
  // The form has no default button, so Enter stays with the lookup boxes.
  for (auto* b : v.findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault());
  EXPECT_EQ(QApplication::focusWidget(), v.txtNumeroOrva);
  // The number filter drops the letter, leaving exactly kNorte.
  QTest::keyClicks(v.txtNumeroOrva, "8885x3933633");
  EXPECT_EQ(v.txtNumeroOrva->text().toStdString(), kNorte);
  QTest::keyClick(v.txtNumeroOrva, Qt::Key_Return);
  EXPECT_EQ(v.cmdDescripcion->currentText().toStdString(), "Clínica Norte");
  // With a known provider, Add is disabled, Modify is enabled and its one linked financer is
  // listed.
  EXPECT_FALSE(v.cmdAgregar->isEnabled());
  EXPECT_TRUE(v.cmdmodifPrestador->isEnabled());
  ASSERT_EQ(v.lstAgregados->count(), 1);
  EXPECT_EQ(v.lstAgregados->item(0)->text(), "OSDE");
  EXPECT_TRUE(cajas_.mostradas.empty());

  // The next message box is answered No.
  cajas_.respuestas = {Respuesta::No};
  // Leaving asks one yes/no question, and the form closes after the No answer.
  QTest::keyClick(v.txtNumeroOrva, Qt::Key_Escape);
  ASSERT_EQ(cajas_.mostradas.size(), 1u);
  EXPECT_EQ(cajas_.mostradas[0].botones, Botones::YesNo);
  EXPECT_FALSE(p.Visible);
}

TEST_F(Vista, TheProgramsHostShowsTheConfigurationFormOnceTheCodeIsRightAndOpensItsForms) {
  clave_.fijar("secreto1");
  QtAnfitrion programa(almacen_, clave_, cajas_);
  // The prompt is shown because a code is set and Form_Load did not end the program.
  ASSERT_TRUE(programa.iniciar());
  VistaDialog* pedido = programa.vistaDialog();
  EXPECT_TRUE(pedido->isVisible());
  EXPECT_EQ(programa.vistaConfigurador(), nullptr);
  pedido->txtPassword->setText("secreto1");
  // The right code hides the prompt and makes the host create and show the configuration form.
  pedido->OKButton->click();
  EXPECT_FALSE(pedido->isVisible());
  VistaConfigurador* form = programa.vistaConfigurador();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());

  // The providers form opens modal over it; Escape asks (the first answer, yes) and closes.
  std::string abierto;
  // trigger() blocks in the providers form's exec loop, so this zero-delay timer runs inside that
  // loop: it records the modal window's name and sends it Escape.
  QTimer::singleShot(0, [&abierto] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    abierto = modal->objectName().toStdString();
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  form->menuPrestador->trigger();
  EXPECT_EQ(abierto, "Prestadores");
  // The only message shown is the one the providers form asks on leaving.
  EXPECT_THAT(textos(), ElementsAre(mensaje("00046")));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Salir ends the program as done and hides the form.
  form->Salir->click();
  EXPECT_EQ(programa.salida(), Salida::Hecho);
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace orva::setupdesk::prueba
