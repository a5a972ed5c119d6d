// The editor's form models driven directly: load, the enabling rules, the terminal prompt
// loop, the checks of Save in their order, and what Save leaves in the settings store and
// on disk.
#include "editor/terminal.h"
#include "editor/tests/instalacion.h"

namespace orva::editor::prueba {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Adds nothing of its own: each test gets the scratch store, the two drives, the recorder and a
// form loaded on first use.
class Editor : public Instalacion {};

const std::string kSi = "Si";

// ---- Load ----

TEST_F(Editor, AnEmptyStoreShowsEveryDefault) {
  Principal& f = form();
  EXPECT_EQ(f.Caption, "Editor ORVA");
  EXPECT_EQ(f.lblTitulo, "Editor de Parámetros");
  // The version comes from the Entorno built in Instalacion, "1.2.3", not from the build.
  EXPECT_EQ(f.lblVersion, "Versión : 1.2.3");
  EXPECT_EQ(f.CobNombre.Text, "Interface");
  EXPECT_EQ(f.txtIntervalo.Text, "2");
  EXPECT_TRUE(f.chkInternet.Value);
  EXPECT_FALSE(f.CkLargo.Value);
  EXPECT_EQ(f.TxtCantidad.Text, "0");
  EXPECT_EQ(f.cmbTipoInterface.ListIndex, 0);
  EXPECT_THAT(f.cmbTipoInterface.items,
              ElementsAre(" ", "HL7", "Servicio Web", "Adesfa", "Farmacias"));
  EXPECT_FALSE(f.chkDebug.Value);
  EXPECT_EQ(f.txtPuerto.Text, "5000");
  EXPECT_EQ(f.txtTimeOutConection.Text, "180");
  EXPECT_EQ(f.txtHost.Text, "127.0.0.1");
  EXPECT_EQ(f.txtPagina.Text, "");
  EXPECT_TRUE(f.conecOpt[0].Value);
  std::vector<std::string> opciones;
  for (const auto& o : f.conecOpt) opciones.push_back(o.Caption);
  EXPECT_THAT(opciones,
              ElementsAre("Default", "Conexión por ADSL / Internet-Lan", "Conexión por Cablemodem",
                          "Conexión ISP (proveedor internet)", "Conexión Internet (Proxy Orva)"));
  EXPECT_EQ(f.optOpciones[0].Caption, "Producción default");
  EXPECT_EQ(f.optOpciones[1].Caption, "Test default");
  EXPECT_EQ(f.CkLargo.Caption, "Nombre de hasta 8 Caracteres");
  // Each drive is shown as "path [device]" from the fixture's two mounted drives, and the first is
  // selected.
  EXPECT_THAT(f.Unidades.items,
              ElementsAre(unidad1().string() + " [disco1]", unidad2().string() + " [disco2]"));
  EXPECT_EQ(f.Unidades.ListIndex, 0);
  // Option "Default": no page, no proxy fields, no environments.
  EXPECT_FALSE(f.txtPagina.Enabled);
  EXPECT_FALSE(f.txtDirIp.Enabled);
  EXPECT_FALSE(f.optOpciones[0].Enabled);
  // Nothing listed yet: terminals are created, not added or removed.
  EXPECT_TRUE(f.Directorios.Enabled);
  EXPECT_TRUE(f.Unidades.Enabled);
  EXPECT_FALSE(f.Agregar.Enabled);
  EXPECT_FALSE(f.Eliminar.Enabled);
  EXPECT_FALSE(f.cmdSeleccionar.Enabled);
}

TEST_F(Editor, StoredTypeSelectsItsEntryAndAnythingElseTheBlankOne) {
  const std::pair<const char*, int> casos[] = {{"HL7", 1},       {"Servicio Web", 2}, {"Adesfa", 3},
                                               {"Farmacias", 4}, {"hl7", 0},          {"x", 0}};
  // recargar drops the form, so the next form() loads again from the value just stored. Matching
  // is case-sensitive: "hl7" falls to the blank entry, as does any unknown text.
  for (const auto& [guardado, indice] : casos) {
    grabar("Interface", "leerregTipoUso", guardado);
    recargar();
    EXPECT_EQ(form().cmbTipoInterface.ListIndex, indice) << guardado;
  }
}

// The launcher reads "intervalo" in milliseconds; the form shows seconds.
TEST_F(Editor, StoredIntervalIsShownInSeconds) {
  // The cases show a round-up: 2500 ms gives 3 s and even 2 ms gives 1 s. Zero stays 0, and text
  // that is not a number is shown unchanged.
  const std::pair<const char*, const char*> casos[] = {
      {"20000", "20"}, {"2000", "2"}, {"2500", "3"}, {"2", "1"}, {"0", "0"}, {"abc", "abc"}};
  for (const auto& [guardado, mostrado] : casos) {
    grabar("Interface", "intervalo", guardado);
    recargar();
    EXPECT_EQ(form().txtIntervalo.Text, mostrado) << guardado;
  }
}

TEST_F(Editor, StoredValuesAndTheProxyOptionAreShown) {
  grabar("Interface", "hosts", "http://autorizador.ejemplo");
  grabar("Interface", "pagina", "/a.asmx");
  grabar("Interface", "puerto", "8080");
  grabar("Interface", "TimeOutConection", "30");
  grabar("Interface", "internet", "N");
  grabar("Interface", "debug", "Y");
  grabar("Interface", "max8", "1");
  // Link option 4 is read back from the store, and it enables the proxy address fields.
  grabar("Interface", "tipoConexion", "4");
  grabar("Vanta", "DirecEsp", "10.0.0.9");
  Principal& f = form();
  EXPECT_EQ(f.txtHost.Text, "http://autorizador.ejemplo");
  EXPECT_EQ(f.txtPagina.Text, "/a.asmx");
  EXPECT_EQ(f.txtPuerto.Text, "8080");
  EXPECT_EQ(f.txtTimeOutConection.Text, "30");
  EXPECT_FALSE(f.chkInternet.Value);
  EXPECT_TRUE(f.chkDebug.Value);
  EXPECT_TRUE(f.CkLargo.Value);
  EXPECT_TRUE(f.conecOpt[4].Value);
  EXPECT_EQ(f.txtDirIp.Text, "10.0.0.9");
  EXPECT_EQ(f.txtPort.Text, "1687");  // its default
  EXPECT_TRUE(f.txtDirIp.Enabled);
  EXPECT_TRUE(f.txtPagina.Enabled);
  EXPECT_FALSE(f.optOpciones[0].Enabled) << "environments need the Internet box";
}

// Terminals 1 and 3 are stored complete. Terminal 2 has no DirEntrada, so it is skipped, and the
// count shown is the 2 listed rather than the stored 3.
TEST_F(Editor, StoredTerminalsAreListedOnTheirDriveAndCanOnlyBeAddedOrRemoved) {
  // The four paths come back in the order request, answer, reversal, reversal answer. This is the
  // order the stored values below follow.
  auto t1 = Principal::rutasTerminal(unidad2().string(), "1", false);
  auto t3 = Principal::rutasTerminal(unidad2().string(), "3", false);
  grabar("Interface", "CantidadTotal", "3");
  for (std::size_t k = 0; k < 4; ++k) {
    const char* valores[] = {"DirEntrada", "DirSalida", "DirReversas", "DirReversasRta"};
    grabar("Interface\\Directorio1", valores[k], t1[k]);
    grabar("Interface\\Directorio3", valores[k], t3[k]);
  }
  grabar("Interface\\Directorio2", "DirSalida", "/x/sin-entrada.txt");  // no request file: left out
  Principal& f = form();
  std::vector<std::string> esperadas(t1.begin(), t1.end());
  esperadas.insert(esperadas.end(), t3.begin(), t3.end());
  EXPECT_EQ(f.Lista.items, esperadas);
  EXPECT_EQ(f.TxtCantidad.Text, "2");
  // The drive is taken from where the stored paths lie, unidad2, which is index 1. Once anything
  // is listed, the drive and Create are locked.
  EXPECT_EQ(f.Unidades.ListIndex, 1);
  EXPECT_FALSE(f.Unidades.Enabled);
  EXPECT_FALSE(f.Directorios.Enabled);
  EXPECT_FALSE(f.TxtCantidad.Enabled);
  EXPECT_TRUE(f.Agregar.Enabled);
  EXPECT_TRUE(f.Eliminar.Enabled);
}

// ---- Type, link and the "Internet" box ----

TEST_F(Editor, ATypeFillsItsPageUnlessTheLinkIsDefault) {
  // Types 3 and 4 share a page. The pages only fill when the link is not Default.
  const std::pair<int, const char*> paginas[] = {{1, "/autorizador/Authl7.asp"},
                                                 {2, "/autorizador/Autweb.asp"},
                                                 {3, "/autorizadortrxseg/autorizador.asmx"},
                                                 {4, "/autorizadortrxseg/autorizador.asmx"}};
  Principal& f = form();
  f.conecOpt_Click(1);
  for (const auto& [indice, pagina] : paginas) {
    f.cmbTipoInterface_Click(indice);
    EXPECT_EQ(f.txtPagina.Text, pagina) << indice;
  }
  // Back on Default, choosing a type leaves the page empty.
  f.conecOpt_Click(0);
  f.cmbTipoInterface_Click(1);
  EXPECT_EQ(f.txtPagina.Text, "");
}

TEST_F(Editor, AdesfaChoosesADirectoryInsteadOfTerminals) {
  Principal& f = form();
  f.cmbTipoInterface_Click(3);
  EXPECT_TRUE(f.cmdSeleccionar.Enabled);
  EXPECT_FALSE(f.Directorios.Enabled);
  EXPECT_FALSE(f.TxtCantidad.Enabled);
  EXPECT_TRUE(f.Unidades.Enabled);
  f.cmbTipoInterface_Click(4);
  EXPECT_FALSE(f.cmdSeleccionar.Enabled);
  EXPECT_TRUE(f.Directorios.Enabled);
}

TEST_F(Editor, ALinkOtherThanDefaultTicksInternetAndKeepsTheTypesPage) {
  // The stored "n" counts as unticked, so choosing a link ticks the box and fills the public
  // server's host and port 80.
  grabar("Interface", "internet", "n");
  Principal& f = form();
  f.cmbTipoInterface_Click(2);
  f.conecOpt_Click(2);
  EXPECT_TRUE(f.chkInternet.Value);
  EXPECT_EQ(f.txtHost.Text, std::string(despliegue::servidorPublico));
  EXPECT_EQ(f.txtPuerto.Text, "80");
  EXPECT_EQ(f.txtPagina.Text, "/autorizador/Autweb.asp");
  EXPECT_TRUE(f.txtPagina.Enabled);
  EXPECT_TRUE(f.optOpciones[1].Enabled);
  EXPECT_FALSE(f.txtDirIp.Enabled);

  // The proxy option fills its own loopback address and its 1687 port.
  f.conecOpt_Click(4);
  EXPECT_EQ(f.txtDirIp.Text, "127.0.0.1");
  EXPECT_EQ(f.txtPort.Text, "1687");
  EXPECT_TRUE(f.txtPort.Enabled);

  // Default empties the proxy fields and the page, and disables the environments again.
  f.conecOpt_Click(0);
  EXPECT_EQ(f.txtDirIp.Text, "");
  EXPECT_EQ(f.txtPort.Text, "");
  EXPECT_FALSE(f.txtDirIp.Enabled);
  EXPECT_FALSE(f.optOpciones[0].Enabled);
  EXPECT_FALSE(f.optOpciones[1].Enabled);
  EXPECT_EQ(f.txtPagina.Text, "");
  EXPECT_FALSE(f.txtPagina.Enabled);
}

TEST_F(Editor, InternetBoxRemembersTheHostAndClearingItBringsItBack) {
  // This host was stored before the box was ticked, and clearing the box brings it back.
  grabar("Interface", "internet", "N");
  grabar("Interface", "hosts", "http://10.1.1.1:81");
  Principal& f = form();
  f.conecOpt_Click(1);  // ticks the box
  EXPECT_EQ(f.txtHost.Text, std::string(despliegue::servidorPublico));
  f.optOpciones_Click(1);
  EXPECT_EQ(f.txtHost.Text, std::string(despliegue::servidorPruebas));
  f.optOpciones_Click(0);
  EXPECT_EQ(f.txtHost.Text, std::string(despliegue::servidorProduccion));

  f.chkInternet_Click(false);
  EXPECT_EQ(f.txtHost.Text, "http://10.1.1.1:81");
  EXPECT_EQ(f.txtPagina.Text, "");
  EXPECT_FALSE(f.optOpciones[0].Enabled);
  // Environment clicks are ignored while the box is clear.
  f.optOpciones_Click(1);  // disabled: nothing happens
  EXPECT_EQ(f.txtHost.Text, "http://10.1.1.1:81");

  // Ticking the box again gives the generic page and port 80, not the remembered host.
  f.chkInternet_Click(true);
  EXPECT_EQ(f.txtHost.Text, std::string(despliegue::servidorPublico));
  EXPECT_EQ(f.txtPagina.Text, "/Autorizador.asp");
  EXPECT_EQ(f.txtPuerto.Text, "80");
  EXPECT_TRUE(f.optOpciones[0].Enabled);
}

// ---- Keys ----

TEST_F(Editor, NumericFieldsTakeDigitsAndBackspaceAndTheNameTakesNothing) {
  // 8 is Backspace. The program name accepts no key, not even Backspace, and Change on it is
  // ignored too.
  struct Caso {
    Campo campo;
    int tecla;
    bool entra;
  } casos[] = {
      {Campo::txtIntervalo, '7', true},
      {Campo::txtIntervalo, 'a', false},
      {Campo::txtPuerto, 8, true},
      {Campo::txtPuerto, ' ', false},
      {Campo::txtTimeOutConection, '-', false},
      {Campo::TxtCantidad, '0', true},
      {Campo::txtHost, 'a', true},
      {Campo::txtPagina, '/', true},
      {Campo::CobNombre, 'a', false},
      {Campo::CobNombre, 8, false},
  };
  Principal& f = form();
  for (const auto& c : casos)
    EXPECT_EQ(f.KeyPress(c.campo, c.tecla), c.entra) << static_cast<int>(c.campo) << " " << c.tecla;
  f.Change(Campo::CobNombre, "Otro");
  EXPECT_EQ(f.CobNombre.Text, "Interface");
  EXPECT_EQ(f.txtIntervalo.MaxLength, 5u);
}

TEST_F(Editor, EnterInANumericFieldOrTheHostSaves) {
  for (Campo c : {Campo::txtIntervalo, Campo::txtPuerto, Campo::txtTimeOutConection,
                  Campo::TxtCantidad, Campo::txtHost}) {
    dialogos_.mostradas.clear();
    EXPECT_FALSE(form().KeyPress(c, 13));
    // Save ran: the blank type is its first refusal.
    EXPECT_THAT(textos(dialogos_), ElementsAre("Seleccione el tipo de Interface"));
  }
  dialogos_.mostradas.clear();
  // In the page field Enter goes through as a key and does not save.
  EXPECT_TRUE(form().KeyPress(Campo::txtPagina, 13));
  EXPECT_THAT(dialogos_.mostradas, IsEmpty());
}

TEST_F(Editor, PastedLettersAreClearedOnMouseUpAndAZeroCountOnFocus) {
  Principal& f = form();
  // Pasted text can get past the key filter. On mouse-up, a numeric field holding any non-digit is
  // emptied, while the host may hold any text.
  f.Change(Campo::txtPuerto, "80a");
  f.MouseUp(Campo::txtPuerto);
  EXPECT_EQ(f.txtPuerto.Text, "");
  f.Change(Campo::txtHost, "a b");
  f.MouseUp(Campo::txtHost);
  EXPECT_EQ(f.txtHost.Text, "a b");
  // Focus empties the count only when it shows "0", so typing starts clean. Any other value is
  // kept.
  f.GotFocus(Campo::TxtCantidad);
  EXPECT_EQ(f.TxtCantidad.Text, "");
  f.Change(Campo::TxtCantidad, "3");
  f.GotFocus(Campo::TxtCantidad);
  EXPECT_EQ(f.TxtCantidad.Text, "3");
}

// ---- Terminals ----

TEST(EditorRutas, BothNameLengthsOnTheDrivePaddedToSixDigits) {
  // Numbers are padded to six digits. With 8-character names the files are "000012in"/"000012ou",
  // otherwise "PC000012_in"/"PC000012_out". The reversal names are the same either way.
  EXPECT_THAT(
      Principal::rutasTerminal("/srv/d", "12", true),
      ElementsAre("/srv/d/orva/PC000012/000012in.txt", "/srv/d/orva/PC000012/000012ou.txt",
                  "/srv/d/orva/PC000012/Reversa.txt", "/srv/d/orva/PC000012/ReversaRta.txt"));
  // A drive at "/" gives no doubled slash.
  EXPECT_THAT(Principal::rutasTerminal("/", "123456", false),
              ElementsAre("/orva/PC123456/PC123456_in.txt", "/orva/PC123456/PC123456_out.txt",
                          "/orva/PC123456/Reversa.txt", "/orva/PC123456/ReversaRta.txt"));
}

TEST_F(Editor, CreateAsksForEachTerminalAndSkipsEmptyAnswersAndRepeats) {
  Principal& f = form();
  f.Change(Campo::TxtCantidad, "4");
  // Four answers for a count of 4. "" is skipped, and "000012" pads to the same terminal as "12",
  // so it is skipped as a repeat. Only 12 and 7 are listed, and the count drops to 2.
  dialogos_.textos = {"12", "", "000012", "7"};
  f.Directorios_Click();
  // One drive confirmation plus four prompts. The prompts are numbered by the question asked (1 to
  // 4), not by the terminals accepted.
  ASSERT_EQ(dialogos_.mostradas.size(), 5u);
  EXPECT_EQ(dialogos_.mostradas[0].texto,
            "La Unidad seleccionada es : " + unidad1().string() + "/");
  EXPECT_EQ(dialogos_.mostradas[0].botones, Botones::YesNo);
  EXPECT_EQ(dialogos_.mostradas[0].titulo, "Editor ORVA");
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(dialogos_.mostradas[i].texto, "Ingrese ID de Terminal");
    EXPECT_EQ(dialogos_.mostradas[i].titulo, "Ingrese Terminal " + std::to_string(i));
  }
  auto t12 = Principal::rutasTerminal(unidad1().string(), "12", false);
  auto t7 = Principal::rutasTerminal(unidad1().string(), "7", false);
  std::vector<std::string> esperadas(t12.begin(), t12.end());
  esperadas.insert(esperadas.end(), t7.begin(), t7.end());
  EXPECT_EQ(f.Lista.items, esperadas);
  EXPECT_EQ(f.TxtCantidad.Text, "2");
  EXPECT_FALSE(f.Unidades.Enabled);
  EXPECT_FALSE(f.TxtCantidad.Enabled);
  EXPECT_FALSE(f.Directorios.Enabled);
  EXPECT_TRUE(f.Agregar.Enabled);
  EXPECT_TRUE(f.Eliminar.Enabled);
}

