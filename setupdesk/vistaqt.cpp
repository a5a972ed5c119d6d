/*
 * Qt dialogs that show form models whose fields mirror their widgets, one view per model. Each
 * view creates widgets named after the model's fields and wires their signals through evento: copy
 * typed text and list positions into the model (tomar), run the model's handler, then repaint
 * every widget from the model (refrescar). Models steer the view only through their fields: a
 * widget name in Foco moves the focus once, and Visible set to false hides or ends the dialog.
 * Typed keys on chosen boxes go to the model's KeyPress handlers through eventFilter, and Escape
 * or closing a window reaches the model's cancel or exit handler through reject.
 */
#include "setupdesk/vistaqt.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "setupdesk/mensajes.h"

namespace orva::setupdesk {

namespace {

// Conversions between the models' std::string fields and Qt strings, in both directions.
QString q(const std::string& t) { return QString::fromStdString(t); }
std::string s(const QString& t) { return t.toStdString(); }

// The object name is the model field's name, which is what enfocar searches for when a model names
// a widget in Foco and what the tests read back.
template <class W>
W* nuevo(QWidget* padre, const char* nombre) {
  auto* w = new W(padre);
  w->setObjectName(nombre);
  return w;
}

// Chains the tab order pairwise in the listed order; Tab then visits the widgets as listed and
// skips any that are disabled. An empty or one-item list sets nothing.
void cadena(std::initializer_list<QWidget*> orden) {
  QWidget* antes = nullptr;
  for (QWidget* w : orden) {
    if (antes != nullptr) QWidget::setTabOrder(antes, w);
    antes = w;
  }
}

void mostrar(QLabel* l, const Etiqueta& e) { l->setText(q(e.Caption)); }
void mostrar(QPushButton* b, const Boton& m) {
  b->setText(q(m.Caption));
  b->setEnabled(m.Enabled);
}
void mostrar(QLineEdit* t, const Texto& m) {
  // The text is set only when it differs, because setText moves the cursor to the end and would
  // upset a box the operator is typing in on every refresh. A MaxLength of 0 or less means no
  // limit of the model's own, shown as QLineEdit's own default of 32767.
  if (t->text() != q(m.Text)) t->setText(q(m.Text));
  t->setEnabled(m.Enabled);
  t->setMaxLength(m.MaxLength > 0 ? m.MaxLength : 32767);
}
void mostrar(QAbstractButton* b, const Opcion& m) {
  b->setText(q(m.Caption));
  b->setChecked(m.Value);
  b->setEnabled(m.Enabled);
}
// The items are rebuilt on every refresh, and a ListIndex of -1 leaves nothing selected. The
// handlers connect to activated, which only the operator's pick emits, so this refill never calls
// back into the model. An editable box then shows the model's Text even when no item matches it.
void mostrar(QComboBox* c, const Lista& m) {
  c->clear();
  for (const auto& i : m.items) c->addItem(q(i.texto));
  c->setCurrentIndex(m.ListIndex);
  if (c->isEditable()) c->setEditText(q(m.Text));
  c->setEnabled(m.Enabled);
}
void mostrar(QListWidget* l, const Lista& m) {
  l->clear();
  for (const auto& i : m.items) l->addItem(q(i.texto));
  l->setCurrentRow(m.ListIndex);
  l->setEnabled(m.Enabled);
}
// Only text and list positions flow back to the model here; checked states reach it through the
// click handlers instead.
void tomar(QLineEdit* t, Texto& m) { m.Text = s(t->text()); }
void tomar(QListWidget* l, Lista& m) { m.ListIndex = l->currentRow(); }

QGroupBox* marco(QWidget* padre, const char* nombre) { return nuevo<QGroupBox>(padre, nombre); }

}  // namespace

// ---- What every window shares ----

void VistaBase::evento(const std::function<void()>& manejador) {
  // Focus moves while a handler runs (message boxes, the focus it asks for, the window
  // closing): those are not the operator leaving a box.
  const bool antes = enEvento_;
  // The earlier flag is restored rather than cleared, so that when evento runs inside another
  // evento call the focus-out suppression lasts until the outer handler has finished.
  enEvento_ = true;
  // The model has to see what was typed before its handler runs, and the refresh afterwards shows
  // whatever the handler changed, including focus and closing.
  tomar();
  manejador();
  refrescar();
  enEvento_ = antes;
}

void VistaBase::filtrarTeclas(QWidget* campo, std::function<int(int)> filtro) {
  campo->installEventFilter(this);
  // Several boxes can be registered; eventFilter finds the right handler by comparing the watched
  // object.
  filtros_.emplace_back(campo, std::move(filtro));
}

void VistaBase::alPerderFoco(QWidget* campo, std::function<void()> alSalir) {
  campo->installEventFilter(this);
  focos_.emplace_back(campo, std::move(alSalir));
}

void VistaBase::enfocar(std::string& foco) {
  if (foco.empty()) return;
  // findChild searches every descendant, so names of nested widgets such as an editable combo's
  // line edit work too. An unknown name leaves the focus where it is. Clearing Foco makes the
  // focus move only once and not on every later refresh.
  if (auto* w = findChild<QWidget*>(q(foco))) w->setFocus();
  foco.clear();
}

bool VistaBase::eventFilter(QObject* objeto, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    for (auto& [o, filtro] : filtros_) {
      if (o != objeto) continue;
      int tecla = 0;
      // Each key becomes the model's code: Return and the keypad Enter become kEnter, Backspace
      // becomes kBackspace, and a printable key becomes its character code. Any other key passes
      // through unchanged.
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        tecla = kEnter;
      } else if (k->key() == Qt::Key_Backspace) {
        tecla = kBackspace;
      } else if (!k->text().isEmpty() && k->text().at(0).isPrint()) {
        tecla = k->text().at(0).unicode();
      } else {
        return false;  // moving, deleting, tabbing: not a character
      }
      // Enter runs as a full event with refresh and is always consumed, so on a filtered box it
      // never reaches the dialog's default button.
      if (tecla == kEnter) {
        auto& f = filtro;  // (a structured binding cannot be captured before clang 16)
        evento([&] { f(tecla); });
        return true;
      }
      // The handler sees the box text as it was before this key. A result of 0 swallows the key,
      // and any other result lets the original key be typed; with the timeout filters, '4' goes in
      // and 'a' is dropped, so "4a.5" leaves "45". No refresh follows this path.
      tomar();
      return filtro(tecla) == 0;
    }
  } else if (e->type() == QEvent::FocusOut && !enEvento_ && isVisible()) {
    for (auto& [o, alSalir] : focos_)
      if (o == objeto) evento(alSalir);
  }
  // Keys on boxes without a filter, and every other event, get the base dialog's usual handling.
  return QDialog::eventFilter(objeto, e);
}

