// The providers form: its files, the provider number check, providers and their funders,
// leaving, and the practice filter.
#include "setupdesk/prestadores.h"

#include <sys/stat.h>

#include "setupdesk/archivo.h"
#include "setupdesk/mensajes.h"
#include "setupdesk/tests/instalacion.h"

namespace orva::setupdesk::prueba {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// kNorte is valid only by the first rule and kSur only by the second, so both rules are reached
// through the form.
constexpr const char* kNorte = "88853933633";  // valid by the first rule
constexpr const char* kSur = "57117777412";    // valid by the second rule

// Each test starts with three funders, codes 7, 12 and 300 in that order; lstFinanciadores shows
// them in file order, each with its code as dato.
class Prestadores_ : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    escribir(dir_ / "DATs" / "financiadores.dat", "7,OSDE\r\n12,Swiss Medical\r\n300,IOMA\r\n");
  }
  // Every call makes a new form that reads the files as they are on disk, replacing any earlier
  // form.
  Prestadores& abrir() {
    form_ = std::make_unique<Prestadores>(almacen_, cajas_, dir_);
    form_->Form_Load();
    return *form_;
  }
  std::string prestadoresDat() const { return contenido(dir_ / "DATs" / "prestadores.dat"); }
  std::string conveniosDat() const { return contenido(dir_ / "DATs" / "prestFinanc.dat"); }
  // Returns -1 when no item has that text; tests use it to select items by their shown text.
  static int indice(const Lista& l, const std::string& texto) {
    for (int i = 0; i < l.ListCount(); ++i)
      if (l.items[i].texto == texto) return i;
    return -1;
  }
  static std::vector<std::string> nombres(const Lista& l) {
    std::vector<std::string> r;
    for (const auto& i : l.items) r.push_back(i.texto);
    return r;
  }
  // Types a number and presses Enter.
  static void numero(Prestadores& f, const std::string& n) {
    f.txtNumeroOrva.Text = n;
    f.txtNumeroOrva_KeyPress(kEnter);
  }

  std::unique_ptr<Prestadores> form_;
};

TEST_F(Prestadores_, ANewInstallationOpensEmptyWithTheFunderControlsOff) {
  Prestadores& f = abrir();
  EXPECT_TRUE(f.Visible);
  EXPECT_TRUE(f.prestadores.empty());
  EXPECT_TRUE(f.convenios.empty());
  // The funder list is read from financiadores.dat, in file order.
  EXPECT_THAT(nombres(f.lstFinanciadores), ElementsAre("OSDE", "Swiss Medical", "IOMA"));
  EXPECT_EQ(f.lstFinanciadores.items[2].dato, 300);
  // 24 provinces listed.
  EXPECT_EQ(f.cmbProvincia.ListCount(), 24);
  EXPECT_TRUE(f.cmdAgregar.Enabled);
  // With no provider selected, only adding is possible.
  EXPECT_FALSE(f.cmdmodifPrestador.Enabled);
  EXPECT_FALSE(f.cmdeliminarPrestador.Enabled);
  EXPECT_FALSE(f.fraPrepagas.Enabled);
  EXPECT_FALSE(f.cmdAgregarPre.Enabled);
  EXPECT_FALSE(f.cmdGuardar.Enabled);
  EXPECT_TRUE(cajas_.mostradas.empty());
}

TEST_F(Prestadores_, MalformedLinesAreReportedAndTheRestIsKept) {
  escribir(dir_ / "DATs" / "prestadores.dat",
           std::string(kNorte) + ",Norte\r\nsolo un campo\r\n\r\n" + kSur + ",Sur\n");
  escribir(dir_ / "DATs" / "prestFinanc.dat",
           std::string("000007,") + kNorte + ",P1,C\r\n000012," + kNorte + ",C\r\n");
  Prestadores& f = abrir();
  ASSERT_TRUE(f.Visible);
  ASSERT_EQ(f.prestadores.size(), 2u);
  EXPECT_EQ(f.prestadores[1].numero, kSur);
  EXPECT_EQ(f.prestadores[1].nombre, "Sur");
  ASSERT_EQ(f.convenios.size(), 1u);
  // The name combo lists the providers in file order.
  EXPECT_THAT(nombres(f.cmdDescripcion), ElementsAre("Norte", "Sur"));
  // One message box gathers the faults of both files.
  ASSERT_EQ(cajas_.mostradas.size(), 1u);
  EXPECT_THAT(cajas_.mostradas[0].texto, HasSubstr("prestadores.dat, línea 2: \"solo un campo\""));
  EXPECT_THAT(cajas_.mostradas[0].texto, HasSubstr("prestFinanc.dat, línea 2:"));
}