TEST_F(Editor, CreateAnsweredNoAsksNothingMore) {
  Principal& f = form();
  f.Change(Campo::TxtCantidad, "2");
  // "No" to the drive confirmation stops before any prompt, and Create stays available.
  dialogos_.respuestas = {Respuesta::No};
  f.Directorios_Click();
  EXPECT_EQ(dialogos_.mostradas.size(), 1u);
  EXPECT_THAT(f.Lista.items, IsEmpty());
  EXPECT_TRUE(f.Directorios.Enabled);
}

TEST_F(Editor, AddRaisesTheCountOnlyForANewTerminal) {
  Principal& f = form();
  f.Change(Campo::TxtCantidad, "1");
  // One terminal created first, so the list holds 4 paths and the count is 1.
  dialogos_.textos = {"1"};
  f.Directorios_Click();
  struct Caso {
    Respuesta respuesta;
    const char* numero;
    const char* titulo;
    const char* cantidad;
    std::size_t entradas;
  } casos[] = {
      {Respuesta::Yes, "2", "Ingrese Terminal 2", "2", 8},  // a new terminal
      {Respuesta::Yes, "", "Ingrese Terminal 3", "2", 8},   // no number
      {Respuesta::Yes, "1", "Ingrese Terminal 3", "2", 8},  // already listed
      {Respuesta::No, "3", "Editor ORVA", "2", 8},          // not asked for
  };
  for (const auto& c : casos) {
    dialogos_.mostradas.clear();
    dialogos_.respuestas = {c.respuesta};
    dialogos_.textos = {c.numero};
    f.Agregar_Click();
    EXPECT_EQ(dialogos_.mostradas.front().texto, "Va agregar una nueva Terminal");
    EXPECT_EQ(dialogos_.mostradas.back().titulo, c.titulo);
    EXPECT_EQ(f.TxtCantidad.Text, c.cantidad) << c.numero;
    EXPECT_EQ(f.Lista.items.size(), c.entradas) << c.numero;
  }
}