// ---- Dialog ----

VistaDialog::VistaDialog(Dialog& modelo) : modelo_(modelo) {
  // The window's object name is its model's name, which QtAnfitrion's tests look for on the active
  // modal window.
  setObjectName("Dialog");
  lblPassword = nuevo<QLabel>(this, "lblPassword");
  txtPassword = nuevo<QLineEdit>(this, "txtPassword");
  txtPassword->setEchoMode(QLineEdit::Password);
  lblConfirmacion = nuevo<QLabel>(this, "lblConfirmacion");
  txtConfirmacion = nuevo<QLineEdit>(this, "txtConfirmacion");
  txtConfirmacion->setEchoMode(QLineEdit::Password);
  lblEspera = nuevo<QLabel>(this, "lblEspera");
  OKButton = nuevo<QPushButton>(this, "OKButton");
  CancelButton = nuevo<QPushButton>(this, "CancelButton");
  // OK is the default button, so Enter in the password box presses OK.
  OKButton->setDefault(true);

  auto* campos = new QFormLayout;
  campos->addRow(lblPassword, txtPassword);
  campos->addRow(lblConfirmacion, txtConfirmacion);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(OKButton);
  botones->addWidget(CancelButton);
  auto* todo = new QVBoxLayout(this);
  todo->addLayout(campos);
  todo->addWidget(lblEspera);
  todo->addLayout(botones);
  cadena({txtPassword, txtConfirmacion, OKButton, CancelButton});

  // Every button goes through evento, so the boxes are copied into the model before its click
  // handler runs.
  connect(OKButton, &QPushButton::clicked, this,
          [this] { evento([this] { modelo_.OKButton_Click(); }); });
  connect(CancelButton, &QPushButton::clicked, this,
          [this] { evento([this] { modelo_.CancelButton_Click(); }); });
}

void VistaDialog::tomar() {
  setupdesk::tomar(txtPassword, modelo_.txtPassword);
  setupdesk::tomar(txtConfirmacion, modelo_.txtConfirmacion);
}

void VistaDialog::refrescar() {
  setWindowTitle(q(modelo_.Caption));
  mostrar(lblPassword, modelo_.lblPassword);
  mostrar(txtPassword, modelo_.txtPassword);
  mostrar(lblConfirmacion, modelo_.lblConfirmacion);
  mostrar(txtConfirmacion, modelo_.txtConfirmacion);
  // The confirmation row appears only while the model's Eligiendo flag is set, meaning a code is
  // being chosen and has to be typed twice.
  lblConfirmacion->setVisible(modelo_.Eligiendo);
  txtConfirmacion->setVisible(modelo_.Eligiendo);
  mostrar(lblEspera, modelo_.lblEspera);
  // The waiting label takes up no room while its caption is empty.
  lblEspera->setVisible(!modelo_.lblEspera.Caption.empty());
  mostrar(OKButton, modelo_.OKButton);
  mostrar(CancelButton, modelo_.CancelButton);
  enfocar(modelo_.Foco);
  // The view is only hidden, not destroyed; QtAnfitrion owns it and decides what follows.
  if (!modelo_.Visible) hide();
}

// Escape and the window's close button call the model's cancel handler instead of QDialog::reject,
// so the window hides only when that handler sets Visible to false.
void VistaDialog::reject() {
  evento([this] { modelo_.CancelButton_Click(); });
}

// ---- configurador ----

