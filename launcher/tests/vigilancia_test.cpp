// Requests taken as they arrive: the revision of one folder, and the watch that calls it.
#include "launcher/vigilancia.h"

#include "launcher/tests/ayudas.h"
#include "testing/procesos.h"

namespace orva::launcher::prueba {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Llegadas = Instalacion;

// A revision of terminal 1's folder alone, where a reversal and a request both wait. Only the
// reversal's engine entry, ending in " ,R", is recorded. Terminal 2's request is left alone, and
// the daily update does not run. Once the reversal file is removed, the same revision takes the
// request.
TEST_F(Llegadas, AFolderRevisionTakesOnlyItsTerminalsReversalBeforeRequest) {
  grabar("Interface", "CantidadTotal", "3");
  for (int n = 1; n <= 3; ++n) terminal(n);
  escribir(t(1, "Reversa.txt"));
  escribir(t(1, "pedido.txt"));
  escribir(t(2, "pedido.txt"));  // another folder: waits for its own event or the tick

  form().revisarCarpetas({t(1, "")});

  const std::string d1 = t(1, "").string();
  EXPECT_THAT(motores(), ElementsAre(d1 + "Reversa.txt," + d1 + "reversaRta.txt ,R"));
  EXPECT_EQ(actualizaciones(), 0) << "the daily part belongs to the tick";
  fs::remove(t(1, "Reversa.txt"));
  // Clearing the recorded starts leaves the next expectation only what the second revision starts.
  lanzador_.iniciados.clear();
  form().revisarCarpetas({t(1, "")});
  EXPECT_THAT(motores(), ElementsAre(d1 + "pedido.txt," + d1 + "respuesta.txt"));
}

// With versionNueva set, pathReversaI names a reversal folder apart from the input folder.
// Revising only the input folder still handles r1.txt first. It then takes a.xml and b.txt, each
// with its output in the output folder and the " ,D" suffix.
TEST_F(Llegadas, PerFileAnArrivalRevisesTheReversalsFirstWithTheTicksPauses) {
  grabar("interface", "versionNueva", "y");
  grabar("interface", "concurrencia", "2");
  fs::path rev = dir_ / "reversas", in = dir_ / "input", out = dir_ / "output";
  grabar("interface", "pathReversaI", rev.string());
  escribir(rev / "r1.txt");
  escribir(in / "a.xml");
  escribir(in / "b.txt");

  form().revisarCarpetas({in});

  EXPECT_THAT(motores(),
              ElementsAre((rev / "r1.txt").string() + "," + (rev / "r1.txt").string() + " ,R",
                          (in / "a.xml").string() + "," + (out / "a.xml").string() + " ,D",
                          (in / "b.txt").string() + "," + (out / "b.txt").string() + " ,D"));
  // Four pauses are expected on the host: three of 2000 ms, then one of 6000 ms.
  EXPECT_THAT(anfitrion_.pausas, ElementsAre(2000, 2000, 2000, 6000));
}

// With concurrency 1, the tick finds terminal 2's request. During the tick's first pause, a
// request lands in terminal 1's folder, which this tick has already looked at, and that folder's
// revision is asked for from inside the pause. The expected order shows it is taken after terminal
// 2's request, once the tick ends.
TEST_F(Llegadas, AFolderThatArrivesDuringATickIsRevisedWhenTheTickEnds) {
  grabar("interface", "concurrencia", "1");
  grabar("Interface", "CantidadTotal", "2");
  terminal(1);
  terminal(2);
  escribir(t(2, "pedido.txt"));
  bool llego = false;
  // The llego flag limits the hook to the first pause, so later pauses in the same tick neither
  // write nor ask again.
  anfitrion_.duranteLaPausa = [&] {
    if (llego) return;
    llego = true;  // terminal 1 was looked at already in this tick
    escribir(t(1, "pedido.txt"));
    form().revisarCarpetas({t(1, "")});
  };
  form().RevisionC_Timer();
  const std::string d1 = t(1, "").string(), d2 = t(2, "").string();
  EXPECT_THAT(motores(), ElementsAre(d2 + "pedido.txt," + d2 + "respuesta.txt",
                                     d1 + "pedido.txt," + d1 + "respuesta.txt"));
  // The form is no longer revising once RevisionC_Timer returns.
  EXPECT_FALSE(form().enRevision());
}

// A registry store of 4096 'x' bytes, named through ORVA_REGISTRY, cannot be read. The revision
// then starts no engine and logs that nothing starts in this revision.
TEST_F(Llegadas, AStoreThatCannotBeReadStartsNothing) {
  grabar("Interface", "CantidadTotal", "1");
  terminal(1);
  escribir(t(1, "pedido.txt"));
  const fs::path dañado = dir_ / "dañado.db";
  escribir(dañado, std::string(4096, 'x'));
  pruebas::VariableTemporal almacen("ORVA_REGISTRY", dañado.string());
  form().revisarCarpetas({t(1, "")});
  // On failure, the message shows the first recorded start.
  EXPECT_TRUE(lanzador_.iniciados.empty()) << lanzador_.texto(0);
  EXPECT_THAT(logTexto(), HasSubstr("no se inicia nada en esta revisión"));
}

// carpetasARevisar lists each folder once. Terminal 3's DirEntrada points into t1, so t1 appears a
// single time. With versionNueva set, the list becomes the pathDirectaI and pathReversaI folders
// instead of the terminals' folders.
TEST_F(Llegadas, TheFoldersToWatchAreThoseOfRequestsAndReversalsOnce) {
  grabar("Interface", "CantidadTotal", "3");
  terminal(1);
  terminal(2);
  // Terminal 3 shares terminal 1's folder and has no reversal file.
  grabar("interface\\DIRECTORIO3", "DirEntrada", t(1, "otro.txt").string());
  EXPECT_THAT(form().carpetasARevisar(), ElementsAre(dir_ / "t1", dir_ / "t2"));

  grabar("interface", "versionNueva", "y");
  grabar("interface", "pathDirectaI", (dir_ / "entrada").string());
  grabar("interface", "pathReversaI", (dir_ / "reversas").string());
  EXPECT_THAT(form().carpetasARevisar(), ElementsAre(dir_ / "entrada", dir_ / "reversas"));
}

// The watch over the form: which folders, which interval, what the log says.
class Vigia : public Instalacion {
 protected:
  // Built on first use, so a test can write its settings first. Form_Load runs before the watch
  // exists, so the first actualizar reads the interval the load set.
  Vigilancia& vigia() {
    if (!vigia_) {
      form().Form_Load();
      vigia_ = std::make_unique<Vigilancia>(
          form(), [this](std::string_view m) { lineas_.emplace_back(m); });
    }
    return *vigia_;
  }
  // The watch holds a reference to the form, so it goes before the base teardown.
  void TearDown() override {
    vigia_.reset();
    Instalacion::TearDown();
  }
  std::unique_ptr<Vigilancia> vigia_;
  // Each line the watch logs, in order.
  std::vector<std::string> lineas_;
};

// Intervals under 1000 ms become 1000 when the folder exists and a watch is active. 20000 and 1500
// stay as they are. With no folder, nothing is watched and "2" stays 2. actualizar is called
// twice, so a raise logged only once shows it is said a single time.
TEST_F(Vigia, WithTheWatchOnAShortIntervalIsRaisedToOneSecondSaidOnce) {
  struct Caso {
    const char* intervalo;
    bool carpetas;  // the terminal's folder exists
    int efectivo;
  } casos[] = {{"2", true, 1000},
               {"999", true, 1000},
               {"20000", true, 20000},
               {"1500", true, 1500},
               {"2", false, 2}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.intervalo) + (c.carpetas ? " watched" : " nothing to watch"));
    grabar("interface", "intervalo", c.intervalo);
    grabar("Interface", "CantidadTotal", "1");
    terminal(1);
    fs::remove_all(t(1, ""));
    if (c.carpetas) fs::create_directories(t(1, ""));
    // Dropping the watch and the form gives each case a fresh Form_Load and fresh said-once flags.
    vigia_.reset();
    form_.reset();
    lineas_.clear();
    vigia().actualizar();
    vigia().actualizar();
    EXPECT_EQ(form().RevisionCInterval, c.efectivo);
    EXPECT_EQ(vigia().activa(), c.carpetas);
    int elevaciones = 0;
    for (const auto& l : lineas_) elevaciones += l.find("se eleva a 1000 ms") != std::string::npos;
    // Example: "999" has efectivo 1000, which differs from 999, so exactly one raise line is
    // expected; "1500" expects none.
    EXPECT_EQ(elevaciones, c.efectivo != std::stoi(c.intervalo) ? 1 : 0);
  }
}

