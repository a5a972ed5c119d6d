/*
 * Exercises the process starter and the instance locks on the running system. Tests run real
 * programs from /bin and /usr/bin, covering waited and detached starts, exit codes, environment,
 * working directory, CPU time and peak memory. The lock tests cover per-program and per-path
 * locking, locks held by another process, and the choice of runtime folder. Each test gets a fresh
 * temporary folder, and SetUp points ORVA_RUNTIME_DIR into it again every time, so no lock touches
 * a real installation and a test that unsets it cannot affect the next. Two tests skip themselves
 * when the machine cannot show what they check.
 */
#include "platform/process/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/paths.h"

namespace orva::process {
namespace {

namespace fs = std::filesystem;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests apart; removing the
    // folder first clears anything left by an earlier run with the same pid.
    dir_ = fs::temp_directory_path() /
           ("process-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The run folder does not exist yet; the first lock call creates it with mode 0700.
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
  // Every argument would be changed by a shell. echo joins its arguments with single spaces, so
  // getting them back unchanged proves that no expansion, splitting or quoting took place.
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

  // Resetting all options keeps the previous start's environment and output file from carrying
  // over.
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
  // The expected text is the canonical path, so a temporary folder reached through a link still
  // matches.
  EXPECT_EQ(read(dir_ / "pwd.txt"), fs::canonical(dir_).string() + "\n");
}

// Benchmarks read a child's CPU time and peak memory from its start.
TEST_F(ProcessTest, AWaitedChildsCpuTimeAndPeakMemoryComeBack) {
  StartOptions o;
  o.argv = {"/bin/true"};
  o.wait = true;
  // /bin/true is the baseline that the heavy child is compared with.
  const StartResult poco = start(o);
  // A shell holding 40 MB of text, built with some CPU.
  o.argv = {"/bin/sh", "-c", "x=$(head -c 40000000 /dev/zero | tr '\\0' a); echo ${#x}"};
  o.stdoutFile = dir_ / "largo.txt";
  const StartResult mucho = start(o);
  ASSERT_EQ(mucho.exitCode, 0);
  EXPECT_EQ(read(dir_ / "largo.txt"), "40000000\n");
  EXPECT_GT(mucho.maxRssKb, 40000);
  EXPECT_LT(poco.maxRssKb, 20000);
  // CPU time is compared with the baseline rather than with a fixed figure, because absolute
  // timings depend on the machine.
  EXPECT_GT(mucho.cpuTime, poco.cpuTime);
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
  // This start is not waited for, so the pid goes into the detached set.
  o.argv = {"/bin/sleep", "0.05"};
  StartResult r = start(o);
  ASSERT_TRUE(r.started);
  // waitFor removes the pid from the detached set before waiting, so the later reapDetached() does
  // not count this child.
  auto done = waitFor(r.pid);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->exitCode, 0);