TEST_F(Prestadores_, AFileThatCannotBeReadKeepsTheFormClosed) {
  // A folder where the file should be makes the read fail.
  fs::create_directories(dir_ / "DATs" / "prestadores.dat");  // a folder: cannot be read
  Prestadores& f = abrir();
  EXPECT_FALSE(f.Visible);
  ASSERT_EQ(cajas_.mostradas.size(), 1u);
  EXPECT_THAT(cajas_.mostradas[0].texto, HasSubstr("prestadores.dat"));
}

TEST_F(Prestadores_, AddingAProviderChecksItsNumberAndSavesAtOnce) {
  // Every add shows exactly one message: 00042 for ten digits, a wrong check digit or a blank
  // name; kSinComas for a comma, since each line is "number,name"; 00041 for success. The last
  // case reuses a known number: the table keeps "Norte", yet the success message still shows.
  struct Caso {
    std::string numero, nombre, mensaje;
  } casos[] = {
      {"8885393363", "Diez cifras", mensaje("00042")},
      {"88853933634", "Dígito malo", mensaje("00042")},
      {kNorte, "  ", mensaje("00042")},
      {kNorte, "Norte, Sucursal", std::string(textos::kSinComas)},
      {kNorte, "Norte", mensaje("00041")},
      {kSur, "Sur", mensaje("00041")},
      {kNorte, "Otro nombre", mensaje("00041")},  // number known: table unchanged, saved again
  };
  Prestadores& f = abrir();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero + " " + c.nombre);
    // Cleared so each case checks exactly one box.
    cajas_.mostradas.clear();
    f.txtNumeroOrva.Text = c.numero;
    f.cmdDescripcion.Text = c.nombre;
    f.cmdAgregar_Click();
    ASSERT_EQ(cajas_.mostradas.size(), 1u);
    EXPECT_EQ(cajas_.mostradas[0].texto, c.mensaje);
  }
  // Two lines, CRLF-ended, in the order added; the repeated number did not add or rename anything.
  EXPECT_EQ(prestadoresDat(), std::string(kNorte) + ",Norte\r\n" + kSur + ",Sur\r\n");
  EXPECT_EQ(f.Foco, "cmdDescripcion");
  EXPECT_EQ(f.txtNumeroOrva.Text, "");
  EXPECT_THAT(nombres(f.cmdDescripcion), ElementsAre("Norte", "Sur"));
  struct stat s;
  ASSERT_EQ(::stat((dir_ / "DATs" / "prestadores.dat").c_str(), &s), 0);
  // The table file is written with mode 0640.
  EXPECT_EQ(s.st_mode & 0777, 0640u);
}