TEST_F(Editor, RemoveTakesOutTheSelectedTerminalsFourFiles) {
  Principal& f = form();
  f.Change(Campo::TxtCantidad, "2");
  dialogos_.textos = {"1", "2"};
  f.Directorios_Click();

  dialogos_.mostradas.clear();
  // Without a selection the confirmation is still asked, then refused.
  f.Eliminar_Click();  // nothing selected
  EXPECT_THAT(textos(dialogos_), ElementsAre("¿ Desea Eliminar una Terminal ? ",
                                             "Debe Seleccionar la Terminal a eliminar"));
  EXPECT_EQ(f.Lista.items.size(), 8u);

  // Entries 4 to 7 belong to terminal 2. Selecting any one of them stands for the whole terminal.
  f.Lista_Click(6);  // terminal 2's reversal file
  dialogos_.respuestas = {Respuesta::No};
  f.Eliminar_Click();
  EXPECT_EQ(f.Lista.items.size(), 8u);

  // With no queued answer the removal goes ahead: all four of terminal 2's paths go, and the count
  // drops from 2 to 1.
  f.Eliminar_Click();
  auto t1 = Principal::rutasTerminal(unidad1().string(), "1", false);
  EXPECT_EQ(f.Lista.items, std::vector<std::string>(t1.begin(), t1.end()));
  EXPECT_EQ(f.TxtCantidad.Text, "1");
}

