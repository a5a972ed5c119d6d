// The client configuration form: what it shows for the settings found, its enabling rules,
// what saving refuses, and the values, order and summary file saving writes.
#include "setupdesk/configurador.h"

#include <pugixml.hpp>

#include "common/crypt/crypt.h"
#include "platform/registry/winreg.h"
#include "setupdesk/configuracion.h"
#include "setupdesk/mensajes.h"
#include "setupdesk/tests/instalacion.h"

namespace orva::setupdesk::prueba {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Keeps one form at a time and reads back, through the winreg calls, what saving left in the
// store.
class Configurador : public Instalacion {
 protected:
  configurador& cargar() {
    // Replaces the previous form, so a reference returned by an earlier cargar or cargarLleno
    // dangles after the next call; the tests switch to the new reference (f, then g) for that
    // reason.
    form_ = std::make_unique<configurador>(almacen_, cajas_, anfitrion_, dir_);
    form_->Form_Load();
    return *form_;
  }
  // Loaded, with the two values saving requires.
  configurador& cargarLleno() {
    // Saving refuses an empty terminal or password (see ASaveThatIsRefusedWritesNothing), so tests
    // that only care about other values start from here.
    cargar();
    form_->txtTerminal.Text = "T100";
    form_->txtPassword.Text = "clave";
    return *form_;
  }
  // The values of a key in the order they were created.
  std::vector<std::string> valores(const std::string& seccion) const {
    using namespace winreg;
    std::vector<std::string> r;
    HKEY k = 0;
    // A missing key gives an empty list rather than a failure, so a section never written compares
    // as empty.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, Registry::rutaSeccion(seccion), 0, KEY_READ, &k) !=
        ERROR_SUCCESS)
      return r;
    std::string nombre, datos;
    DWORD tipo = 0;
    // Enumeration runs until RegEnumValue stops returning ERROR_SUCCESS; the order it yields is
    // the creation order that SavingWritesInItsOrder relies on.
    for (DWORD i = 0; RegEnumValue(k, i, &nombre, &tipo, &datos) == ERROR_SUCCESS; ++i)
      r.push_back(nombre);
    RegCloseKey(k);
    return r;
  }

  std::unique_ptr<configurador> form_;
};

// The defaults of a store with nothing in the network section: connection option 1 (written back
// as "A" at load), the first language, the default address with its box disabled, no zone chosen
// (ListIndex -1), ticket printing, and time-outs of 60 and 30.
TEST_F(Configurador, ANewInstallationShowsTheDefaultsAndRecordsConnectionTypeA) {
  configurador& f = cargar();
  EXPECT_TRUE(f.Visible);
  EXPECT_EQ(red("Conexion"), "A") << "written before the operator saves";
  EXPECT_EQ(f.opcionConexion(), 1);
  EXPECT_TRUE(f.aplicacion[1].Value);
  EXPECT_TRUE(f.optIdioma[0].Value);
  EXPECT_EQ(f.frmIdioma.Caption, "Idioma");
  EXPECT_EQ(f.Guardar.Caption, "&Guardar");
  EXPECT_TRUE(f.optDireccion[0].Value);
  EXPECT_FALSE(f.txtDireccion.Enabled);
  EXPECT_EQ(f.ldlDirDefault.Caption, std::string(despliegue::autorizador));
  EXPECT_EQ(f.cboZona.items.size(), 2u);
  EXPECT_EQ(f.cboZona.items[1].texto, "2 - Interior");
  EXPECT_EQ(f.cboZona.ListIndex, -1);
  EXPECT_TRUE(f.OpTicket.Value);
  EXPECT_FALSE(f.OpImpresora.Value);
  EXPECT_FALSE(f.ChImpresion.Value);
  EXPECT_FALSE(f.chkColgar.Value);
  EXPECT_EQ(f.txtTimeOut.Text, "60");
  EXPECT_EQ(f.TimeOut.Text, "30");
  EXPECT_FALSE(f.cmdConfigBenSoc.Enabled);
  EXPECT_FALSE(f.cmdConfigLabo.Enabled);
  EXPECT_THAT(f.lblVersion.Caption, ::testing::MatchesRegex("Versión : [0-9]+\\.[0-9]+\\.[0-9]+"));
  EXPECT_TRUE(cajas_.mostradas.empty());
}

