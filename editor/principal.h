// Principal: the interface settings editor's main form, as a model. An installer sets which
// kind of interface this is, where the authorizer is, how often the launcher looks for
// requests, the link type and the terminals with their exchange files; Save checks the
// fields, writes the settings the engine, its web-service runner and the launcher read,
// creates the exchange directories and offers the configuration sheet. The Qt view shows
// this state and forwards each event to one method; tests drive the model directly.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/dialogs.h"
#include "common/registry.h"
#include "editor/ajustes.h"
#include "editor/archivos.h"
#include "editor/controles.h"
#include "editor/textos.h"

namespace orva::editor {

// The configuration sheet: a title and its lines, in the font it is printed with.
struct HojaConfiguracion {
  std::string fuente;
  std::string titulo;
  std::vector<std::string> lineas;
};

// Where the sheet goes: the system printer or a PDF file (the program's choice).
class Impresora {
 public:
  virtual ~Impresora() = default;
  // False with error set when the sheet could not be printed.
  virtual bool imprimir(const HojaConfiguracion& hoja, std::string& error) = 0;
};

// What the form finds around it.
struct Entorno {
  std::vector<Unidad> unidades;                        // the drive list
  std::string instalacion;                             // the state folder ("DIALBOX" "directorio")
  std::string version;                                 // major.minor.revision
  std::string programa{ajustes::kProgramaPorDefecto};  // the program it configures
};

// The fields with key handlers.
enum class Campo {
  CobNombre,
  txtIntervalo,
  TxtCantidad,
  txtPuerto,
  txtTimeOutConection,
  txtHost,
  txtPagina,
  txtDirIp,
  txtPort
};

class Principal {
 public:
  Principal(Dialogs& dialogos, Impresora& impresora, Entorno entorno);

  static constexpr std::size_t kLargoNumero = 5;

  // ---- The form's state, as the view shows it ----
  std::string Caption{textos::kVentana};
  std::string lblTitulo{textos::kTitulo};
  std::string lblVersion;
  Texto CobNombre;
  Texto txtIntervalo{"", true, kLargoNumero};
  Texto TxtCantidad{"", true, kLargoNumero};
  Texto txtPuerto{"", true, kLargoNumero};
  Texto txtTimeOutConection{"", true, kLargoNumero};
  Texto txtHost;
  Texto txtPagina;
  Texto txtDirIp;
  Texto txtPort;
  Casilla chkInternet{std::string(textos::chkInternet)};
  Casilla CkLargo{std::string(textos::CkLargo)};
  Casilla chkDebug{std::string(textos::chkDebug)};
  std::array<Casilla, textos::conexiones.size()> conecOpt;
  std::array<Casilla, textos::optOpciones.size()> optOpciones;
  Listado cmbTipoInterface;
  Listado Unidades;
  Listado Lista;  // the terminals' exchange files, four per terminal
  Boton Directorios{std::string(textos::Directorios)};
  Boton Agregar{std::string(textos::Agregar)};
  Boton Eliminar{std::string(textos::Eliminar)};
  Boton cmbOk{std::string(textos::cmbOk)};
  Boton Codexit{std::string(textos::Codexit)};
  Boton cmdSeleccionar{std::string(textos::cmdSeleccionar)};
  // The directory frame: the chosen base directory of an "Adesfa" interface.
  bool marcoDirectorio = false;
  std::string Dir1Path;
  Listado Dir1;  // ".." (except at a root), then the subdirectories of Dir1Path
  Boton cmdAceptar{std::string(textos::cmdAceptar)};
  Boton cmdCancelar{std::string(textos::cmdCancelar)};
  // Set when the program is to end (after a save, or "Exit").
  bool terminado = false;

  // ---- Event handlers ----
  void Form_Load();
  void cmbTipoInterface_Click(int indice);
  void conecOpt_Click(int indice);
  void chkInternet_Click(bool marcado);
  void optOpciones_Click(int indice);
  void CkLargo_Click(bool marcado) { CkLargo.Value = marcado; }
  void chkDebug_Click(bool marcado) { chkDebug.Value = marcado; }
  void Unidades_Change(int indice);
  void Lista_Click(int indice) { Lista.ListIndex = indice; }
  void Directorios_Click();
  void Agregar_Click();
  void Eliminar_Click();
  void cmbOk_Click();
  void Codexit_Click() { terminado = true; }
  void cmdSeleccionar_Click();
  void cmdAceptar_Click() { marcoDirectorio = false; }
  void cmdCancelar_Click();
  void Dir1_DblClick(int indice);
  // True when the key goes into the field. Enter in the numeric fields and the host runs
  // Save and goes nowhere.
  bool KeyPress(Campo campo, int KeyAscii);
  void Change(Campo campo, const std::string& texto);
  void MouseUp(Campo campo);
  void GotFocus(Campo campo);

  // ---- What Save works from ----
  // The four exchange files of a terminal on a drive, in list order.
  static std::array<std::string, 4> rutasTerminal(const std::string& unidad,
                                                  const std::string& numero, bool ochoCaracteres);
  // The drive the terminal files go to: the selected drive list entry's path.
  std::string unidad() const;
  // The "Adesfa" base directory: the directory list's path.
  std::string directorioBase() const { return Dir1Path; }
  int terminales() const { return static_cast<int>(Lista.items.size() / 4); }
  HojaConfiguracion hoja() const;

 private:
  Texto& campo(Campo c);
  std::string seccion(const ajustes::Ajuste& a) const;
  std::string leer(const ajustes::Ajuste& a) const;
  // Writes one value and reads it back; a value that did not stay is noted in fallas_.
  void grabar(const ajustes::Ajuste& a, const std::string& texto);
  void grabar(const std::string& seccion, std::string_view valor, const std::string& texto);
  void crear(const std::string& directorio);
  std::string tipo() const { return cmbTipoInterface.Text(); }
  int opcion() const;
  std::string paginaDelTipo() const;
  void habilitarTerminales();
  void cargarTerminales();
  void posicionarAdesfa();
  void irADirectorio(const std::string& ruta);
  // The prompt loop: terminals desde..hasta; each answer empty or already listed lowers the
  // count by one.
  void pedirTerminales(int desde, int hasta);
  int cantidad() const;
  void cantidad(int n) { TxtCantidad.Text = std::to_string(n); }
  bool validar();
  void grabarTodo();
  Respuesta preguntar(std::string_view texto);
  void avisar(std::string_view texto, Icono icono = Icono::Informacion);

  Dialogs& dialogos_;
  Impresora& impresora_;
  Entorno entorno_;
  Registry reg_{bufferRegistro::Editor};
  std::string hostRecordado_;        // the host before "Internet" was ticked
  std::string dirAntesDelMarco_;     // the directory list's path when the frame opened
  bool terminalesCreadas_ = false;   // the list was made (or loaded): add and remove only
  std::vector<std::string> fallas_;  // what the save could not do
};

}  // namespace orva::editor