VistaConfigurador::VistaConfigurador(configurador& modelo) : modelo_(modelo) {
  // Menu, frames and footer buttons mirror the configurador model's fields. The model is captured
  // by reference in every handler, so it has to outlive the view.
  setObjectName("configurador");
  barra = new QMenuBar(this);
  menuPrestador = barra->addAction(QString());
  // The action's text is left blank here and filled from the model on each refresh.
  menuPrestador->setObjectName("menuPrestador");
  lblVersion = nuevo<QLabel>(this, "lblVersion");

  frmAplicacion = marco(this, "frmAplicacion");
  const char* nombresApp[] = {"aplicacion0", "aplicacion1", "aplicacion2"};
  auto* capa = new QVBoxLayout(frmAplicacion);
  for (int i = 0; i < 3; ++i)
    capa->addWidget(aplicacion[i] = nuevo<QRadioButton>(frmAplicacion, nombresApp[i]));

  frmIdioma = marco(this, "frmIdioma");
  const char* nombresIdioma[] = {"optIdioma0", "optIdioma1", "optIdioma2"};
  capa = new QVBoxLayout(frmIdioma);
  for (int i = 0; i < 3; ++i)
    capa->addWidget(optIdioma[i] = nuevo<QRadioButton>(frmIdioma, nombresIdioma[i]));

  frmDireccion = marco(this, "frmDireccion");
  auto* grilla = new QGridLayout(frmDireccion);
  optDireccion[0] = nuevo<QRadioButton>(frmDireccion, "optDireccion0");
  optDireccion[1] = nuevo<QRadioButton>(frmDireccion, "optDireccion1");
  ldlDirDefault = nuevo<QLabel>(frmDireccion, "ldlDirDefault");
  txtDireccion = nuevo<QLineEdit>(frmDireccion, "txtDireccion");
  grilla->addWidget(optDireccion[0], 0, 0);
  grilla->addWidget(ldlDirDefault, 0, 1);
  grilla->addWidget(optDireccion[1], 1, 0);
  grilla->addWidget(txtDireccion, 1, 1);

  frmConexion = marco(this, "frmConexion");
  grilla = new QGridLayout(frmConexion);
  // The radio buttons sit in the grid in the order 0, 2, 1, 3, 4, each with the fields that belong
  // to it next to it, and the tab chain below follows that same visual order.
  const char* nombresCon[] = {"tipoConexion0", "tipoConexion1", "tipoConexion2", "tipoConexion3",
                              "tipoConexion4"};
  for (int i = 0; i < 5; ++i) tipoConexion[i] = nuevo<QRadioButton>(frmConexion, nombresCon[i]);
  cboInternet = nuevo<QComboBox>(frmConexion, "cboInternet");
  lblLineaExt = nuevo<QLabel>(frmConexion, "lblLineaExt");
  txtExterna = nuevo<QLineEdit>(frmConexion, "txtExterna");
  lblZona = nuevo<QLabel>(frmConexion, "lblZona");
  cboZona = nuevo<QComboBox>(frmConexion, "cboZona");
  chkColgar = nuevo<QCheckBox>(frmConexion, "chkColgar");
  grilla->addWidget(tipoConexion[0], 0, 0);
  grilla->addWidget(lblLineaExt, 1, 0);
  grilla->addWidget(txtExterna, 1, 1);
  grilla->addWidget(lblZona, 2, 0);
  grilla->addWidget(cboZona, 2, 1);
  grilla->addWidget(tipoConexion[2], 3, 0);
  grilla->addWidget(cboInternet, 3, 1);
  grilla->addWidget(tipoConexion[1], 4, 0);
  grilla->addWidget(tipoConexion[3], 5, 0);
  grilla->addWidget(tipoConexion[4], 6, 0);
  grilla->addWidget(chkColgar, 7, 0, 1, 2);

  frmTerminal = marco(this, "frmTerminal");
  auto* formulario = new QFormLayout(frmTerminal);
  lblTerminal = nuevo<QLabel>(frmTerminal, "lblTerminal");
  txtTerminal = nuevo<QLineEdit>(frmTerminal, "txtTerminal");
  lblPassword = nuevo<QLabel>(frmTerminal, "lblPassword");
  txtPassword = nuevo<QLineEdit>(frmTerminal, "txtPassword");
  txtPassword->setEchoMode(QLineEdit::Password);
  formulario->addRow(lblTerminal, txtTerminal);
  formulario->addRow(lblPassword, txtPassword);

  frmImpresion = marco(this, "frmImpresion");
  capa = new QVBoxLayout(frmImpresion);
  capa->addWidget(OpTicket = nuevo<QRadioButton>(frmImpresion, "OpTicket"));
  capa->addWidget(OpImpresora = nuevo<QRadioButton>(frmImpresion, "OpImpresora"));
  capa->addWidget(ChImpresion = nuevo<QCheckBox>(frmImpresion, "ChImpresion"));

  frmTiempos = marco(this, "frmTiempos");
  formulario = new QFormLayout(frmTiempos);
  lblTimeout = nuevo<QLabel>(frmTiempos, "lblTimeout");
  txtTimeOut = nuevo<QLineEdit>(frmTiempos, "txtTimeOut");
  lblTimeOutIsp = nuevo<QLabel>(frmTiempos, "lblTimeOutIsp");
  TimeOut = nuevo<QLineEdit>(frmTiempos, "TimeOut");
  formulario->addRow(lblTimeout, txtTimeOut);
  formulario->addRow(lblTimeOutIsp, TimeOut);

  frmServicios = marco(this, "frmServicios");
  grilla = new QGridLayout(frmServicios);
  cbSerfFarma[0] = nuevo<QCheckBox>(frmServicios, "cbSerfFarma0");
  cbSerfFarma[1] = nuevo<QCheckBox>(frmServicios, "cbSerfFarma1");
  cmdConfigBenSoc = nuevo<QPushButton>(frmServicios, "cmdConfigBenSoc");
  cmdConfigLabo = nuevo<QPushButton>(frmServicios, "cmdConfigLabo");
  grilla->addWidget(cbSerfFarma[0], 0, 0);
  grilla->addWidget(cmdConfigBenSoc, 0, 1);
  grilla->addWidget(cbSerfFarma[1], 1, 0);
  grilla->addWidget(cmdConfigLabo, 1, 1);

  Guardar = nuevo<QPushButton>(this, "Guardar");
  Salir = nuevo<QPushButton>(this, "Salir");
  // Guardar is the default button, so Enter in an unfiltered box saves the form.
  Guardar->setDefault(true);

  auto* izquierda = new QVBoxLayout;
  izquierda->addWidget(frmAplicacion);
  izquierda->addWidget(frmIdioma);
  izquierda->addWidget(frmImpresion);
  izquierda->addStretch();
  auto* derecha = new QVBoxLayout;
  derecha->addWidget(frmDireccion);
  derecha->addWidget(frmConexion);
  derecha->addWidget(frmTerminal);
  derecha->addWidget(frmTiempos);
  derecha->addWidget(frmServicios);
  auto* columnas = new QHBoxLayout;
  columnas->addLayout(izquierda);
  columnas->addLayout(derecha, 1);
  auto* pie = new QHBoxLayout;
  pie->addWidget(lblVersion);
  pie->addStretch();
  pie->addWidget(Guardar);
  pie->addWidget(Salir);
  auto* todo = new QVBoxLayout(this);
  todo->setMenuBar(barra);
  todo->addLayout(columnas);
  todo->addLayout(pie);

  // The tab chain runs in reading order, down the left column and then down the right. Disabled
  // widgets are skipped, so which connection type is chosen changes where Tab stops.
  cadena({aplicacion[0],
          aplicacion[1],
          aplicacion[2],
          optIdioma[0],
          optIdioma[1],
          optIdioma[2],
          OpTicket,
          OpImpresora,
          ChImpresion,
          optDireccion[0],
          optDireccion[1],
          txtDireccion,
          tipoConexion[0],
          txtExterna,
          cboZona,
          tipoConexion[2],
          cboInternet,
          tipoConexion[1],
          tipoConexion[3],
          tipoConexion[4],
          chkColgar,
          txtTerminal,
          txtPassword,
          txtTimeOut,
          TimeOut,
          cbSerfFarma[0],
          cmdConfigBenSoc,
          cbSerfFarma[1],
          cmdConfigLabo,
          Guardar,
          Salir});

  auto& m = modelo_;
  for (int i = 0; i < 3; ++i) {
    connect(aplicacion[i], &QRadioButton::clicked, this,
            [this, i] { evento([this, i] { modelo_.aplicacion_Click(i); }); });
    connect(optIdioma[i], &QRadioButton::clicked, this,
            [this, i] { evento([this, i] { modelo_.optIdioma_Click(i); }); });
  }
  for (int i = 0; i < 2; ++i) {
    connect(optDireccion[i], &QRadioButton::clicked, this,
            [this, i] { evento([this, i] { modelo_.optDireccion_Click(i); }); });
    // Checkbox states are not copied by tomar, so the clicked value is stored in the model before
    // its handler runs.
    connect(cbSerfFarma[i], &QCheckBox::clicked, this, [this, i](bool v) {
      evento([this, i, v] {
        modelo_.cbSerfFarma[i].Value = v;
        modelo_.cbSerfFarma_Click(i);
      });
    });
  }
  for (int i = 0; i < 5; ++i)
    connect(tipoConexion[i], &QRadioButton::clicked, this,
            [this, i] { evento([this, i] { modelo_.tipoConexion_Click(i); }); });
  connect(chkColgar, &QCheckBox::clicked, this, [this](bool v) {
    evento([this, v] {
      modelo_.chkColgar.Value = v;
      modelo_.chkColgar_Click();
    });
  });
  // The print choices are only stored in the model, with no handler and no refresh, and the two
  // radio values are kept exclusive by hand.
  connect(OpTicket, &QRadioButton::clicked, this, [this] {
    modelo_.OpTicket.Value = true;
    modelo_.OpImpresora.Value = false;
  });
  connect(OpImpresora, &QRadioButton::clicked, this, [this] {
    modelo_.OpTicket.Value = false;
    modelo_.OpImpresora.Value = true;
  });
  connect(ChImpresion, &QCheckBox::clicked, this,
          [this](bool v) { modelo_.ChImpresion.Value = v; });
  // A pick from a list only stores its index; tomar copies the current index as well before any
  // later event.
  connect(cboInternet, &QComboBox::activated, this,
          [this](int i) { modelo_.cboInternet.ListIndex = i; });
  connect(cboZona, &QComboBox::activated, this, [this](int i) { modelo_.cboZona.ListIndex = i; });
  connect(cmdConfigBenSoc, &QPushButton::clicked, this,
          [&m, this] { evento([&m] { m.cmdConfigBenSoc_Click(); }); });
  connect(cmdConfigLabo, &QPushButton::clicked, this,
          [&m, this] { evento([&m] { m.cmdConfigLabo_Click(); }); });
  connect(menuPrestador, &QAction::triggered, this,
          [&m, this] { evento([&m] { m.menuPrestador_Click(); }); });
  connect(Guardar, &QPushButton::clicked, this,
          [&m, this] { evento([&m] { m.Guardar_Click(); }); });
  connect(Salir, &QPushButton::clicked, this, [&m, this] { evento([&m] { m.Salir_Click(); }); });
  // Both timeout boxes filter their keys through the model, which the tests show admitting only
  // digits.
  filtrarTeclas(TimeOut, [&m](int k) { return m.TimeOut_KeyPress(k); });
  filtrarTeclas(txtTimeOut, [&m](int k) { return m.txtTimeOut_KeyPress(k); });
}

