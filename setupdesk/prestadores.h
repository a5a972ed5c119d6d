// Prestadores: the providers form. It keeps the list of health-care providers that use this
// installation ("DATs/prestadores.dat") and, for each, the funders ("Prepagas") it has an
// agreement with ("DATs/prestFinanc.dat"). Adding, changing or deleting a provider saves
// both files at once; funder changes wait for "Guardar cambios" or a yes when leaving.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/dialogs.h"
#include "setupdesk/almacen.h"
#include "setupdesk/controles.h"
#include "setupdesk/datos.h"
#include "setupdesk/referencia.h"

namespace orva::setupdesk {

// The practice filter: a tree whose nodes show "ok" or "mal". Nothing fills it and nothing
// keeps it; clicking toggles a node with its children and sets each parent from them.
struct Nodo {
  std::string texto;
  std::string imagen = "ok";
  std::vector<Nodo> hijos;
};

class Prestadores {
 public:
  Prestadores(const Almacen& almacen, Dialogs& cajas, std::filesystem::path carpeta);

  // ---- The form's state ----
  std::string Caption;
  Marco fraPrestador;
  Etiqueta lblNumeroOrva, lblDescripcion;
  Texto txtNumeroOrva;
  Lista cmdDescripcion;  // editable combo of the providers' names
  Boton cmdAgregar, cmdmodifPrestador, cmdeliminarPrestador;
  Marco fraPrepagas;
  Lista lstFinanciadores;  // each item's data value: the funder's numeric code
  Etiqueta lblAgregados, lblProvincia, lblCodigoPrepaga;
  Lista lstAgregados;
  Lista cmbProvincia;
  Texto txtCodigoPrepaga;
  Boton cmdAgregarPre, cmdSacarPre;
  Marco fraFiltro;
  Etiqueta lblFiltro;
  std::vector<Nodo> treTransac;
  Boton cmdGuardar, limpiarCampos, cmdSalir;
  bool Visible = false;
  std::string Foco;

  // ---- The tables, as kept in memory ----
  std::vector<Prestador> prestadores;
  std::vector<Convenio> convenios;
  std::vector<Financiador> financiadores;

  // ---- Event handlers ----
  void Form_Load();
  void cmdAgregar_Click();
  void cmdmodifPrestador_Click();
  void cmdeliminarPrestador_Click();
  void cmdAgregarPre_Click();
  void cmdSacarPre_Click();
  void lstAgregados_Click();
  void lstAgregados_DblClick();
  void cmdGuardar_Click();
  void limpiarCampos_Click();
  void cmdSalir_Click();
  // Return the key to keep, or 0 to drop it. Enter looks the provider up.
  int txtNumeroOrva_KeyPress(int KeyAscii);
  void txtNumeroOrva_LostFocus();
  void cmdDescripcion_Click();  // a name chosen from the list
  int cmdDescripcion_KeyPress(int KeyAscii);
  void cmdDescripcion_LostFocus();
  // camino: the child indexes from the top level down to the node clicked.
  void treTransac_NodeClick(const std::vector<int>& camino);

  // The provider shown, as an index in prestadores; -1 when none is.
  int actual() const { return actual_; }

 private:
  bool cargarTablas();
  bool guardar();
  void limpiar();
  void mostrar(int indice);
  void buscarPorNumero(const std::string& numero);
  void buscarPorNombre(const std::string& nombre);
  int indicePorNumero(const std::string& numero) const;
  int indicePorNombre(const std::string& nombre) const;
  int indiceAElegir() const;
  Convenio* convenioElegido();
  std::string nombreFinanciador(long codigo) const;
  void habilitarPrepagas(bool si);
  void avisar(std::string_view codigo);
  void decir(std::string_view texto, Icono icono = Icono::Exclamacion);

  const Almacen& almacen_;
  Dialogs& cajas_;
  std::filesystem::path carpeta_;
  bool hl7_ = false;
  bool arbolCambiado_ = false;
  int actual_ = -1;
};

}  // namespace orva::setupdesk