// Stored letters map to options D=0, A=1, I=2, C=3, R=4. Unknown letters, lower case, empty and
// absent all load as option 1 and are written back as "A". The prefix "9" is shown only for D.
TEST_F(Configurador, ConnectionTypeIsReadAsItsOptionAndAnUnknownOneBecomesA) {
  struct Caso {
    const char* guardado;  // nullptr: absent
    int opcion;
    const char* despues;
    const char* prefijo;
  } casos[] = {{"D", 0, "D", "9"}, {"A", 1, "A", ""}, {"I", 2, "I", ""},
               {"C", 3, "C", ""},  {"R", 4, "R", ""}, {"X", 1, "A", ""},
               {"d", 1, "A", ""},  {"", 1, "A", ""},  {nullptr, 1, "A", ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.guardado ? c.guardado : "(absent)");
    // Clearing the section each round keeps one case's values from reaching the next.
    reg_.borrarSeccion(ajustes::kRed);
    red("Prefijo", "9");
    if (c.guardado) red("Conexion", c.guardado);
    configurador& f = cargar();
    EXPECT_EQ(f.opcionConexion(), c.opcion);
    EXPECT_EQ(red("Conexion"), c.despues);
    EXPECT_EQ(f.txtExterna.Text, c.prefijo) << "the prefix is read for direct dial only";
  }
}

// One form goes through the options in turn. The last row returns to direct dial after permanent
// links, checking that switching back restores its state.
TEST_F(Configurador, EveryConnectionTypeEnablesItsOwnDetails) {
  struct Caso {
    int opcion;
    bool externa, zona, internet, colgar, colgarHabilitado, timeOut;
  } casos[] = {
      {0, true, true, false, true, true, false},     // direct dial-up
      {1, false, false, false, false, false, true},  // ADSL
      {2, false, false, true, true, true, false},    // dial-up through an entry
      {3, false, false, false, false, false, true},  // cable modem
      {4, false, false, false, false, false, true},  // local network
      {0, true, true, false, true, true, false},     // back to direct after a permanent one
  };
  configurador& f = cargar();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.opcion);
    f.tipoConexion_Click(c.opcion);
    EXPECT_EQ(f.opcionConexion(), c.opcion);
    EXPECT_EQ(f.txtExterna.Enabled, c.externa);
    EXPECT_EQ(f.cboZona.Enabled, c.zona);
    EXPECT_EQ(f.cboInternet.Enabled, c.internet);
    EXPECT_EQ(f.chkColgar.Value, c.colgar);
    EXPECT_EQ(f.chkColgar.Enabled, c.colgarHabilitado);
    EXPECT_EQ(f.TimeOut.Enabled, c.timeOut) << "the inactivity time-out needs a line kept up";
  }
  // Keeping a dial-up line up gives back the inactivity time-out.
  f.chkColgar.Value = false;
  f.chkColgar_Click();
  EXPECT_TRUE(f.TimeOut.Enabled);
}