TEST_F(Prestadores_, AProviderIsFoundByNumberOrNameAndShowsItsFunders) {
  escribir(dir_ / "DATs" / "prestadores.dat",
           std::string(kNorte) + ",Norte\r\n" + kSur + ",Sur\r\n");
  // Norte is linked to funders 300 and 7, and Sur to funder 12.
  escribir(dir_ / "DATs" / "prestFinanc.dat", std::string("000300,") + kNorte + ",P3,B\r\n000007," +
                                                  kNorte + ",P1,X\r\n000012," + kSur + ",P2,C\r\n");
  Prestadores& f = abrir();
  // The key handler returns 0 to drop a non-digit and returns the key itself to keep it.
  EXPECT_EQ(f.txtNumeroOrva_KeyPress('a'), 0);
  EXPECT_EQ(f.txtNumeroOrva_KeyPress('7'), '7');

  // A wrong check digit selects nothing and shows 00042.
  numero(f, "88853933634");  // wrong check digit
  EXPECT_EQ(f.actual(), -1);
  EXPECT_THAT(textos(), ElementsAre(mensaje("00042")));

  numero(f, kNorte);
  EXPECT_EQ(f.actual(), 0);
  EXPECT_EQ(f.cmdDescripcion.Text, "Norte");
  // A found provider cannot be added again, but it can be modified or deleted and its funders
  // edited.
  EXPECT_FALSE(f.cmdAgregar.Enabled);
  EXPECT_TRUE(f.cmdmodifPrestador.Enabled);
  EXPECT_TRUE(f.cmdeliminarPrestador.Enabled);
  EXPECT_TRUE(f.fraPrepagas.Enabled);
  EXPECT_TRUE(f.cmdGuardar.Enabled);
  // Norte's linked funders (300, 7) move to lstAgregados; only the unlinked one (12) stays in
  // lstFinanciadores.
  EXPECT_THAT(nombres(f.lstAgregados), ElementsAre("IOMA", "OSDE"));
  EXPECT_THAT(nombres(f.lstFinanciadores), ElementsAre("Swiss Medical"));
  EXPECT_EQ(f.cmbProvincia.ListIndex, indice(f.cmbProvincia, "Córdoba"));

  f.limpiarCampos_Click();
  // Choosing a name from the combo fills in that provider's number and links.
  f.cmdDescripcion.ListIndex = 1;
  f.cmdDescripcion_Click();
  EXPECT_EQ(f.txtNumeroOrva.Text, kSur);
  EXPECT_THAT(nombres(f.lstAgregados), ElementsAre("Swiss Medical"));

  // Leaving the box with eleven digits looks it up too, by the number alone.
  f.limpiarCampos_Click();
  f.txtNumeroOrva.Text = kNorte;
  f.txtNumeroOrva_LostFocus();
  EXPECT_EQ(f.actual(), 0);

  // An unknown name leaves what was typed alone.
  f.limpiarCampos_Click();
  f.txtNumeroOrva.Text = "12345";
  f.cmdDescripcion.Text = "Nuevo";
  EXPECT_EQ(f.cmdDescripcion_KeyPress(','), 0);
  f.cmdDescripcion_KeyPress(kEnter);
  // The comma key is dropped from the name as well. An unknown name, with Enter and then leaving
  // the box, selects nothing and keeps the typed number.
  f.cmdDescripcion_LostFocus();
  EXPECT_EQ(f.actual(), -1);
  EXPECT_EQ(f.txtNumeroOrva.Text, "12345");
}

TEST_F(Prestadores_, WithTheHl7ApplicationFundersCannotBeChanged) {
  // The network key's tipo is set to hl7 before the form opens.
  red("tipo", "hl7");
  escribir(dir_ / "DATs" / "prestadores.dat", std::string(kNorte) + ",Norte\r\n");
  Prestadores& f = abrir();
  numero(f, kNorte);
  EXPECT_EQ(f.actual(), 0);
  EXPECT_TRUE(f.cmdmodifPrestador.Enabled);
  // With hl7 the provider can still be modified, but every funder control stays off.
  EXPECT_FALSE(f.fraPrepagas.Enabled);
  EXPECT_FALSE(f.cmdAgregarPre.Enabled);
  EXPECT_FALSE(f.cmdGuardar.Enabled);
}