// ---- Save ----

// Case k breaks its own field and those of every later case in a form that would otherwise
// save: the check of case k speaks first, alone, and nothing is written or created.
TEST_F(Editor, SaveChecksInOrderAndARefusalChangesNothing) {
  // The checks run in the order name, host, port, type, terminals, interval.
  struct Caso {
    const char* mensaje;
    std::function<void(Principal&)> romper;
  } casos[] = {
      {"Seleccione el nombre del Programa", [](Principal& f) { f.CobNombre.Text = " "; }},
      {"Ingrese la dirección del Host", [](Principal& f) { f.Change(Campo::txtHost, "  "); }},
      {"Ingrese el número del Puerto", [](Principal& f) { f.Change(Campo::txtPuerto, ""); }},
      {"Seleccione el tipo de Interface", [](Principal& f) { f.cmbTipoInterface_Click(0); }},
      {"Debe definir al menos una Terminal",
       [](Principal& f) {
         // Removes the single terminal 5, leaving the list empty.
         f.Lista_Click(0);
         f.Eliminar_Click();
       }},
      {"Ingrese el intervalo", [](Principal& f) { f.Change(Campo::txtIntervalo, "0"); }},
      {"Ingrese el intervalo", [](Principal& f) { f.Change(Campo::txtIntervalo, ""); }},
  };
  for (std::size_t k = 0; k < std::size(casos); ++k) {
    const auto& c = casos[k];
    recargar();
    Principal& f = form();
    f.cmbTipoInterface_Click(1);
    f.Change(Campo::TxtCantidad, "1");
    dialogos_.textos = {"5"};
    f.Directorios_Click();
    // Breaks are cumulative. For k = 4 the terminal is removed and the interval set to 0 and then
    // emptied, yet only "Debe definir al menos una Terminal" is shown, because it is checked
    // first.
    for (std::size_t j = k; j < std::size(casos); ++j) casos[j].romper(f);
    dialogos_.mostradas.clear();
    f.cmbOk_Click();
    ASSERT_EQ(dialogos_.mostradas.size(), 1u) << c.mensaje;
    EXPECT_EQ(dialogos_.mostradas[0].texto, c.mensaje);
    EXPECT_EQ(dialogos_.mostradas[0].icono, Icono::Informacion);
    EXPECT_EQ(dialogos_.mostradas[0].titulo, "Editor ORVA");
    EXPECT_FALSE(f.terminado);
    // A refusal writes nothing to the store and creates no exchange folder.
    EXPECT_EQ(leer("Interface", "hosts"), "") << c.mensaje;
    EXPECT_FALSE(fs::exists(unidad1() / "orva")) << c.mensaje;
  }
}