// The first letter of idioma picks the language (E=0, I=1, P=2, anything else or absent 0), and
// tipo picks the application (hl7=0, xmM=2, anything else or absent 1). The option and frame
// captions follow the chosen language.
TEST_F(Configurador, LanguageAndApplicationAreReadFromIdiomaThenTipo) {
  struct Caso {
    const char* idioma;  // nullptr: absent
    const char* tipo;
    int lengua, aplicacion;
    std::array<const char*, 3> opciones;
    const char* frmAplicacion;
    const char* guardar;
  } casos[] = {
      {"Ef", nullptr, 0, 1, {"Español", "Ingles", "Portugues"}, "Aplicación", "&Guardar"},
      {"Pm", "xmM", 2, 2, {"Castellano", "Ingles", "Portuguese"}, "Aplicación", "&Guardar"},
      {"Ih", "hl7", 1, 0, {"Spanish", "Inglish", "Portuguese"}, "Aplication", "&Save"},
      {"Ph", "xmM", 2, 2, {"Castellano", "Ingles", "Portuguese"}, "Aplicación", "&Guardar"},
      {"Pm", nullptr, 2, 1, {"Castellano", "Ingles", "Portuguese"}, "Aplicación", "&Guardar"},
      {"Xq", "zzz", 0, 1, {"Español", "Ingles", "Portugues"}, "Aplicación", "&Guardar"},
      {nullptr, nullptr, 0, 1, {"Español", "Ingles", "Portugues"}, "Aplicación", "&Guardar"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.idioma ? c.idioma : "-") + " " + (c.tipo ? c.tipo : "-"));
    reg_.borrarSeccion(ajustes::kRed);
    if (c.idioma) red("idioma", c.idioma);
    if (c.tipo) red("tipo", c.tipo);
    configurador& f = cargar();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(f.optIdioma[i].Value, i == c.lengua);
      EXPECT_EQ(f.aplicacion[i].Value, i == c.aplicacion);
      EXPECT_EQ(f.optIdioma[i].Caption, c.opciones[i]);
    }
    EXPECT_EQ(f.frmAplicacion.Caption, c.frmAplicacion);
    EXPECT_EQ(f.Guardar.Caption, c.guardar);
  }
}

// Saving writes idioma as the language letter followed by a letter for the application (0 -> h, 1
// -> f, 2 -> m) and tipo as hl7, xmF or xmM; e.g. English with application 0 gives "Ih" and "hl7".
TEST_F(Configurador, LanguageAndApplicationAreWrittenAsTwoLettersAndTheType) {
  struct Caso {
    int lengua, aplicacion;
    const char* idioma;
    const char* tipo;
  } casos[] = {{1, 0, "Ih", "hl7"},
               {0, 1, "Ef", "xmF"},
               {2, 2, "Pm", "xmM"},
               {2, 0, "Ph", "hl7"},
               {0, 2, "Em", "xmM"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.idioma);
    configurador& f = cargarLleno();
    f.optIdioma_Click(c.lengua);
    f.aplicacion_Click(c.aplicacion);
    f.Guardar_Click();
    EXPECT_EQ(red("idioma"), c.idioma);
    EXPECT_EQ(red("tipo"), c.tipo);
    // And the form shows them again.
    configurador& g = cargar();
    EXPECT_TRUE(g.optIdioma[c.lengua].Value);
    EXPECT_TRUE(g.aplicacion[c.aplicacion].Value);
  }
}

// Two phone-book entries are made through the ras calls; with Conexion "I" the form lists both and
// preselects the one named by Entry.
TEST_F(Configurador, PhoneBookEntriesComeFromTheConnectionControl) {
  for (const char* nombre : {"Orva", "Trabajo"}) {
    ras::RASENTRY r;
    r.szLocalPhoneNumber = "5551234";
    ASSERT_EQ(ras::RasSetEntryProperties("", nombre, r), ras::ERROR_SUCCESS);
  }
  red("Entry", "Trabajo");
  red("Conexion", "I");
  configurador& f = cargarLleno();
  std::vector<std::string> nombres;
  for (const auto& i : f.cboInternet.items) nombres.push_back(i.texto);
  EXPECT_THAT(nombres, ::testing::UnorderedElementsAre("Orva", "Trabajo"));
  ASSERT_TRUE(f.cboInternet.haySeleccion());
  EXPECT_EQ(f.cboInternet.seleccionado()->texto, "Trabajo");

  // The list order is not fixed, so the index of "Orva" is taken from the names read.
  f.cboInternet.ListIndex = nombres[0] == "Orva" ? 0 : 1;
  f.Guardar_Click();
  EXPECT_EQ(red("Entry"), "Orva");

  // Without the connection control the list is empty and an entry cannot be chosen.
  components::quitar(conexiones::kProgId);
  EXPECT_TRUE(cargar().cboInternet.items.empty());
}