TEST_F(Prestadores_, FundersAreLinkedWithSixDigitCodesAndSavedWhenAsked) {
  escribir(dir_ / "DATs" / "prestadores.dat", std::string(kNorte) + ",Norte\r\n");
  Prestadores& f = abrir();
  numero(f, kNorte);

  // Each missing piece has its message and changes nothing.
  f.cmdAgregarPre_Click();
  f.lstFinanciadores.ListIndex = indice(f.lstFinanciadores, "OSDE");
  f.cmdAgregarPre_Click();
  EXPECT_THAT(textos(), ElementsAre(mensaje("00037"), mensaje("00040")));
  EXPECT_TRUE(f.convenios.empty());

  f.cmbProvincia.ListIndex = indice(f.cmbProvincia, "Buenos Aires");
  f.txtCodigoPrepaga.Text = "451";
  // The first link gets code 451. The second has an empty code, which is accepted here and changed
  // below.
  f.cmdAgregarPre_Click();
  f.lstFinanciadores.ListIndex = indice(f.lstFinanciadores, "IOMA");
  f.txtCodigoPrepaga.Text = "";
  f.cmdAgregarPre_Click();
  EXPECT_THAT(nombres(f.lstAgregados), ElementsAre("OSDE", "IOMA"));
  EXPECT_THAT(nombres(f.lstFinanciadores), ElementsAre("Swiss Medical"));
  EXPECT_EQ(conveniosDat(), "") << "funder changes wait for Guardar cambios";

  // A double click changes the selected link's code.
  f.lstAgregados.ListIndex = 1;
  f.lstAgregados_Click();
  EXPECT_EQ(f.txtCodigoPrepaga.Text, "");
  // Answers queued for the input box, one per double click. "12x" is refused with 00045, and "77"
  // is taken.
  cajas_.textos = {"12x", "77"};
  f.lstAgregados_DblClick();
  f.lstAgregados_DblClick();
  EXPECT_EQ(f.txtCodigoPrepaga.Text, "77");
  EXPECT_EQ(cajas_.mostradas.back().texto, mensaje("00045"));

  f.cmdGuardar_Click();
  // Links are written in lstAgregados order with six-digit funder codes, the code typed and the
  // province letter. Both links carry B because the province was never changed between the adds.
  EXPECT_EQ(conveniosDat(),
            std::string("000007,") + kNorte + ",451,B\r\n000300," + kNorte + ",77,B\r\n");
  EXPECT_EQ(f.actual(), -1) << "saving resets the form";

  // Removing one: without a selection nothing happens, with one its link goes.
  numero(f, kNorte);
  cajas_.mostradas.clear();
  // Removing with no link selected shows 00037.
  f.cmdSacarPre_Click();
  EXPECT_THAT(textos(), ElementsAre(mensaje("00037")));
  f.lstAgregados.ListIndex = indice(f.lstAgregados, "OSDE");
  f.cmdSacarPre_Click();
  EXPECT_THAT(nombres(f.lstAgregados), ElementsAre("IOMA"));
  // The removed funder goes back to the end of lstFinanciadores.
  EXPECT_THAT(nombres(f.lstFinanciadores), ElementsAre("Swiss Medical", "OSDE"));
  f.cmdGuardar_Click();
  EXPECT_EQ(conveniosDat(), std::string("000300,") + kNorte + ",77,B\r\n");
}

TEST_F(Prestadores_, DeletingAProviderDropsItsFunders) {
  escribir(dir_ / "DATs" / "prestadores.dat",
           std::string(kNorte) + ",Norte\r\n" + kSur + ",Sur\r\n");
  escribir(dir_ / "DATs" / "prestFinanc.dat", std::string("000007,") + kNorte + ",P1,C\r\n000012," +
                                                  kSur + ",P2,C\r\n000300," + kNorte + ",P3,C\r\n");
  Prestadores& f = abrir();
  numero(f, kNorte);
  // Deleting shows 00043 and rewrites both files without Norte; Sur's link stays.
  f.cmdeliminarPrestador_Click();
  EXPECT_THAT(textos(), ElementsAre(mensaje("00043")));
  EXPECT_EQ(prestadoresDat(), std::string(kSur) + ",Sur\r\n");
  EXPECT_EQ(conveniosDat(), std::string("000012,") + kSur + ",P2,C\r\n");
  EXPECT_FALSE(f.cmdmodifPrestador.Enabled);
  EXPECT_FALSE(f.cmdeliminarPrestador.Enabled);
}

