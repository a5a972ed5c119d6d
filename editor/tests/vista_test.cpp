// The editor's Qt windows under the offscreen platform: they show the models' state, forward
// keys and clicks to them, keep their keyboard order, default and cancel buttons; the sheet
// printed to a PDF file holds every line. Pictures of every window and of the sheet's first
// page are kept in test-output/editor for a person to look at.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "editor/tests/instalacion.h"
#include "editor/vistaqt.h"
#include "platform/base/text.h"
#include "platform/process/process.h"
#include "testing/qt.h"

namespace orva::editor::prueba {
namespace {

using ::testing::HasSubstr;

// Creates the output directory on every call, so each picture or PDF path below can be written
// without any setup; create_directories leaves an existing directory as it is.
fs::path salida() {
  fs::path d = ORVA_SALIDA_PRUEBAS;
  fs::create_directories(d);
  return d;
}

// ASSERT_TRUE in a void helper only returns from the helper, so a picture that fails to save marks
// the test failed, but the test goes on.
void foto(QWidget& w, const char* nombre) {
  ASSERT_TRUE(pruebas::guardarFoto(w, salida() / nombre));
}

// Runs a program and gives back its standard output.
std::string correr(const std::vector<std::string>& argv, const fs::path& dir) {
  // With wait set, start blocks until the program ends, so exitCode is set and salida.txt is
  // complete before it is read back.
  process::StartOptions o;
  o.argv = argv;
  o.wait = true;
  o.stdoutFile = dir / "salida.txt";
  o.stderrFile = dir / "error.txt";
  auto r = process::start(o);
  EXPECT_TRUE(r.started) << r.error;
  // A non-zero exit is reported under the program's path, but its output is still read and
  // returned.
  EXPECT_EQ(r.exitCode, 0) << argv[0];
  std::ifstream in(dir / "salida.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class EditorVista : public Instalacion {
 protected:
  // The base fixture runs first, then the Qt application is made ready, because widgets need a
  // QApplication before any is built.
  void SetUp() override {
    Instalacion::SetUp();
    pruebas::aplicacionQt();
  }
};

TEST_F(EditorVista, PrincipalShowsTheModelAndKeepsItsSize) {
  // The host is stored before the window is built, so the host field check below shows that the
  // view reads the model when it is made.
  grabar("Interface", "hosts", "http://autorizador.ejemplo");
  VistaPrincipal vista(form());
  foto(vista, "principal.png");
  EXPECT_EQ(vista.windowTitle(), "Editor ORVA");
  EXPECT_EQ(vista.lblTitulo->text(), QString::fromUtf8("Editor de Parámetros"));
  EXPECT_EQ(vista.lblVersion->text(), QString::fromUtf8("Versión : 1.2.3"));
  EXPECT_EQ(vista.txtHost->text(), "http://autorizador.ejemplo");
  EXPECT_EQ(vista.txtIntervalo->maxLength(), 5);
  // Five entries, one per textos::tipos item, counting the blank first one.
  EXPECT_EQ(vista.cmbTipoInterface->count(), 5);
  EXPECT_EQ(vista.conecOpt[3]->text(), QString::fromUtf8("Conexión ISP (proveedor internet)"));
  EXPECT_TRUE(vista.conecOpt[0]->isChecked());
  EXPECT_FALSE(vista.txtPagina->isEnabled());
  EXPECT_FALSE(vista.Agregar->isEnabled());
  EXPECT_EQ(vista.Codexit->text(), "Exit");
  EXPECT_EQ(vista.cmdSeleccionar->text(), "Seleccionar Directorio");
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(vista.minimumSize(), vista.maximumSize()) << "the window keeps a fixed size";
}

TEST_F(EditorVista, KeysAndClicksGoToTheModel) {
  VistaPrincipal vista(form());
  vista.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&vista));
  // Both the widget and the model are cleared, so the typed keys start from empty in each.
  vista.txtPuerto->clear();
  form().Change(Campo::txtPuerto, "");
  // The letter in "12a3" is refused, which leaves "123" in both the model and the field.
  QTest::keyClicks(vista.txtPuerto, "12a3");
  EXPECT_EQ(form().txtPuerto.Text, "123");
  EXPECT_EQ(vista.txtPuerto->text(), "123");
  // Typing into the name field changes nothing: it stays "Interface".
  QTest::keyClicks(vista.CobNombre, "x");
  EXPECT_EQ(vista.CobNombre->text(), "Interface");