// Fills every box, some with blanks around them, then checks each stored value. Zone index 1 is
// stored as "2", blanks are trimmed, the terminal goes to both Usuario and terminal, and the
// password is stored as crypt::cifrarClave gives it.
TEST_F(Configurador, SavingWritesEveryValueAsTheOtherProgramsReadIt) {
  red("Conexion", "D");
  red("versionXml", "3");
  configurador& f = cargar();
  f.cboZona.ListIndex = 1;
  f.txtExterna.Text = " 0 ";
  f.txtTerminal.Text = " T100 ";
  f.txtPassword.Text = "clave";
  f.OpImpresora.Value = true;
  f.OpTicket.Value = false;
  f.ChImpresion.Value = true;
  f.aplicacion_Click(2);
  f.optIdioma_Click(1);
  f.optDireccion_Click(1);
  f.txtDireccion.Text = "orva.example.com";
  f.txtTimeOut.Text = "45";
  f.TimeOut.Text = " 20";
  f.chkColgar.Value = false;
  f.chkColgar_Click();
  f.Guardar_Click();

  EXPECT_EQ(anfitrion_.salida, Salida::Hecho);
  EXPECT_FALSE(f.Visible);
  EXPECT_TRUE(cajas_.mostradas.empty());
  // value_or("(absent)") tells a value that was never written apart from one written empty, such
  // as Entry and aplicacionServer here.
  const std::pair<const char*, std::string> esperados[] = {
      {"Conexion", "D"},
      {"Zona", "2"},
      {"Prefijo", "0"},
      {"Usuario", "T100"},
      {"terminal", "T100"},
      {"Password", crypt::cifrarClave("clave")},
      {"impresion", "I"},
      {"sacarImp", "true"},
      {"idioma", "Im"},
      {"tipo", "xmM"},
      {"aplicacion", "portaplan.muestraHl7"},
      {"direccion", "https://orva.example.com"},
      {"opcion", "P"},
      {"colgar", "false"},
      {"timeOut", "20"},
      {"timeOutEnvio", "45"},
      {"Entry", ""},
      {"serviciosFarma", "00"},
      {"aplicacionServer", ""},
      {"versionXml", "3"},
  };
  for (const auto& [valor, texto] : esperados)
    EXPECT_EQ(almacen_.valor(ajustes::kRed, valor).value_or("(absent)"), texto) << valor;
  EXPECT_EQ(crypt::descifrarClave(red("Password")), "clave");
  // The DIALBOX section gets the installation folder with a trailing slash.
  EXPECT_EQ(reg_.leer("DIALBOX", "directorio"), dir_.string() + "/");
  // The own-address box is updated with the scheme that saving added.
  EXPECT_EQ(f.txtDireccion.Text, "https://orva.example.com");

  // The form shows what it saved.
  configurador& g = cargar();
  EXPECT_EQ(g.opcionConexion(), 0);
  EXPECT_EQ(g.cboZona.ListIndex, 1);
  EXPECT_EQ(g.txtExterna.Text, "0");
  EXPECT_EQ(g.txtTerminal.Text, "T100");
  EXPECT_EQ(g.txtPassword.Text, "clave");
  EXPECT_TRUE(g.OpImpresora.Value);
  EXPECT_TRUE(g.ChImpresion.Value);
  EXPECT_TRUE(g.optDireccion[1].Value);
  EXPECT_EQ(g.txtDireccion.Text, "https://orva.example.com");
  EXPECT_FALSE(g.chkColgar.Value);
  EXPECT_EQ(g.TimeOut.Text, "20");
}

// Both pharmacy services are checked so that their address and page pairs appear in the order.
// Conexion comes first because it was written at load.
TEST_F(Configurador, SavingWritesInItsOrder) {
  configurador& f = cargarLleno();
  for (int i = 0; i < 2; ++i) {
    f.cbSerfFarma[i].Value = true;
    f.cbSerfFarma_Click(i);
  }
  f.Guardar_Click();
  // "Conexion" was written when the form loaded (a new installation has none).
  EXPECT_THAT(valores(std::string(ajustes::kRed)),
              ElementsAre("Conexion", "direccion", "opcion", "aplicacion", "tipo", "idioma",
                          "aplicacionServer", "direccionEs", "paginaEs", "direccionEL", "paginaEL",
                          "impresion", "Entry", "sacarImp", "colgar", "Prefijo", "Zona", "timeOut",
                          "Usuario", "Password", "terminal", "timeOutEnvio", "serviciosFarma"));
  EXPECT_THAT(valores("DIALBOX"), ElementsAre("directorio"));
}

