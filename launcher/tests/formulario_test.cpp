// The form's load, its window behaviour and the updater's set-up steps.
#include <regex>

#include "launcher/tests/ayudas.h"

namespace orva::launcher::prueba {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Formulario = Instalacion;

// Old updater in place, new one in actualizador.tmp, an empty direccion and intervalo 5000: the
// load must install the .tmp's text over the old file, keep it executable, fill both updater
// addresses, count one update, add the tray icon once and take 5000 as the interval.
TEST_F(Formulario, LoadInstallsANewUpdaterAndSetsMissingUpdaterAddresses) {
  escribir(dir_ / "actualizador", "viejo");
  escribir(dir_ / "actualizador.tmp", "#!/bin/sh\nnuevo\n");
  // Owner read, write and execute on the .tmp; the check below that the installed updater can be
  // executed depends on this.
  fs::permissions(dir_ / "actualizador.tmp", fs::perms::owner_all);
  grabar("Aplicaciones\\ACTUALIZADOR\\INTERFACE", "direccion", "");  // reads as "CAMPO VACIO"
  grabar("interface", "intervalo", "5000");

  form().Form_Load();

  // Three dot-separated numbers after the label text, e.g. "Versión : 1.4.12"; a missing part
  // fails the match.
  EXPECT_TRUE(std::regex_match(form().lblVersion, std::regex("Versión : [0-9]+\\.[0-9]+\\.[0-9]+")))
      << form().lblVersion;
  std::ifstream f(dir_ / "actualizador");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "#!/bin/sh\nnuevo\n");
  EXPECT_TRUE((fs::status(dir_ / "actualizador").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);
  EXPECT_EQ(leer("Aplicaciones\\ACTUALIZADOR\\INTERFACE", "direccion"),
            std::string(ajustes::kDireccionActualizador));
  EXPECT_EQ(leer("Aplicaciones\\ACTUALIZADOR\\INTERFACE", "direccionVerificador"),
            "actRemota/Integracion");
  EXPECT_EQ(actualizaciones(), 1);
  EXPECT_TRUE(form().TrayArea1.Visible());
  EXPECT_EQ(area_.cuenta(NIM_ADD), 1);
  EXPECT_EQ(form().RevisionCInterval, 5000);
}

// "veinte" is not a number, so the interval keeps its default of 20000 and the log quotes both the
// key and the rejected text; with no .tmp and the fixture's addresses, no updater is started or
// created.
TEST_F(Formulario, LoadWithEverythingInPlaceStartsNothingAndABadIntervalKeepsTheDefault) {
  grabar("interface", "intervalo", "veinte");
  form().Form_Load();
  EXPECT_EQ(actualizaciones(), 0);
  EXPECT_FALSE(fs::exists(dir_ / "actualizador"));
  EXPECT_EQ(form().RevisionCInterval, 20000);
  EXPECT_THAT(logTexto(), HasSubstr("\"intervalo\" no es un número válido: \"veinte\""));
}

// Each failing copy (no source, a source never created, a target folder that does not exist)
// returns false and leaves "destino" holding "queda"; only an existing source into an existing
// folder returns true.
TEST_F(Formulario, CopiarArchivoReportsAMissingSourceAndLeavesTheTargetAlone) {
  escribir(dir_ / "destino", "queda");
  EXPECT_FALSE(form().copiarArchivo(dir_ / "no-existe", dir_ / "destino"));
  EXPECT_FALSE(form().copiarArchivo(dir_ / "origen-dir", dir_ / "destino"));
  escribir(dir_ / "origen", "nuevo");
  EXPECT_FALSE(form().copiarArchivo(dir_ / "origen", dir_ / "falta" / "destino"));
  std::ifstream f(dir_ / "destino");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "queda");
  EXPECT_TRUE(form().copiarArchivo(dir_ / "origen", dir_ / "destino"));
}

// iniciar leaves the form hidden; tray message 514 changes nothing, while 517 and 518 show it in
// the Normal state, and cmdOcultar_Click hides and minimizes it.
TEST_F(Formulario, StartsHiddenAndTheIconBringsItBack) {
  form().iniciar();
  EXPECT_FALSE(form().Visible);
  EXPECT_EQ(form().Caption, "Launcher");

  area_.llamadas.clear();
  form().TrayArea1.mensaje(514);  // left button up: nothing
  EXPECT_FALSE(form().Visible);
  form().TrayArea1.mensaje(517);  // right button up
  EXPECT_TRUE(form().Visible);
  EXPECT_EQ(form().WindowState, EstadoVentana::Normal);

  form().cmdOcultar_Click();
  EXPECT_FALSE(form().Visible);
  EXPECT_EQ(form().WindowState, EstadoVentana::Minimizado);
  form().TrayArea1.mensaje(518);  // right double click restores like a left one
  EXPECT_TRUE(form().Visible);
  EXPECT_EQ(form().WindowState, EstadoVentana::Normal);
}

// After Form_Load, Cerrar_Click must hide the icon, send exactly one NIM_DELETE and mark the host
// as ended.
TEST_F(Formulario, SalirRemovesTheIconAndEndsTheProgram) {
  form().Form_Load();
  form().Cerrar_Click();
  EXPECT_FALSE(form().TrayArea1.Visible());
  EXPECT_EQ(area_.cuenta(NIM_DELETE), 1);
  EXPECT_TRUE(anfitrion_.terminado);
}

TEST_F(Formulario, KeepsItsSizeAndTheSliderSwingsBetweenZeroAndTen) {
  // Form_Resize resets any size to 1740 by 4275, whether the size set was too large or too small.
  form().Height = 9000;
  form().Width = 10;
  form().Form_Resize();
  EXPECT_EQ(form().Height, 1740);
  EXPECT_EQ(form().Width, 4275);

  // One step per tick, turning at 10 and at 0: 25 ticks read 1 to 10, then 9 to 0, then 1 to 5.
  std::vector<int> posiciones;
  for (int i = 0; i < 25; ++i) {
    form().timerbarra_Timer();
    posiciones.push_back(form().Slider1);
  }
  EXPECT_THAT(posiciones, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                      1, 2, 3, 4, 5));
}

}  // namespace
}  // namespace orva::launcher::prueba