void VistaConfigurador::tomar() {
  auto& m = modelo_;
  setupdesk::tomar(txtDireccion, m.txtDireccion);
  setupdesk::tomar(txtExterna, m.txtExterna);
  setupdesk::tomar(txtTerminal, m.txtTerminal);
  setupdesk::tomar(txtPassword, m.txtPassword);
  setupdesk::tomar(txtTimeOut, m.txtTimeOut);
  setupdesk::tomar(TimeOut, m.TimeOut);
  // The combo positions are also read here, so an index set from code without an activated signal
  // still reaches the model before the next handler.
  m.cboInternet.ListIndex = cboInternet->currentIndex();
  m.cboZona.ListIndex = cboZona->currentIndex();
}

void VistaConfigurador::refrescar() {
  auto& m = modelo_;
  setWindowTitle(q(m.Caption));
  menuPrestador->setText(q(m.menuPrestador.Caption));
  mostrar(lblVersion, m.lblVersion);
  // Frame titles and enabled states come from the model. A disabled frame disables every widget
  // inside it.
  for (auto [w, c] : {std::pair{frmAplicacion, &m.frmAplicacion},
                      {frmIdioma, &m.frmIdioma},
                      {frmDireccion, &m.frmDireccion},
                      {frmConexion, &m.frmConexion},
                      {frmTerminal, &m.frmTerminal},
                      {frmImpresion, &m.frmImpresion},
                      {frmTiempos, &m.frmTiempos},
                      {frmServicios, &m.frmServicios}}) {
    w->setTitle(q(c->Caption));
    w->setEnabled(c->Enabled);
  }
  for (int i = 0; i < 3; ++i) {
    mostrar(aplicacion[i], m.aplicacion[i]);
    mostrar(optIdioma[i], m.optIdioma[i]);
  }
  for (int i = 0; i < 2; ++i) {
    mostrar(optDireccion[i], m.optDireccion[i]);
    mostrar(cbSerfFarma[i], m.cbSerfFarma[i]);
  }
  for (int i = 0; i < 5; ++i) mostrar(tipoConexion[i], m.tipoConexion[i]);
  mostrar(ldlDirDefault, m.ldlDirDefault);
  mostrar(txtDireccion, m.txtDireccion);
  mostrar(cboInternet, m.cboInternet);
  mostrar(lblLineaExt, m.lblLineaExt);
  mostrar(txtExterna, m.txtExterna);
  mostrar(lblZona, m.lblZona);
  mostrar(cboZona, m.cboZona);
  mostrar(chkColgar, m.chkColgar);
  mostrar(lblTerminal, m.lblTerminal);
  mostrar(txtTerminal, m.txtTerminal);
  mostrar(lblPassword, m.lblPassword);
  mostrar(txtPassword, m.txtPassword);
  mostrar(OpTicket, m.OpTicket);
  mostrar(OpImpresora, m.OpImpresora);
  mostrar(ChImpresion, m.ChImpresion);
  mostrar(lblTimeout, m.lblTimeout);
  mostrar(txtTimeOut, m.txtTimeOut);
  mostrar(lblTimeOutIsp, m.lblTimeOutIsp);
  mostrar(TimeOut, m.TimeOut);
  mostrar(cmdConfigBenSoc, m.cmdConfigBenSoc);
  mostrar(cmdConfigLabo, m.cmdConfigLabo);
  mostrar(Guardar, m.Guardar);
  mostrar(Salir, m.Salir);
  // Focus is set after every widget has been updated, because setFocus does nothing on a widget
  // that is still disabled.
  enfocar(m.Foco);
  if (!m.Visible) hide();
}