  // The type list by keyboard, then a link option by mouse.
  vista.cmbTipoInterface->setFocus();
  // Down on a list at index 0 moves it to 1 (HL7), and the model's ListIndex follows.
  QTest::keyClick(vista.cmbTipoInterface, Qt::Key_Down);
  EXPECT_EQ(form().cmbTipoInterface.ListIndex, 1);
  // Picking option 2 unchecks option 0. Because the type is now HL7, the page field gets that
  // type's page, "/autorizador/Authl7.asp".
  QTest::mouseClick(vista.conecOpt[2], Qt::LeftButton);
  EXPECT_TRUE(form().conecOpt[2].Value);
  EXPECT_FALSE(vista.conecOpt[0]->isChecked());
  EXPECT_EQ(vista.txtPagina->text(), "/autorizador/Authl7.asp");
  EXPECT_TRUE(vista.optOpciones[1]->isEnabled());
  // The second environment option is "Test default", which sets the host to kHostAmbiente[1], the
  // test server.
  QTest::mouseClick(vista.optOpciones[1], Qt::LeftButton);
  EXPECT_EQ(vista.txtHost->text().toStdString(), despliegue::servidorPruebas);

  // Enter in a numeric field saves: with no terminal, Save says so.
  QTest::keyClick(vista.txtIntervalo, Qt::Key_Return);
  // The message is recorded by the fixture's dialogs. The window stays open because the save did
  // not go through.
  EXPECT_THAT(textos(dialogos_), ::testing::ElementsAre("Debe definir al menos una Terminal"));
  EXPECT_TRUE(vista.isVisible());
}

TEST_F(EditorVista, TerminalsAndTheDirectoryFrame) {
  // This directory exists so that the directory frame has an entry to list once it is opened
  // below.
  fs::create_directories(unidad1() / "datos");
  VistaPrincipal vista(form());
  // The quantity is three, and three answers are queued for the prompts that Crear Terminal
  // raises, one per terminal.
  form().Change(Campo::TxtCantidad, "3");
  dialogos_.textos = {"1", "22", "333"};
  vista.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&vista));
  QTest::mouseClick(vista.Directorios, Qt::LeftButton);
  EXPECT_EQ(vista.Lista->count(), 12);
  EXPECT_FALSE(vista.Directorios->isEnabled());
  EXPECT_TRUE(vista.Eliminar->isEnabled());
  vista.Lista->setCurrentRow(5);
  EXPECT_EQ(form().Lista.ListIndex, 5);
  foto(vista, "principal-terminales.png");

  // setCurrentIndex does not emit activated, so the test emits it by hand to reach the model the
  // way a user's pick would; index 3 is Adesfa.
  vista.cmbTipoInterface->setCurrentIndex(3);
  emit vista.cmbTipoInterface->activated(3);
  QTest::mouseClick(vista.cmdSeleccionar, Qt::LeftButton);
  // Page 1 of the stack is the directory frame, and Aceptar returns the stack to page 0.
  EXPECT_EQ(vista.paginas->currentIndex(), 1);
  EXPECT_EQ(vista.Dir1->count(), 1);
  foto(vista, "principal-directorio.png");
  QTest::mouseClick(vista.cmdAceptar, Qt::LeftButton);
  EXPECT_EQ(vista.paginas->currentIndex(), 0);
}