  o.argv = {"/bin/true"};
  r = start(o);
  ASSERT_TRUE(r.started);
  ::usleep(200000);
  // After 200 ms /bin/true has ended, and it is the only pid left in the detached set, so exactly
  // one is reaped.
  EXPECT_EQ(reapDetached(), 1);
  // The reaped pid is no longer a child to wait for, so wait4 fails and nothing comes back.
  EXPECT_FALSE(waitFor(r.pid).has_value());
}

TEST_F(ProcessTest, ALockIsHeldOncePerProgramAndPath) {
  auto a = InstanceLock::acquire("interface", dir_ / "in" / "a.txt");
  ASSERT_NE(a, nullptr);
  // A second open() of the same lock file makes a separate open file description, so flock refuses
  // it even within this one process.
  EXPECT_EQ(InstanceLock::acquire("interface", dir_ / "in" / "a.txt"), nullptr);
  // Another spelling of the same path shares the lock.
  EXPECT_EQ(InstanceLock::acquire("interface", dir_ / "in" / ".." / "in" / "a.txt"), nullptr);
  // A different path hashes to a different lock file, so it does not conflict.
  auto b = InstanceLock::acquire("interface", dir_ / "in" / "b.txt");
  EXPECT_NE(b, nullptr);
  auto launcher = InstanceLock::acquire("launcher");
  EXPECT_NE(launcher, nullptr);
  EXPECT_EQ(InstanceLock::acquire("launcher"), nullptr);
  // Destroying the lock closes its descriptor, which releases the flock.
  a.reset();
  EXPECT_NE(InstanceLock::acquire("interface", dir_ / "in" / "a.txt"), nullptr);
}

TEST_F(ProcessTest, ALockHeldByAnotherProcessIsSeenAndDiesWithIt) {
  // flock(1) holds the lock file while it sleeps: another process, the same kind of lock.
  auto file = InstanceLock::lockFile("interface", dir_ / "x.txt");
  fs::create_directories(file.parent_path());
  StartOptions o;
  // flock(1) locks the file for as long as its command runs; the child is left running.
  o.argv = {"/usr/bin/flock", file.string(), "/bin/sleep", "0.3"};
  StartResult r = start(o);
  ASSERT_TRUE(r.started);
  ::usleep(100000);
  EXPECT_EQ(InstanceLock::acquire("interface", dir_ / "x.txt"), nullptr);
  // Waiting for flock(1) to exit lets the kernel drop its lock, so the next acquire succeeds.
  waitFor(r.pid);
  EXPECT_NE(InstanceLock::acquire("interface", dir_ / "x.txt"), nullptr);
}

// The packaged suite's shared folder is taken only as the package makes it; where it is
// missing, a packaged program still locks, in a folder of its user's.
TEST_F(ProcessTest, APackagedSuiteWithoutItsSharedFolderLocksInTheUsersOwn) {
  // If the package's runtime folder exists here, it could be chosen instead of the XDG folder.
  if (fs::exists(paths::packageLayout().runtime)) GTEST_SKIP() << "the package's folder is here";
  unsetenv("ORVA_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", (dir_ / "xdg").c_str(), 1);
  // With the package's program folder as the installation, the shared runtime folder is the first
  // candidate; it is missing, so lstat fails and the next candidate, $XDG_RUNTIME_DIR/orva, is
  // created and used.
  setenv("ORVA_INSTALL_DIR", paths::packageLayout().programs.c_str(), 1);
  EXPECT_EQ(InstanceLock::runtimeDir(), dir_ / "xdg" / "orva");
  std::string error;
  auto lock = InstanceLock::acquire("launcher", {}, &error);
  EXPECT_NE(lock, nullptr) << error;
  // A held lock gives nullptr even when an error string is passed; only an unusable folder fills
  // the string in.
  EXPECT_EQ(InstanceLock::acquire("launcher", {}, &error), nullptr);
  // These variables would otherwise outlast the test.
  unsetenv("ORVA_INSTALL_DIR");
  unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(ProcessTest, NoOtherUserCanHoldOrBlockALock) {
  struct Caso {
    const char* nombre;
    std::function<void(const fs::path&)> preparar;
    bool usable;
  };
  const Caso casos[] = {
      // Open to everyone but ours: closed to 0700 and used.
      {"ours, 0777",
       [](const fs::path& d) {
         fs::create_directories(d);
         // perms::all replaces the mode with 0777 whatever the umask, leaving a folder that is
         // ours but open to everyone.
         fs::permissions(d, fs::perms::all);
       },
       true},
      // A link (to a folder someone else controls) is never followed.
      {"a link",
       [&](const fs::path& d) {
         fs::create_directories(dir_ / "elsewhere");
         // mkdir on the link fails with EEXIST, then lstat sees a link and not a directory, so the
         // folder is refused without being followed.
         fs::create_directory_symlink(dir_ / "elsewhere", d);
       },
       false},
      {"a file", [](const fs::path& d) { std::ofstream(d) << "x"; }, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    fs::path run = dir_ / c.nombre;
    c.preparar(run);
    // An explicit folder is the only candidate, so when it fails the reason is reported and no
    // other folder is tried.
    setenv("ORVA_RUNTIME_DIR", run.c_str(), 1);
    std::string error;
    auto lock = InstanceLock::acquire("launcher", {}, &error);
    EXPECT_EQ(lock != nullptr, c.usable) << error;
    EXPECT_EQ(error.empty(), c.usable) << error;
    if (c.usable) {
      // The 0777 folder must have been tightened to exactly 0700.
      EXPECT_EQ(fs::status(run).permissions() & fs::perms::all, fs::perms::owner_all);
    } else {
      EXPECT_NE(error.find(run.string()), std::string::npos) << error;
      // runtimeDirProblem() checks the same candidate again and still finds it unusable.
      EXPECT_NE(InstanceLock::runtimeDirProblem(), "");
    }
  }
}

TEST_F(ProcessTest, ARuntimeFolderTakenByAnotherUserIsPassedOverForTheNextOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const char* home = std::getenv("HOME");
  const std::string homeAntes = home != nullptr ? home : "";
  // The destructor restores HOME and clears XDG_RUNTIME_DIR even when an ASSERT leaves the test
  // early.
  struct Restaurar {
    std::string home;
    ~Restaurar() {
      setenv("HOME", home.c_str(), 1);
      unsetenv("XDG_RUNTIME_DIR");
    }
  } restaurar{homeAntes};
  unsetenv("ORVA_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", (dir_ / "xdg").c_str(), 1);
  setenv("HOME", (dir_ / "home").c_str(), 1);
  fs::create_directories(dir_ / "xdg" / "orva");
  fs::permissions(dir_ / "xdg" / "orva", fs::perms::all);
  // Giving the XDG folder to a different uid makes the ownership check refuse it, so the choice
  // moves on.
  ASSERT_EQ(::chown((dir_ / "xdg" / "orva").c_str(), 65534, 65534), 0);
  // /tmp/orva-0 may be taken too on a shared machine: the folder below HOME is the last one.
  fs::path elegida = InstanceLock::runtimeDir();
  EXPECT_NE(elegida, dir_ / "xdg" / "orva");
  EXPECT_EQ(InstanceLock::runtimeDirProblem(), "");
  std::string error;
  auto lock = InstanceLock::acquire("launcher", {}, &error);
  EXPECT_NE(lock, nullptr) << error;
  EXPECT_EQ(InstanceLock::lockFile("launcher").parent_path(), elegida);
  // The same folder named explicitly is refused with the reason.
  setenv("ORVA_RUNTIME_DIR", (dir_ / "xdg" / "orva").c_str(), 1);
  // Named explicitly, the foreign folder is the only candidate, and the error gives its owner's
  // uid.
  EXPECT_EQ(InstanceLock::acquire("interface", {}, &error), nullptr);
  EXPECT_NE(error.find("belongs to user 65534"), std::string::npos) << error;
}

}  // namespace
}  // namespace orva::process