// Escape or closing the window acts like the Salir button.
void VistaConfigurador::reject() {
  evento([this] { modelo_.Salir_Click(); });
}

// ---- configServiciosFarmacia ----

VistaServicios::VistaServicios(configServiciosFarmacia& modelo) : modelo_(modelo) {
  setObjectName("configServiciosFarmacia");
  lblHost = nuevo<QLabel>(this, "lblHost");
  txtHost = nuevo<QLineEdit>(this, "txtHost");
  lblPagina = nuevo<QLabel>(this, "lblPagina");
  txtPagina = nuevo<QLineEdit>(this, "txtPagina");
  cmdAceptar = nuevo<QPushButton>(this, "cmdAceptar");
  cmdCancelar = nuevo<QPushButton>(this, "cmdCancelar");
  // Accept is the default button, so Enter in either box accepts.
  cmdAceptar->setDefault(true);
  auto* campos = new QFormLayout;
  campos->addRow(lblHost, txtHost);
  campos->addRow(lblPagina, txtPagina);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(cmdAceptar);
  botones->addWidget(cmdCancelar);
  auto* todo = new QVBoxLayout(this);
  todo->addLayout(campos);
  todo->addLayout(botones);
  // Wide enough for a full host address.
  txtHost->setMinimumWidth(320);
  cadena({txtHost, txtPagina, cmdAceptar, cmdCancelar});
  connect(cmdAceptar, &QPushButton::clicked, this,
          [this] { evento([this] { modelo_.cmdAceptar_Click(); }); });
  connect(cmdCancelar, &QPushButton::clicked, this,
          [this] { evento([this] { modelo_.cmdCancelar_Click(); }); });
}

