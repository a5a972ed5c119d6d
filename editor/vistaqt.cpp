/*
 * Qt views for the editor's form models, plus an input box and a printer built on them. Each view
 * creates its widgets, copies the model's state into them with refrescar, and sends each user
 * event to one model method. After that method runs, refrescar shows the new state and closes the
 * dialog once the model says it is finished. The mostrar helpers push Texto, Casilla, Boton and
 * Listado state into widgets without sending that state back to the model. ImpresoraQt draws a
 * sheet's title and lines on a printer or into a PDF, starting a new page when the next line would
 * not fit.
 */
#include "editor/vistaqt.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <vector>

namespace orva::editor {

namespace {

// The length is passed explicitly, so the view need not be NUL-terminated; it is narrowed to int
// for Qt.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

void mostrar(QLineEdit* w, const Texto& t) {
  // Setting only on a real difference keeps the cursor and undo history while the user types.
  // setText never emits textEdited, so this does not feed back into the model's Change.
  if (w->text() != q(t.Text)) w->setText(q(t.Text));
  w->setEnabled(t.Enabled);
  // A MaxLength of 0 or less leaves the widget's current limit unchanged.
  if (t.MaxLength > 0) w->setMaxLength(static_cast<int>(t.MaxLength));
}

// Takes QAbstractButton so one overload serves both check boxes and radio buttons. setChecked does
// not emit clicked, so the model is not called again.
void mostrar(QAbstractButton* w, const Casilla& c) {
  w->setText(q(c.Caption));
  w->setChecked(c.Value);
  w->setEnabled(c.Enabled);
}

void mostrar(QPushButton* w, const Boton& b) {
  w->setText(q(b.Caption));
  w->setEnabled(b.Enabled);
}

void mostrar(QComboBox* w, const Listado& l) {
  // Blocks signals while the items and index are rewritten, so nothing here reaches a model
  // handler.
  QSignalBlocker b(w);
  QStringList items;
  for (const auto& i : l.items) items << q(i);
  QStringList actuales;
  for (int i = 0; i < w->count(); ++i) actuales << w->itemText(i);
  // The widget is rebuilt only when the item texts differ, so an unchanged list keeps its scroll
  // position.
  if (items != actuales) {
    w->clear();
    w->addItems(items);
  }
  // An index of -1 leaves the combo box with no current item.
  w->setCurrentIndex(l.ListIndex);
  w->setEnabled(l.Enabled);
}

void mostrar(QListWidget* w, const Listado& l) {
  // Without the blocker, clear and setCurrentRow would emit currentRowChanged, which is connected
  // to Lista_Click, and refreshing would call the model again.
  QSignalBlocker b(w);
  QStringList items;
  for (const auto& i : l.items) items << q(i);
  QStringList actuales;
  for (int i = 0; i < w->count(); ++i) actuales << w->item(i)->text();
  if (items != actuales) {
    w->clear();
    w->addItems(items);
  }
  w->setCurrentRow(l.ListIndex);
  w->setEnabled(l.Enabled);
}

QGroupBox* marco(std::string_view titulo, QWidget* padre) {
  return new QGroupBox(q(titulo), padre);
}

}  // namespace

// Enter and Backspace map to the form codes. Escape and Tab return 0 so Qt still handles them
// (closing, moving focus). Ctrl+letter gives 1 to 26, for example Ctrl+C gives Key_C minus Key_A
// plus 1, which is 3. Any other key gives its first typed character, or 0 when it types nothing or
// a control character.
int codigoTecla(const QKeyEvent& e) {
  switch (e.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vbKeyReturn;
    case Qt::Key_Backspace: return vbKeyBack;
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0;
    default: break;
  }
  if ((e.modifiers() & Qt::ControlModifier) && e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z)
    return e.key() - Qt::Key_A + 1;
  QString t = e.text();
  if (t.isEmpty() || t[0].unicode() < 32) return 0;
  return t[0].unicode();
}

// ---- Input box ----

std::string DialogosQt::inputBox(const std::string& pregunta, const std::string& titulo,
                                 const std::string& defecto) {
  // The Terminal model receives these dialogs. It keeps the answer in Termina, which is what this
  // returns after the modal dialog ends.
  Terminal form(*this);
  form.mostrar(titulo);
  form.lblPregunta = pregunta;
  form.IngTerminal.Text = defecto;
  VistaTerminal vista(form, QApplication::activeWindow());
  // Blocks until refrescar or reject closes the dialog.
  vista.exec();
  return form.Termina;
}

// ---- Printer ----

bool ImpresoraQt::imprimir(const HojaConfiguracion& hoja, std::string& error) {
  // HighResolution means the viewport and the font metrics below are in printer device pixels.
  QPrinter impresora(QPrinter::HighResolution);
  impresora.setDocName(q(hoja.titulo));
  impresora.setPageSize(QPageSize(QPageSize::A4));
  // A named PDF takes priority. Otherwise the default printer is used, then the first installed
  // one, and with none installed the job fails.
  if (!pdf_.empty()) {
    impresora.setOutputFormat(QPrinter::PdfFormat);
    impresora.setOutputFileName(q(pdf_));
  } else {
    QPrinterInfo destino = QPrinterInfo::defaultPrinter();
    if (destino.isNull()) {
      const auto todas = QPrinterInfo::availablePrinters();
      if (todas.isEmpty()) {
        error = "no hay ninguna impresora instalada";
        return false;
      }
      destino = todas.front();
    }
    impresora.setPrinterName(destino.printerName());
  }
  QPainter p;
  // When begin fails, the message depends on where the output was going.
  if (!p.begin(&impresora)) {
    error = pdf_.empty() ? "la impresora no acepta el trabajo" : "no se pudo escribir " + pdf_;
    return false;
  }
  QFont letra(q(hoja.fuente), 12);
  QFont titulo(q(hoja.fuente), 16, QFont::Bold);
  // Without ligatures, so the file's text reads and searches as it was written ("fi", not
  // one ligature glyph).
  letra.setStyleStrategy(QFont::PreferNoShaping);
  titulo.setStyleStrategy(QFont::PreferNoShaping);
  // Lines are laid out top-down from y = 0 within the painter's viewport.
  const QRect area = p.viewport();
  int y = 0;
  // Measures against the printer device so line spacing matches the output resolution. Example:
  // with a lineSpacing of 100 and a height of 1000, the line at y = 900 still fits because 900 +
  // 100 is not greater than 1000. The next line starts a new page at y = 0.
  auto escribir = [&](const QFont& f, const QString& texto) {
    QFontMetrics m(f, &impresora);
    if (y + m.lineSpacing() > area.height()) {
      impresora.newPage();
      y = 0;
    }
    p.setFont(f);
    // drawText takes a baseline, so the ascent is added to the line's top.
    p.drawText(0, y + m.ascent(), texto);
    y += m.lineSpacing();
  };
  escribir(titulo, q(hoja.titulo));
  // An empty line separates the title from the body.
  escribir(letra, QString());
  for (const auto& l : hoja.lineas) escribir(letra, q(l));
  // end can still fail after drawing, for example when the PDF cannot be written.
  if (!p.end()) {
    error = pdf_.empty() ? "la impresora no terminó el trabajo" : "no se pudo escribir " + pdf_;
    return false;
  }
  return true;
}

// ---- Terminal ----

VistaTerminal::VistaTerminal(Terminal& modelo, QWidget* padre) : QDialog(padre), modelo_(modelo) {
  setObjectName("Terminal");
  setModal(true);
  lblPregunta = new QLabel(this);
  IngTerminal = new QLineEdit(this);
  IngTerminal->setObjectName("IngTerminal");
  Ok = new QPushButton(this);
  Ok->setObjectName("Ok");
  Cancel = new QPushButton(this);
  Cancel->setObjectName("Cancel");
  Ok->setDefault(true);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(Ok);
  botones->addWidget(Cancel);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(lblPregunta);
  capa->addWidget(IngTerminal);
  capa->addLayout(botones);
  // The dialog takes the layout's size and cannot be resized.
  capa->setSizeConstraint(QLayout::SetFixedSize);
  setTabOrder(IngTerminal, Ok);
  setTabOrder(Ok, Cancel);
  // Lets eventFilter hand each key to the model before the line edit sees it.
  IngTerminal->installEventFilter(this);
  // textEdited fires only for user edits. No refrescar follows here, unlike the Ok path.
  connect(IngTerminal, &QLineEdit::textEdited, this,
          [this](const QString& t) { modelo_.IngTerminal_Change(t.toStdString()); });
  connect(Ok, &QPushButton::clicked, this, [this] {
    modelo_.Ok_Click();
    // Ok_Click may end the prompt; refrescar then closes the dialog.
    refrescar();
  });
  // Routed through the overridden reject, so the model hears about the cancel.
  connect(Cancel, &QPushButton::clicked, this, [this] { reject(); });
  IngTerminal->setMinimumWidth(220);
  // Fills the widgets from the model before exec shows them.
  refrescar();
}

void VistaTerminal::refrescar() {
  setWindowTitle(q(modelo_.Caption));
  lblPregunta->setText(q(modelo_.lblPregunta));
  mostrar(IngTerminal, modelo_.IngTerminal);
  mostrar(Ok, modelo_.Ok);
  mostrar(Cancel, modelo_.Cancel);
  // Closes once the model hides itself: Accepted when it left an answer in Termina, otherwise
  // Rejected. The isVisible check skips this during construction, before exec.
  if (!modelo_.Visible && isVisible()) done(modelo_.Termina.empty() ? Rejected : Accepted);
}

bool VistaTerminal::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == IngTerminal && evento->type() == QEvent::KeyPress) {
    int codigo = codigoTecla(*static_cast<QKeyEvent*>(evento));
    // Keys that type nothing reach the line edit unchanged.
    if (codigo == 0) return false;
    bool entra = modelo_.IngTerminal_KeyPress(codigo);
    refrescar();
    // The model returns whether the key should enter the field. Returning true from the filter
    // swallows the key.
    return !entra;
  }
  return QDialog::eventFilter(objeto, evento);
}