TEST_F(Prestadores_, ModifyingAProviderTakesItsFundersToTheNewNumber) {
  escribir(dir_ / "DATs" / "prestadores.dat",
           std::string(kNorte) + ",Norte\r\n" + kSur + ",Sur\r\n");
  escribir(dir_ / "DATs" / "prestFinanc.dat", std::string("000007,") + kNorte + ",P1,C\r\n");
  Prestadores& f = abrir();
  numero(f, kNorte);
  f.txtNumeroOrva.Text = kSur;  // taken by another provider
  // The first try uses a number another provider has and is refused with kNumeroExistente.
  f.cmdmodifPrestador_Click();
  f.txtNumeroOrva.Text = "91390996030";
  f.cmdDescripcion.Text = "Norte Nuevo";
  f.cmdmodifPrestador_Click();
  EXPECT_THAT(textos(), ElementsAre(std::string(textos::kNumeroExistente), mensaje("00044")));
  // The second try rewrites Norte in its own place and moves its link to the new number.
  EXPECT_EQ(prestadoresDat(), std::string("91390996030,Norte Nuevo\r\n") + kSur + ",Sur\r\n");
  EXPECT_EQ(conveniosDat(), "000007,91390996030,P1,C\r\n");
}

TEST_F(Prestadores_, LeavingAsksWhetherToSaveTheFunderChanges) {
  escribir(dir_ / "DATs" / "prestadores.dat", std::string(kNorte) + ",Norte\r\n");
  // A fresh form each pass, with one unsaved link. Leaving asks 00046 (Yes/No, "Aviso..."): No
  // writes nothing, while Yes saves the link with its empty code and province index 0's letter.
  for (Respuesta r : {Respuesta::No, Respuesta::Yes}) {
    SCOPED_TRACE(static_cast<int>(r));
    cajas_.mostradas.clear();
    Prestadores& f = abrir();
    numero(f, kNorte);
    f.lstFinanciadores.ListIndex = indice(f.lstFinanciadores, "OSDE");
    f.cmbProvincia.ListIndex = 0;
    f.cmdAgregarPre_Click();
    cajas_.respuestas = {r};
    f.cmdSalir_Click();
    EXPECT_FALSE(f.Visible);
    ASSERT_EQ(cajas_.mostradas.size(), 1u);
    EXPECT_EQ(cajas_.mostradas[0].texto, mensaje("00046"));
    EXPECT_EQ(cajas_.mostradas[0].botones, Botones::YesNo);
    EXPECT_EQ(cajas_.mostradas[0].titulo, "Aviso...");
    EXPECT_EQ(conveniosDat(),
              r == Respuesta::Yes ? std::string("000007,") + kNorte + ",,C\r\n" : "");
  }
}

TEST_F(Prestadores_, ThePracticeFilterTogglesNodesWithTheirChildrenAndParents) {
  Prestadores& f = abrir();
  // Each node holds a caption, an image ("ok" on, "mal" off) and its children; a path such as {0,
  // 1} means child 1 of root 0.
  f.treTransac = {{"Consultas", "ok", {{"Clínica", "ok", {}}, {"Pediatría", "ok", {}}}},
                  {"Farmacia", "ok", {}}};
  f.treTransac_NodeClick({0, 1});
  EXPECT_EQ(f.treTransac[0].hijos[1].imagen, "mal");
  EXPECT_EQ(f.treTransac[0].imagen, "mal") << "a parent with a child off is off";
  EXPECT_EQ(f.treTransac[0].hijos[0].imagen, "ok");
  f.treTransac_NodeClick({0, 1});
  EXPECT_EQ(f.treTransac[0].imagen, "ok") << "all children on: the parent is on";
  // Clicking a parent switches it and all its children; the other root is untouched.
  f.treTransac_NodeClick({0});
  EXPECT_EQ(f.treTransac[0].hijos[0].imagen, "mal");
  EXPECT_EQ(f.treTransac[0].hijos[1].imagen, "mal");
  EXPECT_EQ(f.treTransac[1].imagen, "ok");

  // Leaving says the filter is not kept, and clears it.
  cajas_.respuestas = {Respuesta::No};
  f.cmdSalir_Click();
  ASSERT_EQ(cajas_.mostradas.size(), 1u);
  EXPECT_EQ(cajas_.mostradas[0].texto, mensaje("00052"));
  EXPECT_EQ(cajas_.mostradas[0].titulo, "setupdesk");
  EXPECT_TRUE(f.treTransac.empty());
}

