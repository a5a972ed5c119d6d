#include "platform/version/version.h"

#include <gtest/gtest.h>

#include <regex>

#include "orva/despliegue.h"

namespace orva::version {
namespace {

// The first line is what help2man and the operators read: "<program> (ORVA) <x.y.z>"; the
// build follows on a line of its own.
TEST(Version, FirstLineNamesProgramSuiteAndVersionThenTheBuild) {
  std::string t = texto("relayset");
  EXPECT_EQ(t.substr(0, t.find('\n')), "relayset (ORVA) " + std::string(suite()));
  EXPECT_TRUE(std::regex_match(std::string(suite()), std::regex(R"(\d+\.\d+\.\d+)"))) << suite();
  EXPECT_NE(t.find("\ncompilación " + std::string(compilacion())), std::string::npos) << t;
  EXPECT_FALSE(compilacion().empty());
  EXPECT_EQ(t.back(), '\n');
}

// Every program says which deployment profile it was built for, and where it would send.
TEST(Version, TheDeploymentProfileFollows) {
  std::string t = texto("interface");
  EXPECT_NE(t.find("\nPerfil de despliegue: " + std::string(despliegue::nombre) + "\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("  Autorizador: " + std::string(despliegue::autorizador)), std::string::npos)
      << t;
}

}  // namespace
}  // namespace orva::version