TEST_F(Editor, AdesfaSavesWithoutTerminalsAndOtherTypesNeedOne) {
  Principal& f = form();
  // Farmacias (4) needs a terminal, while Adesfa (3) saves without one. Its only box is the print
  // question.
  f.cmbTipoInterface_Click(4);
  f.cmbOk_Click();
  EXPECT_THAT(textos(dialogos_), ElementsAre("Debe definir al menos una Terminal"));
  dialogos_.mostradas.clear();
  f.cmbTipoInterface_Click(3);
  dialogos_.respuestas = {Respuesta::No};  // no sheet
  f.cmbOk_Click();
  EXPECT_THAT(textos(dialogos_), ElementsAre("¿Desea Imprimir la configuracion?"));
  EXPECT_TRUE(f.terminado);
}

// Everything one save of a terminal interface writes, with 8-character names and the
// Proxy Orva link.
TEST_F(Editor, SaveWritesTheSettingsTheEngineAndLauncherRead) {
  grabar("Interface", "internet", "N");
  Principal& f = form();
  f.cmbTipoInterface_Click(1);
  // Option 4 ticks the Internet box again and sets the port to 80, which is what gets stored
  // although the field was 5000.
  f.conecOpt_Click(4);
  f.Change(Campo::txtHost, "http://10.0.0.5:8080");
  f.Change(Campo::txtDirIp, "10.0.0.6");
  // Typed in seconds, stored in milliseconds: 15 becomes "intervalo" 15000.
  f.Change(Campo::txtIntervalo, "15");
  f.Change(Campo::txtTimeOutConection, "45");
  f.chkDebug_Click(true);
  f.CkLargo_Click(true);
  f.Unidades_Change(1);
  f.Change(Campo::TxtCantidad, "2");
  dialogos_.textos = {"12", "345"};
  f.Directorios_Click();
  dialogos_.mostradas.clear();
  dialogos_.respuestas = {Respuesta::No};
  f.cmbOk_Click();
  EXPECT_THAT(textos(dialogos_), ElementsAre("¿Desea Imprimir la configuracion?"));
  EXPECT_TRUE(f.terminado);
  EXPECT_THAT(impresora_.impresas, IsEmpty());

  const std::string u = unidad2().string();
  struct Valor {
    const char* seccion;
    const char* valor;
    std::string esperado;
  } valores[] = {
      {"INTERFACE", "hosts", "http://10.0.0.5:8080"},
      {"INTERFACE", "pagina", "/autorizador/Authl7.asp"},
      {"DIALBOX", "directorio", (dir_ / "bin").string()},
      {"INTERFACE", "debug", "Y"},
      {"APLICACIONES\\ACTUALIZADOR", "aplicacionServer", "integradohl7"},
      {"APLICACIONES\\CLIGENER", "aplicacionServer", "integradohl7"},
      {"APLICACIONES\\ACTUALIZADOR", "direccion", "http://10.0.0.5:8080"},
      {"APLICACIONES\\ACTUALIZADOR", "opcion", "P"},
      {"INTERFACE", "puerto", "80"},
      {"INTERFACE", "leerregTipoUso", "HL7"},
      {"INTERFACE", "TimeOutConection", "45"},
      {"INTERFACE", "internet", "Y"},
      {"INTERFACE", "ping", "no"},
      {"INTERFACE\\DIRECTORIO1", "DirEntrada", u + "/orva/PC000012/000012in.txt"},
      {"INTERFACE\\DIRECTORIO1", "DirSalida", u + "/orva/PC000012/000012ou.txt"},
      {"INTERFACE\\DIRECTORIO1", "DirReversas", u + "/orva/PC000012/Reversa.txt"},
      {"INTERFACE\\DIRECTORIO1", "DirReversasRta", u + "/orva/PC000012/ReversaRta.txt"},
      {"INTERFACE\\DIRECTORIO2", "DirEntrada", u + "/orva/PC000345/000345in.txt"},
      {"INTERFACE\\DIRECTORIO2", "DirReversasRta", u + "/orva/PC000345/ReversaRta.txt"},
      {"INTERFACE", "CantidadTotal", "2"},
      {"INTERFACE", "versionNueva", "n"},
      {"INTERFACE", "intervalo", "15000"},
      {"INTERFACE", "max8", "1"},
      {"INTERFACE", "Poleo", "true"},
      {"INTERFACE", "conexion", "R"},
      {"VANTA", "DirecEsp", "10.0.0.6"},
      {"VANTA", "HostEsp", "1687"},
      {"INTERFACE", "tipoConexion", "4"},
  };
  for (const auto& v : valores)
    EXPECT_EQ(leer(v.seccion, v.valor), v.esperado) << v.seccion << " " << v.valor;
  // The drive's orva folder and each terminal's folder must exist with mode 0770.
  for (const char* d : {"orva", "orva/PC000012", "orva/PC000345"}) {
    struct stat st {};
    ASSERT_EQ(::stat((unidad2() / d).c_str(), &st), 0) << d;
    EXPECT_EQ(st.st_mode & 0777, 0770u) << d << ": exchange folders are not for everyone";
  }
}