// Covers Escape, the close box and Cancel. If the model's refresh already closed the dialog,
// isVisible is false and the base reject is skipped. Otherwise the base reject closes it.
void VistaTerminal::reject() {
  modelo_.Cancel_Click();
  refrescar();
  if (isVisible()) QDialog::reject();
}

// ---- Principal ----

QLineEdit* VistaPrincipal::campo(Campo c, QWidget* padre) {
  // Each field is registered in campos_ so eventFilter can map its events to a Campo. User edits
  // go straight to Change without a refresh.
  auto* w = new QLineEdit(padre);
  w->installEventFilter(this);
  campos_[w] = c;
  connect(w, &QLineEdit::textEdited, this,
          [this, c](const QString& t) { modelo_.Change(c, t.toStdString()); });
  return w;
}

template <class F>
void VistaPrincipal::tras(F&& f) {
  // The handler runs first, so refrescar shows the state it left.
  f();
  refrescar();
}

VistaPrincipal::VistaPrincipal(Principal& modelo) : modelo_(modelo) {
  setObjectName("Principal");
  lblTitulo = new QLabel(this);
  QFont grande = lblTitulo->font();
  // The title is drawn 5 points larger than the default font, in bold.
  grande.setPointSize(grande.pointSize() + 5);
  grande.setBold(true);
  lblTitulo->setFont(grande);
  lblVersion = new QLabel(this);

  // Program.
  auto* programa = marco(textos::marcoPrograma, this);
  CobNombre = campo(Campo::CobNombre, programa);
  cmbTipoInterface = new QComboBox(programa);
  txtIntervalo = campo(Campo::txtIntervalo, programa);
  txtTimeOutConection = campo(Campo::txtTimeOutConection, programa);
  chkDebug = new QCheckBox(programa);
  auto* fp = new QFormLayout(programa);
  fp->addRow(q(textos::lblNombre), CobNombre);
  fp->addRow(q(textos::lblTipo), cmbTipoInterface);
  fp->addRow(q(textos::lblIntervalo), txtIntervalo);
  fp->addRow(q(textos::lblTimeOut), txtTimeOutConection);
  fp->addRow(QString(), chkDebug);

  // Authorizer.
  auto* autorizador = marco(textos::marcoAutorizador, this);
  txtHost = campo(Campo::txtHost, autorizador);
  txtPagina = campo(Campo::txtPagina, autorizador);
  txtPuerto = campo(Campo::txtPuerto, autorizador);
  chkInternet = new QCheckBox(autorizador);
  auto* ambiente = marco(textos::marcoAmbiente, autorizador);
  auto* fa = new QHBoxLayout(ambiente);
  for (auto& o : optOpciones) {
    o = new QRadioButton(ambiente);
    // The radio buttons do not uncheck each other. Which one is checked comes only from the model
    // through refrescar.
    o->setAutoExclusive(false);
    fa->addWidget(o);
  }
  auto* fh = new QFormLayout(autorizador);
  fh->addRow(q(textos::lblHost), txtHost);
  fh->addRow(q(textos::lblPagina), txtPagina);
  fh->addRow(q(textos::lblPuerto), txtPuerto);
  fh->addRow(QString(), chkInternet);
  fh->addRow(ambiente);

  // Link.
  auto* conexion = marco(textos::marcoConexion, this);
  auto* fc = new QVBoxLayout(conexion);
  for (auto& o : conecOpt) {
    o = new QRadioButton(conexion);
    o->setAutoExclusive(false);
    fc->addWidget(o);
  }
  txtDirIp = campo(Campo::txtDirIp, conexion);
  txtPort = campo(Campo::txtPort, conexion);
  auto* fx = new QFormLayout;
  fx->addRow(q(textos::lblDirIp), txtDirIp);
  fx->addRow(q(textos::lblPort), txtPort);
  fc->addLayout(fx);

  // Terminals, and the directory frame in the list's place.
  auto* terminales = marco(textos::marcoTerminales, this);
  Unidades = new QComboBox(terminales);
  CkLargo = new QCheckBox(terminales);
  TxtCantidad = campo(Campo::TxtCantidad, terminales);
  Directorios = new QPushButton(terminales);
  Agregar = new QPushButton(terminales);
  Eliminar = new QPushButton(terminales);
  cmdSeleccionar = new QPushButton(terminales);
  // Lista is added first, so it is page 0, and marcoDir is page 1. refrescar relies on these
  // indices.
  paginas = new QStackedWidget(terminales);
  Lista = new QListWidget(paginas);
  Lista->setMinimumWidth(380);
  auto* marcoDir = marco(textos::marcoDirectorio, paginas);
  lblDir1 = new QLabel(marcoDir);
  lblDir1->setWordWrap(true);
  Dir1 = new QListWidget(marcoDir);
  cmdAceptar = new QPushButton(marcoDir);
  cmdCancelar = new QPushButton(marcoDir);
  auto* fd = new QVBoxLayout(marcoDir);
  fd->addWidget(lblDir1);
  fd->addWidget(Dir1);
  auto* fdb = new QHBoxLayout;
  fdb->addStretch();
  fdb->addWidget(cmdAceptar);
  fdb->addWidget(cmdCancelar);
  fd->addLayout(fdb);
  paginas->addWidget(Lista);
  paginas->addWidget(marcoDir);
  auto* ft = new QFormLayout;
  ft->addRow(q(textos::lblUnidad), Unidades);
  ft->addRow(QString(), CkLargo);
  ft->addRow(q(textos::lblCantidad), TxtCantidad);
  auto* botonesTerminal = new QHBoxLayout;
  botonesTerminal->addWidget(Directorios);
  botonesTerminal->addWidget(Agregar);
  botonesTerminal->addWidget(Eliminar);
  auto* ct = new QVBoxLayout(terminales);
  ct->addLayout(ft);
  ct->addLayout(botonesTerminal);
  ct->addWidget(paginas, 1);
  ct->addWidget(cmdSeleccionar);

  cmbOk = new QPushButton(this);
  Codexit = new QPushButton(this);
  cmbOk->setDefault(true);

  auto* cabecera = new QHBoxLayout;
  cabecera->addWidget(lblTitulo);
  cabecera->addStretch();
  cabecera->addWidget(lblVersion);
  auto* izquierda = new QVBoxLayout;
  izquierda->addWidget(programa);
  izquierda->addWidget(autorizador);
  izquierda->addWidget(conexion);
  auto* cuerpo = new QHBoxLayout;
  cuerpo->addLayout(izquierda);
  cuerpo->addWidget(terminales, 1);
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(cmbOk);
  pie->addWidget(Codexit);
  auto* capa = new QVBoxLayout(this);
  capa->addLayout(cabecera);
  capa->addLayout(cuerpo);
  capa->addLayout(pie);
  // The window keeps its size.
  capa->setSizeConstraint(QLayout::SetFixedSize);

  // Keyboard order: down the left column, then the terminals, then the buttons.
  std::vector<QWidget*> orden{CobNombre,           cmbTipoInterface, txtIntervalo,
                              txtTimeOutConection, chkDebug,         txtHost,
                              txtPagina,           txtPuerto,        chkInternet};
  for (auto* o : optOpciones) orden.push_back(o);
  for (auto* o : conecOpt) orden.push_back(o);
  for (QWidget* w : std::initializer_list<QWidget*>{
           txtDirIp, txtPort, Unidades, CkLargo, TxtCantidad, Directorios, Agregar, Eliminar, Lista,
           Dir1, cmdAceptar, cmdCancelar, cmdSeleccionar, cmbOk, Codexit})
    orden.push_back(w);
  // Chains the list pairwise, so Tab moves from each widget to the next.
  for (std::size_t i = 1; i < orden.size(); ++i) setTabOrder(orden[i - 1], orden[i]);

  // Events: one handler each.
  connect(cmbTipoInterface, &QComboBox::activated, this,
          [this](int i) { tras([&] { modelo_.cmbTipoInterface_Click(i); }); });
  connect(Unidades, &QComboBox::activated, this,
          [this](int i) { tras([&] { modelo_.Unidades_Change(i); }); });
  connect(chkInternet, &QCheckBox::clicked, this,
          [this](bool v) { tras([&] { modelo_.chkInternet_Click(v); }); });
  connect(chkDebug, &QCheckBox::clicked, this,
          [this](bool v) { tras([&] { modelo_.chkDebug_Click(v); }); });
  connect(CkLargo, &QCheckBox::clicked, this,
          [this](bool v) { tras([&] { modelo_.CkLargo_Click(v); }); });
  for (std::size_t i = 0; i < conecOpt.size(); ++i)
    connect(conecOpt[i], &QRadioButton::clicked, this,
            [this, i] { tras([&] { modelo_.conecOpt_Click(static_cast<int>(i)); }); });
  for (std::size_t i = 0; i < optOpciones.size(); ++i)
    connect(optOpciones[i], &QRadioButton::clicked, this,
            [this, i] { tras([&] { modelo_.optOpciones_Click(static_cast<int>(i)); }); });
  // currentRowChanged also fires on programmatic changes, which is why mostrar blocks this list's
  // signals.
  connect(Lista, &QListWidget::currentRowChanged, this,
          [this](int i) { tras([&] { modelo_.Lista_Click(i); }); });
  auto abrir = [this](QListWidgetItem* item) {
    // Converts the activated item to its row for the model.
    int fila = Dir1->row(item);
    tras([&] { modelo_.Dir1_DblClick(fila); });
  };
  connect(Dir1, &QListWidget::itemActivated, this, abrir);
  // Maps each button to the Principal member it calls on click.
  const std::pair<QPushButton*, void (Principal::*)()> botones[] = {
      {Directorios, &Principal::Directorios_Click},
      {Agregar, &Principal::Agregar_Click},
      {Eliminar, &Principal::Eliminar_Click},
      {cmbOk, &Principal::cmbOk_Click},
      {Codexit, &Principal::Codexit_Click},
      {cmdSeleccionar, &Principal::cmdSeleccionar_Click},
      {cmdAceptar, &Principal::cmdAceptar_Click},
      {cmdCancelar, &Principal::cmdCancelar_Click},
  };
  // h copies the member pointer, because the local array is gone by the time a click arrives.
  for (const auto& [boton, handler] : botones)
    connect(boton, &QPushButton::clicked, this,
            [this, h = handler] { tras([&] { (modelo_.*h)(); }); });

  // Shows the model's initial state before the window appears.
  refrescar();
}

