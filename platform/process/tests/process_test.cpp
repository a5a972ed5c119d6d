#include "platform/process/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/paths.h"

namespace orva::process {
namespace {

namespace fs = std::filesystem;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("process-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("ORVA_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

TEST_F(ProcessTest, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
  StartOptions o;
  o.argv = {"/bin/echo", "a b", "$HOME", "*", "; rm -rf x", "\"q\""};
  o.wait = true;
  o.stdoutFile = dir_ / "out.txt";
  StartResult r = start(o);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(read(dir_ / "out.txt"), "a b $HOME * ; rm -rf x \"q\"\n");
}

TEST_F(ProcessTest, ExitCodeEnvironmentAndWorkingDirectoryAreAsAsked) {
  StartOptions o;
  o.argv = {"/usr/bin/env"};
  o.environment = {"ORVA_PRUEBA=valor con blancos"};
  o.workingDirectory = dir_;
  o.wait = true;
  o.stdoutFile = dir_ / "env.txt";
  StartResult r = start(o);
  ASSERT_TRUE(r.started);
  EXPECT_NE(read(dir_ / "env.txt").find("ORVA_PRUEBA=valor con blancos\n"), std::string::npos);

  o = {};
  o.argv = {"/bin/false"};
  o.wait = true;
  EXPECT_EQ(start(o).exitCode, 1);

  o = {};
  o.argv = {"/bin/pwd"};
  o.workingDirectory = dir_;
  o.wait = true;
  o.stdoutFile = dir_ / "pwd.txt";
  start(o);
  EXPECT_EQ(read(dir_ / "pwd.txt"), fs::canonical(dir_).string() + "\n");
}

TEST_F(ProcessTest, AMissingProgramIsReportedNotRun) {
  StartOptions o;
  o.argv = {(dir_ / "no-such-program").string()};
  o.wait = true;
  StartResult r = start(o);
  // posix_spawn reports exec failures either at once or as exit code 127.
  EXPECT_TRUE(!r.started || r.exitCode == 127) << r.error;
}

TEST_F(ProcessTest, ADetachedChildIsWaitedForOrReapedLater) {
  StartOptions o;
  o.argv = {"/bin/sleep", "0.05"};
  StartResult r = start(o);
  ASSERT_TRUE(r.started);
  auto done = waitFor(r.pid);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->exitCode, 0);

  o.argv = {"/bin/true"};
  r = start(o);
  ASSERT_TRUE(r.started);
  ::usleep(200000);
  EXPECT_EQ(reapDetached(), 1);
  EXPECT_FALSE(waitFor(r.pid).has_value());
}

TEST_F(ProcessTest, ALockIsHeldOncePerProgramAndPath) {
  auto a = InstanceLock::acquire("interface", dir_ / "in" / "a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(InstanceLock::acquire("interface", dir_ / "in" / "a.txt"), nullptr);
  // Another spelling of the same path shares the lock.
  EXPECT_EQ(InstanceLock::acquire("interface", dir_ / "in" / ".." / "in" / "a.txt"), nullptr);
  auto b = InstanceLock::acquire("interface", dir_ / "in" / "b.txt");
  EXPECT_NE(b, nullptr);
  auto launcher = InstanceLock::acquire("launcher");
  EXPECT_NE(launcher, nullptr);
  EXPECT_EQ(InstanceLock::acquire("launcher"), nullptr);
  a.reset();
  EXPECT_NE(InstanceLock::acquire("interface", dir_ / "in" / "a.txt"), nullptr);
}

TEST_F(ProcessTest, ALockHeldByAnotherProcessIsSeenAndDiesWithIt) {
  // flock(1) holds the lock file while it sleeps: another process, the same kind of lock.
  auto file = InstanceLock::lockFile("interface", dir_ / "x.txt");
  fs::create_directories(file.parent_path());
  StartOptions o;
  o.argv = {"/usr/bin/flock", file.string(), "/bin/sleep", "0.3"};
  StartResult r = start(o);
  ASSERT_TRUE(r.started);
  ::usleep(100000);
  EXPECT_EQ(InstanceLock::acquire("interface", dir_ / "x.txt"), nullptr);
  waitFor(r.pid);
  EXPECT_NE(InstanceLock::acquire("interface", dir_ / "x.txt"), nullptr);
}

// A packaged suite shares one runtime folder among all its users, and each lock file there
// can be opened by the others of the group (under the usual umask 022 too).
TEST_F(ProcessTest, APackagedSuiteLocksInTheSharedFolderWithFilesTheGroupCanOpen) {
  unsetenv("ORVA_RUNTIME_DIR");
  setenv("ORVA_INSTALL_DIR", paths::packageLayout().programs.c_str(), 1);
  EXPECT_EQ(InstanceLock::runtimeDir(), paths::packageLayout().runtime);
  setenv("ORVA_INSTALL_DIR", dir_.c_str(), 1);
  EXPECT_NE(InstanceLock::runtimeDir(), paths::packageLayout().runtime);
  unsetenv("ORVA_INSTALL_DIR");

  setenv("ORVA_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
  fs::create_directories(dir_ / "run");
  mode_t antes = ::umask(022);
  auto lock = InstanceLock::acquire("launcher");
  ::umask(antes);
  ASSERT_NE(lock, nullptr);
  auto permisos = fs::status(InstanceLock::lockFile("launcher")).permissions();
  EXPECT_NE(permisos & fs::perms::group_read, fs::perms::none);
  EXPECT_EQ(permisos & fs::perms::others_all, fs::perms::none);
}

}  // namespace
}  // namespace orva::process