// Each refusal shows one "Aviso..." message, moves focus to the box at fault (none for a missing
// terminal or password), keeps the form open, writes no value beyond the Conexion set before it
// and makes no summary file. Conexion "R" keeps the zone and entry checks out of the way except in
// the cases that switch the connection type.
TEST_F(Configurador, ASaveThatIsRefusedWritesNothing) {
  struct Caso {
    const char* nombre;
    std::function<void(configurador&)> cambio;
    std::string texto;
    const char* foco;
  } casos[] = {
      {"no terminal", [](configurador& f) { f.txtTerminal.Text = "  "; }, mensaje("00036"), ""},
      {"no password", [](configurador& f) { f.txtPassword.Text = ""; }, mensaje("00036"), ""},
      {"long password", [](configurador& f) { f.txtPassword.Text = std::string(128, 'x'); },
       std::string(textos::kClaveLarga), "txtPassword"},
      {"direct without zone", [](configurador& f) { f.tipoConexion_Click(0); }, mensaje("00033"),
       "cboZona"},
      {"entry dial-up without entry", [](configurador& f) { f.tipoConexion_Click(2); },
       mensaje("00034"), "cboInternet"},
      {"own address empty",
       [](configurador& f) {
         // Choosing the own address and leaving only a blank in it.
         f.optDireccion_Click(1);
         f.txtDireccion.Text = " ";
       },
       mensaje("00035"), "txtDireccion"},
      {"time-out not a number", [](configurador& f) { f.txtTimeOut.Text = "12a"; },
       std::string(textos::kTiempoInvalido), "txtTimeOut"},
      {"time-out too big for the readers", [](configurador& f) { f.TimeOut.Text = "40000"; },
       std::string(textos::kTiempoInvalido), "TimeOut"},
  };
  red("Conexion", "R");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    cajas_.mostradas.clear();
    configurador& f = cargarLleno();
    c.cambio(f);
    f.Guardar_Click();
    ASSERT_EQ(cajas_.mostradas.size(), 1u);
    EXPECT_EQ(cajas_.mostradas[0].texto, c.texto);
    EXPECT_EQ(cajas_.mostradas[0].titulo, "Aviso...");
    EXPECT_EQ(f.Foco, c.foco);
    EXPECT_TRUE(f.Visible);
    EXPECT_FALSE(anfitrion_.salida.has_value());
    EXPECT_THAT(valores(std::string(ajustes::kRed)), ElementsAre("Conexion"));
    EXPECT_FALSE(fs::exists(archivoConfiguracion(dir_)));
  }
}

TEST_F(Configurador, AnOwnAddressWithoutSchemeIsSavedWithHttps) {
  const std::pair<const char*, const char*> casos[] = {
      {"orva.example.com", "https://orva.example.com"},
      {"  orva.example.com/x ", "https://orva.example.com/x"},
      {"http://orva.example.com", "http://orva.example.com"},
      {"https://orva.example.com:8443", "https://orva.example.com:8443"},
  };
  for (auto [escrita, guardada] : casos) {
    configurador& f = cargarLleno();
    f.optDireccion_Click(1);
    f.txtDireccion.Text = escrita;
    f.Guardar_Click();
    EXPECT_EQ(red("direccion"), guardada) << escrita;
    EXPECT_EQ(red("opcion"), "P");
  }
  configurador& f = cargarLleno();
  f.optDireccion_Click(0);
  f.Guardar_Click();
  EXPECT_EQ(red("direccion"), std::string(despliegue::autorizador));
  EXPECT_EQ(red("opcion"), "D");
}

