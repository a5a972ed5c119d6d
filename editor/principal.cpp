/*
 * Holds the editor form's state and reacts to its events. The constructor fills captions and lists
 * from the text tables and the environment. Form_Load reads the stored settings into the fields
 * and selects the interface type, link option, drive and directory. The click handlers keep the
 * fields and their enabled flags consistent with each other. Save runs validar, then grabarTodo,
 * which writes every setting and reads each back into fallas_ and creates the exchange
 * directories. It then offers the sheet from hoja(). Lista holds four paths per terminal, and
 * terminalesCreadas_ decides whether terminals are being created or only added and removed.
 */
#include "editor/principal.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "editor/terminal.h"
#include "platform/base/text.h"

namespace orva::editor {

namespace {

// Settings store the interval in milliseconds while the form shows seconds; this converts both
// ways.
constexpr long long kMsPorSegundo = 1000;
// The longest interval the launcher's timer takes, in whole seconds.
constexpr long long kIntervaloMaximo = INT_MAX / kMsPorSegundo;

// Accepts only a digit string that parses whole into a long long within minimo..maximo. v is set
// whenever parsing succeeds, even if the range check then fails; "0012" gives 12, while twenty
// nines fail because from_chars reports out of range.
bool esNumeroEnRango(std::string_view texto, long long minimo, long long maximo, long long& v) {
  // allDigits comes first because from_chars accepts a leading '-' for signed types, and a sign or
  // blank must not count as a number.
  if (texto.empty() || !text::allDigits(texto)) return false;
  auto [p, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
  return ec == std::errc() && p == texto.data() + texto.size() && v >= minimo && v <= maximo;
}

// The stored interval (milliseconds) as the form shows it (seconds). A value that is no
// number is shown as it is, so Save asks for a proper one instead of guessing.
std::string segundosDe(const std::string& guardado) {
  long long ms = 0;
  if (!esNumeroEnRango(guardado, 0, LLONG_MAX, ms)) return guardado;
  // Rounds to the nearest second: 1499 ms gives (1499+500)/1000 = 1, and 1500 gives 2.
  long long s = (ms + kMsPorSegundo / 2) / kMsPorSegundo;
  // A positive interval under half a second (250 ms rounds to 0) is shown as 1, so a stored
  // working value does not show as 0, which validar would refuse.
  if (ms > 0 && s == 0) s = 1;
  return std::to_string(s);
}

// VB's Val on a count field: the leading digits, 0 without any.
int valor(const std::string& texto) {
  // Takes the leading digits after trimming; from_chars stops at the first non-digit and leaves v
  // at 0 when there is no number or it overflows int. " 12ab " gives 12, "abc" gives 0, and a
  // leading minus is also taken.
  std::string t = text::trimBlanks(texto);
  int v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

// These fields accept digits only, in KeyPress, and are cleared in MouseUp when a paste leaves
// anything else.
bool esNumerico(Campo c) {
  return c == Campo::txtIntervalo || c == Campo::txtPuerto || c == Campo::txtTimeOutConection ||
         c == Campo::TxtCantidad;
}

}  // namespace

// The option arrays are sized from the same text tables they take captions from, index by index.
// The terminal buttons start disabled until habilitarTerminales runs in Form_Load.
Principal::Principal(Dialogs& dialogos, Impresora& impresora, Entorno entorno)
    : dialogos_(dialogos), impresora_(impresora), entorno_(std::move(entorno)) {
  CobNombre.Text = entorno_.programa;
  for (std::size_t i = 0; i < conecOpt.size(); ++i)
    conecOpt[i].Caption = std::string(textos::conexiones[i].caption);
  for (std::size_t i = 0; i < optOpciones.size(); ++i)
    optOpciones[i].Caption = std::string(textos::optOpciones[i]);
  for (const auto& t : textos::tipos) cmbTipoInterface.items.emplace_back(t.nombre);
  for (const auto& u : entorno_.unidades) Unidades.items.push_back(u.texto());
  Eliminar.Enabled = false;
  Agregar.Enabled = false;
  cmdSeleccionar.Enabled = false;
}

// ---- Settings ----

std::string Principal::seccion(const ajustes::Ajuste& a) const {
  // A setting marked with the kPrograma section goes under the program name currently in
  // CobNombre; every other setting uses its fixed section name.
  return a.seccion == ajustes::kPrograma ? CobNombre.Text : std::string(a.seccion);
}

std::string Principal::leer(const ajustes::Ajuste& a) const {
  return reg_.leer(seccion(a), a.valor, a.defecto);
}

void Principal::grabar(const ajustes::Ajuste& a, const std::string& texto) {
  grabar(seccion(a), a.valor, texto);
}

void Principal::grabar(const std::string& sec, std::string_view valor, const std::string& texto) {
  reg_.grabar(sec, valor, texto);
  // The store says nothing when a write fails: what did not stay is read back.
  if (reg_.leer(sec, valor) != texto)
    fallas_.push_back("no se pudo grabar \"" + std::string(valor) + "\" en la sección \"" + sec +
                      "\"");
}

// A directory that cannot be made is recorded and the save goes on, so every failure is reported
// together at the end.
void Principal::crear(const std::string& directorio) {
  std::string error;
  if (!crearDirectorio(directorio, error)) fallas_.push_back(error);
}

// ---- Load ----

void Principal::Form_Load() {
  lblVersion = std::string(textos::kVersion) + entorno_.version;
  // Read without a default, so an empty value shows the setting's default as written, while a
  // stored value is converted from milliseconds to seconds.
  std::string intervaloGuardado = reg_.leer(seccion(ajustes::intervalo), ajustes::intervalo.valor);
  txtIntervalo.Text = intervaloGuardado.empty() ? std::string(ajustes::intervalo.defecto)
                                                : segundosDe(intervaloGuardado);
  chkInternet.Value = text::lowerAscii(leer(ajustes::internet)) == "y";
  CkLargo.Value = leer(ajustes::max8Lectura) == "1";
  TxtCantidad.Text = leer(ajustes::CantidadTotal);
  std::string tipoGuardado = leer(ajustes::leerregTipoUsoLectura);
  chkDebug.Value = leer(ajustes::debug) == "Y";
  txtPuerto.Text = leer(ajustes::puerto);
  txtTimeOutConection.Text = leer(ajustes::TimeOutConection);
  txtHost.Text = leer(ajustes::hosts);
  txtPagina.Text = leer(ajustes::pagina);
  // Seeds the remembered host, so unticking "Internet" without ticking it first brings back the
  // loaded host.
  hostRecordado_ = txtHost.Text;

  // Entry 0 is the fallback: the search starts at 1, so a saved type matching no name selects
  // entry 0.
  cmbTipoInterface.ListIndex = 0;
  for (std::size_t i = 1; i < textos::tipos.size(); ++i)
    if (textos::tipos[i].nombre == tipoGuardado) cmbTipoInterface.ListIndex = static_cast<int>(i);

  long long op = 0;
  // A stored link option that is not digits or lies outside 0..kOpcionProxy falls back to option
  // 0.
  if (!esNumeroEnRango(leer(ajustes::tipoConexion), 0, textos::kOpcionProxy, op)) op = 0;
  for (std::size_t i = 0; i < conecOpt.size(); ++i)
    conecOpt[i].Value = static_cast<long long>(i) == op;
  // The proxy address and port are loaded only for the proxy option; otherwise the fields stay
  // blank.
  if (op == textos::kOpcionProxy) {
    txtDirIp.Text = leer(ajustes::DirecEsp);
    txtPort.Text = leer(ajustes::HostEsp);
  }
  txtPagina.Enabled = op != textos::kOpcionDefault;
  txtDirIp.Enabled = txtPort.Enabled = op == textos::kOpcionProxy;
  for (auto& o : optOpciones) o.Enabled = chkInternet.Value && op != textos::kOpcionDefault;

  if (!Unidades.items.empty()) Unidades.ListIndex = 0;
  // Order matters: cargarTerminales may move to the drive of the listed terminals,
  // posicionarAdesfa then overrides for "Adesfa", and habilitarTerminales runs last because it
  // depends on terminalesCreadas_.
  irADirectorio(unidad());
  cargarTerminales();
  if (tipo() == textos::kAdesfa) posicionarAdesfa();
  habilitarTerminales();
}

void Principal::cargarTerminales() {
  // Reads sections <program><seccionTerminal>1..CantidadTotal and skips any whose first path is
  // empty, so the list stays in groups of four. With a total of 3 and section 2 empty, two
  // terminals load and the count field shows 2.
  int total = valor(leer(ajustes::CantidadTotal));
  for (int n = 1; n <= total; ++n) {
    std::string sec = CobNombre.Text + std::string(ajustes::seccionTerminal) + std::to_string(n);
    std::array<std::string, 4> rutas;
    for (std::size_t k = 0; k < rutas.size(); ++k)
      rutas[k] = reg_.leer(sec, ajustes::valoresTerminal[k]);
    if (rutas[0].empty()) continue;
    Lista.items.insert(Lista.items.end(), rutas.begin(), rutas.end());
  }
  if (Lista.items.empty()) return;
  terminalesCreadas_ = true;
  // The count shown is the terminals listed; new ones go to the drive of the listed ones.
  cantidad(terminales());
  // The drive is the longest mount point holding the first listed file; with none, the drive
  // chosen before stays.
  int u = unidadDe(entorno_.unidades, Lista.items.front());
  if (u >= 0) {
    Unidades.ListIndex = u;
    irADirectorio(unidad());
  }
}

void Principal::posicionarAdesfa() {
  // pathDirectaI is <base>/orva/ida: the base goes back into the directory list, so a save
  // without a new choice keeps the directories where they are.
  std::string directa = reg_.leer("INTERFACE", ajustes::pathDirectaI.valor, "c:");
  std::string base = directa;
  constexpr std::string_view kCola = "/orva/ida";
  if (base.size() >= kCola.size() &&
      base.compare(base.size() - kCola.size(), kCola.size(), kCola) == 0)
    base.resize(base.size() - kCola.size());
  if (base.empty()) base = "/";
  int u = unidadDe(entorno_.unidades, base);
  if (u < 0) return;
  Unidades.ListIndex = u;
  std::error_code ec;
  // A base that no longer exists as a directory opens the drive's root instead.
  irADirectorio(std::filesystem::is_directory(base, ec) ? base : unidad());
}

// ---- Type, link, "Internet" ----

int Principal::opcion() const {
  // The first ticked option wins; with none ticked the default option is used.
  for (std::size_t i = 0; i < conecOpt.size(); ++i)
    if (conecOpt[i].Value) return static_cast<int>(i);
  return textos::kOpcionDefault;
}

std::string Principal::paginaDelTipo() const {
  int i = cmbTipoInterface.ListIndex;
  if (i < 0 || static_cast<std::size_t>(i) >= textos::tipos.size()) return {};
  return std::string(textos::tipos[static_cast<std::size_t>(i)].pagina);
}

// The type's page replaces the page field, but the default link option clears it anyway; terminal
// controls are re-enabled because "Adesfa" uses none.
void Principal::cmbTipoInterface_Click(int indice) {
  if (indice < 0 || static_cast<std::size_t>(indice) >= cmbTipoInterface.items.size()) return;
  cmbTipoInterface.ListIndex = indice;
  std::string p = paginaDelTipo();
  if (!p.empty()) txtPagina.Text = p;
  if (opcion() == textos::kOpcionDefault) txtPagina.Text.clear();
  habilitarTerminales();
}

void Principal::conecOpt_Click(int indice) {
  if (indice < 0 || static_cast<std::size_t>(indice) >= conecOpt.size()) return;
  for (std::size_t i = 0; i < conecOpt.size(); ++i)
    conecOpt[i].Value = i == static_cast<std::size_t>(indice);
  bool proxy = indice == textos::kOpcionProxy;
  // Proxy defaults fill only empty fields, so typed values survive. Other options clear them, so
  // Save writes them empty.
  if (proxy) {
    if (txtDirIp.Text.empty()) txtDirIp.Text = std::string(ajustes::DirecEsp.defecto);
    if (txtPort.Text.empty()) txtPort.Text = std::string(ajustes::HostEsp.defecto);
  } else {
    txtDirIp.Text.clear();
    txtPort.Text.clear();
  }
  txtDirIp.Enabled = txtPort.Enabled = proxy;
  // The default link option disables the page and environment options and returns before
  // "Internet" is touched.
  if (indice == textos::kOpcionDefault) {
    txtPagina.Text.clear();
    txtPagina.Enabled = false;
    for (auto& o : optOpciones) o.Enabled = false;
    return;
  }
  txtPagina.Enabled = true;
  // Ticking "Internet" overwrites host, page and port, so the type's page is applied after it to
  // win over the public page.
  if (!chkInternet.Value) chkInternet_Click(true);
  for (auto& o : optOpciones) o.Enabled = chkInternet.Value;
  std::string p = paginaDelTipo();
  if (!p.empty()) txtPagina.Text = p;
}

void Principal::chkInternet_Click(bool marcado) {
  // A disabled checkbox ignores the click; conecOpt_Click then enables the environment options
  // only if it was already ticked.
  if (!chkInternet.Enabled) return;
  chkInternet.Value = marcado;
  if (marcado) {
    // Remembers the typed host before the public one replaces it, for the untick branch.
    hostRecordado_ = txtHost.Text;
    txtHost.Text = std::string(textos::kHostPublico);
    txtPagina.Text = std::string(textos::kPaginaPublica);
    txtPuerto.Text = std::string(textos::kPuertoPublico);
  } else {
    txtHost.Text = hostRecordado_;
    txtPagina.Text.clear();
  }
  for (auto& o : optOpciones) o.Enabled = marcado;
}

void Principal::optOpciones_Click(int indice) {
  if (indice < 0 || static_cast<std::size_t>(indice) >= optOpciones.size()) return;
  // A disabled environment option is ignored. Otherwise its host replaces whatever host was typed.
  if (!optOpciones[static_cast<std::size_t>(indice)].Enabled) return;
  for (std::size_t i = 0; i < optOpciones.size(); ++i)
    optOpciones[i].Value = i == static_cast<std::size_t>(indice);
  txtHost.Text = std::string(textos::kHostAmbiente[static_cast<std::size_t>(indice)]);
}

// ---- Drive and directory ----

std::string Principal::unidad() const { return rutaDeEntrada(Unidades.Text()); }

void Principal::Unidades_Change(int indice) {
  // While the drive list is disabled, as it is once non-"Adesfa" terminals exist, the drive of the
  // listed files cannot change.
  if (!Unidades.Enabled) return;
  if (indice < 0 || static_cast<std::size_t>(indice) >= Unidades.items.size()) return;
  Unidades.ListIndex = indice;
  irADirectorio(unidad());
}

void Principal::irADirectorio(const std::string& ruta) {
  Dir1Path = ruta;
  Dir1.items.clear();
  Dir1.ListIndex = -1;
  if (ruta.empty()) return;
  // Up to the drive's own root, not past it.
  if (ruta != unidad() && ruta != "/") Dir1.items.emplace_back("..");
  for (auto& d : subdirectorios(ruta)) Dir1.items.push_back(std::move(d));
}

void Principal::Dir1_DblClick(int indice) {
  if (indice < 0 || static_cast<std::size_t>(indice) >= Dir1.items.size()) return;
  const std::string& nombre = Dir1.items[static_cast<std::size_t>(indice)];
  // ".." goes to the parent, "/srv/datos/a" to "/srv/datos"; a name is appended to the current
  // path.
  irADirectorio(nombre == ".." ? directorioDe(Dir1Path) : unir(Dir1Path, nombre));
}

void Principal::cmdSeleccionar_Click() {
  if (!cmdSeleccionar.Enabled) return;
  // Remembers the path so Cancel returns to it; the listing is refreshed before the frame opens.
  dirAntesDelMarco_ = Dir1Path;
  irADirectorio(Dir1Path);
  marcoDirectorio = true;
}

void Principal::cmdCancelar_Click() {
  irADirectorio(dirAntesDelMarco_);
  marcoDirectorio = false;
}

// ---- Terminals ----

std::array<std::string, 4> Principal::rutasTerminal(const std::string& unidad,
                                                    const std::string& numero, bool ocho) {
  // Pads the number to six digits: "42" on "/srv/datos" gives directory
  // "/srv/datos/orva/PC000042". Its files are "PC000042_in.txt" and "PC000042_out.txt", or
  // "000042in.txt" and "000042ou.txt" with ocho set, plus the two reversal files.
  std::string n = std::string(numero.size() < 6 ? 6 - numero.size() : 0, '0') + numero;
  std::string dir = unir(unir(unidad, "orva"), "PC" + n);
  if (ocho)
    return {unir(dir, n + "in.txt"), unir(dir, n + "ou.txt"), unir(dir, "Reversa.txt"),
            unir(dir, "ReversaRta.txt")};
  return {unir(dir, "PC" + n + "_in.txt"), unir(dir, "PC" + n + "_out.txt"),
          unir(dir, "Reversa.txt"), unir(dir, "ReversaRta.txt")};
}

int Principal::cantidad() const { return valor(TxtCantidad.Text); }

void Principal::habilitarTerminales() {
  // For non-"Adesfa" types, before creation only the count, length box, create button and drive
  // are enabled; afterwards only add and remove, with the drive locked. "Adesfa" gets the drive
  // and Select.
  bool usa = tipo() != textos::kAdesfa;
  Directorios.Enabled = usa && !terminalesCreadas_;
  TxtCantidad.Enabled = usa && !terminalesCreadas_;
  CkLargo.Enabled = usa && !terminalesCreadas_;
  Agregar.Enabled = Eliminar.Enabled = usa && terminalesCreadas_;
  Unidades.Enabled = !usa || !terminalesCreadas_;
  cmdSeleccionar.Enabled = !usa;
  if (usa) marcoDirectorio = false;
}

void Principal::pedirTerminales(int desde, int hasta) {
  for (int i = desde; i <= hasta; ++i) {
    std::string numero = text::trimBlanks(
        dialogos_.inputBox(std::string(textos::kTerminalPregunta),
                           std::string(textos::tituloTerminal) + std::to_string(i), ""));
    // The prompt takes digits only; anything else that comes back counts as no answer.
    if (numero.empty() || !text::allDigits(numero) || numero.size() > Terminal::kLargo) {
      cantidad(cantidad() - 1);
      continue;
    }
    auto rutas = rutasTerminal(unidad(), numero, CkLargo.Value);
    // Duplicates are found by the first file path. "12" and "012" both pad to 000012, so the
    // second is skipped. Count 3 with answers "7", "", "7" leaves one terminal and count 1.
    if (std::find(Lista.items.begin(), Lista.items.end(), rutas[0]) != Lista.items.end()) {
      cantidad(cantidad() - 1);
      continue;
    }
    Lista.items.insert(Lista.items.end(), rutas.begin(), rutas.end());
  }
}

void Principal::Directorios_Click() {
  if (!Directorios.Enabled) return;
  if (preguntar(std::string(textos::msgUnidad) + unir(unidad(), "")) != Respuesta::Yes) return;
  pedirTerminales(1, cantidad());
  // Set even when every answer was skipped; Save then refuses with the terminal message.
  terminalesCreadas_ = true;
  habilitarTerminales();
}

void Principal::Agregar_Click() {
  if (!Agregar.Enabled) return;
  if (preguntar(textos::msgAgregar) != Respuesta::Yes) return;
  // The count is raised first, so a skipped answer in pedirTerminales brings it back to where it
  // was.
  int n = cantidad() + 1;
  cantidad(n);
  pedirTerminales(n, n);
  Eliminar.Enabled = true;
}

void Principal::Eliminar_Click() {
  if (!Eliminar.Enabled) return;
  if (preguntar(textos::msgEliminar) != Respuesta::Yes) return;
  if (Lista.ListIndex < 0 || static_cast<std::size_t>(Lista.ListIndex) >= Lista.items.size()) {
    avisar(textos::msgSeleccionar);
    return;
  }
  // A terminal's four files share its directory, .../orva/PCnnnnnn.
  std::string dir = directorioDe(Lista.items[static_cast<std::size_t>(Lista.ListIndex)]);
  // Removes every entry in the selected entry's directory: the terminal's four files, whichever of
  // them was selected.
  std::erase_if(Lista.items, [&](const std::string& e) { return directorioDe(e) == dir; });
  Lista.ListIndex = -1;
  cantidad(cantidad() - 1);
}

// ---- Keys ----

Texto& Principal::campo(Campo c) {
  switch (c) {
    case Campo::CobNombre: return CobNombre;
    case Campo::txtIntervalo: return txtIntervalo;
    case Campo::TxtCantidad: return TxtCantidad;
    case Campo::txtPuerto: return txtPuerto;
    case Campo::txtTimeOutConection: return txtTimeOutConection;
    case Campo::txtHost: return txtHost;
    case Campo::txtPagina: return txtPagina;
    case Campo::txtDirIp: return txtDirIp;
    case Campo::txtPort: return txtPort;
  }
  // Reached only for a value outside the enumerators.
  return txtHost;
}

bool Principal::KeyPress(Campo c, int KeyAscii) {
  // The program's name is the one it was given.
  if (c == Campo::CobNombre) return false;
  if (esNumerico(c) || c == Campo::txtHost) {
    if (KeyAscii == vbKeyReturn) {
      cmbOk_Click();
      return false;
    }
  }
  // Numeric fields take backspace and digits only; every other field takes every key.
  if (esNumerico(c)) return KeyAscii == vbKeyBack || (KeyAscii >= '0' && KeyAscii <= '9');
  return true;
}

void Principal::Change(Campo c, const std::string& texto) {
  if (c == Campo::CobNombre) return;
  campo(c).Text = texto;
}

void Principal::MouseUp(Campo c) {
  // What a paste put past the key filter.
  if (esNumerico(c) && !text::allDigits(campo(c).Text)) campo(c).Text.clear();
}

void Principal::GotFocus(Campo c) {
  // Clears a lone "0" on focus so typing does not append to it.
  if (c == Campo::TxtCantidad && TxtCantidad.Text == "0") TxtCantidad.Text.clear();
}

// ---- Save ----

Respuesta Principal::preguntar(std::string_view texto) {
  return dialogos_.msgBox(std::string(texto), Botones::YesNo, Icono::Pregunta, Caption);
}

void Principal::avisar(std::string_view texto, Icono icono) {
  dialogos_.msgBox(std::string(texto), Botones::OK, icono, Caption);
}

// The first failing check shows its message and stops. The interval must lie in
// 1..kIntervaloMaximo seconds, so its milliseconds fit INT_MAX, 2147483647/1000 = 2147483 at most.
bool Principal::validar() {
  long long segundos = 0;
  const std::pair<bool, std::string_view> checks[] = {
      {text::trimBlanks(CobNombre.Text).empty(), textos::msgNombre},
      {text::trimBlanks(txtHost.Text).empty(), textos::msgHost},
      {text::trimBlanks(txtPuerto.Text).empty(), textos::msgPuerto},
      {text::trimBlanks(tipo()).empty(), textos::msgTipo},
      {tipo() != textos::kAdesfa && terminales() <= 0, textos::msgTerminal},
      // Checked with the others, before anything is written: a refused save changes nothing.
      {!esNumeroEnRango(text::trimBlanks(txtIntervalo.Text), 1, kIntervaloMaximo, segundos),
       textos::msgIntervalo},
  };
  for (const auto& [falla, mensaje] : checks) {
    if (falla) {
      avisar(mensaje);
      return false;
    }
  }
  return true;
}

void Principal::grabarTodo() {
  const std::string programa = CobNombre.Text;
  const std::string host = txtHost.Text;
  const std::string tipoElegido = tipo();
  // The program's section is emptied first, so a value this save skips, such as a blank timeout,
  // is not left from an earlier save.
  reg_.borrarSeccion(programa);
  grabar(ajustes::hosts, host);
  grabar(ajustes::pagina,
         text::trimBlanks(host) == textos::kHostLocal ? std::string(" ") : txtPagina.Text);
  grabar(ajustes::directorioDialbox, entorno_.instalacion);
  grabar(ajustes::debug, chkDebug.Value ? "Y" : "N");
  std::string servidor(tipoElegido == textos::kHl7 ? ajustes::kServidorHl7 : ajustes::kServidor);
  grabar(ajustes::aplicacionServerActualizador, servidor);
  grabar(ajustes::aplicacionServerCliGener, servidor);
  grabar(ajustes::direccionActualizador, host);
  grabar(ajustes::opcionActualizador, std::string(ajustes::kOpcionActualizador));
  grabar(ajustes::puerto, txtPuerto.Text);
  grabar(ajustes::leerregTipoUso, tipoElegido);
  if (!text::trimBlanks(txtTimeOutConection.Text).empty())
    grabar(ajustes::TimeOutConection, txtTimeOutConection.Text);
  grabar(ajustes::internet, chkInternet.Value ? "Y" : "N");
  grabar(ajustes::ping, std::string(ajustes::kPing));

  if (tipoElegido != textos::kAdesfa) {
    // validar ensured at least one terminal, so front() exists; every fourth entry is a terminal's
    // first file, whose directory is that terminal's.
    crear(directorioDe(directorioDe(Lista.items.front())));  // <drive>/orva
    for (int n = 0; n < terminales(); ++n)
      crear(directorioDe(Lista.items[4 * static_cast<std::size_t>(n)]));
    for (int n = 1; n <= terminales(); ++n) {
      std::string sec = programa + std::string(ajustes::seccionTerminal) + std::to_string(n);
      for (std::size_t k = 0; k < ajustes::valoresTerminal.size(); ++k)
        grabar(sec, ajustes::valoresTerminal[k],
               Lista.items[static_cast<std::size_t>(4 * (n - 1)) + k]);
    }
    grabar(ajustes::CantidadTotal, std::to_string(terminales()));
    grabar(ajustes::versionNueva, "n");
  } else {
    const std::string orva = unir(directorioBase(), "orva");
    const std::string ida = unir(orva, "ida"), rta = unir(orva, "rta"), back = unir(orva, "back");
    const std::string backIda = unir(back, "ida"), backRta = unir(back, "rta");
    // Parents are listed before their children, and crearDirectorio also makes missing parents.
    for (const auto& d : {orva, ida, rta, back, backIda, backRta}) crear(d);
    grabar(ajustes::pathReversaI, backIda);
    grabar(ajustes::pathReversaO, backRta);
    grabar(ajustes::pathDirectaI, ida);
    grabar(ajustes::pathDirectaO, rta);
    grabar(ajustes::versionNueva, "y");
  }

  // The checked seconds go back to milliseconds: "30" is written as "30000".
  grabar(ajustes::intervalo, std::to_string(valor(txtIntervalo.Text) * kMsPorSegundo));
  grabar(ajustes::max8, CkLargo.Value ? "1" : "0");
  grabar(ajustes::Poleo, std::string(ajustes::kPoleo));

  int op = opcion();
  bool proxy = op == textos::kOpcionProxy;
  // opcion() falls back to the default option, so the index is always one of the link options.
  grabar(ajustes::conexion, std::string(textos::conexiones[static_cast<std::size_t>(op)].codigo));
  grabar(ajustes::DirecEsp, proxy ? txtDirIp.Text : std::string());
  grabar(ajustes::HostEsp, proxy ? txtPort.Text : std::string());
  grabar(ajustes::tipoConexion, std::to_string(op));
}

void Principal::cmbOk_Click() {
  if (!validar()) return;
  fallas_.clear();
  grabarTodo();
  // On any failure the list is shown and terminado stays false, so the form remains open for
  // another try.
  if (!fallas_.empty()) {
    std::string texto(textos::msgFallas);
    for (const auto& f : fallas_) texto += "\n" + f;
    avisar(texto, Icono::Exclamacion);
    return;
  }
  if (preguntar(textos::msgImprimir) == Respuesta::Yes) {
    std::string error;
    // A failed print is only reported; the program still ends.
    if (!impresora_.imprimir(hoja(), error))
      avisar(std::string(textos::msgNoImprimio) + error, Icono::Exclamacion);
  }
  terminado = true;
}

HojaConfiguracion Principal::hoja() const {
  HojaConfiguracion h{std::string(textos::hojaFuente), std::string(textos::hojaTitulo), {}};
  const std::string s(textos::hojaSangria);
  auto linea = [&](std::string_view etiqueta, const std::string& valor) {
    h.lineas.push_back(s + std::string(etiqueta) + valor);
  };
  linea(textos::hojaPrograma, CobNombre.Text);
  linea(textos::hojaHost, txtHost.Text);
  linea(textos::hojaPuerto, txtPuerto.Text);
  linea(textos::hojaIntervalo, txtIntervalo.Text);
  linea(textos::hojaTimeOut, txtTimeOutConection.Text);
  linea(textos::hojaCantidad, TxtCantidad.Text);
  linea(textos::hojaDirectorio, "");
  // Each exchange file is indented twice under the directory heading; the support phone and fax
  // lines appear only when configured.
  for (const auto& e : Lista.items) h.lineas.push_back(s + s + e);
  h.lineas.emplace_back();
  h.lineas.emplace_back(textos::hojaEntrega);
  if (!despliegue::telefonoSoporte.empty()) {
    h.lineas.push_back(std::string(textos::hojaTelefono) +
                       std::string(despliegue::telefonoSoporte));
  }
  if (!despliegue::faxSoporte.empty()) {
    h.lineas.push_back(std::string(textos::hojaFax) + std::string(despliegue::faxSoporte));
  }
  return h;
}

}  // namespace orva::editor