TEST_F(EditorVista, TabOrderDefaultAndCancel) {
  VistaPrincipal vista(form());
  std::vector<QWidget*> esperado{
      vista.CobNombre,   vista.cmbTipoInterface, vista.txtIntervalo,  vista.txtTimeOutConection,
      vista.chkDebug,    vista.txtHost,          vista.txtPagina,     vista.txtPuerto,
      vista.chkInternet, vista.optOpciones[0],   vista.optOpciones[1]};
  for (auto* o : vista.conecOpt) esperado.push_back(o);
  for (QWidget* w :
       {(QWidget*)vista.txtDirIp, (QWidget*)vista.txtPort, (QWidget*)vista.Unidades,
        (QWidget*)vista.CkLargo, (QWidget*)vista.TxtCantidad, (QWidget*)vista.Directorios,
        (QWidget*)vista.Agregar, (QWidget*)vista.Eliminar, (QWidget*)vista.Lista})
    esperado.push_back(w);
  std::vector<QWidget*> cadena{vista.CobNombre};
  // Walks the focus chain from CobNombre back round to itself and keeps only the widgets under
  // test. The 100 cap ends the walk if the chain never comes back.
  for (QWidget* w = vista.CobNombre->nextInFocusChain();
       w != vista.CobNombre && cadena.size() < 100; w = w->nextInFocusChain())
    if (std::find(esperado.begin(), esperado.end(), w) != esperado.end() || w == vista.cmbOk ||
        w == vista.Codexit)
      cadena.push_back(w);
  // OK and Exit are appended only after the walk, so they are expected to be last in the chain.
  esperado.push_back(vista.cmbOk);
  esperado.push_back(vista.Codexit);
  EXPECT_EQ(cadena, esperado);

  EXPECT_TRUE(vista.cmbOk->isDefault());
  vista.show();
  // Escape sent to the window acts as Exit: the model is marked finished and the window hides.
  QTest::keyClick(&vista, Qt::Key_Escape);
  EXPECT_TRUE(form().terminado) << "Escape is Exit";
  EXPECT_FALSE(vista.isVisible());
}

TEST_F(EditorVista, TerminalPromptTakesDigitsAndAnswersTheInputBox) {
  // The terminal model uses the fixture's recorded dialogs, and its caption is set before the view
  // reads it.
  Terminal t(dialogos_);
  t.mostrar("Ingrese Terminal 1");
  VistaTerminal vista(t);
  foto(vista, "terminal.png");
  EXPECT_EQ(vista.windowTitle(), "Ingrese Terminal 1");
  EXPECT_EQ(vista.lblPregunta->text(), "Ingrese ID de Terminal");
  EXPECT_TRUE(vista.Ok->isDefault());
  // Return on an empty field shows the message and leaves the prompt open.
  QTest::keyClick(vista.IngTerminal, Qt::Key_Return);
  EXPECT_THAT(textos(dialogos_), ::testing::ElementsAre("Ingrese el numero de Terminal"));
  EXPECT_TRUE(vista.isVisible());
  // The letter is refused and the digits stop at six: "1a2345678" becomes "123456".
  QTest::keyClicks(vista.IngTerminal, "1a2345678");
  EXPECT_EQ(t.IngTerminal.Text, "123456");
  QTest::keyClick(vista.IngTerminal, Qt::Key_Return);
  EXPECT_EQ(t.Termina, "123456");
  EXPECT_FALSE(vista.isVisible());

  // The editor's own input box is this prompt, shown modal.
  DialogosQt dialogos;
  // A zero timer fires once inputBox's modal loop is running, so the active modal widget is the
  // prompt. An ASSERT here only leaves the lambda.
  QTimer::singleShot(0, [] {
    auto* activa = QApplication::activeModalWidget();
    ASSERT_NE(activa, nullptr);
    auto* campo = activa->findChild<QLineEdit*>("IngTerminal");
    ASSERT_NE(campo, nullptr);
    QTest::keyClicks(campo, "77");
    QTest::keyClick(campo, Qt::Key_Return);
  });
  EXPECT_EQ(dialogos.inputBox("Ingrese ID de Terminal", "Ingrese Terminal 2", ""), "77");
}