// A program section with terminal sections below it is not deleted (the store refuses), so
// what Save does not write stays.
TEST_F(Editor, LocalHostStoresABlankPageAndABlankTimeOutKeepsTheStoredOne) {
  grabar("Interface", "TimeOutConection", "77");
  // A terminal subsection below Interface keeps the program section from being deleted, which is
  // why the stored 77 survives a blank time-out.
  grabar("Interface\\Directorio9", "DirEntrada", "/x/in.txt");
  Principal& f = form();
  f.cmbTipoInterface_Click(3);
  f.conecOpt_Click(1);
  f.chkInternet_Click(false);  // back to 127.0.0.1
  f.Change(Campo::txtPagina, "/ignorada.asmx");
  f.Change(Campo::txtTimeOutConection, "   ");
  dialogos_.respuestas = {Respuesta::No};
  f.cmbOk_Click();
  ASSERT_TRUE(f.terminado) << ::testing::PrintToString(textos(dialogos_));
  // With the loopback host the page is stored as a single blank, whatever was typed. Link 1 stores
  // "A", and no proxy address is written.
  EXPECT_EQ(leer("Interface", "hosts"), "127.0.0.1");
  EXPECT_EQ(leer("Interface", "pagina"), " ");
  EXPECT_EQ(leer("Interface", "TimeOutConection"), "77");
  EXPECT_EQ(leer("Interface", "conexion"), "A");
  EXPECT_EQ(leer("Vanta", "DirecEsp"), "");
}

TEST_F(Editor, SaveStartsFromAnEmptyProgramSection) {
  // No terminal subsection here, so Save starts from an empty Interface section: the old
  // "aplicacion" is gone and the blank time-out is stored empty.
  grabar("Interface", "aplicacion", "otro");
  grabar("Interface", "TimeOutConection", "77");
  Principal& f = form();
  f.cmbTipoInterface_Click(3);
  f.Change(Campo::txtTimeOutConection, "");
  dialogos_.respuestas = {Respuesta::No};
  f.cmbOk_Click();
  EXPECT_EQ(leer("Interface", "aplicacion"), "");
  EXPECT_EQ(leer("Interface", "TimeOutConection"), "");
  EXPECT_EQ(leer("Interface", "versionNueva"), "y");
}

