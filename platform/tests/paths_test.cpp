#include "platform/paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "testing/instalacion.h"

namespace orva::paths {
namespace {

namespace fs = std::filesystem;

// The package's program folder however it is written keeps state and logs in the package's
// folders; any other folder (a copy of bin/) keeps them beside its programs.
TEST(Layout, PackageFolderUsesThePackagesStateAndLogFoldersAnyOtherKeepsThemBeside) {
  const Layout paquete = packageLayout();
  ASSERT_TRUE(paquete.programs.is_absolute());
  const std::string p = paquete.programs.string();
  for (const fs::path& escrito : {fs::path(p), fs::path(p + "/"), fs::path(p + "/./"),
                                  fs::path(p + "/../" + paquete.programs.filename().string())}) {
    Layout l = layoutOf(escrito);
    EXPECT_EQ(l.programs, escrito);
    EXPECT_EQ(l.state, paquete.state) << escrito;
    EXPECT_EQ(l.logs, paquete.logs) << escrito;
    EXPECT_EQ(l.runtime, paquete.runtime) << escrito;
  }
  for (const fs::path& copia : {fs::path("/home/ana/orva/bin"), fs::path(p + "/bin"),
                                fs::path(p + "-viejo"), fs::path("/")}) {
    Layout l = layoutOf(copia);
    EXPECT_EQ(l.state, copia);
    EXPECT_EQ(l.logs, copia / "Log");
    EXPECT_TRUE(l.runtime.empty()) << copia;
  }
  EXPECT_NE(paquete.state, paquete.programs);
  EXPECT_NE(paquete.logs, paquete.programs);
  EXPECT_FALSE(paquete.runtime.empty());
}

// The running program's folder decides ($ORVA_INSTALL_DIR standing in for it).
TEST(Layout, StateAndLogsFollowTheInstallationDirectory) {
  pruebas::Instalacion inst("layout");
  EXPECT_EQ(stateDir(), inst.dir());
  EXPECT_EQ(logDir(), inst.dir() / "Log");
  pruebas::VariableTemporal enPaquete("ORVA_INSTALL_DIR", packageLayout().programs.string());
  EXPECT_EQ(stateDir(), packageLayout().state);
  EXPECT_EQ(logDir(), packageLayout().logs);
}

// Whoever of the group runs a packaged program, the others may write what it creates; a
// copy of bin/ leaves the user's umask alone.
TEST(Layout, APackagedProgramCreatesForTheGroupACopyKeepsTheUsersUmask) {
  const mode_t antes = ::umask(022);
  {
    pruebas::VariableTemporal copia("ORVA_INSTALL_DIR", "/home/ana/orva/bin");
    shareStateWithGroup();
    EXPECT_EQ(::umask(022), 022);
  }
  {
    pruebas::VariableTemporal enPaquete("ORVA_INSTALL_DIR", packageLayout().programs.string());
    shareStateWithGroup();
    EXPECT_EQ(::umask(022), 0007);
  }
  ::umask(antes);
}

}  // namespace
}  // namespace orva::paths