// serviciosFarma holds one digit per service, Beneficio Social first and Laboratorio second: "10"
// loads with only the first checked and its button enabled.
TEST_F(Configurador, PharmacyServicesKeepTheirOwnAddresses) {
  red("serviciosFarma", "10");
  red("direccionES", "https://es.example");
  red("paginaES", "/es.asmx");
  configurador& f = cargarLleno();
  EXPECT_TRUE(f.cbSerfFarma[0].Value);
  EXPECT_FALSE(f.cbSerfFarma[1].Value);
  EXPECT_TRUE(f.cmdConfigBenSoc.Enabled);
  EXPECT_FALSE(f.cmdConfigLabo.Enabled);
  EXPECT_EQ(f.direccionES, "https://es.example");

  // Checking Laboratorio gives it the default address; Beneficio Social keeps its own.
  f.cbSerfFarma[1].Value = true;
  f.cbSerfFarma_Click(1);
  EXPECT_TRUE(f.cmdConfigLabo.Enabled);
  EXPECT_EQ(f.direccionEL, std::string(despliegue::autorizador));
  EXPECT_EQ(f.paginaEL, "/autorizadorTrx/autorizador.asmx");
  EXPECT_EQ(f.direccionES, "https://es.example");
  f.cbSerfFarma[0].Value = false;
  f.cbSerfFarma_Click(0);
  EXPECT_FALSE(f.cmdConfigBenSoc.Enabled);
  EXPECT_EQ(f.direccionES, "");
  EXPECT_EQ(f.paginaES, "");

  // The stored direccionES survives because the pair of an unchecked service is not written.
  f.Guardar_Click();
  EXPECT_EQ(red("serviciosFarma"), "01");
  EXPECT_EQ(red("direccionEL"), std::string(despliegue::autorizador));
  EXPECT_EQ(red("paginaEL"), "/autorizadorTrx/autorizador.asmx");
  EXPECT_EQ(red("direccionES"), "https://es.example") << "a disabled button's pair is not written";

  // With the HL7 application no pharmacy service is recorded.
  configurador& g = cargarLleno();
  // Application 0 saves "00" regardless of the pharmacy checkboxes.
  g.aplicacion_Click(0);
  g.Guardar_Click();
  EXPECT_EQ(red("serviciosFarma"), "00");
}

// The host hook receives the address dialog instead of showing it. Accept with an empty page keeps
// the dialog open with a message and focus on the page; a complete pair closes it and is copied to
// the form. Cancel copies nothing, and abiertos records every dialog opened, in order.
TEST_F(Configurador, TheAddressDialogStoresBothBoxesOrNothing) {
  configurador& f = cargarLleno();
  f.cbSerfFarma[1].Value = true;
  f.cbSerfFarma_Click(1);
  anfitrion_.conServicios = [this](configServiciosFarmacia& d) {
    EXPECT_EQ(d.modo(), "EL");
    EXPECT_EQ(d.txtHost.Text, std::string(despliegue::autorizador));
    EXPECT_EQ(d.txtPagina.Text, "/autorizadorTrx/autorizador.asmx");
    d.txtHost.Text = "https://lab.example";
    d.txtPagina.Text = "";
    d.cmdAceptar_Click();
    EXPECT_TRUE(d.Visible);
    EXPECT_EQ(d.Foco, "txtPagina");
    ASSERT_EQ(cajas_.mostradas.size(), 1u);
    EXPECT_EQ(cajas_.mostradas[0].texto,
              "Datos incorrectos. Por favor, complete la informacion solicitada");
    EXPECT_EQ(cajas_.mostradas[0].titulo, "setupdesk");
    d.txtPagina.Text = "/lab.asmx";
    d.cmdAceptar_Click();
    EXPECT_FALSE(d.Visible);
  };
  f.cmdConfigLabo_Click();
  EXPECT_EQ(f.direccionEL, "https://lab.example");
  EXPECT_EQ(f.paginaEL, "/lab.asmx");

  anfitrion_.conServicios = [](configServiciosFarmacia& d) {
    d.txtHost.Text = "https://otro.example";
    d.cmdCancelar_Click();
    EXPECT_FALSE(d.Visible);
  };
  f.cmdConfigLabo_Click();
  f.cmdConfigBenSoc_Click();
  EXPECT_EQ(f.direccionEL, "https://lab.example");
  EXPECT_THAT(anfitrion_.abiertos,
              ElementsAre("Configurador Laboratorio", "Configurador Laboratorio",
                          "Configurador Beneficio Social"));
}