TEST_F(Editor, AdesfaCreatesItsTreeBelowTheChosenDirectory) {
  fs::create_directories(unidad2() / "datos" / "sub");
  Principal& f = form();
  f.cmbTipoInterface_Click(3);
  f.Unidades_Change(1);
  f.cmdSeleccionar_Click();
  EXPECT_TRUE(f.marcoDirectorio);
  // The drive's root lists only its subfolders. Inside a folder, ".." comes first.
  EXPECT_THAT(f.Dir1.items, ElementsAre("datos"));  // a drive's root has no ".."
  f.Dir1_DblClick(0);
  EXPECT_EQ(f.Dir1Path, (unidad2() / "datos").string());
  EXPECT_THAT(f.Dir1.items, ElementsAre("..", "sub"));
  f.cmdAceptar_Click();
  EXPECT_FALSE(f.marcoDirectorio);
  dialogos_.respuestas = {Respuesta::No};
  f.cmbOk_Click();
  ASSERT_TRUE(f.terminado) << ::testing::PrintToString(textos(dialogos_));
  // The tree goes in an "orva" folder below the chosen one, with ida, rta and back/ida, back/rta.
  // The four reversal and direct paths are stored from it.
  const std::string b = (unidad2() / "datos" / "orva").string();
  EXPECT_EQ(leer("interface", "pathReversaI"), b + "/back/ida");
  EXPECT_EQ(leer("interface", "pathReversaO"), b + "/back/rta");
  EXPECT_EQ(leer("interface", "pathDirectaI"), b + "/ida");
  EXPECT_EQ(leer("interface", "pathDirectaO"), b + "/rta");
  EXPECT_EQ(leer("interface", "versionNueva"), "y");
  for (const char* d : {"", "/ida", "/rta", "/back", "/back/ida", "/back/rta"})
    EXPECT_TRUE(fs::is_directory(b + d)) << d;

  // Loaded again, the form is back on that directory, so a save keeps the tree in place.
  recargar();
  // Reload takes the drive and the chosen folder back from the stored paths, one level above
  // "orva".
  EXPECT_EQ(form().Unidades.ListIndex, 1);
  EXPECT_EQ(form().Dir1Path, (unidad2() / "datos").string());
}

TEST_F(Editor, CancelLeavesTheDirectoryThatWasChosenBefore) {
  fs::create_directories(unidad1() / "a");
  Principal& f = form();
  f.cmbTipoInterface_Click(3);
  f.cmdSeleccionar_Click();
  f.Dir1_DblClick(0);
  f.cmdCancelar_Click();
  // Cancel discards the double-click into "a" and keeps the drive root chosen before. It also
  // closes the folder frame.
  EXPECT_EQ(f.Dir1Path, unidad1().string());
  EXPECT_FALSE(f.marcoDirectorio);
}

TEST_F(Editor, WhatCouldNotBeDoneIsSaidAndTheFormStaysOpen) {
  Principal& f = form();
  f.cmbTipoInterface_Click(2);
  f.Change(Campo::TxtCantidad, "1");
  dialogos_.textos = {"9"};
  f.Directorios_Click();
  // A file named orva makes the folder impossible to create.
  std::ofstream(unidad1() / "orva") << "a file where the folder goes";
  dialogos_.mostradas.clear();
  f.cmbOk_Click();
  // Only the exclamation box with what failed is shown. There is no print question, and the form
  // stays open for another save.
  ASSERT_EQ(dialogos_.mostradas.size(), 1u);
  EXPECT_EQ(dialogos_.mostradas[0].icono, Icono::Exclamacion);
  EXPECT_THAT(dialogos_.mostradas[0].texto,
              ::testing::StartsWith("La configuración no se grabó completa. Corrija lo siguiente "
                                    "y vuelva a grabar:\nno se pudo crear el directorio " +
                                    (unidad1() / "orva").string()));
  EXPECT_FALSE(f.terminado);
  EXPECT_THAT(impresora_.impresas, IsEmpty());
}

TEST_F(Editor, TheSheetIsPrintedWhenAskedAndAFailedPrintIsSaid) {
  Principal& f = form();
  f.cmbTipoInterface_Click(4);
  f.Change(Campo::txtHost, "http://h");
  f.Change(Campo::TxtCantidad, "1");
  dialogos_.textos = {"1"};
  f.Directorios_Click();
  // No queued answer here counts as Yes to the sheet.
  f.cmbOk_Click();  // Yes to the sheet
  ASSERT_EQ(impresora_.impresas.size(), 1u);
  const std::string u = unidad1().string();
  EXPECT_EQ(impresora_.impresas[0].fuente, "Times New Roman");
  EXPECT_EQ(impresora_.impresas[0].titulo, "Parametros de Configuracion");
  // The sheet shows seconds and the first terminal's four paths indented, with the default port
  // 5000 and time-out 180.
  std::vector<std::string> esperadas = {
      "     Programa : Interface", "     Direccion del Host :http://h",
      "     Numero de Puerto : 5000", "     Intervalo en segundos :2",
      "     Time Out Vanta en segundos : 180", "     Cantidad de maquinas : 1",
      "     Directorio: ", "          " + u + "/orva/PC000001/PC000001_in.txt",
      "          " + u + "/orva/PC000001/PC000001_out.txt",
      "          " + u + "/orva/PC000001/Reversa.txt",
      "          " + u + "/orva/PC000001/ReversaRta.txt", "",
      "Por favor, entregar este documento a Mesa de Coordinación KAPO"};
  // The support desk's lines are the deployment profile's; a build without them prints none.
  if (!despliegue::telefonoSoporte.empty()) {
    esperadas.push_back("Teléfono: " + std::string(despliegue::telefonoSoporte));
  }
  if (!despliegue::faxSoporte.empty()) {
    esperadas.push_back("Fax: " + std::string(despliegue::faxSoporte));
  }
  EXPECT_EQ(impresora_.impresas[0].lineas, esperadas);
  EXPECT_TRUE(f.terminado);

  recargar();
  // A failing printer is reported after the question, and the form still ends, because the store
  // was already written.
  impresora_.falla = "no hay ninguna impresora instalada";
  form().cmbTipoInterface_Click(4);
  form().cmbOk_Click();
  EXPECT_THAT(
      textos(dialogos_),
      ElementsAre("¿Desea Imprimir la configuracion?",
                  "No se pudo imprimir la configuración: no hay ninguna impresora instalada"));
  EXPECT_TRUE(form().terminado) << "the settings were saved all the same";
}

