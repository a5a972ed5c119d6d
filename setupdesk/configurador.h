// configurador: the client configuration form. The operator chooses the application type,
// the language, the server address, the connection type with its dial-up details, the
// terminal's credentials, printing, time-outs and the pharmacy services; "Guardar" writes
// every value to the network key of the settings store (where the engine's launcher, the
// connection control, the dial-up caller and the updater read them) and the summary file
// "downloads/configuracion.xml", then the program ends.
//
// configServiciosFarmacia: the small dialog where the address and page of one pharmacy
// service (Beneficio Social "ES", Laboratorio "EL") are edited.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "common/dialogs.h"
#include "setupdesk/almacen.h"
#include "setupdesk/anfitrion.h"
#include "setupdesk/controles.h"

namespace orva::setupdesk {

// "Versión : " + major.minor.revision of the program.
std::string textoVersion();
// major.minor.revision
std::string version();

class configurador {
 public:
  configurador(const Almacen& almacen, Dialogs& cajas, Anfitrion& anfitrion,
               std::filesystem::path carpeta);

  // ---- The form's state ----
  std::string Caption;
  Etiqueta lblVersion;
  Marco frmAplicacion, frmIdioma, frmDireccion, frmConexion, frmTerminal, frmImpresion, frmTiempos,
      frmServicios;
  std::array<Opcion, 3> aplicacion;  // hl7, xmF, xmM
  std::array<Opcion, 3> optIdioma;   // E, I, P
  std::array<Opcion, 2> optDireccion;
  Etiqueta ldlDirDefault;
  Texto txtDireccion;
  std::array<Opcion, 5> tipoConexion;  // D, A, I, C, R
  Lista cboInternet, cboZona;
  Texto txtExterna;
  Etiqueta lblLineaExt, lblZona;
  Opcion chkColgar;
  Etiqueta lblTerminal, lblPassword;
  Texto txtTerminal, txtPassword;
  Opcion OpTicket, OpImpresora, ChImpresion;
  Etiqueta lblTimeout, lblTimeOutIsp;
  Texto txtTimeOut, TimeOut;
  std::array<Opcion, 2> cbSerfFarma;  // Beneficio Social, Laboratorio
  Boton cmdConfigBenSoc, cmdConfigLabo;
  Boton Guardar, Salir;
  Etiqueta menuPrestador;
  // The pharmacy services' addresses, edited in configServiciosFarmacia.
  std::string direccionES, paginaES, direccionEL, paginaEL;
  std::string Foco;
  bool Visible = false;

  // ---- Event handlers ----
  void Form_Load();
  void Guardar_Click();
  void Salir_Click();
  void tipoConexion_Click(int index);
  void aplicacion_Click(int index);
  void optIdioma_Click(int index);
  void optDireccion_Click(int index);
  // The check boxes' handlers run after the box's Value changed.
  void chkColgar_Click();
  void cbSerfFarma_Click(int index);
  void habilitarPagina(int index);
  void cmdConfigBenSoc_Click();
  void cmdConfigLabo_Click();
  void menuPrestador_Click();
  // Return the key to keep, or 0 to drop it.
  int TimeOut_KeyPress(int KeyAscii) { return soloDigitos(KeyAscii); }
  int txtTimeOut_KeyPress(int KeyAscii) { return soloDigitos(KeyAscii); }

  // The letters and index chosen, as saving writes them.
  char letraIdioma() const { return letraIdioma_; }
  char letraAplicacion() const { return letraAplicacion_; }
  int opcionConexion() const;

  const std::filesystem::path& carpeta() const { return carpeta_; }
  Dialogs& cajas() { return cajas_; }

 private:
  void cargar();
  void grabarTodo(const std::string& direccion, const std::string& opcion);
  void ponerColgar(bool valor);
  void avisar(const std::string& texto, Icono icono);
  static void elegir(auto& opciones, int index);

  const Almacen& almacen_;
  Dialogs& cajas_;
  Anfitrion& anfitrion_;
  std::filesystem::path carpeta_;
  char letraIdioma_ = 'E';
  char letraAplicacion_ = 'f';
};

class configServiciosFarmacia {
 public:
  // modo "ES" (Beneficio Social) or "EL" (Laboratorio).
  configServiciosFarmacia(configurador& padre, std::string modo);

  std::string Caption;
  Etiqueta lblHost, lblPagina;
  Texto txtHost, txtPagina;
  Boton cmdAceptar, cmdCancelar;
  bool Visible = false;
  std::string Foco;

  void Form_Load();
  void cmdAceptar_Click();
  void cmdCancelar_Click();

  const std::string& modo() const { return modo_; }

 private:
  configurador& padre_;
  std::string modo_;
};

}  // namespace orva::setupdesk