void VistaPrincipal::refrescar() {
  setWindowTitle(q(modelo_.Caption));
  lblTitulo->setText(q(modelo_.lblTitulo));
  lblVersion->setText(q(modelo_.lblVersion));
  // Pairs each line edit with its model field, so one loop refreshes them all.
  const std::pair<QLineEdit*, const Texto*> textos[] = {
      {CobNombre, &modelo_.CobNombre},
      {txtIntervalo, &modelo_.txtIntervalo},
      {TxtCantidad, &modelo_.TxtCantidad},
      {txtPuerto, &modelo_.txtPuerto},
      {txtTimeOutConection, &modelo_.txtTimeOutConection},
      {txtHost, &modelo_.txtHost},
      {txtPagina, &modelo_.txtPagina},
      {txtDirIp, &modelo_.txtDirIp},
      {txtPort, &modelo_.txtPort},
  };
  for (const auto& [w, t] : textos) mostrar(w, *t);
  mostrar(chkInternet, modelo_.chkInternet);
  mostrar(CkLargo, modelo_.CkLargo);
  mostrar(chkDebug, modelo_.chkDebug);
  for (std::size_t i = 0; i < conecOpt.size(); ++i) mostrar(conecOpt[i], modelo_.conecOpt[i]);
  for (std::size_t i = 0; i < optOpciones.size(); ++i)
    mostrar(optOpciones[i], modelo_.optOpciones[i]);
  mostrar(cmbTipoInterface, modelo_.cmbTipoInterface);
  mostrar(Unidades, modelo_.Unidades);
  mostrar(Lista, modelo_.Lista);
  mostrar(Dir1, modelo_.Dir1);
  lblDir1->setText(q(modelo_.Dir1Path));
  const std::pair<QPushButton*, const Boton*> botones[] = {
      {Directorios, &modelo_.Directorios}, {Agregar, &modelo_.Agregar},
      {Eliminar, &modelo_.Eliminar},       {cmbOk, &modelo_.cmbOk},
      {Codexit, &modelo_.Codexit},         {cmdSeleccionar, &modelo_.cmdSeleccionar},
      {cmdAceptar, &modelo_.cmdAceptar},   {cmdCancelar, &modelo_.cmdCancelar},
  };
  for (const auto& [w, b] : botones) mostrar(w, *b);
  // Page 1 (the directory frame) takes the list's place while the model's marcoDirectorio is set.
  paginas->setCurrentIndex(modelo_.marcoDirectorio ? 1 : 0);
  // done(0) closes with Rejected once the model has finished.
  if (modelo_.terminado && isVisible()) done(0);
}

bool VistaPrincipal::eventFilter(QObject* objeto, QEvent* evento) {
  // Widgets that are not registered fields get the default handling.
  auto it = campos_.find(objeto);
  if (it == campos_.end()) return QDialog::eventFilter(objeto, evento);
  Campo c = it->second;
  switch (evento->type()) {
    case QEvent::KeyPress: {
      int codigo = codigoTecla(*static_cast<QKeyEvent*>(evento));
      // As in the terminal prompt, keys that type nothing go to the field unchanged.
      if (codigo == 0) return false;
      bool entra = true;
      tras([&] { entra = modelo_.KeyPress(c, codigo); });
      // The key is swallowed only when the model refuses it.
      return !entra;
    }
    // The model is told, but returning false lets the field handle the click or the focus change
    // itself.
    case QEvent::MouseButtonRelease: tras([&] { modelo_.MouseUp(c); }); return false;
    case QEvent::FocusIn: tras([&] { modelo_.GotFocus(c); }); return false;
    default: return false;
  }
}

// Does not call the base reject. The window closes only if Codexit_Click sets terminado, which
// refrescar then acts on.
void VistaPrincipal::reject() {
  modelo_.Codexit_Click();
  refrescar();
}

}  // namespace orva::editor