TEST_F(Editor, ASavedFormLoadsBackAsItWasSaved) {
  grabar("Interface", "internet", "N");
  Principal& f = form();
  f.cmbTipoInterface_Click(2);
  // Option 3 with the type's page. After reload the type, link, host, page, port, interval and
  // terminal list all come back as saved.
  f.conecOpt_Click(3);
  f.Change(Campo::txtHost, "http://x:1");
  f.Change(Campo::txtIntervalo, "30");
  f.Change(Campo::TxtCantidad, "2");
  dialogos_.textos = {"4", "8"};
  f.Directorios_Click();
  dialogos_.respuestas = {Respuesta::No};
  f.cmbOk_Click();
  ASSERT_TRUE(f.terminado);
  const auto lista = f.Lista.items;

  recargar();
  Principal& g = form();
  EXPECT_EQ(g.cmbTipoInterface.ListIndex, 2);
  EXPECT_TRUE(g.conecOpt[3].Value);
  EXPECT_EQ(g.txtHost.Text, "http://x:1");
  EXPECT_EQ(g.txtPagina.Text, "/autorizador/Autweb.asp");
  EXPECT_EQ(g.txtPuerto.Text, "80");
  EXPECT_EQ(g.txtIntervalo.Text, "30");
  EXPECT_EQ(g.Lista.items, lista);
  EXPECT_EQ(g.TxtCantidad.Text, "2");
}

TEST_F(Editor, ExitEndsWithoutWriting) {
  // Exit ends the form and writes nothing to the store.
  form().Codexit_Click();
  EXPECT_TRUE(form().terminado);
  EXPECT_EQ(leer("Interface", "hosts"), "");
}

// ---- The Terminal prompt ----

TEST(TerminalForm, TakesUpToSixDigitsAndInsistsOnANumber) {
  Recorder d;
  Terminal t(d);
  t.mostrar("Ingrese Terminal 3");
  EXPECT_EQ(t.Caption, "Ingrese Terminal 3");
  EXPECT_EQ(t.lblPregunta, "Ingrese ID de Terminal");
  EXPECT_EQ(t.IngTerminal.MaxLength, 6u);
  const std::pair<int, bool> teclas[] = {
      {'0', true}, {'9', true}, {8, true}, {'a', false}, {' ', false}};
  for (const auto& [tecla, entra] : teclas)
    EXPECT_EQ(t.IngTerminal_KeyPress(tecla), entra) << tecla;

  // Enter runs Ok. An empty field shows the message titled with the prompt's own caption and keeps
  // the prompt visible.
  EXPECT_FALSE(t.IngTerminal_KeyPress(13));  // Enter is Ok, with nothing typed
  EXPECT_THAT(textos(d), ElementsAre("Ingrese el numero de Terminal"));
  EXPECT_EQ(d.mostradas[0].titulo, "Ingrese Terminal 3");
  EXPECT_TRUE(t.Visible);

  t.IngTerminal_Change("42");
  t.Ok_Click();
  EXPECT_EQ(t.Termina, "42");
  EXPECT_FALSE(t.Visible);

  // Each mostrar starts over, and Cancel leaves Termina empty even after "43" was typed.
  t.mostrar("Ingrese Terminal 4");
  t.IngTerminal_Change("43");
  t.Cancel_Click();
  EXPECT_EQ(t.Termina, "");
  EXPECT_FALSE(t.Visible);
}

// ---- Drives ----

TEST(EditorUnidades, MountedFileSystemsWithoutTheSystemsOwn) {
  // A mounts table in a file named by the process id, read instead of the system's own.
  fs::path tabla = fs::temp_directory_path() / ("mounts-" + std::to_string(::getpid()));
  std::ofstream(tabla) << "/dev/sda1 / ext4 rw 0 0\n"
                          "proc /proc proc rw 0 0\n"
                          "sysfs /sys sysfs rw 0 0\n"
                          "tmpfs /run tmpfs rw 0 0\n"
                          "/dev/sdb1 /srv/datos xfs rw 0 0\n"
                          "/dev/sdc1 /media/con\\040blanco vfat rw 0 0\n"
                          "cgroup2 /mnt/cg cgroup2 rw 0 0\n"
                          "//nas/compartido /mnt/nas cifs rw 0 0\n"
                          "/dev/sdd1 /srv/datos ext4 rw 0 0\n";
  auto u = unidadesMontadas(tabla);
  fs::remove(tabla);
  std::vector<std::string> v;
  for (const auto& x : u) v.push_back(x.texto());
  // proc, sysfs, tmpfs and cgroup2 entries are dropped, and so is the vfat one. Of the two
  // /srv/datos lines, only the later /dev/sdd1 one is kept.
  EXPECT_THAT(
      v, ElementsAre("/ [/dev/sda1]", "/mnt/nas [//nas/compartido]", "/srv/datos [/dev/sdd1]"));
  // A path belongs to the drive whose mount point is its longest whole-component prefix.
  // "/srv/datosx" is not under /srv/datos, so it falls to "/" at index 0, and "c:" matches no
  // drive, giving -1.
  EXPECT_EQ(unidadDe(u, "/srv/datos/orva/PC000001/a.txt"), 2);
  EXPECT_EQ(unidadDe(u, "/srv/datosx/a.txt"), 0);
  EXPECT_EQ(unidadDe(u, "c:"), -1);
  // The drive path is taken back from a shown entry, with blanks and the bracketed device removed.
  EXPECT_EQ(rutaDeEntrada(" /srv/datos  [/dev/sdd1]"), "/srv/datos");
}

}  // namespace
}  // namespace orva::editor::prueba