void VistaServicios::tomar() {
  setupdesk::tomar(txtHost, modelo_.txtHost);
  setupdesk::tomar(txtPagina, modelo_.txtPagina);
}

void VistaServicios::refrescar() {
  setWindowTitle(q(modelo_.Caption));
  mostrar(lblHost, modelo_.lblHost);
  mostrar(lblPagina, modelo_.lblPagina);
  mostrar(txtHost, modelo_.txtHost);
  mostrar(txtPagina, modelo_.txtPagina);
  mostrar(cmdAceptar, modelo_.cmdAceptar);
  mostrar(cmdCancelar, modelo_.cmdCancelar);
  enfocar(modelo_.Foco);
  // done(0) ends the exec() that QtAnfitrion::abrir started; the result code is not read there.
  if (!modelo_.Visible) done(0);
}

// Escape or the close button acts as Cancel.
void VistaServicios::reject() {
  evento([this] { modelo_.cmdCancelar_Click(); });
}

// ---- Prestadores ----

VistaPrestadores::VistaPrestadores(Prestadores& modelo) : modelo_(modelo) {
  setObjectName("Prestadores");
  fraPrestador = marco(this, "fraPrestador");
  lblNumeroOrva = nuevo<QLabel>(fraPrestador, "lblNumeroOrva");
  txtNumeroOrva = nuevo<QLineEdit>(fraPrestador, "txtNumeroOrva");
  lblDescripcion = nuevo<QLabel>(fraPrestador, "lblDescripcion");
  cmdDescripcion = nuevo<QComboBox>(fraPrestador, "cmdDescripcion");
  // The name box is editable so a name can be typed for lookup. NoInsert keeps typed names out of
  // the item list, and naming the line edit lets Foco target it and the key and focus filters
  // attach to it.
  cmdDescripcion->setEditable(true);
  cmdDescripcion->setInsertPolicy(QComboBox::NoInsert);
  cmdDescripcion->lineEdit()->setObjectName("cmdDescripcionTexto");
  cmdAgregar = nuevo<QPushButton>(fraPrestador, "cmdAgregar");
  cmdmodifPrestador = nuevo<QPushButton>(fraPrestador, "cmdmodifPrestador");
  cmdeliminarPrestador = nuevo<QPushButton>(fraPrestador, "cmdeliminarPrestador");
  auto* grilla = new QGridLayout(fraPrestador);
  grilla->addWidget(lblNumeroOrva, 0, 0);
  grilla->addWidget(txtNumeroOrva, 0, 1);
  grilla->addWidget(lblDescripcion, 1, 0);
  grilla->addWidget(cmdDescripcion, 1, 1);
  auto* botonesPrestador = new QHBoxLayout;
  botonesPrestador->addWidget(cmdAgregar);
  botonesPrestador->addWidget(cmdmodifPrestador);
  botonesPrestador->addWidget(cmdeliminarPrestador);
  grilla->addLayout(botonesPrestador, 2, 0, 1, 2);

  fraPrepagas = marco(this, "fraPrepagas");
  lstFinanciadores = nuevo<QListWidget>(fraPrepagas, "lstFinanciadores");
  lblAgregados = nuevo<QLabel>(fraPrepagas, "lblAgregados");
  lstAgregados = nuevo<QListWidget>(fraPrepagas, "lstAgregados");
  cmdAgregarPre = nuevo<QPushButton>(fraPrepagas, "cmdAgregarPre");
  cmdSacarPre = nuevo<QPushButton>(fraPrepagas, "cmdSacarPre");
  lblProvincia = nuevo<QLabel>(fraPrepagas, "lblProvincia");
  cmbProvincia = nuevo<QComboBox>(fraPrepagas, "cmbProvincia");
  lblCodigoPrepaga = nuevo<QLabel>(fraPrepagas, "lblCodigoPrepaga");
  txtCodigoPrepaga = nuevo<QLineEdit>(fraPrepagas, "txtCodigoPrepaga");
  grilla = new QGridLayout(fraPrepagas);
  auto* flechas = new QVBoxLayout;
  flechas->addStretch();
  flechas->addWidget(cmdAgregarPre);
  flechas->addWidget(cmdSacarPre);
  flechas->addStretch();
  grilla->addWidget(lblAgregados, 0, 2);
  grilla->addWidget(lstFinanciadores, 1, 0);
  grilla->addLayout(flechas, 1, 1);
  grilla->addWidget(lstAgregados, 1, 2);
  auto* datos = new QFormLayout;
  datos->addRow(lblProvincia, cmbProvincia);
  datos->addRow(lblCodigoPrepaga, txtCodigoPrepaga);
  grilla->addLayout(datos, 2, 0, 1, 3);

  fraFiltro = marco(this, "fraFiltro");
  lblFiltro = nuevo<QLabel>(fraFiltro, "lblFiltro");
  treTransac = nuevo<QTreeWidget>(fraFiltro, "treTransac");
  treTransac->setHeaderHidden(true);
  auto* capa = new QVBoxLayout(fraFiltro);
  capa->addWidget(lblFiltro);
  capa->addWidget(treTransac);

  cmdGuardar = nuevo<QPushButton>(this, "cmdGuardar");
  limpiarCampos = nuevo<QPushButton>(this, "limpiarCampos");
  cmdSalir = nuevo<QPushButton>(this, "cmdSalir");
  // Enter belongs to the number and name boxes (they look the provider up): no button of
  // this form is pressed by it.
  for (auto* b : findChildren<QPushButton*>()) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(cmdGuardar);
  pie->addWidget(limpiarCampos);
  pie->addWidget(cmdSalir);
  auto* derecha = new QVBoxLayout;
  derecha->addWidget(fraPrestador);
  derecha->addWidget(fraPrepagas);
  auto* columnas = new QHBoxLayout;
  columnas->addLayout(derecha, 2);
  columnas->addWidget(fraFiltro, 1);
  auto* todo = new QVBoxLayout(this);
  todo->addLayout(columnas);
  todo->addLayout(pie);
  // The tab chain runs down the provider frame, through the financer lists and details, then the
  // tree and the footer.
  cadena({txtNumeroOrva, cmdDescripcion, cmdAgregar, cmdmodifPrestador, cmdeliminarPrestador,
          lstFinanciadores, cmdAgregarPre, cmdSacarPre, lstAgregados, cmbProvincia,
          txtCodigoPrepaga, treTransac, cmdGuardar, limpiarCampos, cmdSalir});

  auto& m = modelo_;
  connect(cmdAgregar, &QPushButton::clicked, this,
          [&m, this] { evento([&m] { m.cmdAgregar_Click(); }); });
  connect(cmdmodifPrestador, &QPushButton::clicked, this,
          [&m, this] { evento([&m] { m.cmdmodifPrestador_Click(); }); });
  connect(cmdeliminarPrestador, &QPushButton::clicked, this,
          [&m, this] { evento([&m] { m.cmdeliminarPrestador_Click(); }); });
  connect(cmdAgregarPre, &QPushButton::clicked, this,
          [&m, this] { evento([&m] { m.cmdAgregarPre_Click(); }); });
  connect(cmdSacarPre, &QPushButton::clicked, this,
          [&m, this] { evento([&m] { m.cmdSacarPre_Click(); }); });
  connect(cmdGuardar, &QPushButton::clicked, this,
          [&m, this] { evento([&m] { m.cmdGuardar_Click(); }); });
  connect(limpiarCampos, &QPushButton::clicked, this,
          [&m, this] { evento([&m] { m.limpiarCampos_Click(); }); });
  connect(cmdSalir, &QPushButton::clicked, this,
          [&m, this] { evento([&m] { m.cmdSalir_Click(); }); });
  connect(lstAgregados, &QListWidget::itemClicked, this,
          [&m, this] { evento([&m] { m.lstAgregados_Click(); }); });
  connect(lstAgregados, &QListWidget::itemDoubleClicked, this,
          [&m, this] { evento([&m] { m.lstAgregados_DblClick(); }); });
  // The province pick is only stored in the model; it has no handler and no refresh.
  connect(cmbProvincia, &QComboBox::activated, this, [&m](int i) { m.cmbProvincia.ListIndex = i; });
  connect(cmdDescripcion, &QComboBox::activated, this, [&m, this](int i) {
    evento([&m, i] {
      m.cmdDescripcion.ListIndex = i;
      m.cmdDescripcion_Click();
    });
  });
  // The clicked item's path is built root first as the child index at each level; for example, the
  // first child of the first top node gives {0, 0}. It is computed before evento, because
  // refrescar clears the tree and deletes the item.
  connect(treTransac, &QTreeWidget::itemClicked, this, [&m, this](QTreeWidgetItem* item) {
    std::vector<int> camino;
    for (QTreeWidgetItem* i = item; i != nullptr; i = i->parent()) {
      camino.insert(camino.begin(), i->parent() ? i->parent()->indexOfChild(i)
                                                : treTransac->indexOfTopLevelItem(i));
    }
    evento([&m, camino] { m.treTransac_NodeClick(camino); });
  });
  // Both the number box and the name box send their keys to the model, and leaving either one runs
  // its model handler.
  filtrarTeclas(txtNumeroOrva, [&m](int k) { return m.txtNumeroOrva_KeyPress(k); });
  filtrarTeclas(cmdDescripcion->lineEdit(), [&m](int k) { return m.cmdDescripcion_KeyPress(k); });
  alPerderFoco(txtNumeroOrva, [&m] { m.txtNumeroOrva_LostFocus(); });
  alPerderFoco(cmdDescripcion->lineEdit(), [&m] { m.cmdDescripcion_LostFocus(); });
}