TEST_F(EditorVista, MessageBoxesAnswerWithTheButtonPressed) {
  // The box is built without the modal loop, so its default and escape buttons can be checked
  // directly.
  auto caja = armarCaja("¿Desea Imprimir la configuracion?", Botones::YesNo, Icono::Pregunta,
                        "Editor ORVA");
  foto(*caja, "caja-imprimir.png");
  EXPECT_EQ(caja->button(QMessageBox::Yes)->text(), QString::fromUtf8("Sí"));
  EXPECT_EQ(caja->defaultButton(), caja->button(QMessageBox::Yes));
  EXPECT_EQ(caja->escapeButton(), caja->button(QMessageBox::No));
  caja->hide();

  DialogosQt dialogos;
  QTimer::singleShot(0, [] {
    auto* activa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(activa, nullptr);
    // Clicking No ends the modal box, and msgBox returns Respuesta::No.
    activa->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(dialogos.msgBox("¿ Desea Eliminar una Terminal ? ", Botones::YesNo, Icono::Pregunta,
                            "Editor ORVA"),
            Respuesta::No);
}

// The sheet as a PDF file: every line is in it, in order, and a long terminal list goes on
// to a second page.
TEST_F(EditorVista, TheSheetPrintedToPdfHoldsItsLines) {
  grabar("Interface", "hosts", "http://autorizador.ejemplo");
  // Two terminals, "12" and "34"; terminal 34 shows up as "PC000034_out.txt" on the sheet.
  form().Change(Campo::TxtCantidad, "2");
  dialogos_.textos = {"12", "34"};
  form().Directorios_Click();
  HojaConfiguracion hoja = form().hoja();
  fs::path pdf = salida() / "hoja.pdf";
  // Removing the old file keeps a PDF from an earlier run from passing this test.
  fs::remove(pdf);
  std::string error;
  ASSERT_TRUE(ImpresoraQt(pdf.string()).imprimir(hoja, error)) << error;
  // -layout keeps the columns together on each line, and "-" sends the text to standard output,
  // which correr returns.
  std::string texto = correr({"/usr/bin/pdftotext", "-layout", pdf.string(), "-"}, dir_);
  // The search starts at the title, and each line must come after the previous one found, so the
  // order is checked too. Blank lines are skipped; a missing line leaves the search position where
  // it was.
  std::size_t desde = texto.find("Parametros de Configuracion");
  ASSERT_NE(desde, std::string::npos) << texto;
  for (const auto& l : hoja.lineas) {
    std::string buscado = text::trimBlanks(l);
    if (buscado.empty()) continue;
    std::size_t en = texto.find(buscado, desde);
    EXPECT_NE(en, std::string::npos) << buscado << "\n" << texto;
    if (en != std::string::npos) desde = en + buscado.size();
  }
  EXPECT_THAT(texto, HasSubstr("Direccion del Host :http://autorizador.ejemplo"));
  EXPECT_THAT(texto, HasSubstr("PC000034_out.txt"));
  // pdftotext ends every page with a form feed, so one '\f' means one page.
  EXPECT_EQ(std::count(texto.begin(), texto.end(), '\f'), 1) << "one page";
  fs::remove(salida() / "hoja-1.png");
  // Only page 1 is drawn, at 60 dpi; -singlefile names the picture hoja.png with no page suffix.
  correr({"/usr/bin/pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
          pdf.string(), (salida() / "hoja").string()},
         dir_);
  EXPECT_TRUE(fs::file_size(salida() / "hoja.png") > 1000);

  for (int i = 0; i < 40; ++i)
    hoja.lineas.insert(hoja.lineas.end() - 4, "     linea " + std::to_string(i));
  fs::path larga = dir_ / "larga.pdf";
  ASSERT_TRUE(ImpresoraQt(larga.string()).imprimir(hoja, error)) << error;
  std::string dos = correr({"/usr/bin/pdftotext", larga.string(), "-"}, dir_);
  EXPECT_EQ(std::count(dos.begin(), dos.end(), '\f'), 2) << "two pages";
  EXPECT_THAT(dos.substr(dos.find('\f')), HasSubstr("Mesa de Coordinación KAPO"));
}

TEST_F(EditorVista, APdfThatCannotBeWrittenIsAFailure) {
  std::string error;
  // The parent directory does not exist, so the write fails and the error names the full path.
  EXPECT_FALSE(
      ImpresoraQt((dir_ / "no-existe" / "hoja.pdf").string()).imprimir(form().hoja(), error));
  EXPECT_EQ(error, "no se pudo escribir " + (dir_ / "no-existe" / "hoja.pdf").string());
}

}  // namespace
}  // namespace orva::editor::prueba
