#include "platform/version/version.h"

#include <gtest/gtest.h>

#include <regex>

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

}  // namespace
}  // namespace orva::version
