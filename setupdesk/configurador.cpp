/*
 * Runs the configuration form: the constructor sets fixed captions, Form_Load fills every control
 * from the settings store through cargar, and the click handlers keep the controls' Value and
 * Enabled states consistent with each other. Guardar_Click checks all input first, writes every
 * value inside almacen_.enUnaVez through grabarTodo, and only then writes the summary file, which
 * is built from the store and so reflects the values just saved. The two service dialogs share
 * this form's direccionES/paginaES and direccionEL/paginaEL strings, and the prestadores form gets
 * the same store and folder. The letters letraIdioma_ and letraAplicacion_ carry the language and
 * application choices from the handlers to saving.
 */
#include "setupdesk/configurador.h"

#include <charconv>

#include "common/components.h"
#include "common/crypt/crypt.h"
#include "conexiones/conectar.h"
#include "platform/base/text.h"
#include "platform/version/version.h"
#include "setupdesk/ajustes.h"
#include "setupdesk/configuracion.h"
#include "setupdesk/mensajes.h"
#include "setupdesk/prestadores.h"

namespace orva::setupdesk {

namespace {

// The captions that follow the language chosen.
struct Idioma {
  // The three captions for the language option buttons, in the order of optIdioma; optIdioma_Click
  // copies them in as a set.
  std::array<std::string_view, 3> opciones;
  std::string_view frmAplicacion, frmIdioma, frmDireccion, Guardar, Salir;
};
// Indexed like optIdioma, so index 0 is also the set the constructor shows before the settings are
// read.
constexpr std::array<Idioma, 3> kIdiomas{{
    {{"Español", "Ingles", "Portugues"},
     "Aplicación",
     "Idioma",
     "Direcciones Web",
     "&Guardar",
     "&Salir"},
    {{"Spanish", "Inglish", "Portuguese"},
     "Aplication",
     "Languaje",
     "Web Address",
     "&Save",
     "&Exit"},
    {{"Castellano", "Ingles", "Portuguese"},
     "Aplicación",
     "Idioma",
     "Direcciones Web",
     "&Guardar",
     "&Salir"},
}};

// In the order of tipoConexion; tipoConexion_Click treats index 0 as the direct dial-up and index
// 2 as the phone-book connection.
constexpr std::array<std::string_view, 5> kConexionesCaption{
    "Discado automático", "ADSL", "Internet:", "Cable Módem", "Red local"};
constexpr std::array<std::string_view, 3> kAplicacionesCaption{"HL7", "XML Farmacia",
                                                               "XML Médicos"};

// Returns the first position among the three letters, or otro when none matches; cargar passes ' '
// for a missing letter so that it lands on otro.
int indiceDe(char letra, const std::array<char, 3>& letras, int otro) {
  for (int i = 0; i < 3; ++i)
    if (letras[i] == letra) return i;
  return otro;
}

// A number of the settings ("2" -> 2); -1 when the text is not one.
long numero(const std::string& texto) {
  std::string t = text::trimBlanks(texto);
  long n = -1;
  auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  return ec == std::errc() && fin == t.data() + t.size() && !t.empty() ? n : -1;
}

// What the other programs read as a 16-bit time-out: digits only (or nothing, which they
// read as their default).
bool tiempoValido(const std::string& texto) {
  std::string t = text::trimBlanks(texto);
  // The five-digit limit is checked before std::stol, so the conversion never gets a value too
  // large for long; "40000" fails the 32767 check and "" passes.
  return text::allDigits(t) && (t.empty() || (t.size() <= 5 && std::stol(t) <= 32767));
}

}  // namespace

// Both texts come from the suite version, so the form's label and any other caller show the same
// number.
std::string version() { return std::string(orva::version::suite()); }
std::string textoVersion() { return "Versión : " + version(); }

configurador::configurador(const Almacen& almacen, Dialogs& cajas, Anfitrion& anfitrion,
                           std::filesystem::path carpeta)
    : almacen_(almacen), cajas_(cajas), anfitrion_(anfitrion), carpeta_(std::move(carpeta)) {
  Caption = std::string(kTitulo);
  frmConexion.Caption = "Tipo de Conexión";
  frmTerminal.Caption = "Terminal";
  frmImpresion.Caption = "Impresión";
  frmTiempos.Caption = "Tiempos de espera";
  frmServicios.Caption = "Servicios Farmacia";
  for (int i = 0; i < 5; ++i) tipoConexion[i].Caption = std::string(kConexionesCaption[i]);
  for (int i = 0; i < 3; ++i) aplicacion[i].Caption = std::string(kAplicacionesCaption[i]);
  optDireccion[0].Caption = "Default";
  optDireccion[1].Caption = "Alternativa";
  lblLineaExt.Caption = "Prefijo para obtener línea externa:";
  lblZona.Caption = "Zona de discado:";
  chkColgar.Caption = "Colgar despues de la trx";
  lblTerminal.Caption = "Terminal:";
  lblPassword.Caption = "Contraseña:";
  // The box's limit matches the length crypt::cifrarClave accepts; Guardar_Click checks the
  // trimmed length again.
  txtPassword.MaxLength = static_cast<int>(crypt::maxClave);
  OpImpresora.Caption = "Impresora";
  OpTicket.Caption = "Ticket";
  ChImpresion.Caption = "Hacer Impresión";
  lblTimeout.Caption = "T O espera trx";
  lblTimeOutIsp.Caption = "T O Inactividad:";
  cbSerfFarma[0].Caption = "Beneficio Social";
  cbSerfFarma[1].Caption = "Laboratorio";
  cmdConfigBenSoc.Caption = "Configurar...";
  cmdConfigLabo.Caption = "Configurar...";
  cmdConfigBenSoc.Enabled = false;
  cmdConfigLabo.Enabled = false;
  menuPrestador.Caption = "Configurar Prestador";
  // Gives the language-dependent captions a first set before cargar picks the stored language.
  optIdioma_Click(0);
}

// Leaves only the option at index checked; an index of -1 or one past the end clears them all.
void configurador::elegir(auto& opciones, int index) {
  for (int i = 0; i < static_cast<int>(opciones.size()); ++i) opciones[i].Value = i == index;
}

// Returns the first checked connection type, or -1 when none is.
int configurador::opcionConexion() const {
  for (int i = 0; i < 5; ++i)
    if (tipoConexion[i].Value) return i;
  return -1;
}

// The form becomes visible only when every setting was read.
void configurador::Form_Load() {
  try {
    cargar();
  } catch (const std::exception& e) {
    // A form filled with defaults in place of what could not be read would write them
    // back over the installation's settings.
    cajas_.msgBox("No se pudieron leer los ajustes.\n" + std::string(e.what()), Botones::OK,
                  Icono::Critico, std::string(kTitulo));
    anfitrion_.terminar(Salida::ErrorAjustes);
    return;
  }
  Visible = true;
}

// The order matters: handlers called here change other controls, so values read later overwrite
// what earlier handlers set.
void configurador::cargar() {
  using namespace ajustes;
  lblVersion.Caption = textoVersion();

  // The phone-book entries, through the connection control.
  cboInternet.Clear();
  // When the connection control cannot be created the list stays empty, so no saved phone-book
  // entry can be selected.
  if (auto control = components::crear<conexiones::IConectar>(conexiones::kProgId)) {
    std::int32_t n = control->PhoneBookEntries();
    for (std::int32_t i = 0; i < n; ++i)
      if (auto nombre = control->PhoneBookEntry(static_cast<std::int16_t>(i)))
        cboInternet.AddItem(*nombre);
  }
  // Clear left ListIndex at -1, so an entry not in the phone book leaves nothing selected, and
  // Guardar_Click then asks for one when the type is 2.
  std::string entrada = almacen_.leer(Entry);
  for (int i = 0; i < cboInternet.ListCount(); ++i)
    if (cboInternet.items[i].texto == entrada) cboInternet.ListIndex = i;

  cboZona.Clear();
  cboZona.AddItem("1 - Capital");
  cboZona.AddItem("2 - Interior");
  // The password is stored scrambled and shown here in readable form; an empty stored value goes
  // through descifrarClave like any other.
  txtTerminal.Text = almacen_.leer(Usuario);
  try {
    txtPassword.Text = crypt::descifrarClave(almacen_.leer(Password));
  } catch (const std::length_error&) {
    txtPassword.Text.clear();  // not something this suite scrambled: typed again
  }
  // The zone is stored as the item's 1-based number: "2" selects "2 - Interior", while "0", "3" or
  // a non-number select nothing.
  long zona = numero(almacen_.leer(Zona));
  cboZona.ListIndex = zona >= 1 && zona <= cboZona.ListCount() ? static_cast<int>(zona - 1) : -1;

  // A connection type the form does not know becomes "A" at once, so the other programs
  // and the form agree on what is configured.
  auto conexion = almacen_.valor(Conexion.seccion, Conexion.leido).value_or("");
  int indice = -1;
  for (int i = 0; i < 5; ++i)
    if (kConexiones[i] == conexion) indice = i;
  if (indice < 0) {
    indice = 1;
    almacen_.grabar(Conexion, kConexiones[1]);
  }
  // The prefix box is filled only for the direct dial-up type; otherwise it stays empty, and
  // grabarTodo writes that empty prefix back.
  if (indice == 0) txtExterna.Text = almacen_.leer(Prefijo);
  tipoConexion_Click(indice);

  // Any value but "I", including an empty one, shows Ticket.
  bool impresora = almacen_.leer(impresion) == "I";
  OpImpresora.Value = impresora;
  OpTicket.Value = !impresora;
  ChImpresion.Value = almacen_.leer(sacarImp) == "true";

  // idioma holds two letters, the language and then the application, as grabarTodo writes them; a
  // missing letter gives Spanish and the application at index 1.
  std::string id = almacen_.leer(idioma);
  optIdioma_Click(indiceDe(id.empty() ? ' ' : id[0], kLetrasIdioma, 0));
  aplicacion_Click(indiceDe(id.size() > 1 ? id[1] : ' ', kLetrasAplicacion, 1));
  // The stored tipo decides the application in the end: this call replaces the one made from
  // idioma's second letter, and a tipo matching none of kTipos gives index 1.
  std::string t = almacen_.leer(tipo);
  int app = 1;
  for (int i = 0; i < 3; ++i)
    if (kTipos[i] == t) app = i;
  aplicacion_Click(app);

  // Read after tipoConexion_Click, so the stored choice wins over the default that the connection
  // type forced.
  chkColgar.Value = almacen_.leer(colgar) == "true";
  chkColgar_Click();
  ldlDirDefault.Caption = std::string(kDireccionDefecto);
  // With the default address the text box stays empty; with any other opcion the stored address is
  // shown and can be edited.
  if (almacen_.leer(opcion) == "D") {
    optDireccion_Click(0);
  } else {
    txtDireccion.Text = almacen_.leer(direccion);
    optDireccion_Click(1);
  }
  // "10" checks Beneficio Social only. Only a checked box runs its handler, which enables its
  // button and resets its address to the defaults.
  std::string servicios = almacen_.leer(serviciosFarma);
  for (int i = 0; i < 2; ++i) {
    cbSerfFarma[i].Value = servicios.size() > static_cast<std::size_t>(i) && servicios[i] == '1';
    if (cbSerfFarma[i].Value) cbSerfFarma_Click(i);
  }
  // The stored addresses are read after the handlers above, so the defaults set by habilitarPagina
  // do not replace them.
  direccionES = almacen_.leer(ajustes::direccionES);
  paginaES = almacen_.leer(ajustes::paginaES);
  direccionEL = almacen_.leer(ajustes::direccionEL);
  paginaEL = almacen_.leer(ajustes::paginaEL);
  txtTimeOut.Text = almacen_.leer(timeOutEnvio);
  TimeOut.Text = almacen_.leer(ajustes::TimeOut);
}

// Types 0 and 2 leave "Colgar" enabled and checked; every other type leaves it unchecked and
// disabled, which enables the inactivity time-out.
void configurador::tipoConexion_Click(int index) {
  elegir(tipoConexion, index);
  ponerColgar(false);
  const bool directo = index == 0, internet = index == 2;
  txtExterna.Enabled = directo;
  cboZona.Enabled = directo;
  cboInternet.Enabled = internet;
  // A dial-up link is hung up after each transaction unless the operator says otherwise;
  // a permanent link has nothing to hang up.
  chkColgar.Enabled = directo || internet;
  if (directo || internet) ponerColgar(true);
}

// Runs the box's handler only when the value really changes, as a click would.
void configurador::ponerColgar(bool valor) {
  if (chkColgar.Value == valor) return;
  chkColgar.Value = valor;
  chkColgar_Click();
}

// The inactivity time-out can be edited only when the link is not hung up after each transaction.
void configurador::chkColgar_Click() { TimeOut.Enabled = !chkColgar.Value; }

void configurador::aplicacion_Click(int index) {
  elegir(aplicacion, index);
  // The letter that grabarTodo saves as the second letter of idioma and maps back to a tipo.
  letraAplicacion_ = ajustes::kLetrasAplicacion[index];
}

void configurador::optIdioma_Click(int index) {
  elegir(optIdioma, index);
  const Idioma& t = kIdiomas[index];
  for (int i = 0; i < 3; ++i) optIdioma[i].Caption = std::string(t.opciones[i]);
  frmAplicacion.Caption = std::string(t.frmAplicacion);
  frmIdioma.Caption = std::string(t.frmIdioma);
  frmDireccion.Caption = std::string(t.frmDireccion);
  Guardar.Caption = std::string(t.Guardar);
  Salir.Caption = std::string(t.Salir);
  // The letter that grabarTodo saves as the first letter of idioma.
  letraIdioma_ = ajustes::kLetrasIdioma[index];
}

void configurador::optDireccion_Click(int index) {
  elegir(optDireccion, index);
  // Only the alternative address can be typed; the default one comes from
  // ajustes::kDireccionDefecto.
  txtDireccion.Enabled = index == 1;
}

// Both buttons follow their boxes, so grabarTodo can use a button's Enabled state to know whether
// its service is checked.
void configurador::cbSerfFarma_Click(int index) {
  cmdConfigBenSoc.Enabled = cbSerfFarma[0].Value;
  cmdConfigLabo.Enabled = cbSerfFarma[1].Value;
  habilitarPagina(index);
}

void configurador::habilitarPagina(int index) {
  // Each box fills or clears its own service's address.
  std::string& dir = index == 0 ? direccionES : direccionEL;
  std::string& pagina = index == 0 ? paginaES : paginaEL;
  if (cbSerfFarma[index].Value) {
    dir = std::string(ajustes::kDireccionDefecto);
    pagina = std::string(ajustes::kPaginaDefecto);
  } else {
    dir.clear();
    pagina.clear();
  }
}

// The dialog reads and writes this form's direccionES and paginaES; f is local and is destroyed
// when this handler returns.
void configurador::cmdConfigBenSoc_Click() {
  configServiciosFarmacia f(*this, "ES");
  f.Form_Load();
  anfitrion_.abrir(f);
}

void configurador::cmdConfigLabo_Click() {
  configServiciosFarmacia f(*this, "EL");
  f.Form_Load();
  anfitrion_.abrir(f);
}

// The providers form is opened only when its own Form_Load left it visible.
void configurador::menuPrestador_Click() {
  Prestadores f(almacen_, cajas_, carpeta_);
  f.Form_Load();
  if (f.Visible) anfitrion_.abrir(f);
}

void configurador::Salir_Click() {
  Visible = false;
  anfitrion_.terminar(Salida::Hecho);
}

void configurador::avisar(const std::string& texto, Icono icono) {
  cajas_.msgBox(texto, Botones::OK, icono, std::string(kAviso));
}

void configurador::Guardar_Click() {
  // Everything is checked before anything is written.
  if (text::trimBlanks(txtTerminal.Text).empty() || text::trimBlanks(txtPassword.Text).empty()) {
    avisar(mensaje("00036"), Icono::Informacion);
    return;
  }
  if (text::trimBlanks(txtPassword.Text).size() > crypt::maxClave) {
    avisar(std::string(textos::kClaveLarga), Icono::Exclamacion);
    Foco = "txtPassword";
    return;
  }
  const int conexion = opcionConexion();
  // The zone is needed only for the direct dial-up type and the phone-book entry only for type 2.
  if (conexion == 0 && !cboZona.haySeleccion()) {
    avisar(mensaje("00033"), Icono::Informacion);
    Foco = "cboZona";
    return;
  }
  if (conexion == 2 && !cboInternet.haySeleccion()) {
    avisar(mensaje("00034"), Icono::Informacion);
    Foco = "cboInternet";
    return;
  }
  // The first invalid box gets the focus: "40000" in txtTimeOut stops there before TimeOut is
  // checked.
  for (auto [caja, nombre] : {std::pair{&txtTimeOut, "txtTimeOut"}, {&TimeOut, "TimeOut"}}) {
    if (!tiempoValido(caja->Text)) {
      avisar(std::string(textos::kTiempoInvalido), Icono::Exclamacion);
      Foco = nombre;
      return;
    }
  }
  std::string direccion, opcion;
  if (optDireccion[0].Value) {
    direccion = std::string(ajustes::kDireccionDefecto);
    opcion = "D";
  } else {
    direccion = text::trimBlanks(txtDireccion.Text);
    if (direccion.empty()) {
      avisar(mensaje("00035"), Icono::Informacion);
      Foco = "txtDireccion";
      return;
    }
    if (direccion.find("http://") == std::string::npos &&
        direccion.find("https://") == std::string::npos) {
      direccion = "https://" + direccion;
    }
    txtDireccion.Text = direccion;
    opcion = "P";
  }

  try {
    // On any exception the form stays open and the summary file is not written.
    almacen_.enUnaVez([&] { grabarTodo(direccion, opcion); });
  } catch (const std::exception& e) {
    cajas_.msgBox("No se grabó ningún ajuste.\n" + std::string(e.what()), Botones::OK,
                  Icono::Critico, std::string(kTitulo));
    return;
  }
  try {
    // Runs after the settings are in, since the file is built from the store's current values.
    escribirConfiguracion(almacen_, carpeta_);
  } catch (const std::exception& e) {
    // The settings are in; only the summary file is missing, and saving again writes it.
    cajas_.msgBox(
        "Los ajustes se grabaron, pero no el archivo de configuración.\n" + std::string(e.what()),
        Botones::OK, Icono::Critico, std::string(kTitulo));
    return;
  }
  // The program ends only when both the settings and the file were written.
  Visible = false;
  anfitrion_.terminar(Salida::Hecho);
}

void configurador::grabarTodo(const std::string& direccion, const std::string& opcion) {
  using namespace ajustes;
  const Almacen& a = almacen_;
  // 'h' gives index 0 and 'm' gives 2; any other letter gives 1, the same fallback cargar uses.
  const int app = letraAplicacion_ == 'h' ? 0 : letraAplicacion_ == 'm' ? 2 : 1;
  a.grabar(ajustes::direccion, direccion);
  a.grabar(ajustes::opcion, opcion);
  a.grabar(ajustes::aplicacion, kAplicacion);
  a.grabar(tipo, kTipos[app]);
  // For example, English with HL7 is stored as the two letters of letraIdioma_ and
  // letraAplicacion_, which cargar reads back as id[0] and id[1].
  a.grabar(idioma, std::string{letraIdioma_, letraAplicacion_});
  a.grabar(aplicacionServer, "");
  // Stored with a trailing "/" so that a file name can be appended to it directly.
  a.grabar(directorio, carpeta_.string() + "/");
  // An unchecked service leaves the addresses already in the store as they were.
  if (cmdConfigBenSoc.Enabled) {
    a.grabar(ajustes::direccionES, direccionES);
    a.grabar(ajustes::paginaES, paginaES);
  }
  if (cmdConfigLabo.Enabled) {
    a.grabar(ajustes::direccionEL, direccionEL);
    a.grabar(ajustes::paginaEL, paginaEL);
  }
  // With no type checked, index 1 is saved, the same type cargar falls back to.
  a.grabar(Conexion, kConexiones[opcionConexion() < 0 ? 1 : opcionConexion()]);
  a.grabar(impresion, OpTicket.Value ? "T" : "I");
  a.grabar(Entry, cboInternet.haySeleccion() ? cboInternet.seleccionado()->texto : "");
  a.grabar(sacarImp, ChImpresion.Value ? "true" : "false");
  a.grabar(colgar, chkColgar.Value ? "true" : "false");
  a.grabar(Prefijo, text::trimBlanks(txtExterna.Text));
  // ListIndex is 0-based: "1 - Capital" is saved as "1", and no selection as "0".
  a.grabar(Zona, std::to_string(cboZona.ListIndex + 1));
  a.grabar(ajustes::TimeOut, text::trimBlanks(TimeOut.Text));
  // The terminal number is saved under both Usuario and terminal, trimmed.
  const std::string terminalTexto = text::trimBlanks(txtTerminal.Text);
  a.grabar(Usuario, terminalTexto);
  a.grabar(Password, crypt::cifrarClave(text::trimBlanks(txtPassword.Text)));
  a.grabar(terminal, terminalTexto);
  a.grabar(timeOutEnvio, text::trimBlanks(txtTimeOut.Text));
  // HL7 (index 0) always saves "00"; for the other applications each box adds '1' or '0', so only
  // Laboratorio checked gives "01".
  a.grabar(serviciosFarma, app == 0 ? std::string("00")
                                    : std::string{cbSerfFarma[0].Value ? '1' : '0',
                                                  cbSerfFarma[1].Value ? '1' : '0'});
}

// ---- configServiciosFarmacia ----

configServiciosFarmacia::configServiciosFarmacia(configurador& padre, std::string modo)
    : padre_(padre), modo_(std::move(modo)) {
  lblHost.Caption = "Dirección:";
  lblPagina.Caption = "Página:";
  cmdAceptar.Caption = "Aceptar";
  cmdCancelar.Caption = "Cancelar";
}

void configServiciosFarmacia::Form_Load() {
  // Any modo other than "ES" is treated as Laboratorio, here and in cmdAceptar_Click.
  Caption = modo_ == "ES" ? "Configurador Beneficio Social" : "Configurador Laboratorio";
  txtHost.Text = modo_ == "ES" ? padre_.direccionES : padre_.direccionEL;
  txtPagina.Text = modo_ == "ES" ? padre_.paginaES : padre_.paginaEL;
  Visible = true;
  Foco = "txtHost";
}

void configServiciosFarmacia::cmdAceptar_Click() {
  // Both fields are needed; the focus goes to the host when it is blank, otherwise to the page.
  if (text::trimBlanks(txtHost.Text).empty() || text::trimBlanks(txtPagina.Text).empty()) {
    padre_.cajas().msgBox(std::string(textos::kDatosIncorrectos), Botones::OK, Icono::Ninguno,
                          std::string(kTitulo));
    Foco = text::trimBlanks(txtHost.Text).empty() ? "txtHost" : "txtPagina";
    return;
  }
  (modo_ == "ES" ? padre_.direccionES : padre_.direccionEL) = txtHost.Text;
  (modo_ == "ES" ? padre_.paginaES : padre_.paginaEL) = txtPagina.Text;
  // Only Aceptar copies the text back to the parent, untrimmed; Cancelar leaves the parent's
  // strings as they were.
  Visible = false;
}

void configServiciosFarmacia::cmdCancelar_Click() { Visible = false; }

}  // namespace orva::setupdesk