// Terminal 1's folder exists and terminal 2's does not. The first update logs the failure for t2
// and the count of watched folders, and nothing has arrived yet.
TEST_F(Vigia, AFileArrivingInAWatchedFolderIsTakenWithoutATick) {
  grabar("Interface", "CantidadTotal", "2");
  terminal(1);
  terminal(2);
  fs::create_directories(t(1, ""));
  vigia().actualizar();
  EXPECT_FALSE(vigia().atender());
  EXPECT_THAT(lineas_,
              ElementsAre(HasSubstr("No se vigila la carpeta " + (dir_ / "t2").string() + ": "),
                          "Vigila 1 carpetas de pedidos: cada pedido se toma en cuanto "
                          "llega"));

  // Terminal 2's folder made meanwhile: watched from the next update, said once more only
  // if it fails again.
  fs::create_directories(t(2, ""));
  // This update watches t2 without a new log line, which is why lineas_ still holds only 2 entries
  // at the end.
  vigia().actualizar();
  escribir(t(2, "pedido.txt"));
  // The watch's event may come after the write, so atender is polled for up to 5 seconds.
  ASSERT_TRUE(pruebas::esperarQue([&] { return vigia().atender(); }, std::chrono::seconds(5)));
  const std::string d2 = t(2, "").string();
  EXPECT_THAT(motores(), ElementsAre(d2 + "pedido.txt," + d2 + "respuesta.txt"));
  EXPECT_EQ(lineas_.size(), 2u);
}

}  // namespace
}  // namespace orva::launcher::prueba
