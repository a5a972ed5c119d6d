/*
 * Edits the providers and their agreements with funders. Form_Load reads the three tables into the
 * public vectors. The controls edit those vectors, using actual_ for the provider on screen.
 * guardar writes the providers and agreements, reads all three tables back and clears the form.
 * Deleted providers and agreements keep their place in the vectors, marked 'B', and the lookups
 * only match records marked 'A'.
 */
#include "setupdesk/prestadores.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/text.h"
#include "setupdesk/archivo.h"
#include "setupdesk/digito.h"
#include "setupdesk/mensajes.h"

namespace orva::setupdesk {

namespace {

// What loading found wrong in one file, as one paragraph for the operator.
template <class T>
std::string problemas(const fs::path& archivo, const Lectura<T>& l, std::size_t maximo) {
  // Writes one line per unreadable record, for example "prestadores.dat, línea 7: ...", and one
  // line for the records past the limit, for example "3 registros pasan el máximo de 151".
  std::string t;
  for (const auto& m : l.malas) {
    t += archivo.string() + ", línea " + std::to_string(m.numero) + ": \"" + m.texto +
         "\" no tiene los campos esperados.\n";
  }
  if (l.sobrantes > 0) {
    t += archivo.string() + ": " + std::to_string(l.sobrantes) + " registros pasan el máximo de " +
         std::to_string(maximo) + ".\n";
  }
  return t;
}

// Sets the whole subtree, so toggling a node also toggles every node below it.
void ponerImagen(Nodo& n, const std::string& imagen) {
  n.imagen = imagen;
  for (auto& h : n.hijos) ponerImagen(h, imagen);
}

}  // namespace

Prestadores::Prestadores(const Almacen& almacen, Dialogs& cajas, std::filesystem::path carpeta)
    : almacen_(almacen), cajas_(cajas), carpeta_(std::move(carpeta)) {
  Caption = "Prestadores";
  fraPrestador.Caption = "Prestador";
  lblNumeroOrva.Caption = "Número Orva";
  lblDescripcion.Caption = "Descripción";
  // A provider number has eleven digits with its check digit, so the box takes no more.
  txtNumeroOrva.MaxLength = 11;
  cmdAgregar.Caption = "Agregar Prestador";
  cmdmodifPrestador.Caption = "Modificar Prestador";
  cmdeliminarPrestador.Caption = "Eliminar Prestador";
  fraPrepagas.Caption = "Prepagas";
  lblAgregados.Caption = "Prepagas Convenidas";
  lblProvincia.Caption = "Provincia";
  lblCodigoPrepaga.Caption = "Código Prepaga";
  cmdAgregarPre.Caption = "Agregar >>";
  cmdSacarPre.Caption = "<< Sacar";
  fraFiltro.Caption = "Filtro Practicas";
  lblFiltro.Caption = "Haga click en las opciones que desea eliminar";
  cmdGuardar.Caption = "Guardar cambios";
  limpiarCampos.Caption = "Limpiar";
  cmdSalir.Caption = "Salir";
  // Provinces are listed in kProvincias order, so ListIndex i stands for kProvincias[i] in mostrar
  // and cmdAgregarPre_Click.
  for (const auto& p : kProvincias) cmbProvincia.AddItem(std::string(p.nombre));
}

void Prestadores::Form_Load() {
  try {
    // With the "hl7" type, mostrar leaves the funder controls disabled. If the settings cannot be
    // read, the form stays hidden.
    hl7_ = almacen_.leer(ajustes::tipo) == "hl7";
  } catch (const std::exception& e) {
    decir("No se pudieron leer los ajustes.\n" + std::string(e.what()), Icono::Critico);
    return;
  }
  if (!cargarTablas()) return;
  limpiar();
  Visible = true;
  Foco = "txtNumeroOrva";
}

bool Prestadores::cargarTablas() {
  std::string avisos;
  try {
    // All three files are read before any vector is replaced, so a read that throws leaves the
    // tables in memory as they were.
    auto p = leerPrestadores(archivoPrestadores(carpeta_));
    auto c = leerConvenios(archivoConvenios(carpeta_));
    auto f = leerFinanciadores(archivoFinanciadores(carpeta_));
    avisos = problemas(archivoPrestadores(carpeta_), p, kMaxPrestadores) +
             problemas(archivoConvenios(carpeta_), c, kMaxConvenios) +
             problemas(archivoFinanciadores(carpeta_), f, 999999);
    prestadores = std::move(p.registros);
    convenios = std::move(c.registros);
    financiadores = std::move(f.registros);
  } catch (const std::exception& e) {
    // Saving over a file that could not be read would lose it: the form does not open.
    decir("No se pudieron leer los prestadores.\n" + std::string(e.what()), Icono::Critico);
    Visible = false;
    return false;
  }
  if (!avisos.empty()) {
    decir(avisos + "Esas líneas se dejan de lado y no se guardarán; el resto se cargó.",
          Icono::Exclamacion);
  }
  cmdDescripcion.Clear();
  // Every loaded record adds its name here, whatever its estado.
  for (const auto& p : prestadores) cmdDescripcion.AddItem(p.nombre);
  return true;
}

// Puts the form in "new provider" mode: only Agregar is enabled, every funder is available, the
// funder section is disabled and no provider is shown.
void Prestadores::limpiar() {
  txtNumeroOrva.Text.clear();
  cmdDescripcion.Text.clear();
  cmdDescripcion.ListIndex = -1;
  txtCodigoPrepaga.Text.clear();
  cmbProvincia.ListIndex = -1;
  cmdAgregar.Enabled = true;
  cmdmodifPrestador.Enabled = false;
  cmdeliminarPrestador.Enabled = false;
  lstFinanciadores.Clear();
  // The item's data value is the funder code that codigoFinanciador turns back into the file's
  // text.
  for (const auto& f : financiadores) lstFinanciadores.AddItem(f.nombre, f.codigo);
  lstAgregados.Clear();
  habilitarPrepagas(false);
  actual_ = -1;
}

void Prestadores::habilitarPrepagas(bool si) {
  for (auto* c : {&fraPrepagas.Enabled, &lstFinanciadores.Enabled, &lstAgregados.Enabled,
                  &cmbProvincia.Enabled, &txtCodigoPrepaga.Enabled, &cmdAgregarPre.Enabled,
                  &cmdSacarPre.Enabled, &cmdGuardar.Enabled})
    *c = si;
}

// An agreement with a funder missing from the funder table still shows, under its code as text.
std::string Prestadores::nombreFinanciador(long codigo) const {
  for (const auto& f : financiadores)
    if (f.codigo == codigo) return f.nombre;
  return codigoFinanciador(codigo);
}

// Returns the first active provider with that number, or -1.
int Prestadores::indicePorNumero(const std::string& numero) const {
  for (int i = 0; i < static_cast<int>(prestadores.size()); ++i)
    if (prestadores[i].estado == 'A' && prestadores[i].numero == numero) return i;
  return -1;
}

int Prestadores::indicePorNombre(const std::string& nombre) const {
  for (int i = 0; i < static_cast<int>(prestadores.size()); ++i)
    if (prestadores[i].estado == 'A' && prestadores[i].nombre == nombre) return i;
  return -1;
}

// The index must be valid for prestadores. The form switches to editing mode for that provider.
void Prestadores::mostrar(int indice) {
  actual_ = indice;
  const Prestador& p = prestadores[indice];
  txtNumeroOrva.Text = p.numero;
  cmdDescripcion.Text = p.nombre;
  cmdDescripcion.ListIndex = -1;
  for (int i = 0; i < cmdDescripcion.ListCount(); ++i)
    if (cmdDescripcion.items[i].texto == p.nombre) cmdDescripcion.ListIndex = i;
  cmdAgregar.Enabled = false;
  cmdmodifPrestador.Enabled = true;
  cmdeliminarPrestador.Enabled = true;
  // Its funders move to the agreed list, in the order of the agreements.
  lstFinanciadores.Clear();
  lstAgregados.Clear();
  txtCodigoPrepaga.Text.clear();
  cmbProvincia.ListIndex = -1;
  std::vector<long> agregados;
  for (const auto& c : convenios) {
    if (c.estado != 'A' || c.numeroPrestador != p.numero) continue;
    // Agreements keep the funder code as text, and atol turns it into the list's numeric data
    // value, with 0 for text that is not a number.
    long codigo = std::atol(c.codigoFinanc.c_str());
    agregados.push_back(codigo);
    lstAgregados.AddItem(nombreFinanciador(codigo), codigo);
    // When there are several agreements, the province combo ends on the province of the last one.
    for (int i = 0; i < static_cast<int>(kProvincias.size()); ++i)
      if (kProvincias[i].codigo == c.provincia) cmbProvincia.ListIndex = i;
  }
  // Only funders without an active agreement with this provider stay in the available list.
  for (const auto& f : financiadores)
    if (std::find(agregados.begin(), agregados.end(), f.codigo) == agregados.end())
      lstFinanciadores.AddItem(f.nombre, f.codigo);
  habilitarPrepagas(!hl7_);
}

void Prestadores::buscarPorNumero(const std::string& numero) {
  // When nothing matches, the form is left as it is.
  if (int i = indicePorNumero(numero); i >= 0) mostrar(i);
}

void Prestadores::buscarPorNombre(const std::string& nombre) {
  if (int i = indicePorNombre(nombre); i >= 0) mostrar(i);
}

int Prestadores::txtNumeroOrva_KeyPress(int KeyAscii) {
  KeyAscii = soloDigitos(KeyAscii);
  if (KeyAscii == kEnter && txtNumeroOrva.Text.size() == 11) {
    // Enter with eleven characters either looks the provider up or, when the check digit fails,
    // shows message 00042.
    if (digito::numeroValido(txtNumeroOrva.Text)) {
      buscarPorNumero(txtNumeroOrva.Text);
    } else {
      avisar("00042");
    }
  }
  return KeyAscii;
}

void Prestadores::txtNumeroOrva_LostFocus() {
  // Leaving the box looks the number up without checking its digit, and a number with no active
  // provider changes nothing.
  if (txtNumeroOrva.Text.size() == 11) buscarPorNumero(txtNumeroOrva.Text);
}

void Prestadores::cmdDescripcion_Click() {
  if (const auto* item = cmdDescripcion.seleccionado()) buscarPorNombre(item->texto);
}

int Prestadores::cmdDescripcion_KeyPress(int KeyAscii) {
  // A comma or a quote would split the name's field in the file.
  if (KeyAscii == ',' || KeyAscii == '"') return 0;
  if (KeyAscii == kEnter) buscarPorNombre(text::trimBlanks(cmdDescripcion.Text));
  return KeyAscii;
}

void Prestadores::cmdDescripcion_LostFocus() {
  std::string nombre = text::trimBlanks(cmdDescripcion.Text);
  if (!nombre.empty()) buscarPorNombre(nombre);
}

// Prefers the provider on screen, so editing its number and pressing Modificar renumbers that
// provider. With none on screen, it uses the typed number.
int Prestadores::indiceAElegir() const {
  if (actual_ >= 0 && prestadores[actual_].estado == 'A') return actual_;
  return indicePorNumero(text::trimBlanks(txtNumeroOrva.Text));
}

void Prestadores::cmdAgregar_Click() {
  const std::string numero = text::trimBlanks(txtNumeroOrva.Text);
  const std::string nombre = text::trimBlanks(cmdDescripcion.Text);
  if (numero.empty() || nombre.empty() || !digito::numeroValido(numero)) {
    avisar("00042");
    return;
  }
  if (!campoValido(nombre)) {
    decir(textos::kSinComas);
    return;
  }
  // A number that already belongs to an active provider is not added again, but the tables are
  // still saved and 00041 is shown.
  if (indicePorNumero(numero) < 0) {
    // The limit counts every record in the vector, including records marked 'B'.
    if (prestadores.size() >= kMaxPrestadores) {
      decir(textos::kMaxPrestadores);
      return;
    }
    prestadores.push_back({numero, nombre, 'A'});
  }
  if (!guardar()) return;
  avisar("00041");
  limpiar();
  Foco = "cmdDescripcion";
}

void Prestadores::cmdmodifPrestador_Click() {
  const std::string numero = text::trimBlanks(txtNumeroOrva.Text);
  const std::string nombre = text::trimBlanks(cmdDescripcion.Text);
  const int i = indiceAElegir();
  if (numero.empty() || nombre.empty() || i < 0) {
    avisar("00038");
    return;
  }
  if (!digito::numeroValido(numero)) {
    avisar("00042");
    return;
  }
  if (!campoValido(nombre)) {
    decir(textos::kSinComas);
    return;
  }
  // Only a different active provider with the new number blocks the change. Keeping the same
  // number is allowed.
  if (int otro = indicePorNumero(numero); otro >= 0 && otro != i) {
    decir(textos::kNumeroExistente);
    return;
  }
  // The agreements follow their provider to its new number.
  const std::string anterior = prestadores[i].numero;
  // Agreements are matched by the old number whatever their estado.
  for (auto& c : convenios)
    if (c.numeroPrestador == anterior) c.numeroPrestador = numero;
  prestadores[i].numero = numero;
  prestadores[i].nombre = nombre;
  if (!guardar()) return;
  avisar("00044");
  limpiar();
  Foco = "cmdDescripcion";
}

void Prestadores::cmdeliminarPrestador_Click() {
  const int i = indiceAElegir();
  if (text::trimBlanks(txtNumeroOrva.Text).empty() ||
      text::trimBlanks(cmdDescripcion.Text).empty() || i < 0) {
    avisar("00038");
    return;
  }
  const std::string numero = prestadores[i].numero;
  // The record is blanked and marked 'B' instead of erased, so the indexes of the other records
  // stay valid. Its agreements are marked 'B' too.
  prestadores[i] = {"", "", 'B'};
  for (auto& c : convenios)
    if (c.numeroPrestador == numero) c.estado = 'B';
  txtNumeroOrva.Text.clear();
  cmdDescripcion.Text.clear();
  cmdmodifPrestador.Enabled = false;
  cmdeliminarPrestador.Enabled = false;
  if (!guardar()) return;
  avisar("00043");
  Foco = "cmdDescripcion";
}

void Prestadores::cmdAgregarPre_Click() {
  const auto* item = lstFinanciadores.seleccionado();
  if (item == nullptr) {
    avisar("00037");
    return;
  }
  const std::string numero = text::trimBlanks(txtNumeroOrva.Text);
  if (numero.empty() || text::trimBlanks(cmdDescripcion.Text).empty()) {
    avisar("00038");
    return;
  }
  if (!cmbProvincia.haySeleccion()) {
    avisar("00040");
    return;
  }
  const std::string pe = text::trimBlanks(txtCodigoPrepaga.Text);
  if (!campoValido(pe)) {
    decir(textos::kSinComas);
    return;
  }
  // Agreements marked 'B' count towards the limit as well.
  if (convenios.size() >= kMaxConvenios) {
    decir(textos::kMaxConvenios);
    return;
  }
  // The agreement exists only in memory until guardar runs: through Guardar cambios, a provider
  // add, change or delete, or a yes when leaving.
  convenios.push_back({codigoFinanciador(item->dato), numero, pe,
                       std::string(kProvincias[cmbProvincia.ListIndex].codigo), 'A'});
  lstAgregados.AddItem(item->texto, item->dato);
  // seleccionado returned an item, so ListIndex is the selected row being moved.
  lstFinanciadores.RemoveItem(lstFinanciadores.ListIndex);
}

// Returns the first active agreement for the typed number and the funder selected in the agreed
// list, or nullptr.
Convenio* Prestadores::convenioElegido() {
  const auto* item = lstAgregados.seleccionado();
  if (item == nullptr) return nullptr;
  const std::string numero = text::trimBlanks(txtNumeroOrva.Text);
  const std::string codigo = codigoFinanciador(item->dato);
  for (auto& c : convenios)
    if (c.estado == 'A' && c.numeroPrestador == numero && c.codigoFinanc == codigo) return &c;
  return nullptr;
}

void Prestadores::cmdSacarPre_Click() {
  const auto* item = lstAgregados.seleccionado();
  if (item == nullptr) {
    avisar("00037");
    return;
  }
  // The funder goes back to the available list even when no active agreement matched it.
  if (Convenio* c = convenioElegido()) *c = {"", "", "", "", 'B'};
  lstFinanciadores.AddItem(item->texto, item->dato);
  lstAgregados.RemoveItem(lstAgregados.ListIndex);
  txtCodigoPrepaga.Text.clear();
}

void Prestadores::lstAgregados_Click() {
  if (Convenio* c = convenioElegido()) txtCodigoPrepaga.Text = c->codigoPE;
}

void Prestadores::lstAgregados_DblClick() {
  Convenio* c = convenioElegido();
  if (c == nullptr) return;
  std::string codigo = text::trimBlanks(
      cajas_.inputBox(mensaje("00045"), std::string(kTitulo), txtCodigoPrepaga.Text));
  // An empty answer, whether cancelled or blank, leaves the code unchanged.
  if (codigo.empty()) return;  // cancelled
  if (!text::allDigits(codigo)) {
    decir(textos::kCodigoNumerico);
    return;
  }
  c->codigoPE = codigo;
  txtCodigoPrepaga.Text = codigo;
}

// Creates DATs with mode 0750 and writes both files with mode 0640. It then reloads every table
// from disk, so memory holds what was written and read back.
bool Prestadores::guardar() {
  try {
    crearCarpeta(carpeta_ / "DATs", 0750);
    escribirArchivoSeguro(archivoPrestadores(carpeta_), textoPrestadores(prestadores), 0640);
    escribirArchivoSeguro(archivoConvenios(carpeta_), textoConvenios(convenios), 0640);
  } catch (const std::exception& e) {
    // The tables stay as they are in memory, so saving again loses nothing.
    decir("No se pudieron guardar los prestadores.\n" + std::string(e.what()), Icono::Critico);
    return false;
  }
  // A failed reload hides the form (cargarTablas sets Visible to false) and counts as a failed
  // save.
  if (!cargarTablas()) return false;
  limpiar();
  return true;
}

void Prestadores::cmdGuardar_Click() { guardar(); }

void Prestadores::limpiarCampos_Click() { limpiar(); }

void Prestadores::cmdSalir_Click() {
  Respuesta r;
  // When the filter tree was changed, the question warns that the filter is not saved. The tree is
  // emptied whatever the answer.
  if (arbolCambiado_) {
    r = cajas_.msgBox(mensaje("00052"), Botones::YesNo, Icono::Pregunta, std::string(kTitulo));
    treTransac.clear();
    arbolCambiado_ = false;
  } else {
    r = cajas_.msgBox(mensaje("00046"), Botones::YesNo, Icono::Pregunta, std::string(kAviso));
  }
  // No closes the form without saving. Yes with a failed save keeps the form open.
  if (r == Respuesta::Yes && !guardar()) return;  // stays open with what was not saved
  Visible = false;
}

void Prestadores::treTransac_NodeClick(const std::vector<int>& camino) {
  if (camino.empty()) return;
  std::vector<Nodo*> linea;  // from the top-level node down to the one clicked
  std::vector<Nodo>* nivel = &treTransac;
  for (int i : camino) {
    // An index outside its level stops the click with no change.
    if (i < 0 || i >= static_cast<int>(nivel->size())) return;
    linea.push_back(&(*nivel)[i]);
    nivel = &linea.back()->hijos;
  }
  // A node showing anything other than "ok" becomes "ok".
  ponerImagen(*linea.back(), linea.back()->imagen == "ok" ? "mal" : "ok");
  // Walks from the clicked node's parent up to the top, and each one shows "mal" when any child
  // does. For example, children "ok" and "mal" make the parent "mal".
  for (auto p = linea.rbegin() + 1; p != linea.rend(); ++p) {
    bool alguno = false;
    for (const auto& h : (*p)->hijos) alguno = alguno || h.imagen == "mal";
    (*p)->imagen = alguno ? "mal" : "ok";
  }
  arbolCambiado_ = true;
}

// Coded messages go out under kAviso. decir uses the program title.
void Prestadores::avisar(std::string_view codigo) {
  cajas_.msgBox(mensaje(codigo), Botones::OK, Icono::Exclamacion, std::string(kAviso));
}

void Prestadores::decir(std::string_view texto, Icono icono) {
  cajas_.msgBox(std::string(texto), Botones::OK, icono, std::string(kTitulo));
}

}  // namespace orva::setupdesk