// A key press returns the key to accept it and 0 to drop it; only digits, backspace and enter
// pass, so a letter, sign, blank, dot or 0xF1 is dropped.
TEST_F(Configurador, TimeOutBoxesTakeDigitsBackspaceAndEnterOnly) {
  configurador& f = cargar();
  for (int tecla : {int('0'), int('5'), int('9'), kBackspace, kEnter}) {
    EXPECT_EQ(f.TimeOut_KeyPress(tecla), tecla);
    EXPECT_EQ(f.txtTimeOut_KeyPress(tecla), tecla);
  }
  for (int tecla : {int('a'), int('-'), int(' '), int('.'), 0xF1}) {
    EXPECT_EQ(f.TimeOut_KeyPress(tecla), 0);
    EXPECT_EQ(f.txtTimeOut_KeyPress(tecla), 0);
  }
}

TEST_F(Configurador, TheMenuOpensTheProvidersForm) {
  configurador& f = cargar();
  f.menuPrestador_Click();
  EXPECT_THAT(anfitrion_.abiertos, ElementsAre("Prestadores"));
}

// ---- The summary file ----

TEST_F(Configurador, TheConfigurationFileHasTheSettingsAndProvidersInOrder) {
  // prestadores.dat lines are provider number and name; prestFinanc.dat lines are funder code,
  // provider number, PE code and province. The link to 57117777410 names no listed provider and
  // does not appear in the file. Providers keep the file's order, and each provider's funders keep
  // theirs.
  escribir(dir_ / "DATs" / "prestadores.dat",
           "88853933633,Clínica Norte\r\n57117777412,Lab Sur & Cía\r\n");
  escribir(dir_ / "DATs" / "prestFinanc.dat",
           "000007,88853933633,PE1,C\r\n000099,57117777410,X,C\r\n000012,88853933633,,B\r\n");
  red("Conexion", "R");
  red("versionXml", "3");
  configurador& f = cargarLleno();
  f.Guardar_Click();
  ASSERT_EQ(anfitrion_.salida, Salida::Hecho);

  // The file is declared as ISO-8859-1, so í is written as the single byte 0xED and & as &amp;.
  // With nothing chosen, zona is 0 and tiempoEspera is the default 30.
  const std::string esperado =
      "<?xml version='1.0' encoding='iso-8859-1' ?><configuracion>"
      "<aplicacion>portaplan.muestraHl7</aplicacion><idioma>Ef</idioma>"
      "<direccion>" + std::string(despliegue::autorizador) + "</direccion><versionXml>3</versionXml>"
      "<conexion><tipo>R</tipo><tiempoEspera>30</tiempoEspera><colgar>false</colgar>"
      "<prefijo></prefijo><zona>0</zona><opcion>D</opcion></conexion>"
      "<terminal><numero>T100</numero><password>" +
      crypt::cifrarClave("clave") +
      "</password></terminal>"
      "<impresion><tipo>T</tipo><imprimirDefault>false</imprimirDefault></impresion>"
      "<prestadores>"
      "<prestador><nombre>Cl\xEDnica Norte</nombre><numero>88853933633</numero><financiadores>"
      "<financiador><codigoFinanc>000007</codigoFinanc><provincia>C</provincia>"
      "<codigoPEFin>PE1</codigoPEFin></financiador>"
      "<financiador><codigoFinanc>000012</codigoFinanc><provincia>B</provincia>"
      "<codigoPEFin></codigoPEFin></financiador>"
      "</financiadores></prestador>"
      "<prestador><nombre>Lab Sur &amp; C\xED"
      "a</nombre><numero>57117777412</numero>"
      "<financiadores></financiadores></prestador>"
      "</prestadores></configuracion>";
  const fs::path archivo = archivoConfiguracion(dir_);
  EXPECT_EQ(contenido(archivo), esperado);
  // Others get no permissions on the file, since it holds the encrypted password.
  EXPECT_EQ(fs::status(archivo).permissions() & fs::perms::others_all, fs::perms::none);

  // A reader that honours the declared encoding gets the names back.
  pugi::xml_document doc;
  // pugixml reads the declared encoding, so the second provider's name compares equal to the UTF-8
  // literal.
  ASSERT_TRUE(doc.load_file(archivo.c_str()));
  EXPECT_STREQ(doc.select_node("//prestador[2]/nombre").node().child_value(), "Lab Sur & Cía");
}