void VistaPrestadores::tomar() {
  auto& m = modelo_;
  setupdesk::tomar(txtNumeroOrva, m.txtNumeroOrva);
  m.cmdDescripcion.Text = s(cmdDescripcion->currentText());
  int i = cmdDescripcion->currentIndex();
  // The index counts only when the box text still equals that item's text. If the operator typed
  // over a selected name, ListIndex becomes -1, so the model treats the text as typed and not
  // picked.
  m.cmdDescripcion.ListIndex =
      i >= 0 && cmdDescripcion->itemText(i) == cmdDescripcion->currentText() ? i : -1;
  setupdesk::tomar(lstFinanciadores, m.lstFinanciadores);
  setupdesk::tomar(lstAgregados, m.lstAgregados);
  m.cmbProvincia.ListIndex = cmbProvincia->currentIndex();
  setupdesk::tomar(txtCodigoPrepaga, m.txtCodigoPrepaga);
}

namespace {
// Builds the model's nodes recursively under the given parent, or at the top when the parent is
// null. The icon is the apply icon when a node's imagen is "ok" and the cancel icon for anything
// else.
void mostrarNodos(QTreeWidgetItem* padre, QTreeWidget* arbol, const std::vector<Nodo>& nodos) {
  for (const auto& n : nodos) {
    auto* item = padre ? new QTreeWidgetItem(padre) : new QTreeWidgetItem(arbol);
    item->setText(0, q(n.texto));
    item->setIcon(0,
                  arbol->style()->standardIcon(n.imagen == "ok" ? QStyle::SP_DialogApplyButton
                                                                : QStyle::SP_DialogCancelButton));
    mostrarNodos(item, arbol, n.hijos);
  }
}
}  // namespace