TEST_F(Prestadores_, TheTablesStopAtTheirSizes) {
  // 151 valid numbers: the first rule gives each one's check digit.
  std::string texto;
  // 151 providers load without any message; adding one more is refused with kMaxPrestadores.
  for (int i = 0; i < 151; ++i) {
    // Ten-digit bases: for i = 0 the base is "1000000100".
    std::string base = "1000000" + std::to_string(100 + i);
    int suma = 0;
    for (int j = 0; j < 10; ++j) {
      // Weights alternate 1, 2 from the first digit. For "1000000100" only positions 0 and 7 hold
      // a 1, giving 1 + 2 = 3, so the check digit is 7.
      int p = (base[j] - '0') * (j % 2 == 0 ? 1 : 2);
      // A product of 10 or more adds its two digits: 14 counts as 1 + 4 = 5.
      suma += p >= 10 ? p / 10 + p % 10 : p;
    }
    suma %= 10;
    // A sum ending in 0 gives check digit 0; any other gives 10 minus its last digit.
    texto += base + std::to_string(suma == 0 ? 0 : 10 - suma) + ",P" + std::to_string(i) + "\r\n";
  }
  escribir(dir_ / "DATs" / "prestadores.dat", texto);
  Prestadores& f = abrir();
  ASSERT_EQ(f.prestadores.size(), 151u);
  EXPECT_TRUE(cajas_.mostradas.empty());
  f.txtNumeroOrva.Text = kNorte;
  f.cmdDescripcion.Text = "Uno más";
  f.cmdAgregar_Click();
  EXPECT_THAT(textos(), ElementsAre(std::string(textos::kMaxPrestadores)));
  EXPECT_EQ(prestadoresDat(), texto) << "nothing written for it";
}

TEST_F(Prestadores_, AFailedSaveKeepsTheTablesAndSaysWhy) {
  escribir(dir_ / "DATs" / "prestadores.dat", std::string(kNorte) + ",Norte\r\n");
  Prestadores& f = abrir();
  // The links file's name taken by a folder: it cannot be replaced.
  fs::create_directories(dir_ / "DATs" / "prestFinanc.dat" / "x");
  f.txtNumeroOrva.Text = kSur;
  f.cmdDescripcion.Text = "Sur";
  f.cmdAgregar_Click();
  ASSERT_EQ(cajas_.mostradas.size(), 1u);
  EXPECT_THAT(cajas_.mostradas[0].texto, HasSubstr("No se pudieron guardar los prestadores."));
  // The new provider stays in memory and its number stays typed, so the save can be tried again.
  EXPECT_EQ(f.prestadores.size(), 2u) << "kept in memory for another try";
  EXPECT_EQ(f.txtNumeroOrva.Text, kSur);
}

// ---- The safe writer under the files ----

TEST_F(Prestadores_, TheWriterReplacesInOnePieceAndLeavesNothingBehindOnFailure) {
  const fs::path archivo = dir_ / "a.dat";
  // The second write replaces both the content and the mode (0600).
  escribirArchivoSeguro(archivo, "uno\r\n", 0640);
  escribirArchivoSeguro(archivo, "dos\r\n", 0600);
  EXPECT_EQ(contenido(archivo), "dos\r\n");
  EXPECT_EQ(fs::status(archivo).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // A missing parent folder throws std::system_error.
  EXPECT_THROW(escribirArchivoSeguro(dir_ / "no-existe" / "b.dat", "x", 0640), std::system_error);
  fs::create_directories(dir_ / "c.dat" / "dentro");
  try {
    // A non-empty folder at the target cannot be replaced; the error names the path.
    escribirArchivoSeguro(dir_ / "c.dat", "x", 0640);
    ADD_FAILURE() << "a folder was replaced";
  } catch (const std::system_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("c.dat"));
  }
  // After both failures, no .tmp file is left in dir_.
  std::vector<std::string> quedan;
  for (const auto& e : fs::directory_iterator(dir_)) quedan.push_back(e.path().filename());
  EXPECT_THAT(quedan, ::testing::Not(::testing::Contains(::testing::EndsWith(".tmp"))));
}

}  // namespace
}  // namespace orva::setupdesk::prueba