// An empty provider number ends the provider list, so "Sur" after it is left out; an empty funder
// code ends that provider's funders, so 000009 is left out.
TEST_F(Configurador, ProviderBlocksStopAtAnEmptyNumberOrFunderCode) {
  escribir(dir_ / "DATs" / "prestadores.dat",
           "88853933633,Norte\r\n,Sin número\r\n57117777412,Sur\r\n");
  escribir(dir_ / "DATs" / "prestFinanc.dat",
           "000007,88853933633,A,C\r\n,88853933633,B,C\r\n000009,88853933633,C,C\r\n");
  pugi::xml_document doc;
  std::string texto = textoConfiguracion(almacen_, dir_);
  ASSERT_TRUE(doc.load_string(texto.c_str()));
  auto prestadores = doc.select_nodes("//prestador");
  ASSERT_EQ(prestadores.size(), 1u);
  EXPECT_EQ(prestadores.first().node().select_nodes(".//financiador").size(), 1u);
}

// Values with &, < and a "]]>" sequence must come back unchanged after parsing, which shows they
// are escaped as text.
TEST_F(Configurador, TextThatLooksLikeMarkupStaysText) {
  red("direccion", "https://x/?a=1&b=<2>");
  red("terminal", "]]></numero><x>");
  pugi::xml_document doc;
  std::string texto = textoConfiguracion(almacen_, dir_);
  ASSERT_TRUE(doc.load_string(texto.c_str())) << texto;
  EXPECT_STREQ(doc.select_node("//direccion").node().child_value(), "https://x/?a=1&b=<2>");
  EXPECT_STREQ(doc.select_node("//terminal/numero").node().child_value(), "]]></numero><x>");
}

// A file named "downloads" blocks the folder the summary file needs. The settings are still stored
// (Usuario), but the form stays open with a warning and no exit is set. Once the blocking file is
// gone, the next save completes.
TEST_F(Configurador, AConfigurationFileThatCannotBeWrittenIsReportedAndTheFormStays) {
  escribir(dir_ / "downloads", "a file where the folder should be");
  configurador& f = cargarLleno();
  f.Guardar_Click();
  ASSERT_EQ(cajas_.mostradas.size(), 1u);
  EXPECT_THAT(
      cajas_.mostradas[0].texto,
      ::testing::StartsWith("Los ajustes se grabaron, pero no el archivo de configuración."));
  EXPECT_FALSE(anfitrion_.salida.has_value());
  EXPECT_TRUE(f.Visible);
  EXPECT_EQ(red("Usuario"), "T100");

  // Once the folder can be made, saving again writes it.
  fs::remove(dir_ / "downloads");
  f.Guardar_Click();
  EXPECT_EQ(anfitrion_.salida, Salida::Hecho);
  EXPECT_TRUE(fs::exists(archivoConfiguracion(dir_)));
}

// An unreadable store ends the program with ErrorAjustes and a message naming the file. The form
// never shows, and the file is left as it was rather than overwritten with defaults.
TEST_F(Configurador, AStoreThatCannotBeReadEndsTheProgramWithoutShowingDefaults) {
  escribir(dir_ / "otro.db", "esto no es un almacén de ajustes");
  setenv("ORVA_REGISTRY", (dir_ / "otro.db").c_str(), 1);
  configurador& f = cargar();
  EXPECT_FALSE(f.Visible);
  EXPECT_EQ(anfitrion_.salida, Salida::ErrorAjustes);
  ASSERT_EQ(cajas_.mostradas.size(), 1u);
  EXPECT_THAT(cajas_.mostradas[0].texto, ::testing::HasSubstr("otro.db"));
  EXPECT_EQ(contenido(dir_ / "otro.db"), "esto no es un almacén de ajustes");
}

}  // namespace
}  // namespace orva::setupdesk::prueba