void VistaPrestadores::refrescar() {
  auto& m = modelo_;
  setWindowTitle(q(m.Caption));
  for (auto [w, c] : {std::pair{fraPrestador, &m.fraPrestador},
                      {fraPrepagas, &m.fraPrepagas},
                      {fraFiltro, &m.fraFiltro}}) {
    w->setTitle(q(c->Caption));
    w->setEnabled(c->Enabled);
  }
  for (auto [w, e] : {std::pair{lblNumeroOrva, &m.lblNumeroOrva},
                      {lblDescripcion, &m.lblDescripcion},
                      {lblAgregados, &m.lblAgregados},
                      {lblProvincia, &m.lblProvincia},
                      {lblCodigoPrepaga, &m.lblCodigoPrepaga},
                      {lblFiltro, &m.lblFiltro}})
    mostrar(w, *e);
  mostrar(txtNumeroOrva, m.txtNumeroOrva);
  mostrar(cmdDescripcion, m.cmdDescripcion);
  for (auto [w, b] : {std::pair{cmdAgregar, &m.cmdAgregar},
                      {cmdmodifPrestador, &m.cmdmodifPrestador},
                      {cmdeliminarPrestador, &m.cmdeliminarPrestador},
                      {cmdAgregarPre, &m.cmdAgregarPre},
                      {cmdSacarPre, &m.cmdSacarPre},
                      {cmdGuardar, &m.cmdGuardar},
                      {limpiarCampos, &m.limpiarCampos},
                      {cmdSalir, &m.cmdSalir}})
    mostrar(w, *b);
  mostrar(lstFinanciadores, m.lstFinanciadores);
  mostrar(lstAgregados, m.lstAgregados);
  mostrar(cmbProvincia, m.cmbProvincia);
  mostrar(txtCodigoPrepaga, m.txtCodigoPrepaga);
  // The tree is rebuilt on every refresh and fully expanded, so clicked items do not survive a
  // handler.
  treTransac->clear();
  mostrarNodos(nullptr, treTransac, m.treTransac);
  treTransac->expandAll();
  enfocar(m.Foco);
  // Ends the modal exec() that QtAnfitrion::abrir started.
  if (!m.Visible) done(0);
}

// Escape or the close button goes to the exit handler, which the tests show asking a yes/no
// question before closing.
void VistaPrestadores::reject() {
  evento([this] { modelo_.cmdSalir_Click(); });
}

}  // namespace orva::setupdesk
